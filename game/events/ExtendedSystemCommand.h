// What the extended system command needs of the game shell.
#pragma once
#include <cstdint>

// Ends this run and starts the program again; the shell installs it. The run ends also when the
// new process could not be started.
inline void (*RestartGameHook)() = nullptr;
