// The plain and stretched blits: worked numbers of the blend modes, a slow reference written
// straight from the per-channel formulas compared with every kernel path (one pixel at a time,
// SSE2 and, where the processor has it, AVX2) over random images for every variant, and the geometry (clipping, mirroring, mapping, refusals).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "VdMemImg.h"
#include "VdMemImgKernels.h"

namespace {

using namespace VaDed;

enum Kind { kPalette = 0, kDirect = 1, kAlpha = 2 };

// ---- a small image helper ------------------------------------------------------------------

struct Image {
  MEMIMG view{};
  Image(int w, int h, int colorType, int palette = 0, int alpha = 0, uint32_t trans = 0) {
    EXPECT_EQ(MemImgInit(&view, w, h, trans, colorType, palette, alpha), 0);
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

class MemImgBlitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemImgInitTables();
    MemImgSetBlendGraphTable(128, 255);  // identity
    MemImgSetBrightColor(0xFFFFFF);
    MemImgSetBlendMode(0, 255);
    SetClip(0, 0, 1000, 1000);
    MemImgSetUseSimd(1);
  }
  void TearDown() override { MemImgSetUseSimd(1); }
  static void SetClip(int l, int t, int r, int b) {
    const PixelRect rect{l, t, r, b};
    MemImgSetClipRect(&rect);
  }
};

// ---- the reference -------------------------------------------------------------------------

int64_t M(int64_t p, int64_t x) { return x * p / 255; }
int64_t DM(int64_t p, int64_t e) { return e * p / 255; }  // C++ division truncates toward zero

struct Draw {
  int depth;  // 16 or 32
  int mode;
  int P;
  uint32_t bright;
  bool blend;
  Kind kind;
  bool key;
  bool stretched;
};

// Channel c (0 blue, 1 green, 2 red) of one pixel, written out formula by formula in 64-bit
// arithmetic. Returns the channel, or the term t for modes 2 and 3.
int64_t RefChannel(const Draw& g, int c, bool alphaFormula, int64_t raw, int64_t d, int64_t a, int64_t bo) {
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
uint32_t RefCombine16(bool add, const int64_t t[3], uint32_t D) {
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

uint32_t RefCombine32(bool add, const int64_t t[3], uint32_t D) {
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
std::optional<uint32_t> RefPixel(const Draw& g0, uint32_t src, uint32_t paletteColor, uint32_t trans, int bo,
                                 uint32_t D) {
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
      alphaFormula = !(g.mode == 0 && white && !g.blend && !g.stretched);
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
bool RefDraws(const Draw& g) {
  const int m = g.mode;
  if (m != 0 && m != 1 && m != 2 && m != 3 && m != 4 && m != 10 && m != 11) return false;
  if ((m == 1 || m == 2) && g.P == 0) return false;
  if (m == 3 && g.P == 0 && g.kind != kPalette) return false;
  return true;
}

// The stretched blit's source columns, by its error-term stepping.
std::vector<int> RefStretchMap(int extent, int sourceExtent, int cut, int count, bool mirror) {
  const int64_t step = int64_t(extent) * 65536 / sourceExtent;
  int64_t k = int64_t(cut) * 65536 / step;
  int64_t err = step - int64_t(cut) * 65536 % step;
  std::vector<int> out;
  for (int j = 0; j < count; ++j) {
    out.push_back(static_cast<int>(mirror ? sourceExtent - 1 - k : k));
    err -= 65536;
    if (err <= 0) {
      do {
        err += step;
        ++k;
      } while (err <= 0);
    }
  }
  return out;
}

// ---- worked numbers ------------------------------------------------------------------------

// One pixel drawn from a 1 x 1 source into a 1 x 1 destination.
struct OnePixel {
  int depth;
  int mode;
  int P;
  uint32_t bright;
  Kind kind;
  bool key;
  bool stretched;
  int blendEntry;  // -1: no blend image; else the MemImgBorderTable entry used
  uint32_t src;    // raw source pixel; for a palette source the palette entry (index 0)
  uint32_t dst;
  uint32_t expected;
  const char* what;
};

uint32_t DrawOne(const OnePixel& t) {
  const int ct = t.depth == 16 ? 0 : 1;
  const int w = t.stretched ? 1 : 1;
  Image src(w, 1, ct, t.kind == kPalette, t.kind == kAlpha, 0x7FFFFFFF);
  Image dst(t.stretched ? 2 : 1, 1, ct);
  Image blend(1, 1, 2);
  if (t.kind == kPalette) {
    src.SetPalette(0, t.src);
    src.Set(0, 0, 0);
  } else {
    src.Set(0, 0, t.src);
  }
  dst.Set(0, 0, t.dst);
  if (t.stretched) dst.Set(1, 0, t.dst);
  blend.Set(0, 0, 7);
  if (t.blendEntry >= 0) MemImgBorderTable[7] = static_cast<uint8_t>(t.blendEntry);
  MemImgSetBlendMode(t.mode, t.P);
  MemImgSetBrightColor(t.bright);
  const MEMIMG* b = t.blendEntry >= 0 ? &blend.view : nullptr;
  if (t.stretched) {
    MemImgBlitStretched(&dst.view, &src.view, 0, 0, 2, 1, t.key, b);
  } else {
    MemImgBlit(&dst.view, &src.view, 0, 0, t.key, b);
  }
  return dst.Get(0, 0);
}

constexpr uint32_t R16(uint32_t r) { return r << 11; }
constexpr uint32_t G16(uint32_t g) { return g << 5; }

const OnePixel kWorked[] = {
    // 16-bit destinations.
    {16, 1, 128, 0xFFFFFF, kDirect, false, false, -1, R16(31), 0, R16(15), "mode 1 truncates toward the destination"},
    {16, 1, 128, 0xFFFFFF, kDirect, false, false, -1, 0, R16(31), R16(16), "mode 1 truncates toward the destination"},
    {16, 2, 255, 0xFFFFFF, kDirect, false, false, -1, 1, 31, 31 | G16(1), "blue overflow sets the lowest green bit"},
    {16, 2, 255, 0xFFFFFF, kDirect, false, false, -1, G16(1), G16(1), G16(1), "two greens of 1 add to 1"},
    {16, 2, 255, 0xFFFFFF, kDirect, false, false, -1, R16(2), R16(31), R16(31), "red saturates"},
    {16, 2, 255, 0xFFFFFF, kDirect, false, false, -1, G16(63), G16(2), G16(63) | R16(1),
     "green overflow sets the lowest red bit"},
    {16, 3, 0, 0xFFFFFF, kPalette, false, false, -1, 0xFFFF, 0x1234, (0x1234 & 0xFFDF) | 0x0800,
     "subtracting nothing from a palette source still rewrites"},
    {16, 4, 0, 0xFFFFFF, kDirect, false, false, -1, 0xFFFF, 0xFFFF, R16(30) | G16(62) | 30, "white times white"},
    {16, 0, 0, 0xFFFFFE, kDirect, false, false, -1, 31, 0, 30, "blue modulated by 254"},
    {16, 0, 0, 0xFFFFFF, kDirect, false, false, 255, R16(31), 0, R16(30), "blend factor 255 is not the full source"},
    {16, 11, 128, 0xFFFFFF, kAlpha, false, false, -1, G16(1) | (255u << 16), G16(63), G16(32),
     "mode 11 green keeps five more bits"},
    {16, 11, 128, 0xFFFFFE, kAlpha, false, false, -1, G16(1) | (255u << 16), G16(63), G16(31),
     "mode 11 green with a modulated colour"},
    {16, 10, 255, 0x808080, kDirect, false, false, -1, 0, 0, R16(15) | G16(31) | 15,
     "mode 10 modulates the inverted source"},
    {16, 1, 128, 0xFFFFFF, kAlpha, false, false, -1, R16(31) | (255u << 16), 0, R16(15),
     "mode 1 alpha 255 goes through the alpha formula"},
    {16, 4, 0, 0xFFFFFF, kAlpha, true, false, -1, 0xFFFF, 0xFFFF, 0, "plain mode 4 turns alpha 0 black"},
    {16, 4, 0, 0xFFFFFF, kAlpha, true, true, -1, 0xFFFF, 0xFFFF, 0xFFFF, "stretched mode 4 skips alpha 0"},
    {16, 0, 0, 0xFFFFFF, kAlpha, false, false, -1, 0x1234, 0xFFFF, 0x1234, "plain copy ignores alpha"},
    {16, 0, 0, 0xFFFFFF, kAlpha, false, true, -1, 0x1234, 0xFFFF, 0xFFFF, "stretched copy blends by alpha"},
    {16, 3, 255, 0xFFFFFF, kAlpha, false, false, -1, 0xFFFF, 0x1234, (0x1234 & 0xFFDF) | 0x0800,
     "alpha 0 subtracts t = 0"},
    {16, 0, 0, 0xFFFFFF, kDirect, false, false, 0, 0xFFFF, 0x1234, 0x1234, "blend factor 0 keeps the pixel"},
    {16, 4, 0, 0xFFFFFF, kDirect, false, false, 0, 0xFFFF, 0x1234, 0, "blend factor 0 in mode 4 is black"},
    // 32-bit destinations.
    {32, 4, 0, 0xFFFFFF, kDirect, false, false, -1, 0xFF, 0xFF, 0xFE, "255 times 255"},
    {32, 1, 128, 0xFFFFFF, kDirect, false, false, -1, 0xFF, 0, 0x7F, "mode 1 half of 255"},
    {32, 2, 255, 0xFFFFFF, kDirect, false, false, -1, 0, 0x12345678, 0x00345678, "adding zero clears byte 3"},
    {32, 2, 255, 0xFFFFFF, kDirect, false, false, -1, 0x020000, 0xFF0000, 0x01FF0000, "red saturates, flag set"},
    {32, 2, 255, 0xFFFFFF, kDirect, false, false, -1, 0x010000, 0xFF0000, 0x00FF0000, "red 1 plus 255, no flag"},
    {32, 3, 255, 0xFFFFFF, kDirect, false, false, -1, 0x0203, 0x0409, 0x010306,
     "blue no-borrow sets green's bit, green no-borrow red's"},
    {32, 3, 0, 0xFFFFFF, kPalette, false, false, -1, 0xFFFFFF, 0xAA102030, 0x00112130,
     "palette subtract of nothing sets the low bits"},
    {32, 0, 0, 0xFFFFFF, kAlpha, true, false, -1, 0xFF102030, 0x00000000, 0xFF102030, "alpha 255 copies whole"},
    {32, 4, 0, 0xFFFFFF, kAlpha, true, false, -1, 0x00FFFFFF, 0xAAFFFFFF, 0xAA000000, "plain mode 4 alpha 0 black"},
    {32, 0, 0, 0xFFFFFF, kAlpha, false, false, -1, 0x00102030, 0xAAFFFFFF, 0x00102030, "plain copy ignores alpha 0"},
    {32, 0, 0, 0xFFFFFF, kAlpha, false, true, -1, 0x00102030, 0xAAFFFFFF, 0xAAFFFFFF, "stretched copy blends"},
    {32, 0, 0, 0x00FFFFFE, kDirect, false, false, -1, 0x99FFFFFF, 0xAA000000, 0xAAFFFFFE,
     "modulated copy keeps byte 3"},
    {32, 10, 255, 0x808080, kDirect, false, false, -1, 0, 0, 0x7F7F7F, "mode 10 modulates after inverting"},
    {32, 2, 255, 0xFFFFFF, kAlpha, false, false, -1, 0x00FFFFFF, 0x00010203, 0x00010203, "alpha 0 adds t = 0"},
    {32, 2, 255, 0xFFFFFF, kAlpha, false, false, -1, 0xFF000080, 0, 0x7F, "alpha 255 adds s*255*P/2^16"},
    {32, 1, 255, 0xFFFFFF, kDirect, false, false, -1, 0x99102030, 0xAA000000, 0x99102030,
     "mode 1 at 255 copies like mode 0"},
    {32, 0, 0, 0xFFFFFF, kDirect, false, false, 0, 0xFFFFFF, 0xAA123456, 0xAA123456, "blend factor 0 keeps"},
};

TEST_F(MemImgBlitTest, WorkedNumbersOfTheModes) {
  for (int simd = 0; simd < 2; ++simd) {
    MemImgSetUseSimd(simd);
    for (const OnePixel& t : kWorked) {
      EXPECT_EQ(DrawOne(t), t.expected) << t.what << " (depth " << t.depth << ", mode " << t.mode << ", simd " << simd
                                        << ")";
    }
  }
}

TEST_F(MemImgBlitTest, ParameterGatesDrawNothing) {
  struct Gate {
    int mode;
    int P;
    Kind kind;
  };
  const Gate gates[] = {{1, 0, kDirect}, {2, 0, kDirect}, {3, 0, kDirect}, {5, 128, kDirect},
                        {7, 128, kDirect}, {9, 128, kDirect}, {12, 128, kDirect}, {-1, 128, kDirect}};
  for (int depth : {16, 32}) {
    for (const Gate& g : gates) {
      for (bool stretched : {false, true}) {
        const OnePixel t{depth, g.mode, g.P, 0xFFFFFF, g.kind, false, stretched, -1, 0x123456, 0x0F0F, 0x0F0F, ""};
        EXPECT_EQ(DrawOne(t), 0x0F0Fu) << "mode " << g.mode << " P " << g.P << " depth " << depth;
      }
    }
  }
}

// ---- reference against both kernel paths ---------------------------------------------------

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

std::string Describe(const Draw& g) {
  return "depth " + std::to_string(g.depth) + " mode " + std::to_string(g.mode) + " P " + std::to_string(g.P) +
         " bright " + std::to_string(g.bright) + " blend " + std::to_string(g.blend) + " kind " +
         std::to_string(g.kind) + " key " + std::to_string(g.key) + " stretched " + std::to_string(g.stretched);
}

void SetClipRectForScene(int l, int t, int r, int b) {
  const PixelRect rect{l, t, r, b};
  MemImgSetClipRect(&rect);
}

// Draws one random scene with both kernel paths and checks every destination pixel against the
// reference.
void CheckScene(const Draw& g, RandomDraw& r) {
  const int ct = g.depth == 16 ? 0 : 1;
  const int sw = 9, sh = 4, dw = 23, dh = 9;
  Image src(sw, sh, ct, g.kind == kPalette, g.kind == kAlpha, 0);
  Image blend(sw + 1, sh, 2);
  std::vector<uint32_t> palette(256);
  for (int i = 0; i < 16; ++i) {
    palette[i] = g.depth == 16 ? r.Pixel(16) : (r.Pixel(32) & 0xFFFFFF);
    if (g.kind == kPalette) src.SetPalette(i, palette[i]);
  }
  // Half the alpha scenes come in rows that are all clear, all opaque or mixed, as sprites do, so
  // that whole groups of clear or opaque pixels reach the kernels' shortcuts.
  const bool alphaRows = g.kind == kAlpha && r.rng() % 2 == 0;
  for (int y = 0; y < sh; ++y) {
    const uint32_t rowClass = r.rng() % 3;
    const auto alpha = [&] { return !alphaRows || rowClass == 2 ? r.Alpha() : rowClass == 0 ? 0u : 255u; };
    for (int x = 0; x < sw; ++x) {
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
    for (int x = 0; x < sw + 1; ++x) blend.Set(x, y, r.rng() & 0xFF);
  }
  // The transparent colour is one that occurs.
  src.view.Base->TransColor = src.Get(r.rng() % sw, r.rng() % sh);
  if (g.kind == kDirect && g.depth == 32 && r.rng() % 2) {
    // A pixel that matches but for byte 3 is not transparent.
    const uint32_t t = src.view.Base->TransColor;
    src.Set(0, 0, t ^ 0x01000000u);
  }
  std::vector<uint32_t> startDest;
  for (int i = 0; i < dw * dh; ++i) startDest.push_back(r.Pixel(g.depth));

  MemImgSetBlendMode(g.mode, g.P);
  MemImgSetBrightColor(g.bright);

  // Geometry: a plain draw at a position that may be cut by the clip rectangle, or a stretched one
  // into a rectangle of another size, perhaps mirrored.
  const int clipL = static_cast<int>(r.rng() % 3), clipT = static_cast<int>(r.rng() % 2);
  const int clipR = dw - static_cast<int>(r.rng() % 3), clipB = dh - static_cast<int>(r.rng() % 2);
  int x1 = static_cast<int>(r.rng() % 16) - 3, y1 = static_cast<int>(r.rng() % 8) - 2;
  int x2 = x1 + sw, y2 = y1 + sh;
  if (g.stretched) {
    x2 = x1 + 1 + static_cast<int>(r.rng() % 20);
    y2 = y1 + 1 + static_cast<int>(r.rng() % 9);
    if (x2 - x1 == sw && y2 - y1 == sh) ++x2;
    if (r.rng() % 2) std::swap(x1, x2);
    if (r.rng() % 2) std::swap(y1, y2);
  }

  // Path 0 draws a pixel at a time, 1 with the widest vectors the processor has, 2 with SSE2.
  std::vector<uint32_t> results[3];
  for (int simd = 0; simd < 3; ++simd) {
    Image dst(dw, dh, ct);
    for (int i = 0; i < dw * dh; ++i) dst.Set(i % dw, i / dw, startDest[i]);
    SetClipRectForScene(clipL, clipT, clipR, clipB);
    MemImgSetUseSimd(simd != 0);
    MemImgOps::LimitKernelsToSse2(simd == 2);
    const MEMIMG* b = g.blend ? &blend.view : nullptr;
    if (g.stretched) {
      MemImgBlitStretched(&dst.view, &src.view, x1, y1, x2, y2, g.key, b);
    } else {
      MemImgBlit(&dst.view, &src.view, x1, y1, g.key, b);
    }
    results[simd] = dst.All();
  }
  MemImgOps::LimitKernelsToSse2(false);

  // The reference, pixel by pixel.
  const int left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
  const int cl = std::clamp(left, clipL, clipR), cr = std::clamp(right, clipL, clipR);
  const int ct2 = std::clamp(top, clipT, clipB), cb = std::clamp(bottom, clipT, clipB);
  std::vector<int> cols, rows;
  if (g.stretched) {
    if (cr > cl) cols = RefStretchMap(right - left, sw, cl - left, cr - cl, x1 > x2);
    if (cb > ct2) rows = RefStretchMap(bottom - top, sh, ct2 - top, cb - ct2, y1 > y2);
  } else {
    for (int x = cl; x < cr; ++x) cols.push_back(x - left);
    for (int y = ct2; y < cb; ++y) rows.push_back(y - top);
  }
  std::vector<uint32_t> expected = startDest;
  if (RefDraws(g)) {
    for (size_t j = 0; j < rows.size(); ++j) {
      for (size_t i = 0; i < cols.size(); ++i) {
        const int sx = cols[i], sy = rows[j];
        const int dx = cl + static_cast<int>(i), dy = ct2 + static_cast<int>(j);
        const uint32_t s = src.Get(sx, sy);
        const uint32_t pal = g.kind == kPalette ? palette[s] : 0;
        const int bo = MemImgBorderTable[blend.Get(sx, sy)];
        uint32_t& d = expected[static_cast<size_t>(dy * dw + dx)];
        const std::optional<uint32_t> v = RefPixel(g, s, pal, src.view.Base->TransColor, bo, d);
        if (v) d = g.depth == 16 ? (*v & 0xFFFF) : *v;
      }
    }
  }
  for (int simd = 0; simd < 3; ++simd) {
    for (int i = 0; i < dw * dh; ++i) {
      if (results[simd][static_cast<size_t>(i)] != expected[static_cast<size_t>(i)]) {
        ADD_FAILURE() << Describe(g) << " path " << simd << " pixel (" << i % dw << ", " << i / dw << "): got 0x"
                      << std::hex << results[simd][static_cast<size_t>(i)] << " want 0x"
                      << expected[static_cast<size_t>(i)] << " from 0x" << startDest[static_cast<size_t>(i)];
        return;
      }
    }
  }
}

}  // namespace

TEST_F(MemImgBlitTest, EveryVariantMatchesTheReferenceOnBothPaths) {
  RandomDraw r;
  const int modes[] = {0, 1, 2, 3, 4, 10, 11};
  for (int depth : {16, 32}) {
    for (int mode : modes) {
      for (bool blend : {false, true}) {
        for (bool white : {false, true}) {
          for (Kind kind : {kPalette, kDirect, kAlpha}) {
            for (bool key : {false, true}) {
              for (bool stretched : {false, true}) {
                for (int trial = 0; trial < 4; ++trial) {
                  for (int e = 0; e < 256; ++e) MemImgBorderTable[e] = static_cast<uint8_t>(r.Pick({0, 255}, 255));
                  const uint32_t bright =
                      white ? (trial % 2 ? 0xFFFFFFFFu : 0x00FFFFFFu)
                            : (trial == 0 ? 0x00FFFFFEu : (r.rng() & 0xFFFFFF) | (trial == 1 ? 0xFF000000u : 0));
                  const int P = trial == 0 ? 255 : trial == 1 ? 1 : static_cast<int>(r.Pick({0, 128, 254}, 255));
                  const Draw g{depth, mode, P, (bright & 0xFFFFFF) == 0xFFFFFF && !white ? 0x00FEFEFEu : bright,
                               blend, kind, key, stretched};
                  CheckScene(g, r);
                  if (HasFailure()) return;
                }
              }
            }
          }
        }
      }
    }
  }
}
