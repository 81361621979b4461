// The rotated and scaled blit: its geometry at worked angles and scales, the one-pixel numbers of
// its kernels, every kernel against a slow reference of the scan and the member tables, the
// corners handed to the four-corner blit, and hostile arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "MemImgReference.h"
#include "VdBase.h"
#include "VdMemImgRotate.h"

namespace VD_UNITY_ID {

using namespace memimgtest;

// Draws small images through MemImgBlitRotated and compares the target pixel by pixel, either with
// fixed numbers or with a reference built here. For the reference, RefScan turns the call's
// arguments into pairs of target and source pixels, and RefPixel then works out each colour from
// the target as it was before the draw. The clip rectangle, blend mode, bright colour, border
// table, SIMD switch and four-corner function pointer are shared state that outlasts a draw, so a
// test sets what it needs before drawing and sets some of it again afterwards. The fixture adds
// nothing to its base.
class MemImgRotateTest : public MemImgKernelTest {
};

// ---- a reference of the scan -------------------------------------------------------------------

struct Sampled {
  int x, y;      // target pixel
  int col, row;  // source pixel it shows
};

// Every target pixel the scan maps into the source, in scan order, written from the set-up steps
// in 64-bit arithmetic (the same values as 32-bit wherever those do not overflow).
std::vector<Sampled> RefScan(int sw, int sh, int cx, int cy, float angle, float scaleX, float scaleY,
                             const PixelRect& clip) {
  float s1, c1, s, c;
  // The two angles serve opposite directions. Sine and cosine of -angle take a target offset back
  // to the source, while those of +angle place the corners of the turned image in the target. All
  // four become integers with 18 fraction bits, cut toward zero.
  SineCosineF(-angle, &s1, &c1);
  SineCosineF(angle, &s, &c);
  const int64_t S1 = static_cast<int64_t>(s1 * 262144.0f), C1 = static_cast<int64_t>(c1 * 262144.0f);
  const int64_t C = static_cast<int64_t>(c * 262144.0f), S = static_cast<int64_t>(s * 262144.0f);
  const float hw = static_cast<float>(sw) * scaleX * 0.5f, hh = static_cast<float>(sh) * scaleY * 0.5f;
  const float Cf = static_cast<float>(C), Sf = static_cast<float>(S);
  const int64_t A = static_cast<int64_t>(Cf * hw - Sf * hh), B = static_cast<int64_t>(Cf * hh + Sf * hw);
  const int64_t D = static_cast<int64_t>(Cf * hw + Sf * hh), E = static_cast<int64_t>(Cf * hh - Sf * hw);
  const int64_t X = int64_t{cx} * 262144, Y = int64_t{cy} * 262144;
  // The corners in the order top-left, bottom-left, bottom-right, top-right at angle 0, where A =
  // D = half the scaled width and B = E = half the scaled height.
  const int64_t xs[4] = {X - A, X - D, X + A, X + D}, ys[4] = {Y - B, Y + E, Y + B, Y - E};
  // Division cuts toward zero, so the box is widened by 2 on the low side and 4 on the high side.
  // Pixels in that margin do no harm, because the bounds test in the loop drops those that map
  // outside the source. The margin does decide where the stepping starts, and so which fractions
  // get cut.
  int64_t left = *std::min_element(xs, xs + 4) / 262144 - 2, top = *std::min_element(ys, ys + 4) / 262144 - 2;
  int64_t right = *std::max_element(xs, xs + 4) / 262144 + 4, bottom = *std::max_element(ys, ys + 4) / 262144 + 4;
  right = std::max(right, left);
  bottom = std::max(bottom, top);
  auto clamp = [](int64_t v, int64_t lo, int64_t hi) { return v > hi ? hi : v < lo ? lo : v; };
  // A box wholly to one side of the clip has both its edges clamped to the same value, which the
  // equality test below then takes as nothing to draw. That test also keeps H from being zero in
  // the divisions.
  bottom = clamp(bottom, clip.top, clip.bottom);
  top = clamp(top, clip.top, clip.bottom);
  right = clamp(right, clip.left, clip.right);
  left = clamp(left, clip.left, clip.right);
  std::vector<Sampled> out;
  if (left == right || top == bottom) return out;
  const int64_t W = right - left, H = bottom - top;
  // Half the size is cut to a whole pixel before the shift: width 4 centres on column 2, width 3
  // on column 1.
  const int64_t hw18 = int64_t{sw / 2} << 18, hh18 = int64_t{sh / 2} << 18;
  const int64_t dx0 = left - cx, dy0 = top - cy, dy1 = bottom - cy;
  // The source position of the box's top-left pixel; u1 and v1 are the same for the row just past
  // the bottom. The sum is exact in 64 bits, but it is then rounded to float and divided in float.
  // That rounding is part of the expected result, so computing in double could move a pixel at a
  // source edge.
  const int64_t u0 = static_cast<int64_t>(static_cast<float>(dx0 * C1 - dy0 * S1) / scaleX) + hw18;
  const int64_t v0 = static_cast<int64_t>(static_cast<float>(dy0 * C1 + dx0 * S1) / scaleY) + hh18;
  const int64_t u1 = static_cast<int64_t>(static_cast<float>(dx0 * C1 - dy1 * S1) / scaleX) + hw18;
  const int64_t v1 = static_cast<int64_t>(static_cast<float>(dy1 * C1 + dx0 * S1) / scaleY) + hh18;
  const int64_t du = static_cast<int64_t>(static_cast<float>(C) / scaleX);
  const int64_t dv = static_cast<int64_t>(static_cast<float>(S1) / scaleY);
  // The inner loop has moved u by W * du when a row ends. This step takes that back and adds one
  // row's share of the way from the top corner to the bottom one. The share is cut to an integer,
  // so the error grows with each row.
  const int64_t returnU = (u1 - u0) / H - W * du, returnV = (v1 - v0) / H - W * dv;
  int64_t u = u0, v = v0;
  for (int64_t y = top; y < bottom; ++y) {
    for (int64_t x = left; x < right; ++x) {
      // The sign is tested before the shift, and the upper limits are exclusive: for a source 4
      // wide, u must be below 4 x 262144. The position still advances for rejected pixels, since
      // later ones depend on it.
      if (u >= 0 && v >= 0 && u < (int64_t{sw} << 18) && v < (int64_t{sh} << 18))
        out.push_back({static_cast<int>(x), static_cast<int>(y), static_cast<int>(u >> 18), static_cast<int>(v >> 18)});
      u += du;
      v += dv;
    }
    u += returnU;
    v += returnV;
  }
  return out;
}

// Target pixels holding 0 before the draw that hold something else after it.
std::vector<std::pair<int, int>> Covered(const Image& dst) {
  // Lists pixels, not writes: a pixel drawn twice counts once, and one drawn as 0 is missed.
  // Sources used with it therefore need non-zero pixels.
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < dst.view.Height; ++y)
    for (int x = 0; x < dst.view.Width; ++x)
      if (dst.Get(x, y) != 0) out.push_back({x, y});
  return out;
}

// A source whose pixel (x, y) is 0x010000 * (y + 1) + (x + 1): every pixel tells where it came from.
void FillNumbered(Image& src) {
  // The 1 added to both numbers and the set top byte keep even pixel (0, 0) apart from an empty
  // target. The column has 16 bits and the row 8, so a row above 254 would run into the top byte
  // and lose its number.
  for (int y = 0; y < src.view.Height; ++y)
    for (int x = 0; x < src.view.Width; ++x) src.Set(x, y, 0xFF000000u | (uint32_t(y + 1) << 16) | uint32_t(x + 1));
}

// ---- geometry ----------------------------------------------------------------------------------

TEST_F(MemImgRotateTest, WorkedAnglesAndScalesPlaceTheSourcePixels) {
  struct Case {
    const char* what;
    int sw, sh;
    float angle, scaleX, scaleY;
    // target offset from the centre -> source pixel, a few that must hold
    std::vector<std::array<int, 4>> expect;
    int covered;  // pixels drawn
  };
  const float pi = 3.14159265f;
  // Offsets follow from dividing by the scale and adding half the size. At scale 2 and width 4,
  // offset -4 gives -2 + 2 = 0 and offset -3 gives -1.5 + 2 = 0.5, so both show column 0. At scale
  // -1, offset 2 gives -2 + 2 = 0, which is why the right side shows the first column.
  const Case cases[] = {
      {"angle 0", 4, 3, 0.0f, 1.0f, 1.0f, {{-2, -1, 0, 0}, {0, 0, 2, 1}, {1, 1, 3, 2}}, 12},
      // A quarter turn clockwise: the source's top-left corner goes to the top right.
      {"quarter turn", 4, 3, pi / 2, 1.0f, 1.0f, {{1, -2, 0, 0}, {1, 1, 3, 0}, {-1, -2, 0, 2}}, 12},
      {"half turn", 4, 3, pi, 1.0f, 1.0f, {{2, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 3, 2}}, 12},
      {"scale -1 mirrors through the mapping", 4, 3, 0.0f, -1.0f, -1.0f, {{2, 1, 0, 0}, {-1, -1, 3, 2}}, 12},
      {"scale 2", 4, 2, 0.0f, 2.0f, 2.0f, {{-4, -2, 0, 0}, {-3, -1, 0, 0}, {3, 1, 3, 1}}, 32},
      {"odd width centres on (w - 1) / 2", 3, 1, 0.0f, 1.0f, 1.0f, {{-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 2, 0}}, 3},
  };
  for (const Case& k : cases) {
    Image src(k.sw, k.sh, 1);
    FillNumbered(src);
    Image dst(40, 40, 1);
    MemImgBlitRotated(&dst.view, &src.view, 20, 20, k.angle, k.scaleX, k.scaleY, 0, 0, 0, nullptr);
    EXPECT_EQ(Covered(dst).size(), static_cast<size_t>(k.covered)) << k.what;
    for (const auto& e : k.expect)
      EXPECT_EQ(dst.Get(20 + e[0], 20 + e[1]), 0xFF000000u | (uint32_t(e[3] + 1) << 16) | uint32_t(e[2] + 1))
          << k.what << " at offset " << e[0] << ", " << e[1];
  }
}

TEST_F(MemImgRotateTest, AnEighthTurnOfFourByFourIsADiamondOfThirteen) {
  float s, c;
  SineCosineF(3.14159265f / 4, &s, &c);
  EXPECT_EQ(static_cast<int>(s * 262144.0f), 185363);
  EXPECT_EQ(static_cast<int>(c * 262144.0f), 185363);
  Image src(4, 4, 1);
  FillNumbered(src);
  Image dst(20, 20, 1);
  MemImgBlitRotated(&dst.view, &src.view, 10, 10, 3.14159265f / 4, 1.0f, 1.0f, 0, 0, 0, nullptr);
  // Each step adds 185363 / 262144, about 0.707, so 16 source pixels do not map one to one. Offset
  // (0, -2) gives -370726 + 524288 = 153562 on both axes, source pixel (0, 0). Offsets (0, 0) and
  // (0, 1) give 2 and about 2.7, and both show (2, 2).
  EXPECT_EQ(Covered(dst).size(), 13u);
  // Offset from the centre -> source pixel.
  const int expect[13][4] = {{0, -2, 0, 0},  {-1, -1, 0, 2}, {0, -1, 1, 1}, {1, -1, 2, 0}, {-2, 0, 0, 3},
                             {-1, 0, 1, 2},  {0, 0, 2, 2},   {1, 0, 2, 1},  {2, 0, 3, 0},  {-1, 1, 2, 3},
                             {0, 1, 2, 2},   {1, 1, 3, 2},   {0, 2, 3, 3}};
  for (const auto& e : expect)
    EXPECT_EQ(dst.Get(10 + e[0], 10 + e[1]), 0xFF000000u | (uint32_t(e[3] + 1) << 16) | uint32_t(e[2] + 1))
        << e[0] << ", " << e[1];
}

TEST_F(MemImgRotateTest, ClipAndRefusalsLeaveTheTargetAlone) {
  Image src(6, 6, 1);
  FillNumbered(src);
  struct Case {
    const char* what;
    std::function<void(Image&)> draw;
  };
  Image palTarget(10, 10, 1, 1), alphaTarget(10, 10, 1, 0, 1), src16(6, 6, 0), small(5, 6, 2), single(6, 6, 2);
  const Case cases[] = {
      {"colour types differ", [&](Image& d) { MemImgBlitRotated(&d.view, &src16.view, 5, 5, 0.3f, 1, 1, 0, 0, 0, nullptr); }},
      {"blend image narrower than the source",
       [&](Image& d) { MemImgBlitRotated(&d.view, &src.view, 5, 5, 0.3f, 1, 1, 0, 0, 0, &small.view); }},
      {"scale 0", [&](Image& d) { MemImgBlitRotated(&d.view, &src.view, 5, 5, 0.3f, 0.0f, 1, 0, 0, 0, nullptr); }},
      {"NaN angle",
       [&](Image& d) { MemImgBlitRotated(&d.view, &src.view, 5, 5, std::nanf(""), 1, 1, 0, 0, 0, nullptr); }},
      {"infinite scale",
       [&](Image& d) {
         MemImgBlitRotated(&d.view, &src.view, 5, 5, 0.3f, 1, std::numeric_limits<float>::infinity(), 0, 0, 0, nullptr);
       }},
      {"mode 5", [&](Image& d) { MemImgSetBlendMode(5, 128); MemImgBlitRotated(&d.view, &src.view, 5, 5, 0.3f, 1, 1, 0, 0, 0, nullptr); }},
      {"mode 1 at P 0", [&](Image& d) { MemImgSetBlendMode(1, 0); MemImgBlitRotated(&d.view, &src.view, 5, 5, 0.3f, 1, 1, 0, 0, 0, nullptr); }},
      {"mode 2 at P 0", [&](Image& d) { MemImgSetBlendMode(2, 0); MemImgBlitRotated(&d.view, &src.view, 5, 5, 0.3f, 1, 1, 0, 0, 0, nullptr); }},
      {"mode 3 at P 0, direct source",
       [&](Image& d) { MemImgSetBlendMode(3, 0); MemImgBlitRotated(&d.view, &src.view, 5, 5, 0.3f, 1, 1, 0, 0, 0, nullptr); }},
      {"box outside the clip", [&](Image& d) { SetClip(0, 0, 10, 10); MemImgBlitRotated(&d.view, &src.view, 40, 5, 0.3f, 1, 1, 0, 0, 0, nullptr); }},
      {"empty clip", [&](Image& d) { SetClip(3, 3, 3, 8); MemImgBlitRotated(&d.view, &src.view, 5, 5, 0.3f, 1, 1, 0, 0, 0, nullptr); }},
  };
  for (const Case& k : cases) {
    // Mode and clip are put back before each case because the draws below change them. A leftover
    // mode 5 or empty clip would make the following cases pass for the wrong reason.
    MemImgSetBlendMode(0, 255);
    SetClip(0, 0, 1000, 1000);
    Image d(10, 10, 1);
    k.draw(d);
    EXPECT_TRUE(Covered(d).empty()) << k.what;
  }
  // Targets with a palette or alpha are refused even with a matching source.
  MemImgSetBlendMode(0, 255);
  palTarget.SetPalette(0, 0);
  MemImgBlitRotated(&palTarget.view, &src.view, 5, 5, 0.3f, 1, 1, 0, 0, 0, nullptr);
  EXPECT_TRUE(Covered(palTarget).empty());
  MemImgBlitRotated(&alphaTarget.view, &src.view, 5, 5, 0.3f, 1, 1, 0, 0, 0, nullptr);
  EXPECT_TRUE(Covered(alphaTarget).empty());
  // A palette source still subtracts at P = 0.
  SetClip(0, 0, 1000, 1000);
  // All four pixels use index 0, whose colour is black, so any change comes from the subtraction's
  // own rounding: 0x78 becomes 0x79 and 0x56 becomes 0x57. Centred on (5, 5), the 2 x 2 source
  // covers columns and rows 4 and 5, and (0, 0) must keep its value.
  Image pal(2, 2, 1, 1);
  for (int i = 0; i < 4; ++i) pal.Set(i % 2, i / 2, 0);
  pal.SetPalette(0, 0);
  Image d(10, 10, 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) d.Set(x, y, 0x80785634u);
  MemImgSetBlendMode(3, 0);
  MemImgBlitRotated(&d.view, &pal.view, 5, 5, 0.0f, 1, 1, 0, 0, 0, nullptr);
  EXPECT_EQ(d.Get(5, 5), 0x00795734u) << "the low bits of green and red set, byte 3 cleared";
  EXPECT_EQ(d.Get(0, 0), 0x80785634u);
}

// ---- kernels -----------------------------------------------------------------------------------

struct OneRotated {
  int depth, mode, P;
  uint32_t bright;
  Kind kind;
  bool key;
  int blendEntry;  // -1: no blend image
  // For an alpha source, src carries its alpha in the top byte at depth 32 and in bits 16 to 23 at
  // depth 16, above the 16-bit colour.
  uint32_t src, dst, expected;
  const char* what;
};

TEST_F(MemImgRotateTest, OnePixelNumbersOfTheKernels) {
  // Places a value in the 5-6-5 layout: red from bit 11, green from bit 5, blue in the low five
  // bits. Green therefore runs to 63 where the others stop at 31.
  constexpr auto R16 = [](uint32_t r) { return r << 11; };
  constexpr auto G16 = [](uint32_t g) { return g << 5; };
  // The pairs of similar cases pin down rounding. At P 1, 9 over 10 is 10 + floor(-1 / 256) = 9,
  // while 10 over 9 is 9 + floor(1 / 256) = 9. At P 254, 255 over 0 gives floor(255 x 254 / 256) =
  // 253; with alpha 255 weighed in, the weight drops to 253 and the result to 252. In 16 bits, 9
  // over 10 at P 128 stays 10 when the half step is cut toward zero and becomes 9 when it is
  // floored.
  const OneRotated cases[] = {
      {32, 11, 128, 0xFFFFFF, kDirect, false, -1, 100, 200, 139, "mode 11: t = 78, then 200 + floor(-122 x 128 / 256)"},
      {32, 1, 254, 0xFFFFFF, kDirect, false, -1, 255, 0, 253, "a full weight does not reach the source"},
      {32, 1, 254, 0xFFFFFF, kAlpha, true, -1, 0xFF0000FF, 0, 253, "keyed opaque pixel drops alpha from the weights"},
      {32, 1, 254, 0xFFFFFF, kAlpha, false, -1, 0xFF0000FF, 0, 252, "unkeyed weighs by alpha 255 too"},
      {32, 1, 1, 0xFFFFFF, kDirect, false, -1, 9, 10, 9, "results go toward minus infinity"},
      {32, 1, 1, 0xFFFFFF, kDirect, false, -1, 10, 9, 9, "results go toward minus infinity, upward"},
      {32, 10, 128, 0xFFFFFF, kDirect, false, -1, 0, 0, 0x7F7F7F, "mode 10 blends toward the inverse"},
      {32, 0, 0, 0x00FFFFFE, kDirect, false, -1, 0x99FFFFFF, 0xAA000000, 0xAAFFFFFE, "tinted copy keeps byte 3"},
      {32, 0, 0, 0xFFFFFFFF, kDirect, false, -1, 0x99FFFFFF, 0xAA000000, 0x99FFFFFF, "white copy stores the word"},
      {32, 0, 0, 0xFFFFFF, kAlpha, false, -1, 0x80FF0000, 0, 0x7F0000, "unkeyed alpha copy blends by alpha"},
      {32, 2, 255, 0xFFFFFF, kDirect, false, -1, 0x00010164, 0x800103C8, 0x000103FF, "packed add carries"},
      {32, 3, 255, 0xFFFFFF, kDirect, false, 0, 0x00FFFFFF, 0x801E140A, 0x001F150A, "subtracting nothing"},
      {32, 4, 0, 0xFFFFFF, kAlpha, false, -1, 0x00FFFFFF, 0xAAFFFFFF, 0xAA000000, "mode 4, alpha 0 is black"},
      {32, 11, 255, 0xFFFFFF, kAlpha, true, -1, 0x00FFFFFF, 0xAA102030, 0xAA102030, "mode 11 alpha 0 keeps"},
      {16, 1, 128, 0xFFFFFF, kDirect, false, -1, 9, 10, 10, "16-bit mode 1 truncates: 9 over 10 stays 10"},
      {16, 1, 128, 0xFFFFFF, kDirect, false, 255, 9, 10, 9, "with a blend weight of 255 it floors to 9"},
      {16, 1, 254, 0xFFFFFF, kDirect, false, -1, 31, 0, 30, "16-bit full weight"},
      {16, 1, 128, 0xFFFFFF, kAlpha, true, -1, G16(0) | (255u << 16), G16(63), G16(32), "keyed opaque: 63 + trunc"},
      {16, 1, 128, 0xFFFFFF, kAlpha, false, -1, G16(0) | (255u << 16), G16(63), G16(31), "unkeyed: floor"},
      {16, 2, 255, 0xFFFFFF, kDirect, false, -1, 1, 0x001F, 0x003F, "blue carry sets green's low bit"},
      {16, 2, 255, 0xFFFFFF, kDirect, false, -1, 0x0040, 0x07C0, 0x0FC0, "green carry sets red's low bit"},
      {16, 2, 255, 0xFFFFFF, kDirect, false, -1, 0x0821, 0x0821, 0x0822, "0x0821 + 0x0821"},
      {16, 3, 255, 0xFFFFFF, kDirect, false, 0, 0xFFFF, 0xFFFF, 0xFFDF, "subtracting nothing clears green's low bit"},
      {16, 10, 128, 0xFFFFFF, kDirect, false, -1, 0, 0, R16(15) | G16(31) | 15, "mode 10, black onto black"},
      {16, 11, 128, 0xFFFFFF, kDirect, false, -1, 20, 30, 24, "mode 11: t = 18, 30 + trunc(-12 x 128 / 255)"},
      {16, 11, 255, 0xFFFFFF, kAlpha, false, -1, G16(1) | (255u << 16), G16(44), G16(1), "green keeps 5 more bits"},
      {16, 0, 0, 0x00FFFFFE, kDirect, false, -1, 0xFFFF, 0, 0xFFFE, "16-bit tint by 254"},
      {16, 4, 0, 0xFFFFFF, kDirect, false, 0, 0xFFFF, 0x1234, 0, "mode 4, weight 0 is black"},
  };
  for (const OneRotated& t : cases) {
    const int ct = t.depth == 16 ? 0 : 1;
    Image src(1, 1, ct, t.kind == kPalette, t.kind == kAlpha, 0x7FFFFFFF);
    Image dst(3, 3, ct);
    Image blend(1, 1, 2);
    src.Set(0, 0, t.src);
    dst.Set(1, 1, t.dst);
    // The blend image holds an index, not a weight: the weight is what the border table has at
    // entry 7, written on the next line.
    blend.Set(0, 0, 7);
    if (t.blendEntry >= 0) MemImgBorderTable[7] = static_cast<uint8_t>(t.blendEntry);
    MemImgSetBlendMode(t.mode, t.P);
    MemImgSetBrightColor(t.bright);
    MemImgBlitRotated(&dst.view, &src.view, 1, 1, 0.0f, 1.0f, 1.0f, t.key, 0, 0, t.blendEntry >= 0 ? &blend.view : nullptr);
    EXPECT_EQ(dst.Get(1, 1), t.expected) << std::hex << t.what;
    // Entry 7 was written straight into the shared table, so the table is set again through its
    // own call before the next case.
    MemImgSetBlendGraphTable(128, 255);
  }
}

// A blend image is read at the source's column and row only: one far wider or taller than any
// source weighs the pixel as a blend image of the source's own size does.
TEST_F(MemImgRotateTest, ABlendImageOfAnySizeWeighsAsOneOfTheSourcesSize) {
  MemImgBorderTable[7] = 128;
  MemImgSetBlendMode(0, 255);
  auto draw = [](int blendWidth, int blendHeight) {
    Image src(1, 1, 1), dst(3, 3, 1), blend(blendWidth, blendHeight, 2);
    src.Set(0, 0, 0x00F0A050u);
    dst.Set(1, 1, 0x00102030u);
    blend.Set(0, 0, 7);
    MemImgBlitRotated(&dst.view, &src.view, 1, 1, 0.0f, 1.0f, 1.0f, 0, 0, 0, &blend.view);
    return dst.Get(1, 1);
  };
  const uint32_t own = draw(1, 1);
  // Without this check a blit that drew nothing would pass, since all the sizes would return the
  // same untouched pixel.
  ASSERT_NE(own, 0x00102030u);
  for (const auto& [w, h] : {std::pair{8192, 1}, std::pair{1, 8192}, std::pair{9000, 9000}}) {
    EXPECT_EQ(draw(w, h), own) << w << " x " << h;
  }
  MemImgSetBlendGraphTable(128, 255);
}

TEST_F(MemImgRotateTest, EveryKernelMatchesTheReferenceOnBothPaths) {
  for (int simd : {1, 0}) {
    MemImgSetUseSimd(simd);
    // The generator restarts from the same seed for each path, so the SIMD and plain kernels get
    // identical draws.
    std::mt19937 rng(22);
    auto rnd = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    const int modes[] = {0, 1, 2, 3, 4, 10, 11};
    int drawn = 0;
    for (int depth : {16, 32}) {
      for (int mode : modes) {
        for (int variant = 0; variant < 24; ++variant) {
          Draw g{};
          g.depth = depth;
          g.mode = mode;
          // The 24 variants run through each combination of blend image, white or random bright
          // colour, three source kinds and keying exactly once. Variant 17, for example, has bit 0
          // set (blend), bit 1 clear (random colour), 17 >> 2 = 4 and 4 % 3 = kind 1, and 17 / 12
          // = 1 (keyed).
          g.blend = (variant & 1) != 0;
          g.bright = (variant & 2) ? 0xFFFFFF : (0x404040u + rnd(0xC0C0C0u));
          g.kind = static_cast<Kind>((variant >> 2) % 3);
          g.key = (variant / 12) != 0;
          g.rotated = true;
          const uint32_t pChoices[] = {0, 255, 1 + rnd(254), 1 + rnd(254)};
          g.P = static_cast<int>(pChoices[rnd(4)]);
          const int ct = depth == 16 ? 0 : 1;
          const int sw = 2 + static_cast<int>(rnd(6)), sh = 2 + static_cast<int>(rnd(6));
          // Kept to 0 to 3 so that it is hit often: palette pixels are indices 0 to 4, and about a
          // third of the direct pixels are set to it on purpose. Fully random colours would almost
          // never match it.
          const uint32_t trans = rnd(4);
          Image src(sw, sh, ct, g.kind == kPalette, g.kind == kAlpha, 0);
          src.view.Base->UseTransColor = 1;
          src.view.Base->TransColor = trans;
          // One column wider than the source, so a kernel that stepped through the blend image
          // with the source's width would pick up wrong weights.
          Image blend(sw + 1, sh, 2);
          Image dst(24, 24, ct);
          const uint32_t colorMask = depth == 16 ? 0xFFFFu : 0xFFFFFFFFu;
          for (int i = 0; i < 256 && g.kind == kPalette; ++i) src.SetPalette(i, rng() & colorMask);
          for (int y = 0; y < sh; ++y) {
            for (int x = 0; x < sw; ++x) {
              uint32_t v = rng();
              if (g.kind == kPalette) v = rnd(5);
              else if (g.kind == kDirect) v = rnd(3) == 0 ? trans : (v & colorMask);
              else {
                // Alpha 0 and 255 get a third of the draws each, since kernels tend to treat the
                // two ends apart from the values between them.
                const uint32_t alphas[] = {0, 255, rnd(256)};
                const uint32_t a = alphas[rnd(3)];
                v = depth == 16 ? ((v & 0xFF00FFFFu) | (a << 16)) : ((v & 0x00FFFFFFu) | (a << 24));
              }
              src.Set(x, y, v);
            }
            for (int x = 0; x < sw + 1; ++x) blend.Set(x, y, rnd(256));
          }
          for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) dst.Set(x, y, rng() & colorMask);
          const std::vector<uint32_t> before = dst.All();
          // Angles run from about -6.67 to 6.66 radians, a little over a full turn either way.
          // Scales have a size from 0.5 to just under 3, and the clip always lies within the 24 x
          // 24 target.
          const float angle = (static_cast<float>(rnd(2000)) - 1000.0f) / 150.0f;
          const float scaleX = (rnd(2) ? -1.0f : 1.0f) * (0.5f + static_cast<float>(rnd(200)) / 80.0f);
          const float scaleY = rnd(3) == 0 ? scaleX : (0.5f + static_cast<float>(rnd(200)) / 80.0f);
          const PixelRect clip{static_cast<int>(rnd(4)), static_cast<int>(rnd(4)), 20 + static_cast<int>(rnd(5)),
                               20 + static_cast<int>(rnd(5))};
          MemImgSetClipRect(&clip);
          MemImgSetBlendMode(mode, g.P);
          MemImgSetBrightColor(g.bright);
          MemImgSetBlendGraphTable(static_cast<int>(rnd(256)), static_cast<int>(rnd(256)));
          const int cx = 8 + static_cast<int>(rnd(8)), cy = 8 + static_cast<int>(rnd(8));
          MemImgBlitRotated(&dst.view, &src.view, cx, cy, angle, scaleX, scaleY, g.key, 0, 0, g.blend ? &blend.view : nullptr);

          std::vector<uint32_t> want = before;
          // RefDraws decides whether the call draws at all, and RefPixel returns no value for a
          // pixel that must stay as it was. The scan visits a target pixel at most once, so d
          // still holds the old colour when it is blended.
          if (RefDraws(g)) {
            for (const Sampled& p : RefScan(sw, sh, cx, cy, angle, scaleX, scaleY, clip)) {
              const uint32_t raw = src.Get(p.col, p.row);
              const uint32_t pc = g.kind == kPalette ? src.PaletteEntry(static_cast<int>(raw)) : 0;
              const int bo = MemImgBorderTable[blend.Get(p.col, p.row)];
              uint32_t& d = want[static_cast<size_t>(p.y * 24 + p.x)];
              if (const auto r = RefPixel(g, raw, pc, trans, bo, d)) d = *r & colorMask;
              ++drawn;
            }
          }
          const std::vector<uint32_t> got = dst.All();
          int wrong = 0;
          // Stops after three reported pixels per draw, so one broken kernel does not flood the
          // log. The increment sits in the condition and runs only on a mismatch.
          for (size_t i = 0; i < got.size() && wrong < 3; ++i)
            if (got[i] != want[i] && ++wrong)
              ADD_FAILURE() << "simd " << simd << " depth " << depth << " mode " << mode << " P " << g.P << " variant " << variant << " pixel "
                            << i % 24 << ", " << i / 24 << ": got " << std::hex << got[i] << ", want " << want[i];
        }
      }
    }
    // Guards against an empty pass: if the gates or the geometry left nothing to draw, target and
    // reference would agree without testing a kernel. It counts mapped pixels, including those
    // RefPixel leaves alone.
    EXPECT_GT(drawn, 3000) << "the random draws reached the kernels";
  }
  MemImgSetUseSimd(1);
}

// ---- the four-corner path ----------------------------------------------------------------------

struct QuadCall {
  int count = 0;
  MemImgQuadPoint points[4];
  // Starts at a value the blit is not expected to hand over, so an unset field differs from a
  // keying flag of 0.
  int trans = -1;
  const MEMIMG* blend = nullptr;
};
QuadCall LastQuad;
void RecordQuad(MEMIMG*, const MEMIMG*, const MemImgQuadPoint* points, int trans, const MEMIMG* blend) {
  ++LastQuad.count;
  for (int i = 0; i < 4; ++i) LastQuad.points[i] = points[i];
  LastQuad.trans = trans;
  LastQuad.blend = blend;
}

TEST_F(MemImgRotateTest, MirrorAndFlipHandTheCornersToTheFourCornerBlit) {
  // The four-corner blit is reached through a global pointer, so a recorder can take its place
  // here and leave the target untouched.
  const MemImgQuadDrawFn saved = MemImgBlitRotatedQuadDraw;
  MemImgBlitRotatedQuadDraw = &RecordQuad;
  Image src(10, 6, 1);
  src.view.Base->UseTransColor = 1;
  Image blend(10, 6, 2);
  Image dst(100, 100, 1);
  // At angle 0 the corners are P0 (-5, -3) top-left, P1 (-5, 3) bottom-left, P2 (5, 3) bottom-right
  // and P3 (5, -3) top-right around (50, 50).
  struct Case {
    int mirror, flip;
    int xy[4][2];
  };
  // Corners come in the order top-left, top-right, bottom-left, bottom-right, which unmirrored
  // would be (45, 47), (55, 47), (45, 53), (55, 53). Mirror swaps the two points within each pair,
  // flip swaps the pairs, and both together reverse the list.
  const Case cases[] = {
      {1, 0, {{55, 47}, {45, 47}, {55, 53}, {45, 53}}},
      {0, 1, {{45, 53}, {55, 53}, {45, 47}, {55, 47}}},
      {1, 1, {{55, 53}, {45, 53}, {55, 47}, {45, 47}}},
  };
  for (const Case& k : cases) {
    LastQuad = {};
    MemImgBlitRotated(&dst.view, &src.view, 50, 50, 0.0f, 1.0f, 1.0f, 1, k.mirror, k.flip, &blend.view);
    ASSERT_EQ(LastQuad.count, 1);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(LastQuad.points[i].x, k.xy[i][0]) << k.mirror << k.flip << " corner " << i;
      EXPECT_EQ(LastQuad.points[i].y, k.xy[i][1]) << k.mirror << k.flip << " corner " << i;
    }
    EXPECT_EQ(LastQuad.trans, 1);
    EXPECT_EQ(LastQuad.blend, &blend.view);
  }
  // Keying needs the source's own flag too; a quarter turn turns the corners with it.
  src.view.Base->UseTransColor = 0;
  LastQuad = {};
  // Half the scaled size is 10 x 6, so P3 starts at offset (10, -6). A clockwise quarter turn
  // takes (x, y) to (-y, x), here (6, 10), and mirroring puts that corner first.
  MemImgBlitRotated(&dst.view, &src.view, 50, 50, 3.14159265f / 2, 2.0f, 2.0f, 1, 1, 0, nullptr);
  ASSERT_EQ(LastQuad.count, 1);
  EXPECT_EQ(LastQuad.trans, 0);
  // Scaled by 2 and turned clockwise, P3 (the top-right) lands at (50 + 6, 50 + 10).
  EXPECT_EQ(LastQuad.points[0].x, 56);
  EXPECT_EQ(LastQuad.points[0].y, 60);
  EXPECT_TRUE(Covered(dst).empty()) << "the scan does not run as well";
  MemImgBlitRotatedQuadDraw = saved;
}

// ---- hostile arguments -------------------------------------------------------------------------

// A target view cut from a larger store: the border around it must survive every draw.
struct Guarded {
  Image store;
  MEMIMG view{};
  Guarded(int w, int h, int ct) : store(w + 8, h + 8, ct) {
    // The whole store gets the pattern, but only the four-pixel border is compared later; the view
    // itself may hold anything.
    for (int y = 0; y < h + 8; ++y)
      for (int x = 0; x < w + 8; ++x) store.Set(x, y, 0x5A5A);
    MemImgMakeSubImage(&view, &store.view, 4, 4, w, h);
  }
  // The view is released here, before the store it was cut from is destroyed as a member.
  ~Guarded() { MemImgRelease(&view); }
  bool GuardsIntact() const {
    for (int y = 0; y < store.view.Height; ++y)
      for (int x = 0; x < store.view.Width; ++x) {
        const bool inside = x >= 4 && y >= 4 && x < view.Width + 4 && y < view.Height + 4;
        if (!inside && store.Get(x, y) != 0x5A5A) return false;
      }
    return true;
  }
};

TEST_F(MemImgRotateTest, HostileArgumentsStayInsideTheTarget) {
  Guarded dst(64, 48, 1);
  Image tall(1, 5000, 1);
  for (int y = 0; y < 5000; ++y) tall.Set(0, y, 0xFF000000u | static_cast<uint32_t>(y));
  // A clip rectangle larger than the view, as a caller might leave it.
  SetClip(-50, -50, 500, 500);
  MemImgBlitRotated(&dst.view, &tall.view, 32, 24, 0.1f, 1.0f, 1.0f, 0, 0, 0, nullptr);
  EXPECT_TRUE(dst.GuardsIntact());
  // The column through the centre shows the rows around the middle of the 5000.
  const uint32_t mid = dst.store.Get(4 + 32, 4 + 24);
  EXPECT_NEAR(static_cast<double>(mid & 0xFFFFFF), 2500.0, 4.0);
  // Rows past the 4096th are drawn from their own source rows: a row table of 4096 entries would
  // be filled and read past its end. Centred 2376 rows above the view, target row j shows source
  // row 4876 + j.
  SetClip(0, 0, 64, 48);
  MemImgBlitRotated(&dst.view, &tall.view, 32, -2376, 0.0f, 1.0f, 1.0f, 0, 0, 0, nullptr);
  EXPECT_TRUE(dst.GuardsIntact());
  for (int j = 0; j < 48; ++j) ASSERT_EQ(dst.store.Get(4 + 32, 4 + j) & 0xFFFFFF, 4876u + j) << "target row " << j;

  Image huge(8192, 1, 1);
  MemImgBlitRotated(&dst.view, &huge.view, 32, 24, 0.2f, 1.0f, 1.0f, 0, 0, 0, nullptr);
  // Scales this extreme have no useful picture, so only the border is checked, not what the view
  // shows.
  for (const float scale : {1e-30f, 1e30f, -1e30f}) MemImgBlitRotated(&dst.view, &tall.view, 32, 24, 0.2f, scale, scale, 0, 0, 0, nullptr);
  EXPECT_TRUE(dst.GuardsIntact());

  // Far from the centre: a 4000-pixel row at scale 5 centred 9990 pixels left of the view
  // reaches it with its last columns, and the mapping keeps its 64 bits.
  Image row(4000, 1, 1);
  FillNumbered(row);
  Image flat(64, 48, 1);
  SetClip(0, 0, 64, 48);
  // At the left edge the offset from the centre is 9990, and 9990 x 262144 = 2618818560 is past
  // the 32-bit limit of 2147483647. Only columns 0 to 9 are covered, as the row ends 10000 pixels
  // right of its centre.
  MemImgBlitRotated(&flat.view, &row.view, -9990, 20, 0.0f, 5.0f, 5.0f, 0, 0, 0, nullptr);
  const auto want = RefScan(4000, 1, -9990, 20, 0.0f, 5.0f, 5.0f, PixelRect{0, 0, 64, 48});
  ASSERT_FALSE(want.empty());
  for (const Sampled& p : want) EXPECT_EQ(flat.Get(p.x, p.y) & 0xFFFF, static_cast<uint32_t>(p.col + 1)) << p.x << ", " << p.y;
  // Column 0 maps to 9990 / 5 + 2000 = 3998, numbered 3999. Row 20 is lost to the cut row step:
  // the box starts at row 15 with v = -262144, each row adds 52428, and five rows later v is -4,
  // still below 0. Row 21 reaches 52424 and is the first one drawn.
  EXPECT_EQ(flat.Get(0, 21) & 0xFFFF, 3999u) << "column 9990 / 5 right of the centre (row 20 starts above the source)";
}

}  // namespace
