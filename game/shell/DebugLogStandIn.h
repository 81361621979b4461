// Stand-in for the debug log window: the real one comes with the debug log window module.
#pragma once
#include <string>

inline std::string DebugLogText;  // in the code page of the game's language
inline int DebugLogChanged = 0;
inline void DebugLogWindow_Refresh() {}
