// Blend mode 32's seven codes (enable, source, destination, operation, alpha source, alpha
// destination, alpha operation) and the colour a red box drawn with them over a blue one leaves:
// both hardware back ends read the codes enable first, and a code out of range means no blending.
#pragma once
#include <cstdint>

#include "VdColorFormat.h"
#include "VdGraphics.h"
#include "VdGraphicsDrawSettingsExtra.h"

namespace gfxtest {

struct CustomBlendCase {
  int codes[7];
  uint32_t expected;  // 0xRRGGBB
  const char* what;
};

inline constexpr CustomBlendCase kCustomBlendCases[] = {
    {{1, 1, 1, 0, 1, 1, 0}, 0xFF00FFu, "one plus one: red added to blue"},
    {{0, 1, 1, 0, 1, 1, 0}, 0xFF0000u, "enable 0: red drawn over"},
    {{1, 0, 1, 0, 0, 1, 0}, 0x0000FFu, "zero and one: blue stays"},
    {{1, 11, 1, 0, 1, 1, 0}, 0xFF0000u, "a factor code out of range: no blending"},
    {{1, 1, 1, 5, 1, 1, 0}, 0xFF0000u, "an operation code out of range: no blending"},
};

// Draws a case on the back buffer: the blue box, then the red one through mode 32 with the case's
// codes; the back end's own reading of the pixel at (15, 15) follows.
inline void DrawCustomBlendCase(const CustomBlendCase& c) {
  VaDed::Gfx_SetDrawTarget(VaDed::kDrawTargetBack);
  VaDed::Gfx_ClearDrawTarget(nullptr);
  VaDed::Gfx_DrawRect(10, 10, 20, 20, VaDed::MakeColorCode(0, 0, 255), 1);
  for (int i = 0; i < 7; ++i) VaDed::GraphicsDrawExtra.customBlend[i] = c.codes[i];
  VaDed::Gfx_SetBlendMode(32, 255);
  VaDed::Gfx_DrawRect(10, 10, 20, 20, VaDed::MakeColorCode(255, 0, 0), 1);
  VaDed::Gfx_SetBlendMode(0, 255);
}

}  // namespace gfxtest
