// The event interpreter now lives in game/events. What is left here stands in for the commands
// that come later: the message command's texts.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "game/events/EventInterpreter.h"
#include "game/events/NetDownload.h"


inline std::string LastMessageText;
inline std::array<std::string, 10> LastChoiceTexts;
