// Stand-in for the picture manager's effect entry: the real one, which starts the effect on every
// picture of the range, comes with the game presentation's pictures. Until then each call is
// written to the picture call log as an "Effect" with its effect number and four values.
#pragma once
#include <cstdint>

#include "PictureManagerStandIn.h"

inline void PictureEffectCommand(int32_t first, int32_t last, int32_t effect, int32_t a, int32_t b, int32_t c, int32_t d) {
  PictureCallLog.push_back({"Effect", first, last, {effect, a, b, c, d}, ""});
}
