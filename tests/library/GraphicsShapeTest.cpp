// Shape and vertex-list draws: which operation each call reaches (told apart by a Direct3D back
// end that answers -1 for every operation it is given), the row spans of thick outlines, and the
// pixels the shapes leave on the software screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <algorithm>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "VdGraphicsBackend.h"
#include "GraphicsTestSupport.h"
#include "VdColorFormat.h"
#include "VdGraphicsShapeDevice.h"

namespace VD_UNITY_ID {

using namespace gfxtest;

// ---- which operation runs ------------------------------------------------------------------------

// The software screen with a Direct3D back end whose operations all fail: a call that answers -1
// reached the device, one that answers 0 stopped before it.
class ShapeRouteTest : public GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    GraphicsState.hardware = 1;
    GraphicsBackendKind = kBackendD3D9;
  }
  void TearDown() override {
    GraphicsState.hardware = 0;
    GraphicsBackendKind = kBackendSoftware;
    GraphicsFixture::TearDown();
  }
};

struct RouteCase {
  const char* name;
  std::function<int()> call;
  int withArea;   // result with a draw area
  int emptyArea;  // result with an empty draw area
};

TEST_F(ShapeRouteTest, EachCallReachesTheDeviceOnlyWhenItDrawsSomething) {
  const uint32_t c = 0x123456;
  const std::vector<RouteCase> cases = {
      {"circle", [&] { return Gfx_DrawCircleShape(20, 20, 5, c, 1, 1); }, -1, 0},
      {"circle radius 0 is still drawn", [&] { return Gfx_DrawCircleShape(20, 20, 0, c, 1, 1); }, -1, 0},
      {"circle negative radius", [&] { return Gfx_DrawCircleShape(20, 20, -1, c, 1, 1); }, 0, 0},
      {"thick circle", [&] { return Gfx_DrawCircleShape(20, 20, 5, c, 1, 3); }, -1, 0},
      {"ellipse", [&] { return Gfx_DrawEllipse(20, 20, 6, 3, c, 0, 1); }, -1, 0},
      {"ellipse radius 0", [&] { return Gfx_DrawEllipse(20, 20, 0, 3, c, 0, 1); }, 0, 0},
      {"ellipse negative radius", [&] { return Gfx_DrawEllipse(20, 20, 6, -2, c, 0, 2); }, 0, 0},
      {"filled box", [&] { return Gfx_DrawFilledBox(1, 1, 5, 5, c); }, -1, 0},
      {"box outline", [&] { return Gfx_DrawBoxOutline(1, 1, 5, 5, c); }, -1, 0},
      {"rect filled", [&] { return Gfx_DrawRect(1, 1, 5, 5, c, 1); }, -1, 0},
      {"rect outline", [&] { return Gfx_DrawRect(1, 1, 5, 5, c, 0); }, -1, 0},
      {"line", [&] { return Gfx_DrawLineSegment(1, 1, 9, 4, c, 1); }, -1, 0},
      {"triangle", [&] { return Gfx_DrawTriangleShape(1, 1, 9, 4, 3, 8, c, 1); }, -1, 0},
      // A thick line, whether a filled box (odd-width axis lines) or a quadrangle, stops at the
      // empty area too.
      {"vertical line width 3", [&] { return Gfx_DrawLineSegment(10, 2, 10, 20, c, 3); }, -1, 0},
      {"horizontal line width 5", [&] { return Gfx_DrawLineSegment(2, 10, 20, 10, c, 5); }, -1, 0},
      {"vertical line width 4", [&] { return Gfx_DrawLineSegment(10, 2, 10, 20, c, 4); }, -1, 0},
      {"diagonal line width 3", [&] { return Gfx_DrawLineSegment(2, 2, 20, 14, c, 3); }, -1, 0},
      {"thick line, ends in one point", [&] { return Gfx_DrawThickLine(7, 7, 7, 7, c, 4); }, 0, 0},
  };
  for (const RouteCase& k : cases) {
    ASSERT_EQ(Gfx_SetDrawArea(0, 0, kWidth, kHeight), 0);
    EXPECT_EQ(k.call(), k.withArea) << k.name;
    ASSERT_EQ(Gfx_SetDrawArea(8, 8, 8, 30), 0);
    ASSERT_EQ(GraphicsState.draw.drawAreaEmpty, 1);
    EXPECT_EQ(k.call(), k.emptyArea) << k.name << " (empty draw area)";
  }
}

TEST_F(ShapeRouteTest, VertexListsDrawOnlyThroughTheDevice) {
  GfxVertex2D v[3] = {};
  EXPECT_EQ(Gfx_DrawPolygonList2D(v, 1, 0, -5, 0), -1);
  // A graph in memory has no textures for the device to draw with.
  GraphicsState.hardware = 0;
  GraphicsBackendKind = kBackendSoftware;
  Image image(4, 4);
  const int graph = MakeGraph(image.Fill(Pattern));
  ASSERT_GE(graph, 0);
  GraphicsState.hardware = 1;
  GraphicsBackendKind = kBackendD3D9;
  EXPECT_EQ(Gfx_DrawPolygonList2D(v, 1, 0, graph, 0), 0);
  const GfxPrimitiveQuad quad{};
  const GfxPrimitiveRecord record{1, &quad, 0};
  EXPECT_EQ(Gfx_DrawPolygonIndexed(&record, graph), 0);
  // Handles that are no graph are refused.
  EXPECT_EQ(Gfx_DrawPolygonList2D(v, 1, 0, graph + 12345, 0), -1);
  EXPECT_EQ(Gfx_DrawPolygonIndexed(&record, -1), -1);
}

// ---- span rows -----------------------------------------------------------------------------------

class OutlineSpanTest : public GraphicsFixture {
 protected:
  std::vector<GfxOutlineSpanRow> rows = std::vector<GfxOutlineSpanRow>(kHeight, GfxOutlineSpanRow{});

  // The pixels a row of the table covers, as the thick outline draws them.
  static std::set<int> Covered(const GfxOutlineSpanRow& r) {
    std::set<int> xs;
    if (!r.flags) return xs;
    const bool hole = (r.flags & (kSpanInnerLeft | kSpanInnerRight)) && r.innerLeft < r.innerRight;
    for (int x = r.outerLeft; x <= r.outerRight; ++x)
      if (!hole || x <= r.innerLeft || x >= r.innerRight) xs.insert(x);
    return xs;
  }
};

struct SpanRow {
  int y;
  uint16_t flags;
  int outerLeft, outerRight, innerLeft, innerRight;
};

TEST_F(OutlineSpanTest, SmallCircleRowsHoldTheOuterAndInnerExtents) {
  // Radius 3, thickness 2 about (10, 10): the ring lies between radii 3 and 4.
  ASSERT_EQ(Gfx_CircleOutlineSpans(10, 10, 3, 2, rows.data()), 0);
  constexpr uint16_t kOuter = kSpanOuterLeft | kSpanOuterRight;
  constexpr uint16_t kBoth = kOuter | kSpanInnerLeft | kSpanInnerRight;
  const SpanRow expected[] = {
      {5, 0, 0, 0, 0, 0},           {6, kOuter, 9, 11, 0, 0},     {7, kBoth, 7, 13, 10, 10},
      {8, kBoth, 7, 13, 8, 12},     {9, kBoth, 6, 14, 7, 13},     {10, kBoth, 6, 14, 7, 13},
      {11, kBoth, 6, 14, 7, 13},    {12, kBoth, 7, 13, 8, 12},    {13, kBoth, 7, 13, 10, 10},
      {14, kOuter, 9, 11, 0, 0},    {15, 0, 0, 0, 0, 0},
  };
  for (const SpanRow& e : expected) {
    const GfxOutlineSpanRow& r = rows[e.y];
    EXPECT_EQ(r.flags, e.flags) << "row " << e.y;
    if (!e.flags) continue;
    EXPECT_EQ(r.outerLeft, e.outerLeft) << "row " << e.y;
    EXPECT_EQ(r.outerRight, e.outerRight) << "row " << e.y;
    if (e.flags & kSpanInnerLeft) {
      EXPECT_EQ(r.innerLeft, e.innerLeft) << "row " << e.y;
      EXPECT_EQ(r.innerRight, e.innerRight) << "row " << e.y;
    }
  }
  // The inner curve's top and bottom rows are ring all across; the rows between have a hole.
  EXPECT_EQ(Covered(rows[7]).size(), 7u);
  EXPECT_EQ(Covered(rows[10]), (std::set<int>{6, 7, 13, 14}));
}

TEST_F(OutlineSpanTest, RingIsAsWideAsTheThicknessAndSymmetric) {
  struct Shape {
    bool ellipse;
    int rx, ry, thickness;
  };
  const Shape shapes[] = {{false, 6, 6, 2}, {false, 6, 6, 3}, {false, 10, 10, 4}, {false, 10, 10, 5},
                          {true, 12, 7, 2}, {true, 12, 7, 3}, {true, 9, 14, 4},  {true, 15, 6, 5}};
  const int cx = 30, cy = 22;
  for (const Shape& s : shapes) {
    std::fill(rows.begin(), rows.end(), GfxOutlineSpanRow{});
    const int result = s.ellipse ? Gfx_EllipseOutlineSpans(cx, cy, s.rx, s.ry, s.thickness, rows.data())
                                 : Gfx_CircleOutlineSpans(cx, cy, s.rx, s.thickness, rows.data());
    ASSERT_EQ(result, 0);
    const std::string what = (s.ellipse ? "ellipse " : "circle ") + std::to_string(s.rx) + "x" +
                             std::to_string(s.ry) + " thickness " + std::to_string(s.thickness);
    // Across the centre row each side of the ring is exactly `thickness` pixels.
    const std::set<int> centre = Covered(rows[cy]);
    int left = 0;
    for (int x : centre) left += x < cx;
    EXPECT_EQ(left, s.thickness) << what;
    EXPECT_EQ(centre.size(), static_cast<size_t>(2 * s.thickness)) << what;
    EXPECT_EQ(centre.count(cx), 0u) << what;
    // Rows outside the outer curve are untouched; the rows it spans mirror about the centre.
    const int outerY = s.ry + s.thickness / 2;
    EXPECT_EQ(rows[cy - outerY - 1].flags, 0) << what;
    EXPECT_EQ(rows[cy + outerY + 1].flags, 0) << what;
    for (int dy = -outerY; dy <= outerY; ++dy) {
      const std::set<int> xs = Covered(rows[cy + dy]);
      ASSERT_FALSE(xs.empty()) << what << " row " << dy;
      for (int x : xs) EXPECT_EQ(xs.count(2 * cx - x), 1u) << what << " row " << dy << " x " << x;
      EXPECT_EQ(Covered(rows[cy + dy]), Covered(rows[cy - dy])) << what << " row " << dy;
    }
  }
}

TEST_F(OutlineSpanTest, RowsOutsideTheDrawAreaAreLeftAlone) {
  ASSERT_EQ(Gfx_SetDrawArea(0, 8, kWidth, 12), 0);
  ASSERT_EQ(Gfx_CircleOutlineSpans(10, 10, 3, 2, rows.data()), 0);
  for (int y = 0; y < kHeight; ++y) EXPECT_EQ(rows[y].flags != 0, y >= 8 && y < 12) << "row " << y;
}

TEST_F(OutlineSpanTest, EllipseWithoutRoomForItsInnerCurveIsRefused) {
  // Thickness 5 about a radius of 2 leaves an inner radius of 0.
  EXPECT_EQ(Gfx_EllipseOutlineSpans(20, 20, 8, 2, 5, rows.data()), -1);
  EXPECT_EQ(Gfx_EllipseOutlineSpans(20, 20, 8, 3, 5, rows.data()), 0);
}

// ---- the device back ends' circles and ellipses ---------------------------------------------------

// The shared bodies of the device back ends, on a device that records what it is given: points a
// tenth of a pixel into their pixel, filled runs a fifth down their row and ring runs a tenth, as on
// Direct3D 11, so that each vertex tells its pixel.
class DeviceShapeTest : public ::testing::Test {
 protected:
  static constexpr int kSide = 1024;
  struct Block {
    bool points;
    std::vector<GfxShapeVertex> vertices;
  };
  // A run of pixels left..right (inclusive) on a row.
  struct Run {
    int row, left, right;
    bool operator==(const Run&) const = default;
    bool operator<(const Run& o) const { return std::tie(row, left, right) < std::tie(o.row, o.left, o.right); }
  };
  static inline std::vector<Block> blocks;
  static inline uint32_t drawColor = 0xFFFFFFFFu;
  static constexpr GfxShapeDevice kDevice = {
      0.1f, 0.1f, 0.1f, 0.1f, 0.2f, 0.1f, 0.1f, 0.1f, [] { return true; }, [] { return drawColor; },
      [](bool points, const GfxShapeVertex* v, int n) { blocks.push_back({points, {v, v + n}}); }};

  void SetUp() override {
    ASSERT_EQ(Gfx_StartSoftwareForTesting(kSide, kSide, 32), 0);
    blocks.clear();
    drawColor = 0xFFFFFFFFu;
  }
  void TearDown() override { Gfx_EndSoftwareForTesting(); }

  // The pixels of the recorded points, each as often as it came.
  static std::multiset<std::pair<int, int>> Points() {
    std::multiset<std::pair<int, int>> out;
    for (const Block& b : blocks) {
      EXPECT_TRUE(b.points);
      for (const GfxShapeVertex& v : b.vertices)
        out.insert({static_cast<int>(std::floor(v.x)), static_cast<int>(std::floor(v.y))});
    }
    return out;
  }
  // The recorded runs in the order drawn; a line ends one pixel past its last pixel.
  static std::vector<Run> Runs() {
    std::vector<Run> out;
    for (const Block& b : blocks) {
      EXPECT_FALSE(b.points);
      EXPECT_EQ(b.vertices.size() % 2, 0u);
      for (size_t i = 0; i + 1 < b.vertices.size(); i += 2) {
        const GfxShapeVertex &s = b.vertices[i], &e = b.vertices[i + 1];
        EXPECT_EQ(s.y, e.y);
        out.push_back({static_cast<int>(std::floor(s.y)), static_cast<int>(std::floor(s.x)),
                       static_cast<int>(std::floor(e.x)) - 1});
      }
    }
    return out;
  }
  static std::vector<Run> Sorted(std::vector<Run> runs) {
    std::sort(runs.begin(), runs.end());
    return runs;
  }
};

TEST_F(DeviceShapeTest, OutlinesArePointsAndADoubledPointComesTwice) {
  // Radius 3: 16 pixels, the four on the diagonals twice.
  EXPECT_EQ(Gfx_DeviceDrawCircle(kDevice, 20, 20, 3, 0xFFFFFF, 0, 0, 0), 0);
  std::multiset<std::pair<int, int>> want;
  for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{3, 0}, {-3, 0}, {0, 3}, {0, -3}, {3, 1}, {3, -1},
                                                               {-3, 1}, {-3, -1}, {1, 3}, {-1, 3}, {1, -3}, {-1, -3}})
    want.insert({20 + dx, 20 + dy});
  for (int k = 0; k < 2; ++k)
    for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{2, 2}, {2, -2}, {-2, 2}, {-2, -2}})
      want.insert({20 + dx, 20 + dy});
  EXPECT_EQ(Points(), want);
  // Radius 0: the centre four times.
  blocks.clear();
  EXPECT_EQ(Gfx_DeviceDrawCircle(kDevice, 20, 20, 0, 0xFFFFFF, 0, 0, 0), 0);
  EXPECT_EQ(Points(), (std::multiset<std::pair<int, int>>{{20, 20}, {20, 20}, {20, 20}, {20, 20}}));
  // An ellipse outline of radii 1 and 1: its four ends once each.
  blocks.clear();
  EXPECT_EQ(Gfx_DeviceDrawEllipse(kDevice, 20, 20, 1, 1, 0xFFFFFF, 0, 0, 0), 0);
  EXPECT_EQ(Points(), (std::multiset<std::pair<int, int>>{{19, 20}, {21, 20}, {20, 19}, {20, 21}}));
}

// Moving the right or the lower half one pixel in leaves an ellipse outline closed, tall or wide:
// each row it spans holds a point on either side of the centre, and so does each column.
TEST_F(DeviceShapeTest, EllipseOutlinesStayClosedWhateverHalvesMoveIn) {
  struct Case {
    int rx, ry, adjustX, adjustY;
  };
  for (const Case& c : {Case{3, 5, 0, 0}, Case{3, 5, 1, 0}, Case{3, 5, 0, 1}, Case{3, 5, 1, 1}, Case{6, 17, 1, 0},
                        Case{6, 17, 0, 1}, Case{5, 3, 1, 0}, Case{5, 3, 0, 1}, Case{17, 6, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.rx << "x" << c.ry << " adjust " << c.adjustX << "," << c.adjustY);
    blocks.clear();
    constexpr int kX = 40, kY = 40;
    ASSERT_EQ(Gfx_DeviceDrawEllipse(kDevice, kX, kY, c.rx, c.ry, 0xFFFFFF, 0, c.adjustX, c.adjustY), 0);
    const std::multiset<std::pair<int, int>> points = Points();
    const int left = kX - c.rx, right = kX + c.rx - c.adjustX, top = kY - c.ry, bottom = kY + c.ry - c.adjustY;
    for (const auto& [px, py] : points) {
      EXPECT_TRUE(px >= left && px <= right && py >= top && py <= bottom) << px << "," << py;
    }
    const auto any = [&](auto&& match) { return std::any_of(points.begin(), points.end(), match); };
    for (int row = top; row <= bottom; ++row) {
      EXPECT_TRUE(any([&](const auto& p) { return p.second == row && p.first <= kX - c.adjustX; })) << "row " << row;
      EXPECT_TRUE(any([&](const auto& p) { return p.second == row && p.first >= kX; })) << "row " << row;
    }
    for (int column = left; column <= right; ++column) {
      EXPECT_TRUE(any([&](const auto& p) { return p.first == column && p.second <= kY - c.adjustY; }))
          << "column " << column;
      EXPECT_TRUE(any([&](const auto& p) { return p.first == column && p.second >= kY; })) << "column " << column;
    }
  }
}

TEST_F(DeviceShapeTest, FilledShapesDrawEachRowOnceAsItsWidestRun) {
  struct Case {
    const char* name;
    std::function<int()> draw;
    std::vector<Run> runs;  // by row
  };
  const Case cases[] = {
      {"circle of radius 0", [] { return Gfx_DeviceDrawCircle(kDevice, 20, 20, 0, 0xFFFFFF, 1, 0, 0); },
       {{20, 20, 20}}},
      {"circle of radius 2", [] { return Gfx_DeviceDrawCircle(kDevice, 20, 20, 2, 0xFFFFFF, 1, 0, 0); },
       {{18, 19, 21}, {19, 18, 22}, {20, 18, 22}, {21, 18, 22}, {22, 19, 21}}},
      {"ellipse of radii 5 and 3", [] { return Gfx_DeviceDrawEllipse(kDevice, 12, 12, 5, 3, 0xFFFFFF, 1, 0, 0); },
       {{9, 10, 14}, {10, 8, 16}, {11, 7, 17}, {12, 7, 17}, {13, 7, 17}, {14, 8, 16}, {15, 10, 14}}},
      {"ellipse of radii -5 and -3", [] { return Gfx_DeviceDrawEllipse(kDevice, 12, 12, -5, -3, 0xFFFFFF, 1, 0, 0); },
       {{9, 10, 14}, {10, 8, 16}, {11, 7, 17}, {12, 7, 17}, {13, 7, 17}, {14, 8, 16}, {15, 10, 14}}},
  };
  for (const Case& c : cases) {
    blocks.clear();
    EXPECT_EQ(c.draw(), 0) << c.name;
    EXPECT_EQ(Sorted(Runs()), c.runs) << c.name;
  }
}

TEST_F(DeviceShapeTest, ShapesWithoutARadiusOrThicknessDrawNothingAndAnswerZero) {
  const std::pair<const char*, std::function<int()>> cases[] = {
      {"ellipse of radius x 0", [] { return Gfx_DeviceDrawEllipse(kDevice, 20, 20, 0, 5, 0xFFFFFF, 1, 0, 0); }},
      {"ellipse outline of radius y 0", [] { return Gfx_DeviceDrawEllipse(kDevice, 20, 20, 5, 0, 0xFFFFFF, 0, 0, 0); }},
      {"thick circle of thickness 1", [] { return Gfx_DeviceDrawCircleThick(kDevice, 20, 20, 5, 0xFFFFFF, 1); }},
      {"thick ellipse of thickness 0", [] { return Gfx_DeviceDrawEllipseThick(kDevice, 20, 20, 8, 5, 0xFFFFFF, 0); }},
  };
  for (const auto& [name, draw] : cases) {
    blocks.clear();
    EXPECT_EQ(draw(), 0) << name;
    EXPECT_TRUE(blocks.empty()) << name;
  }
}

// Only what lies in the draw area is sent, cut to it, and a row of a filled shape at most once;
// big shapes go in blocks of 2,000 vertices.
TEST_F(DeviceShapeTest, ShapesKeepToTheDrawAreaAndGoInBlocks) {
  EXPECT_EQ(Gfx_DeviceDrawCircle(kDevice, 512, 512, 500, 0xFFFFFF, 1, 0, 0), 0);
  const std::vector<Run> whole = Runs();
  ASSERT_EQ(whole.size(), 1001u);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].vertices.size(), 2000u);
  EXPECT_EQ(blocks[1].vertices.size(), 2u);
  ASSERT_EQ(Gfx_SetDrawArea(100, 30, 900, 60), 0);
  blocks.clear();
  EXPECT_EQ(Gfx_DeviceDrawCircle(kDevice, 512, 512, 500, 0xFFFFFF, 1, 0, 0), 0);
  std::vector<Run> cut;
  for (const Run& r : whole)
    if (r.row >= 30 && r.row < 60) cut.push_back({r.row, std::max(r.left, 100), std::min(r.right, 899)});
  EXPECT_EQ(Sorted(Runs()), Sorted(cut));
  // An outline of about 2,800 points inside the whole screen: two blocks, the first full.
  ASSERT_EQ(Gfx_SetDrawArea(0, 0, kSide, kSide), 0);
  blocks.clear();
  EXPECT_EQ(Gfx_DeviceDrawCircle(kDevice, 512, 512, 500, 0xFFFFFF, 0, 0, 0), 0);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].vertices.size(), 2000u);
  const std::multiset<std::pair<int, int>> all = Points();
  ASSERT_EQ(Gfx_SetDrawArea(100, 30, 900, 60), 0);
  blocks.clear();
  EXPECT_EQ(Gfx_DeviceDrawCircle(kDevice, 512, 512, 500, 0xFFFFFF, 0, 0, 0), 0);
  std::multiset<std::pair<int, int>> inside;
  for (const auto& p : all)
    if (p.first >= 100 && p.first < 900 && p.second >= 30 && p.second < 60) inside.insert(p);
  EXPECT_FALSE(inside.empty());
  EXPECT_EQ(Points(), inside);
}

// A thick outline's rows are its ring's: two runs where a row crosses the hole, one elsewhere.
TEST_F(DeviceShapeTest, ThickOutlinesDrawTheRingsRows) {
  EXPECT_EQ(Gfx_DeviceDrawCircleThick(kDevice, 10, 10, 3, 0xFFFFFF, 2), 0);
  // Radius 3, thickness 2: the records of the span builder's own case. Rows 7 and 13 hold the
  // inner curve's top and bottom, one pixel wide: no hole there.
  const std::vector<Run> want = {{6, 9, 11},  {7, 7, 13},   {8, 7, 8},   {8, 12, 13}, {9, 6, 7},
                                 {9, 13, 14}, {10, 6, 7},   {10, 13, 14}, {11, 6, 7}, {11, 13, 14},
                                 {12, 7, 8},  {12, 12, 13}, {13, 7, 13}, {14, 9, 11}};
  EXPECT_EQ(Sorted(Runs()), Sorted(want));
}

// The colour of a shape: each channel times the draw colour's over 255, the fraction dropped, with
// the draw colour's alpha; white draws the colour whole.
TEST_F(DeviceShapeTest, TheColourScalesEachChannelByTheDrawColourIn255ths) {
  EXPECT_EQ(Gfx_ShapeVertexColor(MakeColorCode(200, 100, 50), 0xFFFFFFFFu), 0xFFC86432u);
  // 200 x 128 / 255 = 100.39, 100 x 64 / 255 = 25.09, 50 x 255 / 255 = 50; alpha 77.
  EXPECT_EQ(Gfx_ShapeVertexColor(MakeColorCode(200, 100, 50), 0x4D8040FFu), 0x4D641932u);
  EXPECT_EQ(Gfx_ShapeVertexColor(MakeColorCode(255, 255, 255), 0x80010203u), 0x80010203u);
}

// ---- pixels on the software screen ----------------------------------------------------------------

uint32_t Ground(int x, int y) { return 0x203040u + static_cast<uint32_t>((x + y) & 7); }

class ShapePixelTest : public GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    FillScreen(Ground);
  }
  // Every screen pixel against `inside`: those must be `color`, all others the ground.
  void ExpectOnly(const std::function<bool(int, int)>& inside, uint32_t color, const char* what) {
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t want = inside(x, y) ? color : Ground(x, y);
        if ((ScreenAt(x, y) & 0xFFFFFF) != (want & 0xFFFFFF) && ++wrong <= 5)
          ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << ScreenAt(x, y)
                        << ", expected " << want;
      }
    }
  }
};

TEST_F(ShapePixelTest, BoxesAndRectsCoverTheirPixels) {
  const uint32_t c = MakeColorCode(200, 100, 50);
  struct Case {
    const char* name;
    std::function<int()> draw;
    std::function<bool(int, int)> inside;
  };
  auto box = [](int x, int y) { return x >= 10 && x < 20 && y >= 10 && y < 20; };
  auto ring = [](int x, int y) {
    return (x == 10 || x == 19) && y >= 10 && y < 20 ? true : (y == 10 || y == 19) && x >= 10 && x < 20;
  };
  const Case cases[] = {
      {"filled box", [&] { return Gfx_DrawFilledBox(10, 10, 20, 20, c); }, box},
      {"filled box, corners swapped", [&] { return Gfx_DrawFilledBox(20, 20, 10, 10, c); }, box},
      {"rect with fill", [&] { return Gfx_DrawRect(10, 10, 20, 20, c, 1); }, box},
      {"box outline", [&] { return Gfx_DrawBoxOutline(10, 10, 20, 20, c); }, ring},
      {"rect without fill", [&] { return Gfx_DrawRect(10, 10, 20, 20, c, 0); }, ring},
  };
  for (const Case& k : cases) {
    FillScreen(Ground);
    EXPECT_EQ(k.draw(), 0) << k.name;
    ExpectOnly(k.inside, c, k.name);
  }
}

TEST_F(ShapePixelTest, OddThickAxisLinesCentreOnTheirPixel) {
  const uint32_t c = MakeColorCode(10, 220, 90);
  EXPECT_EQ(Gfx_DrawLineSegment(30, 5, 30, 40, c, 3), 0);
  ExpectOnly([](int x, int y) { return x >= 29 && x <= 31 && y >= 5 && y < 40; }, c, "vertical, 3 wide");
  FillScreen(Ground);
  EXPECT_EQ(Gfx_DrawLineSegment(5, 20, 50, 20, c, 5), 0);
  ExpectOnly([](int x, int y) { return x >= 5 && x < 50 && y >= 18 && y <= 22; }, c, "horizontal, 5 wide");
}

TEST_F(ShapePixelTest, ThickCircleDrawsARingEvenWithFill) {
  const uint32_t c = MakeColorCode(255, 255, 0);
  EXPECT_EQ(Gfx_DrawCircleShape(30, 24, 10, c, 1, 3), 0);
  auto drawn = [&](int x, int y) { return (ScreenAt(x, y) & 0xFFFFFF) == (c & 0xFFFFFF); };
  EXPECT_FALSE(drawn(30, 24)) << "the centre stays empty";
  // Across the centre row: 3 pixels each side, 19 to 21 and 39 to 41.
  for (int x = 15; x <= 45; ++x) EXPECT_EQ(drawn(x, 24), (x >= 19 && x <= 21) || (x >= 39 && x <= 41)) << "x " << x;
}

TEST_F(ShapePixelTest, AlphaBlendMixesTheColourWithTheScreen) {
  FillScreen([](int, int) { return 0x00204060u; });
  ASSERT_EQ(Gfx_SetBlendMode(1, 128), 0);
  EXPECT_EQ(Gfx_DrawFilledBox(4, 4, 8, 8, MakeColorCode(0xE0, 0xC0, 0x21)), 0);
  // Each channel: floor((256 d + (s - d) 128) / 256), the midpoint rounded down.
  auto mix = [](int s, int d) { return static_cast<uint32_t>((256 * d + (s - d) * 128) / 256); };
  const uint32_t want = mix(0xE0, 0x20) << 16 | mix(0xC0, 0x40) << 8 | mix(0x21, 0x60);
  EXPECT_EQ(want, 0x808040u);
  EXPECT_EQ(ScreenAt(5, 5) & 0xFFFFFF, want) << std::hex << ScreenAt(5, 5);
  EXPECT_EQ(ScreenAt(9, 9) & 0xFFFFFF, 0x00204060u);
}

TEST_F(ShapePixelTest, SoftwareModeLeavesVertexListsUndrawnAndTheCallersVerticesAsGiven) {
  ASSERT_EQ(Gfx_SetDrawBrightness(128, 64, 32), 0);
  ASSERT_EQ(Gfx_SetBlendMode(1, 100), 0);
  GfxVertex2D v[3] = {{2, 2, 0, 1, 200, 150, 100, 250, 0, 0},
                      {40, 2, 0, 1, 200, 150, 100, 250, 1, 0},
                      {2, 40, 0, 1, 200, 150, 100, 250, 0, 1}};
  GfxVertex2D before[3];
  std::memcpy(before, v, sizeof v);
  EXPECT_EQ(Gfx_DrawPolygonList2D(v, 1, 0, -5, 0), 0);
  EXPECT_EQ(std::memcmp(before, v, sizeof v), 0);
  ExpectOnly([](int, int) { return false; }, 0, "untextured triangle list");
}

}  // namespace
