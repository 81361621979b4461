// Where Direct3D 9 puts the pixels of shapes and rotated graphs, drawn through the front end as a
// game draws them: the pixel-centre offset measured at start, thick lines (filled quadrangles),
// and rotated graphs placed by the precise and the fast rules, flipped each way.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "CustomBlendCases.h"
#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "LogCapture.h"
#include "VdD3D9Backend.h"
#include "VdD3D9State.h"
#include "VdFont.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsDrawSettingsExtra.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using gfxtest::Image;

constexpr int kW = 96, kH = 64;

class D3D9ShapePlacement : public D3D9WindowCase {
 protected:
  D3D9ShapePlacement() : D3D9WindowCase("VdD3D9Place", kW, kH) { ShareStart(); }
};

// The covered pixels of a screen read, as a bounding box and a count; pixels equal to `background`
// count as not covered.
struct Cover {
  int left = kW, top = kH, right = -1, bottom = -1, count = 0;
};
Cover Covered(const std::vector<uint32_t>& screen, uint32_t background = 0) {
  Cover c;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (screen[static_cast<size_t>(y) * kW + x] == background) continue;
      ++c.count;
      c.left = std::min(c.left, x);
      c.right = std::max(c.right, x);
      c.top = std::min(c.top, y);
      c.bottom = std::max(c.bottom, y);
    }
  return c;
}

std::vector<uint32_t> Drawn(const std::function<void()>& draw) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  draw();
  return gfxtest::ReadScreenRgb(kW, kH);
}

// The same draws on the software renderer's own screen, the reference for what must be covered.
std::vector<std::vector<uint32_t>> OnSoftware(const std::vector<std::function<void()>>& draws) {
  std::vector<std::vector<uint32_t>> out;
  EXPECT_EQ(Gfx_StartSoftwareForTesting(kW, kH, 32), 0);
  for (const auto& draw : draws) out.push_back(Drawn(draw));
  Gfx_EndSoftwareForTesting();
  return out;
}

// A screen read that shows only the box (edges inclusive) in white.
std::vector<uint32_t> WhiteBox(int left, int top, int right, int bottom) {
  std::vector<uint32_t> out(static_cast<size_t>(kW) * kH, 0);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) out[static_cast<size_t>(y) * kW + x] = 0xFFFFFFu;
  return out;
}

// The offset is measured at every start that follows a device's creation, without a log line of
// its own, and with it a filled circle covers exactly the software renderer's pixels.
TEST_F(D3D9ShapePlacement, EveryStartMeasuresThePixelCentreAndCirclesCoverTheSoftwareRenderersPixels) {
  EndKeptStart();  // the software renderer draws the reference first
  const uint32_t white = MakeColorCode(255, 255, 255);
  const std::vector<std::function<void()>> draws = {
      [&] { Gfx_DrawCircleShape(40, 30, 10, white, 1, 1); },
      [&] { Gfx_DrawCircleShape(20, 20, 2, white, 1, 1); },
  };
  const auto software = OnSoftware(draws);
  vdtest::LogCapture log;
  ASSERT_TRUE(Start());
  const float measured = D3D9Backend.pixelCenterX;
  EXPECT_TRUE(measured == -0.5f || measured == -0.1f || measured == 0.0f) << measured;
  EXPECT_EQ(D3D9Backend.pixelCenterY, -0.5f);
  // A later start of the graphics system measures again, whatever the offset was by then.
  D3D9Backend.pixelCenterX = 0.25f;
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  ASSERT_EQ(GfxBackend_AfterDeviceCreate(), 0);
  EXPECT_EQ(D3D9Backend.pixelCenterX, measured);
  EXPECT_EQ(log.Text().find("ピクセル中心"), std::string::npos) << log.Text();
  for (size_t i = 0; i < draws.size(); ++i) {
    const std::vector<uint32_t> hardware = Drawn(draws[i]);
    EXPECT_GT(Covered(hardware).count, 0) << "draw " << i;
    EXPECT_EQ(hardware, software[i]) << "draw " << i;
  }
}

// The measurement takes a probe pixel as drawn only when its colour is neither black nor the
// background: every read pixel carries an opaque alpha, and in full screen the screen is still
// black from the device's first clear when the first test reads it. Fixed answers of the device at
// the two probes (the left one kept out of the draw area, a stale white or black pixel left at it,
// the right one kept out) each give their offset, on a black and on a coloured background. On a
// white background, the probe's own colour, the circle is still seen on a screen black from the
// first clear; there the erase between the tests paints the left probe the probe's colour, so a
// left probe drawn only before the first circle can no longer be told from a drawn one.
TEST_F(D3D9ShapePlacement, TheMeasurementTellsDrawnProbesFromTheBackground) {
  ASSERT_TRUE(Start());
  const uint32_t white = MakeColorCode(255, 255, 255);
  struct Case {
    const char* what;
    PixelRect area;
    bool staleLeft;
    uint32_t stale;
  };
  const uint32_t black = MakeColorCode(0, 0, 0);
  const Case cases[] = {
      {"the left probe never drawn, the right one drawn", {6, 0, kW, kH}, false, 0},
      {"the left probe drawn before the first circle only", {0, 0, kW, kH}, true, white},
      {"the left probe black throughout, the right one drawn", {6, 0, kW, kH}, true, black},
      {"the right probe never drawn", {0, 0, 26, kH}, false, 0},
  };
  struct Background {
    int rgb[3];
    bool firstClear;  // the screen still black from the device's first clear, not the background
    float offsets[4];
  };
  const Background backgrounds[] = {
      {{0, 0, 0}, false, {-0.5f, -0.1f, -0.5f, 0.0f}},
      {{40, 80, 120}, false, {-0.5f, -0.1f, -0.5f, 0.0f}},
      {{40, 80, 120}, true, {-0.5f, -0.1f, -0.5f, 0.0f}},
      {{255, 255, 255}, true, {-0.5f, 0.0f, -0.5f, 0.0f}},
  };
  int* clear = GraphicsState.clearColor;
  const int kept[3] = {clear[0], clear[1], clear[2]};
  for (const Background& bg : backgrounds)
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      if (bg.firstClear) std::fill(clear, clear + 3, 0);
      else std::copy(bg.rgb, bg.rgb + 3, clear);
      Gfx_SetDrawTarget(kDrawTargetBack);
      Gfx_ClearDrawTarget(nullptr);
      std::copy(bg.rgb, bg.rgb + 3, clear);
      if (c.staleLeft) Gfx_DrawRect(5, 16, 6, 17, c.stale, 1);
      Gfx_SetDrawArea(c.area.left, c.area.top, c.area.right, c.area.bottom);
      Graphics_D3D9_AfterDeviceCreate();
      EXPECT_EQ(D3D9Backend.pixelCenterX, bg.offsets[i])
          << c.what << " on " << bg.rgb[0] << "," << bg.rgb[1] << "," << bg.rgb[2] << (bg.firstClear ? " (first clear)" : "");
      Gfx_SetDrawArea(0, 0, kW, kH);
    }
  std::copy(kept, kept + 3, clear);
}

// Thick lines of even width are filled quadrangles around their outline. Across or down, the
// device covers the band's pixels exactly (a 20 x 4 line its 80 pixels), given either way round;
// the software renderer's triangles draw both ends of every span, so its band reaches one column
// further right on every row.
TEST_F(D3D9ShapePlacement, EvenThickLinesCoverTheirWholeBandAndTheSoftwareOneColumnMore) {
  EndKeptStart();  // the software renderer draws the reference first
  const uint32_t white = MakeColorCode(255, 255, 255);
  struct Case {
    const char* what;
    std::function<void()> draw;
    int left, top, right, bottom;  // the band, inclusive
  };
  const Case cases[] = {
      {"20 x 4 across", [&] { Gfx_DrawThickLine(10, 20, 30, 20, white, 4); }, 10, 18, 29, 21},
      {"the same given the other way", [&] { Gfx_DrawThickLine(30, 20, 10, 20, white, 4); }, 10, 18, 29, 21},
      {"6 wide down", [&] { Gfx_DrawThickLine(50, 8, 50, 40, white, 6); }, 47, 8, 52, 39},
      {"2 wide up", [&] { Gfx_DrawThickLine(70, 40, 70, 8, white, 2); }, 69, 8, 70, 39},
  };
  std::vector<std::function<void()>> draws;
  for (const Case& c : cases) draws.push_back(c.draw);
  const auto software = OnSoftware(draws);
  ASSERT_TRUE(Start());
  for (size_t i = 0; i < draws.size(); ++i) {
    const Case& c = cases[i];
    const std::vector<uint32_t> hardware = Drawn(c.draw);
    const Cover h = Covered(hardware);
    EXPECT_EQ(hardware, WhiteBox(c.left, c.top, c.right, c.bottom))
        << c.what << ": " << h.count << " pixels in " << h.left << "," << h.top << "-" << h.right << "," << h.bottom;
    EXPECT_EQ(software[i], WhiteBox(c.left, c.top, c.right + 1, c.bottom)) << c.what << " on the software renderer";
  }
}

// A filled triangle's corners are pixel centres on this back end, not half a pixel before them: the
// device covers the pixels whose centres lie inside, given either way round and under either cull
// mode. Centres on the long edge are left to the device's fill rule and not counted; the diagonal
// just inside it is covered (half a pixel up and left, it would lie on the edge).
TEST_F(D3D9ShapePlacement, AFilledTriangleCoversThePixelCentresInsideItsCorners) {
  ASSERT_TRUE(Start());
  const uint32_t white = MakeColorCode(255, 255, 255);
  for (const int cull : {0, 1, 2}) {
    for (const bool reversed : {false, true}) {
      GraphicsState.draw.cullMode = cull;
      GraphicsState.settingsChanged = 1;
      const std::vector<uint32_t> hardware = Drawn([&] {
        Gfx_DrawTriangleShape(4, 4, reversed ? 4 : 24, reversed ? 24 : 4, reversed ? 24 : 4, reversed ? 4 : 24,
                              white, 1);
      });
      int wrong = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          if (x + y == 28) continue;
          const bool inside = x >= 4 && y >= 4 && x + y < 28;
          wrong += (hardware[static_cast<size_t>(y) * kW + x] != 0) != inside;
        }
      EXPECT_EQ(wrong, 0) << "cull mode " << cull << (reversed ? ", given the other way round" : "");
    }
  }
  GraphicsState.draw.cullMode = 0;
  GraphicsState.settingsChanged = 1;
}

// A slanted band's corners fall between pixels: the device covers exactly the pixels whose
// centres (whole coordinates on this back end) lie inside the quadrangle the front end gives,
// both of its triangles, whichever way round the line is given. The band's ends pass through the
// line's end points, pixel centres themselves: pixels whose centre lies on an edge are left to
// the device's fill rule and not counted.
TEST_F(D3D9ShapePlacement, ASlantedThickLineCoversThePixelCentresInsideItsQuadrangle) {
  ASSERT_TRUE(Start());
  const uint32_t white = MakeColorCode(255, 255, 255);
  struct Line {
    int x1, y1, x2, y2, thickness;
  };
  const Line lines[] = {{10, 40, 40, 44, 3}, {40, 44, 10, 40, 3}, {12, 10, 30, 50, 4}, {60, 50, 85, 12, 5}};
  for (const Line& l : lines) {
    // The corners as the front end makes them: the half-width vector across the line.
    const double nx = l.y2 - l.y1, ny = l.x1 - l.x2, k = l.thickness / 2.0 / std::sqrt(nx * nx + ny * ny);
    const double vx = nx * k, vy = ny * k;
    const float cx[4] = {static_cast<float>(l.x1 + vx), static_cast<float>(l.x2 + vx), static_cast<float>(l.x2 - vx),
                         static_cast<float>(l.x1 - vx)};
    const float cy[4] = {static_cast<float>(l.y1 + vy), static_cast<float>(l.y2 + vy), static_cast<float>(l.y2 - vy),
                         static_cast<float>(l.y1 - vy)};
    // 1 inside, 0 outside, -1 on an edge.
    std::vector<int> expected(static_cast<size_t>(kW) * kH, 0);
    for (int py = 0; py < kH; ++py)
      for (int px = 0; px < kW; ++px) {
        // Signed distances to the four edges; inside, all have one sign.
        double d[4];
        for (int e = 0; e < 4; ++e) {
          const double ex = cx[(e + 1) % 4] - cx[e], ey = cy[(e + 1) % 4] - cy[e];
          d[e] = (ex * (py - cy[e]) - ey * (px - cx[e])) / std::sqrt(ex * ex + ey * ey);
        }
        const double low = std::min({d[0], d[1], d[2], d[3]}), high = std::max({d[0], d[1], d[2], d[3]});
        const bool onEdge = (std::fabs(low) < 0.02 && high > 0) || (std::fabs(high) < 0.02 && low < 0);
        expected[static_cast<size_t>(py) * kW + px] = onEdge ? -1 : (low > 0 || high < 0);
      }
    const std::vector<uint32_t> hardware = Drawn([&] { Gfx_DrawThickLine(l.x1, l.y1, l.x2, l.y2, white, l.thickness); });
    int inside = 0, missing = 0, extra = 0, undecided = 0;
    for (size_t i = 0; i < hardware.size(); ++i) {
      inside += expected[i] == 1;
      undecided += expected[i] == -1;
      missing += expected[i] == 1 && hardware[i] == 0;
      extra += expected[i] == 0 && hardware[i] != 0;
    }
    // Only the pixels along the two ends are left to the fill rule.
    EXPECT_LE(undecided, 2 * (l.thickness + 1));
    EXPECT_EQ(missing, 0) << l.x1 << "," << l.y1 << "-" << l.x2 << "," << l.y2 << " of " << inside;
    EXPECT_EQ(extra, 0) << l.x1 << "," << l.y1 << "-" << l.x2 << "," << l.y2;
  }
}

// A graph with a row and a column of its own colour each: where a draw put it shows on the screen.
int MakeGraph(int w, int h) {
  Image image(w, h);
  image.Fill([](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(40 + 50 * x) << 16 | (40u + 50 * y) << 8 | 255u; });
  return Gfx_CreateGraphFromImage(&image.image, nullptr, 0, nullptr);
}

// The precise rotated draw under point filtering and the fast one: which pixels they cover, and
// that a flip mirrors the body only for the value 1.
TEST_F(D3D9ShapePlacement, RotatedGraphsLandOnTheirRulesPixelsAndFlipOnlyForOne) {
  ASSERT_TRUE(Start());
  const int g33 = MakeGraph(3, 3), g34 = MakeGraph(3, 4), g44 = MakeGraph(4, 4);
  ASSERT_GT(g33, 0);
  ASSERT_GT(g44, 0);
  struct Case {
    const char* what;
    std::function<void()> draw;
    int left, top, right, bottom;
  };
  const double quarter = 3.14159265358979 / 2;
  const Case cases[] = {
      {"3x3 at (10, 10)", [&] { Gfx_DrawGraphRotatedF(10, 10, 1.0, 0.0, g33, 0, 0, 0); }, 9, 9, 11, 11},
      {"3x4 at (10, 10)", [&] { Gfx_DrawGraphRotatedF(10, 10, 1.0, 0.0, g34, 0, 0, 0); }, 9, 9, 11, 12},
      {"4x4 at (10, 10)", [&] { Gfx_DrawGraphRotatedF(10, 10, 1.0, 0.0, g44, 0, 0, 0); }, 8, 8, 11, 11},
      // Off whole pixels the centre is the whole position and the turned corners, on 8 and 12,
      // move by half a pixel onto the grid; an odd graph's, on 8.5 and 11.5, stay.
      {"4x4 at (10.3, 10.3), a quarter turn",
       [&] { Gfx_DrawGraphRotatedF(10.3f, 10.3f, 1.0, quarter, g44, 0, 0, 0); }, 8, 8, 11, 11},
      {"3x3 at (10.3, 10.3), a quarter turn",
       [&] { Gfx_DrawGraphRotatedF(10.3f, 10.3f, 1.0, quarter, g33, 0, 0, 0); }, 9, 9, 11, 11},
      // Zoomed, it turns about its exact centre placed on (9.5, 9.5): corners on 6.5 and 12.5.
      {"3x3 at (10, 10), scale 2", [&] { Gfx_DrawGraphRotatedF(10, 10, 2.0, 0.0, g33, 0, 0, 0); }, 7, 7, 12, 12},
      // The fast draw: the float position less half a pixel is the centre, the exact middle the
      // pivot, whatever the size.
      {"fast 3x3 at (30, 30)", [&] { Gfx_DrawGraphRotatedFastF(30, 30, 1.0f, 0.0f, g33, 0, 0, 0); }, 28, 28, 30, 30},
      {"fast 4x4 at (30, 30), a quarter turn",
       [&] { Gfx_DrawGraphRotatedFastF(30, 30, 1.0f, static_cast<float>(quarter), g44, 0, 0, 0); }, 28, 28, 31, 31},
  };
  for (const Case& c : cases) {
    const Cover cover = Covered(Drawn(c.draw));
    EXPECT_EQ(cover.left, c.left) << c.what;
    EXPECT_EQ(cover.top, c.top) << c.what;
    EXPECT_EQ(cover.right, c.right) << c.what;
    EXPECT_EQ(cover.bottom, c.bottom) << c.what;
  }

  // Flips: the 4x4 graph at (10, 10) lies on pixels 8 to 11; its texel (x, y) shows at
  // (8 + x', 8 + y') with x' = 3 - x when mirrored across, y' = 3 - y when mirrored down.
  const std::vector<uint32_t> plain = Drawn([&] { Gfx_DrawGraphRotatedF(10, 10, 1.0, 0.0, g44, 0, 0, 0); });
  struct Flip {
    int turnX, turnY;
    bool acrossMirrored, downMirrored;
    bool fast;
  };
  const Flip flips[] = {{1, 0, true, false, false}, {0, 1, false, true, false}, {1, 1, true, true, false},
                        {2, 2, false, false, false},  {0, 1, false, true, true},  {2, 0, false, false, true}};
  for (const Flip& f : flips) {
    const std::vector<uint32_t> flipped = Drawn([&] {
      if (f.fast) {
        Gfx_DrawGraphRotatedFastF(10, 10, 1.0f, 0.0f, g44, 0, f.turnX, f.turnY);
      } else {
        Gfx_DrawGraphRotatedF(10, 10, 1.0, 0.0, g44, 0, f.turnX, f.turnY);
      }
    });
    // The fast draw centres on 9.5, so the same 4x4 lands on 8 to 11 there too. A flip mirrors
    // the graph about its centre, on the same pixels.
    int wrong = 0;
    const int ox = 8, oy = 8;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const int sx = f.acrossMirrored ? 3 - x : x, sy = f.downMirrored ? 3 - y : y;
        wrong += flipped[static_cast<size_t>(oy + y) * kW + ox + x] != plain[static_cast<size_t>(8 + sy) * kW + 8 + sx];
      }
    EXPECT_EQ(wrong, 0) << "flip " << f.turnX << "," << f.turnY << (f.fast ? " fast" : "");
  }
}

// While a string is drawn the preparation keeps the draw colour's modulation on, also at white
// brightness; the next graph drawn at white brightness goes without it again.
TEST_F(D3D9ShapePlacement, TextKeepsColourModulationOnAtWhiteBrightness) {
  ASSERT_TRUE(Start());
  const int graph = MakeGraph(4, 4);
  Gfx_SetDrawBrightness(255, 255, 255);
  Gfx_DrawGraphAt(0, 0, graph, 0);
  FlushVertexBatch(0);
  EXPECT_EQ(Graphics_D3D9_DrawState.useVertexColor, 0);
  Font_DrawText(10, 10, "Ab", MakeColorCode(255, 255, 255), 0);
  EXPECT_EQ(Graphics_D3D9_DrawState.useVertexColor, 1);
  const Cover text = Covered(gfxtest::ReadScreenRgb(kW, kH));
  EXPECT_GT(text.count, 10);
  Gfx_DrawGraphAt(0, 0, graph, 0);
  FlushVertexBatch(0);
  EXPECT_EQ(Graphics_D3D9_DrawState.useVertexColor, 0);
}

}  // namespace

namespace VD_UNITY_ID {

// Blend mode 32 reads its seven codes enable first, then source, destination and operation, then
// the alpha three, as the other hardware back end does; a code out of range means no blending.
// Nothing in the player writes these codes yet, so the case sets them where the front end keeps them.
TEST_F(D3D9ShapePlacement, CustomBlendReadsEnableFirstAndACodeOutOfRangeMeansNoBlending) {
  ASSERT_TRUE(Start());
  for (const gfxtest::CustomBlendCase& c : gfxtest::kCustomBlendCases) {
    gfxtest::DrawCustomBlendCase(c);
    const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
    EXPECT_EQ(screen[static_cast<size_t>(15) * kW + 15], c.expected) << c.what;
  }
  for (int& code : GraphicsDrawExtra.customBlend) code = 0;
}

}  // namespace
