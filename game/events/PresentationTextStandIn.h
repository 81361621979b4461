// Stand-in for the game presentation's text expansion: the real one comes with the game
// presentation. Until then texts are taken as they stand.
#pragma once
#include <cstdint>
#include <string>

#include "game/shell/ControlText.h"

// The forms of the first-stage expansion.
enum class TextEscapeForm { Plain, Message, FileName };

inline std::string ExpandTextEscapes(const std::string& text, int32_t mapEventId, int32_t commonEventId,
                                     int32_t mapId, TextEscapeForm form) {
  return text;
}

inline std::string ExpandSecondStageCodes(const std::string& text) { return text; }
