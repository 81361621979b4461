// The test-play watches the interpreter writes to the debug log window: watched variable IDs,
// watched picture numbers, and the log lines that name the place of the command.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

// Variable IDs (plain form) whose writes are logged.
inline std::set<int32_t> ValWatchList;
// Picture numbers whose picture operations are logged (each mapped to 1).
inline std::map<int32_t, int> PictureWatchList;

// Answers whether the debug log window is open; the shell installs it. None: closed.
inline bool (*DebugLogWindowIsOpen)() = nullptr;
bool DebugLogOpen();

// The place of the running command as the watch lines end: " -->[", "MapEv%d/", "ｺﾓﾝ%d/", "%d行]".
std::string WatchLocationSuffix();
// The watch lines of the watched picture numbers from lo to hi, naming the operation's word.
void LogPictureWatch(int32_t lo, int32_t hi, const std::string& word);
// Appends one UTF-8 line to the debug log in the code page of the interface language, then "\r\n",
// and marks the log changed.
void AppendDebugLogLine(const std::string& utf8Line);

// Shows a debug comment's message box and returns once it is closed; empty: the system's box over
// the game's window. Tests put their own in.
inline std::function<void(const std::wstring&)> DebugCommentMessageBox;
