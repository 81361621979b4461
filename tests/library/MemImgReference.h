// Memory images for the software renderer's tests, and a slow reference of the blend modes'
// per-pixel results written straight from the per-channel formulas, shared by the blit, triangle,
// rotated-blit and shape tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "VdMemImg.h"

namespace MemImgTest {

using namespace VaDed;

enum Kind { kPalette = 0, kDirect = 1, kAlpha = 2 };

// ---- a small image helper ------------------------------------------------------------------

struct Image {
  MEMIMG view{};
  Image(int w, int h, int colorType, int palette = 0, int alpha = 0, uint32_t trans = 0) {
    EXPECT_EQ(MemImgInit(&view, w, h, trans, colorType, palette, alpha), 0);
    // Cleared, so that a test sees what a draw wrote.
    for (int y = 0; y < h; ++y) std::memset(At(0, y), 0, static_cast<size_t>(w * Bytes()));
  }
  ~Image() { MemImgRelease(&view); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  int Bytes() const { return view.Base->Format->bytesPerPixel; }
  uint8_t* At(int x, int y) const { return view.Pixels + y * view.Base->Pitch + x * Bytes(); }
  uint32_t Get(int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, At(x, y), static_cast<size_t>(Bytes()));
    return v;
  }
  void Set(int x, int y, uint32_t v) { std::memcpy(At(x, y), &v, static_cast<size_t>(Bytes())); }
  void SetPalette(int i, uint32_t v) {
    const int size = view.Base->ColorType == 0 ? 2 : 4;
    std::memcpy(static_cast<uint8_t*>(view.Base->Palette) + i * size, &v, static_cast<size_t>(size));
  }
  uint32_t PaletteEntry(int i) const {
    uint32_t v = 0;
    const int size = view.Base->ColorType == 0 ? 2 : 4;
    std::memcpy(&v, static_cast<uint8_t*>(view.Base->Palette) + i * size, static_cast<size_t>(size));
    return v;
  }
  std::vector<uint32_t> All() const {
    std::vector<uint32_t> out;
    for (int y = 0; y < view.Height; ++y)
      for (int x = 0; x < view.Width; ++x) out.push_back(Get(x, y));
    return out;
  }
};

// ---- the reference -------------------------------------------------------------------------

inline void SetClip(int l, int t, int r, int b) {
  const PixelRect rect{l, t, r, b};
  MemImgSetClipRect(&rect);
}

// The draw state every test starts from: tables made, the blend table the identity, no bright
// colour, copy mode, a wide clip, the vector kernels on.
class MemImgFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library's software renderer shares these globals; a test that leaves its own clip or
    // blend table behind changes what a later test's screen draws.
    savedState_ = MemImgDrawState;
    std::memcpy(savedBorder_, MemImgBorderTable, sizeof savedBorder_);
    MemImgInitTables();
    MemImgSetBlendGraphTable(128, 255);
    MemImgSetBrightColor(0xFFFFFF);
    MemImgSetBlendMode(0, 255);
    SetClip(0, 0, 1000, 1000);
    MemImgSetUseSimd(1);
  }
  void TearDown() override {
    MemImgSetUseSimd(1);
    MemImgDrawState = savedState_;
    std::memcpy(MemImgBorderTable, savedBorder_, sizeof savedBorder_);
  }

 private:
  MemImgDrawStateRecord savedState_{};
  uint8_t savedBorder_[256]{};
};

inline int64_t M(int64_t p, int64_t x) { return x * p / 255; }
inline int64_t DM(int64_t p, int64_t e) { return e * p / 255; }  // C++ division truncates toward zero

struct Draw {
  int depth;  // 16 or 32
  int mode;
  int P;
  uint32_t bright;
  bool blend;
  Kind kind;
  bool key;
  bool stretched;
  bool rotated = false;  // the rotated blit: the plain skips, the alpha weighting in every mode
};

// Channel c (0 blue, 1 green, 2 red) of one pixel, written out formula by formula in 64-bit
// arithmetic. Returns the channel, or the term t for modes 2 and 3.
inline int64_t RefChannel(const Draw& g, int c, bool alphaFormula, int64_t raw, int64_t d, int64_t a, int64_t bo) {
  const bool white = (g.bright & 0xFFFFFF) == 0xFFFFFF;
  const int64_t k = (g.bright >> (8 * c)) & 0xFF;
  const int W = g.depth == 32 ? 8 : (c == 1 ? 6 : 5);
  const int64_t maxv = (1 << W) - 1;
  const int64_t P = g.P;
  auto mod = [&](int64_t x) { return white ? x : M(k, x); };
  const int mode = g.mode;
  if (mode == 2 || mode == 3) {
    const int64_t s = mod(raw);
    if (g.depth == 16) {
      if (!g.blend && !alphaFormula) return M(P, s);
      if (!g.blend) return M(P, mod(raw * a / 256));
      if (!alphaFormula) return M(P, s * bo / 256);
      return M(P, s * bo * a / 65536);
    }
    if (!g.blend && !alphaFormula) return M(P, s);
    if (!g.blend) return s * a * P / 65536;
    if (!alphaFormula) return s * bo * P / 65536;
    return s * a * bo * P / (1 << 24);
  }
  if (mode == 4) {
    const int64_t s = mod(raw);
    if (!g.blend && !alphaFormula) return s * d / (1 << W);
    if (!g.blend) return s * a * d / (1 << (W + 8));
    if (!alphaFormula) return s * bo * d / (1 << (W + 8));
    return s * bo * a * d / (int64_t(1) << (W + 16));
  }
  if (mode == 0) {
    const int64_t s = mod(raw);
    if (!g.blend && !alphaFormula) return s;
    if (!g.blend) return ((s - d) * a + 256 * d) / 256;
    if (!alphaFormula) return ((s - d) * bo + 256 * d) / 256;
    return ((s - d) * bo * a + 65536 * d) / 65536;
  }
  int64_t s = mode == 10 ? mod(maxv - raw) : mod(raw);
  if (mode == 11) {
    if (g.depth == 16 && c == 1 && white && !g.blend && alphaFormula)
      return ((int64_t(1) << 21) * d + (s * d / 2 - 32 * d) * P * a) / (int64_t(1) << 21);
    s = s * d / (1 << W);
  }
  if (!g.blend && !alphaFormula) {
    if (g.depth == 16) return d + DM(P, s - d);
    return ((s - d) * P + 256 * d) / 256;
  }
  if (!g.blend) return ((s - d) * P * a + 65536 * d) / 65536;
  if (!alphaFormula) return ((s - d) * P * bo + 65536 * d) / 65536;
  return ((s - d) * P * bo * a + (int64_t(1) << 24) * d) / (int64_t(1) << 24);
}

// The saturating add and subtract worked out channel by channel, carries and all (the kernels
// use the packed mask form instead, so the two forms check each other).
inline uint32_t RefCombine16(bool add, const int64_t t[3], uint32_t D) {
  const int64_t dB = D & 31, dG = (D >> 5) & 63, dR = (D >> 11) & 31;
  const int64_t tB = t[0], tG = t[1], tR = t[2];
  int64_t b, gr, r;
  if (add) {
    b = std::min<int64_t>(31, tB + dB);
    const int64_t gSum = (tG >> 1) + (dG >> 1);
    const int64_t gL = (((tG | dG) & 1) || tB + dB > 31) ? 1 : 0;
    gr = gSum > 31 ? 62 + gL : 2 * gSum + gL;
    const int64_t rSum = (tR >> 1) + (dR >> 1);
    const int64_t rL = (((tR | dR) & 1) || gSum > 31) ? 1 : 0;
    r = rSum > 15 ? 31 : 2 * rSum + rL;
  } else {
    b = std::max<int64_t>(0, dB - tB);
    const bool gOk = (dG >> 1) >= (tG >> 1);
    gr = gOk ? 2 * ((dG >> 1) - (tG >> 1)) : 0;
    r = (dR >> 1) >= (tR >> 1) ? 2 * ((dR >> 1) - (tR >> 1)) + (gOk ? 1 : 0) : 0;
  }
  return static_cast<uint32_t>((r << 11) | (gr << 5) | b);
}

inline uint32_t RefCombine32(bool add, const int64_t t[3], uint32_t D) {
  const int64_t dB = D & 255, dG = (D >> 8) & 255, dR = (D >> 16) & 255;
  const int64_t tB = t[0], tG = t[1], tR = t[2];
  int64_t b, gr, r, top;
  if (add) {
    b = std::min<int64_t>(255, tB + dB);
    const int64_t gSum = (tG & 0xFE) + (dG & 0xFE);
    const bool gSat = gSum > 255;
    gr = gSat ? 255 : gSum | ((tG | dG) & 1) | (tB + dB > 255 ? 1 : 0);
    const int64_t rSum = (tR & 0xFE) + (dR & 0xFE);
    const bool rSat = rSum > 255;
    r = rSat ? 255 : rSum | ((tR | dR) & 1) | (gSat ? 1 : 0);
    top = rSat ? 1 : 0;
  } else {
    b = std::max<int64_t>(0, dB - tB);
    const bool gOk = (dG & 0xFE) >= (tG & 0xFE);
    gr = gOk ? ((dG & 0xFE) - (tG & 0xFE)) | (dB >= tB ? 1 : 0) : 0;
    const bool rOk = (dR & 0xFE) >= (tR & 0xFE);
    r = rOk ? ((dR & 0xFE) - (tR & 0xFE)) | (gOk ? 1 : 0) : 0;
    top = 0;
  }
  return static_cast<uint32_t>((top << 24) | (r << 16) | (gr << 8) | b);
}

// The destination pixel after the draw, or nothing when the pixel is skipped. src is the raw
// source pixel (an index for a palette source), palette the colour of that index.
// A triangle differs from a blit only in that an alpha source without keying always takes the
// alpha formula.
inline std::optional<uint32_t> RefPixel(const Draw& g0, uint32_t src, uint32_t paletteColor, uint32_t trans, int bo,
                                 uint32_t D, bool triangle = false) {
  Draw g = g0;
  if (g.mode == 1 && g.P == 255) g.mode = 0;
  uint32_t color;
  int64_t a = 0;
  if (g.kind == kPalette) {
    if (g.key && src == trans) return std::nullopt;
    color = paletteColor;
  } else if (g.kind == kDirect) {
    if (g.key && src == trans) return std::nullopt;
    color = src;
  } else {
    color = g.depth == 16 ? (src & 0xFFFF) : src;
    a = g.depth == 16 ? (src >> 16) & 0xFF : src >> 24;
  }
  bool alphaFormula = false;
  if (g.kind == kAlpha) {
    if (g.key) {
      bool skipsZero;
      if (g.stretched) {
        skipsZero = true;
      } else if (g.depth == 16) {
        skipsZero = g.mode == 0 || g.mode == 1 || g.mode == 2 || g.mode == 3 || g.mode == 10;
      } else {
        skipsZero = g.mode == 0 || g.mode == 1 || g.mode == 2 || g.mode == 3;
      }
      if (a == 0 && skipsZero) return std::nullopt;
      alphaFormula = a != 255;
    } else {
      const bool white = (g.bright & 0xFFFFFF) == 0xFFFFFF;
      alphaFormula = triangle || !(g.mode == 0 && white && !g.blend && !g.stretched && !g.rotated);
    }
  }
  const bool white = (g.bright & 0xFFFFFF) == 0xFFFFFF;
  if (g.mode == 0 && white && !g.blend && !alphaFormula) return g.depth == 16 ? (color & 0xFFFF) : color;

  int64_t out[3];
  for (int c = 0; c < 3; ++c) {
    const int shift = g.depth == 32 ? 8 * c : (c == 0 ? 0 : c == 1 ? 5 : 11);
    const int64_t mask = g.depth == 32 ? 255 : (c == 1 ? 63 : 31);
    out[c] = RefChannel(g, c, alphaFormula, (color >> shift) & mask, (D >> shift) & mask, a, bo);
  }
  if (g.mode == 2 || g.mode == 3)
    return g.depth == 16 ? RefCombine16(g.mode == 2, out, D) : RefCombine32(g.mode == 2, out, D);
  if (g.depth == 16) return static_cast<uint32_t>((out[2] << 11) | (out[1] << 5) | out[0]);
  return static_cast<uint32_t>((D & 0xFF000000u) | (out[2] << 16) | (out[1] << 8) | out[0]);
}

// Whether the draw state lets anything be drawn at all.
inline bool RefDraws(const Draw& g) {
  const int m = g.mode;
  if (m != 0 && m != 1 && m != 2 && m != 3 && m != 4 && m != 10 && m != 11) return false;
  if ((m == 1 || m == 2) && g.P == 0) return false;
  if (m == 3 && g.P == 0 && g.kind != kPalette) return false;
  return true;
}

struct RandomDraw {
  std::mt19937 rng{12345};
  uint32_t Pick(std::initializer_list<uint32_t> edges, uint32_t maxValue) {
    if (rng() % 3 == 0) return *(edges.begin() + rng() % edges.size());
    return rng() % (maxValue + 1);
  }
  uint32_t Pixel(int depth) {
    if (depth == 16) {
      return (Pick({0, 31}, 31) << 11) | (Pick({0, 1, 62, 63}, 63) << 5) | Pick({0, 31}, 31);
    }
    return (rng() << 24) | (Pick({0, 1, 254, 255}, 255) << 16) | (Pick({0, 1, 254, 255}, 255) << 8) |
           Pick({0, 1, 254, 255}, 255);
  }
  uint32_t Alpha() { return Pick({0, 255, 1, 254}, 255); }
};

// A random source of the draw's kind, the colours of its palette indices (a palette source has
// only indices 0 to 15), a random blend image of at least its size, and a transparent colour that
// occurs in it.
inline void FillRandomSource(const Draw& g, RandomDraw& r, Image& src, Image& blend, std::vector<uint32_t>& palette) {
  for (int i = 0; i < 16; ++i) {
    palette[i] = g.depth == 16 ? r.Pixel(16) : (r.Pixel(32) & 0xFFFFFF);
    if (g.kind == kPalette) src.SetPalette(i, palette[i]);
  }
  // Half the alpha scenes come in rows that are all clear, all opaque or mixed, as sprites do, so
  // that whole groups of clear or opaque pixels reach the kernels' shortcuts.
  const bool alphaRows = g.kind == kAlpha && r.rng() % 2 == 0;
  for (int y = 0; y < src.view.Height; ++y) {
    const uint32_t rowClass = r.rng() % 3;
    const auto alpha = [&] { return !alphaRows || rowClass == 2 ? r.Alpha() : rowClass == 0 ? 0u : 255u; };
    for (int x = 0; x < src.view.Width; ++x) {
      uint32_t v;
      if (g.kind == kPalette) {
        v = r.rng() % 16;
      } else if (g.kind == kAlpha) {
        v = g.depth == 16 ? (r.Pixel(16) | (alpha() << 16) | ((r.rng() & 0xFF) << 24))
                          : ((r.Pixel(32) & 0xFFFFFF) | (alpha() << 24));
      } else {
        v = r.Pixel(g.depth);
      }
      src.Set(x, y, v);
    }
    for (int x = 0; x < blend.view.Width; ++x) blend.Set(x, y, r.rng() & 0xFF);
  }
  // The transparent colour is one that occurs.
  src.view.Base->TransColor = src.Get(r.rng() % src.view.Width, r.rng() % src.view.Height);
  if (g.kind == kDirect && g.depth == 32 && r.rng() % 2) {
    // A pixel that matches but for byte 3 is not transparent.
    const uint32_t t = src.view.Base->TransColor;
    src.Set(0, 0, t ^ 0x01000000u);
  }
}

// The rotated blit and shape tests name the same fixture by their own name.
using MemImgKernelTest = MemImgFixture;

}  // namespace MemImgTest

namespace memimgtest = MemImgTest;
