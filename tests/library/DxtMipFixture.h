// A premultiplied block-compressed DDS file (DXT2 or DXT4) of 16 x 16 with its whole chain of five
// levels, each level one opaque colour of its own, for the back ends' upload cases.
#pragma once
#include <cstdint>

#include "ImageFixtures.h"

namespace dxtmip {

constexpr int kSize = 16, kLevels = 5;

// The colour of each level as 5:6:5 and as the 8-bit red, green, blue it decodes to.
constexpr uint16_t kLevel565[kLevels] = {31 << 11, 63 << 5, 31, 31 << 11 | 63 << 5, 63 << 5 | 31};
constexpr uint32_t kLevelRgb[kLevels] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};

inline imagefix::Bytes Dds(int kind) {
  imagefix::DdsLayout s;
  s.width = s.height = kSize;
  s.flags = 0x1007 | 0x20000;
  s.mipCount = kLevels;
  s.fourCc = kind == 2 ? "DXT2" : "DXT4";
  s.caps = 0x1000 | 0x400008;
  for (int level = 0, size = kSize; level < kLevels; ++level, size = size > 1 ? size / 2 : 1) {
    const int blocks = (size + 3) / 4 * ((size + 3) / 4);
    for (int b = 0; b < blocks; ++b) {
      const int indices[16] = {};
      imagefix::Bytes block = kind == 2 ? imagefix::Bytes(8, 0xFF) : imagefix::AlphaBlock(255, 255, indices);
      const imagefix::Bytes color = imagefix::ColorBlock(kLevel565[level], 0, indices);
      block.insert(block.end(), color.begin(), color.end());
      s.data.insert(s.data.end(), block.begin(), block.end());
    }
  }
  return imagefix::Dds(s);
}

}  // namespace dxtmip
