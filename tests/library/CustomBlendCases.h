// Blend mode 32's seven codes (enable, source, destination, operation, alpha source, alpha
// destination, alpha operation) and the colour a red box drawn with them over a blue one leaves:
// both hardware back ends read the codes enable first, and a code out of range means no blending.
#pragma once
#include <cstdint>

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

}  // namespace gfxtest
