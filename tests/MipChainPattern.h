// The picture and the expected levels of the tests that send a large mip chain through a device's
// bounded work area: every level is the two-by-two mean of the level above, channel by channel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vdtest {

// A texel of the top level: every channel changes across the picture, alpha included.
inline uint32_t MipPatternTexel(int x, int y) {
  const uint32_t a = 255 - ((x + y) & 127), r = (x * 7 + y * 3) & 255, g = (x ^ y) & 255, b = ((x * y) >> 4) & 255;
  return a << 24 | r << 16 | g << 8 | b;
}

// The level below a square level of 2 * side texels a side.
inline std::vector<uint32_t> HalvedLevel(const std::vector<uint32_t>& level, int side) {
  std::vector<uint32_t> half(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      uint32_t texel = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = 0;
        for (int j = 0; j < 2; ++j) {
          for (int i = 0; i < 2; ++i) sum += level[static_cast<size_t>(y * 2 + j) * side * 2 + x * 2 + i] >> shift & 255;
        }
        texel |= sum / 4 << shift;
      }
      half[static_cast<size_t>(y) * side + x] = texel;
    }
  }
  return half;
}

}  // namespace vdtest
