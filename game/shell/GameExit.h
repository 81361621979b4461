// How the game ends the process from inside a run, when what it meets leaves it no way on (a map
// that cannot be drawn, a damaged or missing data file): what it reported is shown first, so the
// player learns why the game ends; of the shutdown only the library's end runs after it.
#pragma once
#include <functional>

// Runs once before the process ends; the shell hands in the showing of the error windows that wait
// for the end of the frame being drawn.
void SetBeforeGameExit(std::function<void()> step);
// Shows what waits, ends the library and ends the process with the code.
[[noreturn]] void ExitGame(int code);
