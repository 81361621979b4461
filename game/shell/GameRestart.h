// Ending this run and starting the program again (the extended system command's restart).
#pragma once

// Never returns: the process ends with code 0, also when the new one could not be started.
[[noreturn]] void RestartGame();
