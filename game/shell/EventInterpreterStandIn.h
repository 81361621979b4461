// The event interpreter now lives in game/events. What is left here stands in for the commands
// that come later: the download command's values.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "game/events/EventInterpreter.h"

// The download command's status values and the value its worker keeps.
inline std::array<int32_t, 5> DownloadStatusValues{};
inline int32_t DownloadLastStatus = 0;
inline int32_t DownloadWorkerValue = 0;
inline void AbortNetDownload() {}
