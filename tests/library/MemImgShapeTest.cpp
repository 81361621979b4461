// The shape kernels: the solid-colour composition's worked numbers, the filled rectangle, the
// pixels of lines, circles and ellipses (counted by composing an add of 1, so a pixel composed
// twice shows 2), and hostile sizes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MemImgReference.h"
#include "VdMemImgShape.h"
#include "VdMemory.h"
#include "VdMemoryPeak.h"

namespace VD_UNITY_ID {

using namespace memimgtest;

class MemImgShapeTest : public MemImgKernelTest {
 protected:
  // How many times each pixel of a black 32-bit target was composed by draw.
  static std::map<std::pair<int, int>, int> Counts(int w, int h, const std::function<void(MEMIMG*)>& draw) {
    Image dst(w, h, 1);
    MemImgSetBlendMode(2, 255);
    draw(&dst.view);
    MemImgSetBlendMode(0, 255);
    std::map<std::pair<int, int>, int> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (const uint32_t v = dst.Get(x, y) & 0xFF) out[{x, y}] = static_cast<int>(v);
    return out;
  }
  // Pixels as offsets from (cx, cy), each composed once unless listed with a count.
  static std::map<std::pair<int, int>, int> Offsets(const std::map<std::pair<int, int>, int>& counts, int cx, int cy) {
    std::map<std::pair<int, int>, int> out;
    for (const auto& [p, n] : counts) out[{p.first - cx, p.second - cy}] = n;
    return out;
  }
};

using Pixels = std::map<std::pair<int, int>, int>;

// Rows of a filled shape as offsets: row -> [from, to], each pixel once.
Pixels Rows(const std::vector<std::array<int, 3>>& rows) {
  Pixels out;
  for (const auto& r : rows)
    for (int x = r[1]; x <= r[2]; ++x) out[{x, r[0]}] = 1;
  return out;
}

// ---- composition and the filled rectangle ------------------------------------------------------

TEST_F(MemImgShapeTest, CompositionWorkedNumbers) {
  struct Case {
    int depth, mode, P;
    uint32_t bright, color, dst, expected;
    const char* what;
  };
  const Case cases[] = {
      {32, 0, 0, 0xFFFFFE, 0x00FFFFFF, 0x12345678, 0x00FEFEFD, "bright 255, 255, 254 darkens every channel"},
      {32, 0, 0, 0xFFFFFF, 0x99FFFFFF, 0x12345678, 0x99FFFFFF, "mode 0 stores byte 3 too"},
      {32, 1, 255, 0xFFFFFF, 0x99102030, 0x12345678, 0x99102030, "mode 1 at 255 is mode 0"},
      {32, 1, 128, 0xFFFFFF, 0x00E0C021, 0x55204060, 0x55808040, "mode 1 floors and keeps byte 3"},
      {32, 2, 255, 0xFFFFFF, 0x00010164, 0x800103C8, 0x000103FF, "packed add"},
      {32, 2, 255, 0xFFFFFF, 0x00000064, 0x000000C8, 0x000001FF, "blue saturates, green's low bit set"},
      {32, 3, 255, 0xFFFFFF, 0x00000000, 0x8034567A, 0x0035577A, "subtracting nothing"},
      {32, 4, 0, 0xFFFFFF, 0x00FF8040, 0x00808080, 0x007F4020, "mode 4 floors d x s / 256"},
      {32, 10, 128, 0xFFFFFF, 0x00000000, 0x00000000, 0x007F7F7F, "mode 10 toward 255 - s"},
      {32, 11, 128, 0xFFFFFF, 0x00000064, 0x000000C8, 0x0000008B, "mode 11"},
      {16, 0, 0, 0xFFFFFE, 0xFFFF, 0x1234, 0xF7DE, "16-bit fields scaled by floor(c x b / 256)"},
      {16, 1, 128, 0xFFFFFF, 9, 10, 10, "16-bit mode 1 truncates through the table"},
      {16, 1, 128, 0xFFFFFF, 0, 10, 5, "16-bit mode 1 truncates toward the target"},
      {16, 2, 255, 0xFFFFFF, 0x0821, 0x0821, 0x0822, "0x0821 + 0x0821"},
      {16, 2, 255, 0xFFFFFF, 0xFFFF, 0xFFFF, 0xFFFF, "0xFFFF + 0xFFFF"},
      {16, 2, 255, 0xFFFFFF, 0x0040, 0x07C0, 0x0FC0, "green overflows to 62 and carries"},
      {16, 3, 255, 0xFFFFFF, 0x0000, 0xFFFF, 0xFFDF, "0xFFFF - 0 clears green's low bit"},
      {16, 4, 0, 0xFFFFFF, 0xFFFF, 0xFFFF, 0xF7DE, "16-bit mode 4"},
      {16, 11, 128, 0xFFFFFF, 20, 30, 24, "16-bit mode 11"},
  };
  for (const Case& k : cases) {
    Image dst(3, 1, k.depth == 16 ? 0 : 1);
    for (int x = 0; x < 3; ++x) dst.Set(x, 0, k.dst);
    MemImgSetBlendMode(k.mode, k.P);
    MemImgSetBrightColor(k.bright);
    const PixelRect r{0, 0, 2, 1};
    MemImgFillRect(&dst.view, &r, k.color);
    EXPECT_EQ(dst.Get(0, 0), k.expected) << std::hex << k.what;
    EXPECT_EQ(dst.Get(1, 0), k.expected) << std::hex << k.what;
    EXPECT_EQ(dst.Get(2, 0), k.dst) << k.what << ": right is exclusive";
  }
}

TEST_F(MemImgShapeTest, FillRectCoversItsRectangleOnceInEveryDepthAndMode) {
  struct Case {
    const char* what;
    bool rect;
    PixelRect r;
    PixelRect clip;
    PixelRect want;  // right and bottom exclusive
  };
  const Case cases[] = {
      {"plain", true, {3, 2, 9, 7}, {0, 0, 1000, 1000}, {3, 2, 9, 7}},
      {"corners swapped", true, {9, 7, 3, 2}, {0, 0, 1000, 1000}, {3, 2, 9, 7}},
      {"no rectangle: the whole view, clipped", false, {}, {2, 3, 12, 5}, {2, 3, 12, 5}},
      {"a clip larger than the view is cut to it", true, {-5, -5, 50, 50}, {-10, -10, 100, 100}, {0, 0, 16, 12}},
      {"x1 = x2", true, {4, 2, 4, 9}, {0, 0, 1000, 1000}, {0, 0, 0, 0}},
      {"outside the clip", true, {20, 2, 30, 9}, {0, 0, 1000, 1000}, {0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    for (int depth : {16, 32}) {
      for (int mode : {0, 1, 2, 3, 4, 10, 11}) {
        Image dst(16, 12, depth == 16 ? 0 : 1);
        const auto ground = [](int x, int y) { return 0x9A000000u | static_cast<uint32_t>(x * 0x1357 + y * 0x0B0D03); };
        for (int y = 0; y < 12; ++y)
          for (int x = 0; x < 16; ++x) dst.Set(x, y, ground(x, y));
        const std::vector<uint32_t> before = dst.All();
        MemImgSetClipRect(&k.clip);
        MemImgSetBlendMode(mode, 128);
        MemImgFillRect(&dst.view, k.rect ? &k.r : nullptr, 0x0000F0F0);
        // Each pixel against one composition of the colour onto its old value, made by a 1 x 1 fill
        // (the one-pixel path).
        Image one(1, 1, depth == 16 ? 0 : 1);
        SetClip(0, 0, 1, 1);
        for (int y = 0; y < 12; ++y)
          for (int x = 0; x < 16; ++x) {
            const bool in = x >= k.want.left && x < k.want.right && y >= k.want.top && y < k.want.bottom;
            const uint32_t old = before[static_cast<size_t>(y * 16 + x)];
            one.Set(0, 0, old);
            MemImgFillRect(&one.view, nullptr, 0x0000F0F0);
            ASSERT_EQ(dst.Get(x, y), in ? one.Get(0, 0) : old) << k.what << " depth " << depth << " mode " << mode << " at " << x << ", " << y;
          }
      }
    }
  }
}

// A filled circle takes its row flags, a byte for every row down to the clip rectangle's bottom,
// before anything else, and gives them back, also when the circle lies wholly outside the clip.
TEST_F(MemImgShapeTest, AFilledCircleTakesItsRowFlagsFirstAndGivesThemBack) {
  Image dst(16, 16, 1);
  SetClip(0, 0, 640, 480);
  const size_t live = GetTrackedAllocTotal();
  TakeTrackedAllocPeak();
  MemImgCircle(&dst.view, 10000, 10000, 5, 0xFFFFFF, 1, 0, 0);
  EXPECT_GE(TakeTrackedAllocPeak() - live, 480u);
  EXPECT_EQ(GetTrackedAllocTotal(), live);
  for (uint32_t v : dst.All()) EXPECT_EQ(v, 0u);
}

TEST_F(MemImgShapeTest, RefusedTargetsAndGatesLeaveEveryPixel) {
  // A 16-bit store with alpha keeps 4 bytes a pixel, which the filled shapes' 2-byte pixels do not
  // fit (the line steps by the store's pixels, below).
  Image pal(4, 4, 1, 1), alpha16(4, 4, 0, 0, 1), single(4, 4, 2);
  for (Image* img : {&pal, &alpha16, &single}) {
    MemImgFillRect(&img->view, nullptr, 0xFFFFFF);
    if (img != &alpha16) MemImgLine(&img->view, 0, 0, 3, 3, 0xFFFFFF);
    MemImgCircle(&img->view, 2, 2, 1, 0xFFFFFF, 1, 0, 0);
    MemImgEllipse(&img->view, 2, 2, 2, 1, 0xFFFFFF, 1, 0, 0);
    for (uint32_t v : img->All()) EXPECT_EQ(v, 0u);
  }
  // The line into a 16-bit store with alpha: its colour in the low word of each 4-byte pixel it
  // steps on, the alpha byte and the pixels past its end untouched.
  {
    Image target(8, 1, 0, 0, 1);
    for (int x = 0; x < 8; ++x) target.Set(x, 0, 0x00AB0000u);
    MemImgLine(&target.view, 0, 0, 4, 0, 0xF800);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(target.Get(x, 0), x < 4 ? 0x00ABF800u : 0x00AB0000u) << x;
  }
  // A 32-bit store with alpha: the filled rectangle refuses it, the line, circle and ellipse draw
  // into it as into any 32-bit target.
  {
    Image alpha(8, 8, 1, 0, 1);
    MemImgFillRect(&alpha.view, nullptr, 0xFFFFFF);
    for (uint32_t v : alpha.All()) EXPECT_EQ(v, 0u) << "filled rectangle";
    struct Shape {
      const char* name;
      std::function<void(MEMIMG*)> draw;
      std::pair<int, int> pixel;
    };
    const Shape shapes[] = {
        {"line", [](MEMIMG* d) { MemImgLine(d, 0, 0, 3, 0, 0xFFFFFF); }, {2, 0}},
        {"circle", [](MEMIMG* d) { MemImgCircle(d, 4, 4, 2, 0xFFFFFF, 0, 0, 0); }, {4, 2}},
        {"ellipse", [](MEMIMG* d) { MemImgEllipse(d, 4, 4, 3, 2, 0xFFFFFF, 1, 0, 0); }, {4, 4}},
    };
    for (const Shape& shape : shapes) {
      Image target(8, 8, 1, 0, 1);
      shape.draw(&target.view);
      EXPECT_EQ(target.Get(shape.pixel.first, shape.pixel.second) & 0xFFFFFF, 0xFFFFFFu) << shape.name;
    }
  }
  const std::pair<int, int> gates[] = {{1, 0}, {2, 0}, {3, 0}, {5, 128}, {9, 128}, {12, 128}, {-1, 128}, {10, 0}, {11, 0}};
  for (const auto& [mode, p] : gates) {
    Image dst(8, 8, 1);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) dst.Set(x, y, 0x80204060u);
    MemImgSetBlendMode(mode, p);
    MemImgFillRect(&dst.view, nullptr, 0xFFFFFF);
    MemImgLine(&dst.view, 0, 0, 7, 5, 0xFFFFFF);
    MemImgCircle(&dst.view, 4, 4, 3, 0xFFFFFF, 1, 0, 0);
    MemImgEllipse(&dst.view, 4, 4, 3, 2, 0xFFFFFF, 0, 0, 0);
    for (uint32_t v : dst.All()) ASSERT_EQ(v, 0x80204060u) << "mode " << mode << " P " << p;
  }
}

// ---- lines -------------------------------------------------------------------------------------

TEST_F(MemImgShapeTest, LinesDrawTheirPixelsAndNeverTheEnd) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    PixelRect clip;
    std::vector<std::pair<int, int>> pixels;
  };
  const PixelRect all{0, 0, 40, 30};
  const Case cases[] = {
      {"left to right", 0, 5, 4, 5, all, {{0, 5}, {1, 5}, {2, 5}, {3, 5}}},
      {"right to left", 4, 5, 0, 5, all, {{4, 5}, {3, 5}, {2, 5}, {1, 5}}},
      {"x major", 0, 0, 4, 2, all, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
      {"diagonal", 0, 0, 3, 3, all, {{0, 0}, {1, 1}, {2, 2}}},
      {"y major", 0, 0, 2, 5, all, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
      {"a point", 3, 3, 3, 3, all, {}},
      {"clipped start", -10, 0, 10, 0, all, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
      {"clipped end moves one past the edge", 10, 0, -10, 0, all,
       {{10, 0}, {9, 0}, {8, 0}, {7, 0}, {6, 0}, {5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}},
      {"up through the top", 5, 5, 5, -5, all, {{5, 5}, {5, 4}, {5, 3}, {5, 2}, {5, 1}, {5, 0}}},
      {"minor-axis pixels outside the clip are not written", 0, 0, 10, 1, {0, 0, 100, 1},
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      {"bounding box misses", 50, 0, 60, 10, all, {}},
      // Passing by the corner: the clamped start point would land on (0, 29).
      {"segment passing outside the corner", -30, 20, 10, 50, all, {}},
      {"segment passing outside the top-left", -2, 1, 1, -2, all, {}},
  };
  for (const Case& k : cases) {
    MemImgSetClipRect(&k.clip);
    const Pixels got = Counts(40, 30, [&](MEMIMG* d) { MemImgLine(d, k.x1, k.y1, k.x2, k.y2, 1); });
    Pixels want;
    for (const auto& p : k.pixels) want[p] = 1;
    EXPECT_EQ(got, want) << k.what;
  }
}

TEST_F(MemImgShapeTest, ALineThatOnlyPassesByTheScreenLeavesNoPixel) {
  // (-30, 470) to (10, 530) passes below-left of a 640 x 480 screen.
  Image dst(640, 480, 1);
  SetClip(0, 0, 640, 480);
  MemImgLine(&dst.view, -30, 470, 10, 530, 0xFFFFFF);
  EXPECT_EQ(dst.Get(0, 479), 0u);
  // A line that does cross keeps its clipped pixels: (-30, 440) to (30, 490) enters at (0, 465).
  MemImgLine(&dst.view, -30, 440, 30, 490, 0xFFFFFF);
  EXPECT_EQ(dst.Get(0, 465) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(dst.Get(0, 479), 0u);
  // Lines that graze a corner pixel of the clip, passing through its square's edge as they do
  // unclipped, keep that pixel.
  struct Graze {
    int x1, y1, x2, y2, px, py;
  };
  for (const Graze& g : {Graze{5, -3, -5, 2, 0, 0}, Graze{4, 12, 14, 7, 9, 9}}) {
    SCOPED_TRACE(::testing::Message() << "(" << g.x1 << ", " << g.y1 << ") to (" << g.x2 << ", " << g.y2 << ")");
    SetClip(0, 0, 10, 10);
    const Pixels got = Counts(20, 20, [&](MEMIMG* d) { MemImgLine(d, g.x1, g.y1, g.x2, g.y2, 1); });
    EXPECT_EQ(got, (Pixels{{{g.px, g.py}, 1}}));
  }
}

TEST_F(MemImgShapeTest, LineListOutlinesComposeEveryPixelOnce) {
  const MemImgLineRecord box[4] = {{2, 2, 9, 2, 1, 0}, {9, 2, 9, 7, 1, 0}, {9, 7, 2, 7, 1, 0}, {2, 7, 2, 2, 1, 0}};
  const Pixels got = Counts(20, 20, [&](MEMIMG* d) { MemImgLineList(d, box, 4); });
  Pixels want;
  for (int x = 2; x <= 9; ++x) want[{x, 2}] = want[{x, 7}] = 1;
  for (int y = 2; y <= 7; ++y) want[{2, y}] = want[{9, y}] = 1;
  EXPECT_EQ(got, want);
  const MemImgLineRecord tri[3] = {{1, 1, 12, 4, 1, 0}, {12, 4, 5, 12, 1, 0}, {5, 12, 1, 1, 1, 0}};
  for (const auto& [p, n] : Counts(20, 20, [&](MEMIMG* d) { MemImgLineList(d, tri, 3); }))
    EXPECT_EQ(n, 1) << p.first << ", " << p.second;
  EXPECT_TRUE(Counts(20, 20, [&](MEMIMG* d) { MemImgLineList(d, box, 0); }).empty());
  EXPECT_TRUE(Counts(20, 20, [&](MEMIMG* d) { MemImgLineList(d, box, -1); }).empty());
}

// ---- circles -----------------------------------------------------------------------------------

TEST_F(MemImgShapeTest, CirclePixelsAndHowOftenEachIsComposed) {
  struct Case {
    const char* what;
    int r, fill, fx, fy;
    Pixels want;  // offsets from the centre
  };
  Pixels ring3;
  for (const auto& p : std::vector<std::pair<int, int>>{{-3, -1}, {-3, 0}, {-3, 1}, {-2, -2}, {-2, 2}, {-1, -3}, {-1, 3},
                                                        {0, -3}, {0, 3}, {1, -3}, {1, 3}, {2, -2}, {2, 2}, {3, -1}, {3, 0}, {3, 1}})
    ring3[p] = (std::abs(p.first) == 2) ? 2 : 1;
  const Case cases[] = {
      {"outline r 3: the four x = y pixels twice", 3, 0, 0, 0, ring3},
      {"fill r 2: 21 pixels", 2, 1, 0, 0, Rows({{-2, -1, 1}, {-1, -2, 2}, {0, -2, 2}, {1, -2, 2}, {2, -1, 1}})},
      {"fill r 2, both flags", 2, 1, 1, 1, Rows({{-2, -1, 0}, {-1, -2, 1}, {0, -2, 1}, {1, -1, 0}})},
      {"fill r 0", 0, 1, 0, 0, Rows({{0, 0, 0}})},
      {"fill r 1: a plus", 1, 1, 0, 0, Rows({{-1, 0, 0}, {0, -1, 1}, {1, 0, 0}})},
      {"fill r 0 with fx", 0, 1, 1, 0, {}},
      {"fill r 1 with fx", 1, 1, 1, 0, Rows({{0, -1, 0}})},
      {"fill r 1 with fx and fy", 1, 1, 1, 1, {}},
      {"outline r 0: the centre four times", 0, 0, 0, 0, {{{0, 0}, 4}}},
      {"outline r 0 with fx", 0, 0, 1, 0, {{{-1, 0}, 1}, {{0, 0}, 1}}},
      {"outline r 0 with fy", 0, 0, 0, 1, {{{0, -1}, 1}, {{0, 0}, 1}}},
      {"outline r 0 with both", 0, 0, 1, 1, {}},
      {"outline r 1: the four neighbours", 1, 0, 0, 0, {{{-1, 0}, 1}, {{1, 0}, 1}, {{0, -1}, 1}, {{0, 1}, 1}}},
  };
  for (const Case& k : cases) {
    const Pixels got = Counts(20, 20, [&](MEMIMG* d) { MemImgCircle(d, 10, 10, k.r, 1, k.fill, k.fx, k.fy); });
    EXPECT_EQ(Offsets(got, 10, 10), k.want) << k.what;
  }
  // A fill whose last row is the clip's last row, and a span starting at the last column.
  SetClip(0, 0, 11, 13);
  const Pixels edge = Counts(20, 20, [&](MEMIMG* d) { MemImgCircle(d, 10, 10, 2, 1, 1, 0, 0); });
  EXPECT_EQ(edge.count({10, 12}), 1u);
  EXPECT_EQ(edge.count({11, 10}), 0u);
  EXPECT_EQ(edge.size(), 13u);
  SetClip(0, 0, 9, 20);
  const Pixels start = Counts(20, 20, [&](MEMIMG* d) { MemImgCircle(d, 10, 10, 2, 1, 1, 0, 0); });
  EXPECT_EQ(start.size(), 3u) << "rows 9 to 11 start at column 8, the last one";
}

TEST_F(MemImgShapeTest, AClipBandOfABigCircleHoldsWhatTheWholeCircleHasThere) {
  // The whole circle drawn into a target as tall as it is, against the same circle drawn with the
  // clip rectangle cut to a band of rows: the band must hold the same counts.
  const int r = 3000, w = 48, h = 2 * r + 1;
  for (const int cx : {24, -2980, 3020, 3300}) {
    for (int form = 0; form < 8; ++form) {
      const int fill = form & 1, fx = (form >> 1) & 1, fy = (form >> 2) & 1;
      Image whole(w, h, 1), band(w, h, 1);
      MemImgSetBlendMode(2, 255);
      SetClip(0, 0, w, h);
      MemImgCircle(&whole.view, cx, r, r, 1, fill, fx, fy);
      std::vector<std::pair<int, int>> bands{{0, 3}, {40, 90}, {2990, 3010}, {5998, 6001}};
      for (int top = 97; top < h - 8; top += 211) bands.push_back({top, top + 1 + top % 7});
      for (const auto& rows : bands) {
        for (int y = rows.first; y < rows.second; ++y)
          for (int x = 0; x < w; ++x) band.Set(x, y, 0);
        SetClip(0, rows.first, w, rows.second);
        MemImgCircle(&band.view, cx, r, r, 1, fill, fx, fy);
        for (int y = rows.first; y < rows.second; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(band.Get(x, y), whole.Get(x, y)) << "cx " << cx << " form " << form << " at " << x << ", " << y;
      }
    }
  }
  MemImgSetBlendMode(0, 255);
}

// ---- ellipses ----------------------------------------------------------------------------------

TEST_F(MemImgShapeTest, EllipsePixelsAndHowOftenEachIsComposed) {
  struct Case {
    const char* what;
    int rx, ry, fill, fx, fy;
    Pixels want;
  };
  Pixels ring53 = Rows({{-3, -2, 2}, {3, -2, 2}});
  for (int x : {-4, -3, 3, 4}) ring53[{x, -2}] = ring53[{x, 2}] = 1;
  for (int x : {-5, -4, 4, 5}) ring53[{x, -1}] = ring53[{x, 1}] = 1;
  ring53[{-5, 0}] = ring53[{5, 0}] = 1;
  Pixels ring35;
  for (const auto& [p, n] : ring53) ring35[{p.second, p.first}] = n;
  // The 3 x 5 outline is not the 5 x 3 one turned: its rows -2 to 2 hold only x -3 and 3.
  ring35 = Rows({{-5, -1, 1}, {5, -1, 1}});
  for (int x : {-2, -1, 1, 2}) ring35[{x, -4}] = ring35[{x, 4}] = 1;
  for (int x : {-2, 2}) ring35[{x, -3}] = ring35[{x, 3}] = 1;
  for (int y = -2; y <= 2; ++y) ring35[{-3, y}] = ring35[{3, y}] = 1;
  Pixels ring101 = {{{-10, 0}, 1}, {{10, 0}, 1}, {{0, -1}, 1}, {{0, 1}, 1}};
  for (int x = -9; x <= 9; ++x)
    if (x != 0) ring101[{x, 0}] = 2;
  const Case cases[] = {
      {"5 x 3 outline: 28 pixels once", 5, 3, 0, 0, 0, ring53},
      {"5 x 3 fill: 61 pixels", 5, 3, 1, 0, 0, Rows({{-3, -2, 2}, {-2, -4, 4}, {-1, -5, 5}, {0, -5, 5}, {1, -5, 5}, {2, -4, 4}, {3, -2, 2}})},
      {"3 x 5 outline", 3, 5, 0, 0, 0, ring35},
      {"3 x 5 fill", 3, 5, 1, 0, 0,
       Rows({{-5, -1, 1}, {-4, -2, 2}, {-3, -2, 2}, {-2, -3, 3}, {-1, -3, 3}, {0, -3, 3}, {1, -3, 3}, {2, -3, 3}, {3, -2, 2}, {4, -2, 2}, {5, -1, 1}})},
      {"2 x 1 outline", 2, 1, 0, 0, 0, {{{-2, 0}, 1}, {{2, 0}, 1}, {{0, -1}, 1}, {{0, 1}, 1}, {{-1, 0}, 2}, {{1, 0}, 2}}},
      {"2 x 1 fill", 2, 1, 1, 0, 0, Rows({{-1, 0, 0}, {0, -2, 2}, {1, 0, 0}})},
      {"1 x 2 outline", 1, 2, 0, 0, 0, {{{0, -2}, 1}, {{0, 2}, 1}, {{-1, 0}, 1}, {{1, 0}, 1}, {{0, -1}, 2}, {{0, 1}, 2}}},
      {"1 x 2 fill", 1, 2, 1, 0, 0, Rows({{-2, 0, 0}, {-1, 0, 0}, {0, -1, 1}, {1, 0, 0}, {2, 0, 0}})},
      {"10 x 1 outline: 18 pixels twice, the centre never", 10, 1, 0, 0, 0, ring101},
      {"1 x 1 outline: the four neighbours", 1, 1, 0, 0, 0, {{{-1, 0}, 1}, {{1, 0}, 1}, {{0, -1}, 1}, {{0, 1}, 1}}},
      {"negative radii", -1, -1, 1, 0, 0, Rows({{-1, 0, 0}, {0, -1, 1}, {1, 0, 0}})},
      {"fill, ry 1 and fx: the centre row only", 4, 1, 1, 1, 0, Rows({{0, -4, 3}})},
      {"radius 0", 0, 3, 1, 0, 0, {}},
  };
  for (const Case& k : cases) {
    const Pixels got = Counts(30, 30, [&](MEMIMG* d) { MemImgEllipse(d, 15, 15, k.rx, k.ry, 1, k.fill, k.fx, k.fy); });
    EXPECT_EQ(Offsets(got, 15, 15), k.want) << k.what;
  }
  // The size flags close the ring without gaps or doubles.
  for (const auto& f : std::vector<std::array<int, 4>>{{5, 3, 1, 0}, {5, 3, 0, 1}, {3, 5, 1, 0}, {3, 5, 0, 1}}) {
    const Pixels got = Counts(30, 30, [&](MEMIMG* d) { MemImgEllipse(d, 15, 15, f[0], f[1], 1, 0, f[2], f[3]); });
    for (const auto& [p, n] : got) EXPECT_EQ(n, 1) << f[0] << "x" << f[1] << " flags " << f[2] << f[3];
  }
  const Pixels fx53 = Counts(30, 30, [&](MEMIMG* d) { MemImgEllipse(d, 15, 15, 5, 3, 1, 0, 1, 0); });
  EXPECT_EQ(fx53.count({10, 15}), 1u);
  EXPECT_EQ(fx53.count({19, 15}), 1u);
  EXPECT_EQ(fx53.count({20, 15}), 0u);
  // A clip one column wide: every row the fill crosses composes its pixel there.
  SetClip(17, 0, 18, 30);
  EXPECT_EQ(Counts(30, 30, [&](MEMIMG* d) { MemImgEllipse(d, 15, 15, 5, 3, 1, 1, 0, 0); }).size(), 7u);
}

// ---- hostile sizes -----------------------------------------------------------------------------

TEST_F(MemImgShapeTest, HugeAndThinShapesStayInsideAndFinishPromptly) {
  const auto start = std::chrono::steady_clock::now();
  Image store(72, 56, 1);
  MEMIMG view{};
  MemImgMakeSubImage(&view, &store.view, 4, 4, 64, 48);
  SetClip(-100, -100, 1000, 1000);  // larger than the view: cut to it
  MemImgSetBlendMode(2, 255);
  // Long and thin: about 10^10 steps if taken one by one.
  MemImgEllipse(&view, 32, 10, 100000, 1, 1, 0, 0, 0);
  int twice = 0;
  for (int x = 0; x < 64; ++x) twice += (store.Get(x + 4, 14) & 0xFF) == 2 ? 1 : 0;
  EXPECT_EQ(twice, 63) << "every centre-row pixel in view but the centre, twice";
  EXPECT_EQ(store.Get(36, 13) & 0xFF, 1u);
  MemImgEllipse(&view, 32, 30, 100000, 2, 1, 1, 0, 0);
  MemImgEllipse(&view, 32, 30, 2, 100000, 1, 1, 0, 0);
  // Radii whose squares overflow 32 bits, crossing the view and far from it.
  MemImgEllipse(&view, 32, 2000000, 3000000, 1999990, 1, 0, 0, 0);
  MemImgEllipse(&view, 32, 20000000, 20000000, 19999990, 1, 1, 0, 0);
  MemImgCircle(&view, 32, 1000000, 999990, 1, 0, 0, 0);
  MemImgCircle(&view, 32, 1000000, 999990, 1, 1, 0, 0);
  // Crossing the view with a radius of two billion: the steps that cannot reach it are jumped.
  MemImgCircle(&view, 32, 2000000010, 2000000000, 1, 0, 0, 0);
  MemImgCircle(&view, 32, 2000000010, 2000000000, 1, 1, 0, 0);
  MemImgCircle(&view, -2000000000 + 40, 24, 2000000000, 1, 0, 0, 0);
  MemImgCircle(&view, -2000000000 + 40, 24, 2000000000, 1, 1, 0, 0);
  MemImgEllipse(&view, -20000000, 24, 20000000, 5, 1, 0, 0, 0);
  // Far away: the box test ends these at once.
  MemImgCircle(&view, 2000000000, 2000000000, 1000000000, 1, 1, 0, 0);
  MemImgEllipse(&view, 2000000000, -2000000000, 2000000000, 1000000000, 1, 1, 0, 0);
  MemImgLine(&view, -2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647, 1);
  MemImgFillRect(&view, nullptr, 1);
  for (int y = 0; y < 56; ++y)
    for (int x = 0; x < 72; ++x)
      if (x < 4 || y < 4 || x >= 68 || y >= 52) ASSERT_EQ(store.Get(x, y), 0u) << x << ", " << y;
  MemImgRelease(&view);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
