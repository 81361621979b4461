// The font module on a software screen without a window, and readers of glyph cells and of the
// screen for the font tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "VdChar.h"
#include "VdFont.h"
#include "VdGraphics.h"
#include "VdMemImg.h"
#include "VdWindow.h"

namespace fonttest {

using namespace VaDed;

// The face every platform-font test asks for: installed by the setup, with outlines, kerning
// pairs and kanji.
inline constexpr const wchar_t* kFace = L"VL Gothic";
inline constexpr const wchar_t* kLatinFace = L"DejaVu Sans";

class FontFixture : public ::testing::Test {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;
  virtual int Bits() const { return 32; }
  void SetUp() override {
    // A library run ended before these cases destroyed its window, and a destroyed window makes no
    // fonts; these cases make theirs without one.
    VaDed::WindowState.windowDestroyed = 0;
    SetCharCodePage(65001);
    ASSERT_EQ(Gfx_StartSoftwareForTesting(kWidth, kHeight, Bits()), 0);
    ASSERT_EQ(Font_InitModule(), 0);
  }
  void TearDown() override {
    Font_TerminateModule();
    Gfx_EndSoftwareForTesting();
    FontDefaults = {};
    FontModule = {};
  }
  static int Make(const wchar_t* face, int size, int type, int edge = -1, int italic = 0) {
    FontCreateParams params;
    Font_FillCreateParams(&params);
    return Font_CreateW(&params, face, size, -1, type, 0, edge, italic, -1, 0);
  }
  static MEMIMG& Screen() { return GraphicsState.screenImage; }
  static uint32_t ScreenAt(int x, int y) {
    const MEMIMG& s = Screen();
    uint32_t v = 0;
    std::memcpy(&v, s.Pixels + y * s.Base->Pitch + x * s.Base->Format->bytesPerPixel,
                static_cast<size_t>(s.Base->Format->bytesPerPixel));
    return v;
  }
  static void ClearScreen(uint32_t value = 0) { MemImgFillColor(&Screen(), nullptr, value); }
  static int InkCount(uint32_t background = 0) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) n += (ScreenAt(x, y) & 0xFFFFFF) != background;
    return n;
  }
  // The screen as rows of pixels, for comparing two draws.
  static std::vector<uint32_t> Snapshot() {
    std::vector<uint32_t> out;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) out.push_back(ScreenAt(x, y));
    return out;
  }
  // The same without the top byte of each pixel, which the 32-bit screen keeps for no channel:
  // a blit leaves there what its source or the screen held, a straight draw what the colour made.
  static std::vector<uint32_t> ColorSnapshot() {
    std::vector<uint32_t> out = Snapshot();
    for (uint32_t& v : out) v &= 0xFFFFFFu;
    return out;
  }
};

// Where a screen read back as rows of `width` pixels is lit (any colour channel set), within the
// columns [x0, x1): how many pixels and their bounding box (left = width, top = height when none).
struct InkBox {
  int count = 0, left = 0, top = 0, right = -1, bottom = -1;
};
inline InkBox InkBetween(const std::vector<uint32_t>& screen, int width, int height, int x0, int x1) {
  InkBox box;
  box.left = width;
  box.top = height;
  for (int y = 0; y < height; ++y)
    for (int x = x0; x < x1; ++x)
      if (screen[static_cast<size_t>(y) * width + x] & 0xFFFFFF) {
        ++box.count;
        if (x < box.left) box.left = x;
        if (x > box.right) box.right = x;
        if (y < box.top) box.top = y;
        if (y > box.bottom) box.bottom = y;
      }
  return box;
}

// One cell of a font's memory cache as levels: 1-bit caches give 0 or 1, byte caches their byte.
inline std::vector<int> CellLevels(const FontRecord* font, const GlyphCacheEntry* glyph) {
  std::vector<int> out;
  const int cell = font->metrics.cellSize;
  const uint8_t* base = font->memCache + static_cast<size_t>(glyph->slot) * cell * font->memCachePitch;
  for (int y = 0; y < glyph->height; ++y)
    for (int x = 0; x < glyph->width; ++x)
      out.push_back(font->memCacheBits == 1 ? (base[y * font->memCachePitch + x / 8] >> (7 - x % 8)) & 1
                                            : base[y * font->memCachePitch + x]);
  return out;
}

}  // namespace fonttest
