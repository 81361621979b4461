// Fixture images: XRGB pictures filled by a function and saved as PNG files for the game to load,
// with the key colour the library leaves out of transparent draws.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RiZovuVuruz.h"
#include "VdImageWriter.h"

inline constexpr uint32_t KeyColor = 0xFF00FF;

// An XRGB image filled by a function, written as a PNG file.
struct FixtureImage {
  int width, height;
  std::vector<uint32_t> pixels;
  FixtureImage(int w, int h, const std::function<uint32_t(int, int)>& f) : width(w), height(h), pixels(size_t(w * h)) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[size_t(y * w + x)] = f(x, y) & 0xFFFFFF;
  }
  uint32_t At(int x, int y) const { return pixels[size_t(y * width + x)]; }
  void Save(const std::string& path) const {
    VaDed::BASEIMAGE image{};
    ASSERT_EQ(VaDed::BaseImage_CreateXrgb8(width, height, &image), 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t c = At(x, y);
        VaDed::BaseImage_SetPixelRgba(&image, x, y, int(c >> 16), int((c >> 8) & 0xFF), int(c & 0xFF), 255);
      }
    const std::wstring wide(path.begin(), path.end());
    ASSERT_EQ(VaDed::BaseImage_SavePng(wide.c_str(), &image, 1), 0);
    VaDed::BaseImage_Release(&image);
  }
};

