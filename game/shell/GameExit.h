// How the game ends the process from inside a run, when what it meets leaves it no way on (a map
// that cannot be drawn, a damaged or missing data file): what it reported was shown when it was
// reported; of the shutdown only the library's end runs after it.
#pragma once

// Ends the library and ends the process with the code.
[[noreturn]] void ExitGame(int code);

// Ends the process with the code at once: no shutdown of any kind, the library's end included.
// Nothing is left running to crash on the way out, since every thread ends with the process.
[[noreturn]] void EndProcessAtOnce(int code);
