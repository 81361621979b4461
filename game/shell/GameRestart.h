// Ending this run and starting the program again (the extended system command's restart).
#pragma once
#include <string>

// The command line of the new process: the program path quoted, then this run's parameters.
std::wstring RestartCommandLine(const std::wstring& program, const std::string& parameters);

// Never returns: the process ends, after telling the player when the new one could not start.
[[noreturn]] void RestartGame();
