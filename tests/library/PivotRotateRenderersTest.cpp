// Graphs zoomed and turned about a pivot by the quick call a game's zoomed-and-turned pictures use:
// on Direct3D 9 against the software renderer, the device taking software's texel for every pixel
// both cover and covering the same pixels; on Direct3D 11, which places them by its own rules,
// against the reads those rules give (D3D11PlacementReference.h). The first case is the effects game's
// picture (96 by 64 about its centre, zoomed 1.5 and turned 13.5 degrees); neighbouring texels
// differ in every channel, so a pixel that takes the texel beside software's, or a picture placed a
// row lower, shows. Others zoom each axis apart, sit off the pixel grid, shrink, mirror and flip.
// The same picture drawn on four free corners (as the picture command's four-corner form draws
// one) must come out the same way: rectangles, parallelograms, trapezoids and general
// quadrangles, on and off the pixel grid, and with the corners mirrored; and so must a picture
// held in several textures, larger than a device's texture, whose parts meet where software's
// reads pass from one to the next, with no seam or doubled pixel.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "CoverageComparison.h"
#include "D3D9DrawModel.h"
#include "D3D11PlacementReference.h"
#include "RendererComparison.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 240, kH = 200, kPicW = 96, kPicH = 64;
// The background's green is 0 and every texel's green at least 40, so a pixel shows whether a
// renderer covered it.
constexpr int kBackRed = 250, kBackBlue = 130;

struct Case {
  float centreX, centreY, scaleX, scaleY, tenths;
  const char* name;
  int turnX = 0, turnY = 0;
};

constexpr Case kCases[] = {
    {120, 100, 1.5f, 1.5f, 135, "the effects game's picture, zoomed 1.5 and turned 13.5 degrees"},
    {120, 100, 2.5f, 2.5f, 300, "zoomed 2.5 and turned 30 degrees"},
    {120.5f, 99.25f, 1.5f, 0.75f, 2000, "zoomed 1.5 across and 0.75 down, turned 200 degrees off the pixel grid"},
    {120, 100, 0.5f, 0.5f, 900, "shrunk to 0.5 and turned 90 degrees"},
    {120, 100, 1.5f, 1.5f, 135, "mirrored, zoomed 1.5 and turned 13.5 degrees", 1, 0},
    {120, 100, 2.0f, 1.25f, 450, "flipped, zoomed 2 across and 1.25 down and turned 45 degrees", 0, 1},
};

// The picture in textures of at most this many texels a side: six, three across and two down.
constexpr int kSmallTextureLimit = 32;

// The picture's texel (x, y) as 0xRRGGBB.
uint32_t PictureTexel(int x, int y) {
  return static_cast<uint32_t>(((20 + 11 * x + 60 * (y % 2)) & 255) << 16 | (40 + (13 * y + 50 * (x % 2)) % 215) << 8 |
                               (30 + 80 * ((x + y) % 3)));
}

int MakePicture(int textureLimit = 0) {
  BASEIMAGE picture{};
  BaseImage_CreateXrgb8(kPicW, kPicH, &picture);
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x) {
      const uint32_t t = PictureTexel(x, y);
      BaseImage_SetPixelRgba(&picture, x, y, t >> 16, (t >> 8) & 0xFF, t & 0xFF, 255);
    }
  int& limit = GraphicsState.defaults.maxTextureSize;
  const int saved = limit;
  limit = textureLimit;
  const int graph = Gfx_CreateGraphFromImage(&picture, nullptr, 0, nullptr);
  limit = saved;
  BaseImage_Release(&picture);
  if (textureLimit > 0 && GraphicsState.hardware) {
    const GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
    EXPECT_TRUE(entry && entry->drawTileCount >= 4) << "the picture is not held in several textures";
  }
  return graph;
}

// Each draw, opaque and then at alpha 128, over the plain background, drawn as a picture is; the
// draw gets the picture in one texture and in several, and `after` (draw, parameter, both
// pictures) sees each screen's draw while the pictures are there.
template <class Each, class After>
std::vector<std::vector<uint32_t>> DrawEach(size_t count, Each draw, After after) {
  const int graph = MakePicture(), several = MakePicture(kSmallTextureLimit);
  std::vector<std::vector<uint32_t>> screens;
  for (size_t i = 0; i < count; ++i)
    for (int param : {255, 128}) {
      Gfx_SetDrawTarget(kDrawTargetBack);
      Gfx_SetBlendMode(0, 255);
      Gfx_DrawFilledBox(0, 0, kW, kH, MakeColorCode(kBackRed, 0, kBackBlue));
      Gfx_SetBlendMode(param == 255 ? 0 : 1, param);
      draw(i, graph, several);
      Gfx_SetBlendMode(0, 255);
      screens.push_back(gfxtest::ReadScreenRgb(kW, kH));
      after(i, param, graph, several);
    }
  Gfx_DeleteGraph(graph);
  Gfx_DeleteGraph(several);
  return screens;
}

float AngleOf(const Case& c) { return static_cast<float>(c.tenths * 0.0017453292519444446); }

void DrawPivotCase(size_t i, int graph, int) {
  const Case& c = kCases[i];
  Gfx_DrawGraphRotatedPivotFast(c.centreX, c.centreY, kPicW / 2, kPicH / 2, c.scaleX, c.scaleY, AngleOf(c), graph, 1,
                                c.turnX, c.turnY);
}

template <class After>
std::vector<std::vector<uint32_t>> DrawAll(After after) {
  return DrawEach(std::size(kCases), DrawPivotCase, after);
}
std::vector<std::vector<uint32_t>> DrawAll() {
  return DrawAll([](size_t, int, int, int) {});
}

// The corners (TL, TR, BL, BR) the front end hands the device for a zoomed and turned pivot draw:
// the picture's corners about the pivot, scaled, turned by the table's sine and cosine, swapped
// where flipped, and half a pixel back where the back end wants the half-pixel move.
void PivotCorners(const Case& c, double (&xs)[4], double (&ys)[4]) {
  float s = 0.0f, k = 1.0f;
  Gfx_TableSinCos(AngleOf(c), &s, &k);
  const double cx[4] = {-kPicW / 2.0, kPicW / 2.0, -kPicW / 2.0, kPicW / 2.0};
  const double cy[4] = {-kPicH / 2.0, -kPicH / 2.0, kPicH / 2.0, kPicH / 2.0};
  float px[4], py[4];
  for (int i = 0; i < 4; ++i) {
    const double sx = cx[i] * static_cast<double>(c.scaleX), sy = cy[i] * static_cast<double>(c.scaleY);
    px[i] = static_cast<float>(c.centreX + sx * k - sy * s);
    py[i] = static_cast<float>(c.centreY + sx * s + sy * k);
  }
  const int order[2][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}};
  for (int i = 0; i < 4; ++i) {
    int j = order[c.turnX ? 1 : 0][i];
    if (c.turnY) j = (j + 2) % 4;
    const float shift = Gfx_NoHalfPixelShift() ? 0.0f : 0.5f;
    xs[i] = px[j] - shift;
    ys[i] = py[j] - shift;
  }
}

// Corners clockwise from the top-left, as the picture command gives them.
struct Quad {
  float x[4], y[4];
  const char* name;
  bool severalTextures = false;
};

constexpr Quad kQuads[] = {
    {{72, 168, 168, 72}, {68, 68, 132, 132}, "a rectangle at the picture's own size"},
    {{40, 200, 200, 40}, {30, 30, 170, 170}, "a rectangle zoomed"},
    {{50.5f, 170.25f, 190.75f, 71}, {40.5f, 55.25f, 150, 135.5f}, "a parallelogram off the pixel grid"},
    {{90, 150, 200, 40}, {40, 40, 160, 160}, "a trapezoid"},
    {{40, 205, 160, 70}, {30, 60, 175, 150}, "a general quadrangle"},
    {{60.25f, 180, 150.5f, 30}, {20, 45.75f, 185, 140.25f}, "a general quadrangle off the pixel grid"},
    {{168, 72, 72, 168}, {68, 68, 132, 132}, "mirrored corners"},
    {{90, 150, 200, 40}, {40, 40, 160, 160}, "a trapezoid, the picture in several textures", true},
    {{60.25f, 180, 150.5f, 30}, {20, 45.75f, 185, 140.25f}, "a general quadrangle, the picture in several textures",
     true},
    {{200, 40, 60, 185}, {30, 50, 170, 150}, "mirrored general corners, the picture in several textures", true},
};

void DrawQuadCase(size_t i, int graph, int several) {
  const Quad& q = kQuads[i];
  Gfx_DrawGraphQuad(q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3], q.severalTextures ? several : graph,
                    1);
}
template <class After>
std::vector<std::vector<uint32_t>> DrawQuads(After after) {
  return DrawEach(std::size(kQuads), DrawQuadCase, after);
}
std::vector<std::vector<uint32_t>> DrawQuads() {
  return DrawQuads([](size_t, int, int, int) {});
}

// The corners (TL, TR, BL, BR) of a four-corner case, given clockwise.
void QuadCorners(const Quad& q, double (&xs)[4], double (&ys)[4]) {
  const int order[4] = {0, 1, 3, 2};
  for (int i = 0; i < 4; ++i) {
    xs[i] = q.x[order[i]];
    ys[i] = q.y[order[i]];
  }
}

using Difference = CoverageDifference;
Difference Compare(const std::vector<uint32_t>& device, const std::vector<uint32_t>& software) {
  return CompareCoverage(device, software, kW);
}

// Direct3D 9 lays the picture on the corners the front end gives it (those of the pivot, zoomed
// and turned, half a pixel up and to the left for this back end's pixel centres) by its own rule
// for four corners, and samples each pixel at its integer coordinate: each pixel is held to the
// texels that rule reaches there (D3D9DrawModel.h), which bounds its distance from software's
// texel and coverage by how far software's scan lies from it.
d3d9model::TexelAt PictureTexel() {
  return [](int x, int y) {
    return d3d9model::Texel{(20 + 11 * x + 60 * (y % 2)) & 255, 40 + (13 * y + 50 * (x % 2)) % 215,
                            30 + 80 * ((x + y) % 3), 255};
  };
}

// The screen the device's rules give for a draw on four corners (top-left, top-right, bottom-left,
// bottom-right), opaque or at alpha 128.
d3d9model::Screen ModelOnCorners(const double (&x)[4], const double (&y)[4], int param, int tile) {
  using namespace d3d9model;
  Screen screen(kW, kH, [](int, int) { return Texel{kBackRed, 0, kBackBlue, 255}; });
  Look look;
  look.mode = param == 255 ? 0 : 1;
  look.param = param;
  look.trans = true;
  look.wholePixels = false;
  screen.Draw(look, PictureTexel(), kPicW, kPicH, GraphOnQuad(x, y, kPicW, kPicH, tile));
  return screen;
}

// The two suites draw on screens of one size: the Direct3D 9 start of the one's last case serves the
// other's first.
const bool kPictureSuitesJoined = vdtest::JoinSuites({"PivotRotateRenderers", "FourCornerRenderers"});

class PictureRenderers : public RendererComparison {
 protected:
  // Each device screen against software's: the same texel wherever both cover a pixel, and the
  // same pixels covered.
  template <class Draw>
  static void CompareScreens(int backend, Draw draw, const std::vector<std::string>& names) {
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(backend, "VdPivotRotate", kW, kH, draw, &software, &device));
    ASSERT_EQ(device.size(), 2 * names.size());
    for (size_t i = 0; i < device.size(); ++i) {
      const Difference d = Compare(device[i], software[i]);
      const std::string label = names[i / 2] + (i % 2 ? " at alpha 128" : " opaque");
      EXPECT_GT(d.covered, 500) << label << ": software drew too little";
      EXPECT_EQ(d.texels, 0) << label << ": " << d.first << ", largest difference " << d.most;
      EXPECT_EQ(d.edges, 0) << label << ": " << d.Boxes();
    }
  }

  // Each screen of the device against the rules' (and so against software's). The two suites'
  // Direct3D 9 cases run one after the other and share a start: the software screens of both are
  // drawn before it, under `key`.
  template <class Corners>
  static void CompareWithModel(int backend, const char* key, std::vector<std::vector<uint32_t>> (*draw)(), size_t count,
                               Corners corners, const std::vector<std::string>& names) {
    DrawReferencesFirst(kW, kH, {{"PivotRotateRenderers.Direct3D9TakesItsOwnCornersTexels", "pivot", [] { return DrawAll(); }},
                                 {"FourCornerRenderers.Direct3D9TakesItsOwnCornersTexels", "quads", [] { return DrawQuads(); }}});
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(key, backend, "VdPivotRotate", kW, kH, draw, &software, &device));
    ASSERT_EQ(device.size(), 2 * count);
    for (size_t i = 0; i < device.size(); ++i) {
      double x[4], y[4];
      int tile = 0;
      corners(i / 2, x, y, tile);
      const std::string label = names[i / 2] + (i % 2 ? " at alpha 128" : " opaque");
      EXPECT_EQ(ModelOnCorners(x, y, i % 2 ? 128 : 255, tile).Check(device[i], software[i]), "") << label;
    }
  }
};

// Direct3D 11 places these draws by its own rules: each screen is held to the reads worked out from
// the picture's tiles on the corners the device is given (D3D11PlacementReference.h): the texel
// copied exactly, or at alpha 128 mixed over the background within 1 per channel (the blend stage
// rounds to nearest, and may take the weight as an 8-bit value: a half each); the background
// elsewhere.
template <class DrawScreens, class CornersOf>
void CompareWithPlacement(DrawScreens drawScreens, CornersOf cornersOf, const std::vector<std::string>& names) {
  vdtest::SharedStart::EndKept();
  ASSERT_TRUE(StartDeviceInWindow(kBackendD3D11, "VdPivotRotate", kW, kH));
  std::vector<std::vector<d3d11ref::Read>> reads;
  const auto screens = drawScreens([&](size_t i, int, int graph, int several) {
    double xs[4], ys[4];
    const bool inSeveral = cornersOf(i, xs, ys);
    const GraphEntry* entry = Gfx_FindGraphEntry(inSeveral ? several : graph, 0);
    const int clip[4] = {0, 0, kW, kH};
    reads.push_back(entry ? d3d11ref::Rasterise(d3d11ref::Quad(*entry, xs, ys), kW, kH, clip)
                          : std::vector<d3d11ref::Read>());
  });
  ASSERT_EQ(screens.size(), 2 * names.size());
  ASSERT_EQ(reads.size(), screens.size());
  constexpr uint32_t kBack = static_cast<uint32_t>(kBackRed) << 16 | kBackBlue;
  for (size_t i = 0; i < screens.size(); ++i) {
    const int param = i % 2 ? 128 : 255;
    const d3d11ref::Outcome o = d3d11ref::Check(
        screens[i], reads[i], kW, param == 255 ? 0 : 1, [](int, int) { return kBack; },
        [&](const d3d11ref::Read& r, int, int, uint32_t back) -> int64_t {
          return d3d11ref::Mix(PictureTexel(r.gx, r.gy), back, param);
        });
    const std::string label = names[i / 2] + (i % 2 ? " at alpha 128" : " opaque");
    // Shrunk to a half, every other pixel centre reads on a texel edge and is left.
    EXPECT_GT(o.texels, 300) << label << ": too few pixels read a texel beyond doubt";
    EXPECT_EQ(o.wrong, 0) << label << ": " << o.first;
  }
}

class PivotRotateRenderers : public PictureRenderers {
 protected:
  PivotRotateRenderers() { ShareStart(); }
  void CompareOn(int backend) {
    std::vector<std::string> names;
    for (const Case& c : kCases) names.push_back(c.name);
    if (backend == kBackendD3D11) {
      CompareWithPlacement([](auto after) { return DrawAll(after); },
                           [](size_t i, double (&xs)[4], double (&ys)[4]) {
                             PivotCorners(kCases[i], xs, ys);
                             return false;
                           },
                           names);
      return;
    }
    CompareScreens(backend, [] { return DrawAll(); }, names);
  }
};

class FourCornerRenderers : public PictureRenderers {
 protected:
  FourCornerRenderers() { ShareStart(); }
  void CompareOn(int backend) {
    std::vector<std::string> names;
    for (const Quad& q : kQuads) names.push_back(q.name);
    if (backend == kBackendD3D11) {
      CompareWithPlacement([](auto after) { return DrawQuads(after); },
                           [](size_t i, double (&xs)[4], double (&ys)[4]) {
                             QuadCorners(kQuads[i], xs, ys);
                             return kQuads[i].severalTextures;
                           },
                           names);
      return;
    }
    CompareScreens(backend, [] { return DrawQuads(); }, names);
  }
};

TEST_F(PivotRotateRenderers, Direct3D11PlacesByItsOwnCornersAndTexelMapping) { CompareOn(kBackendD3D11); }

TEST_F(PivotRotateRenderers, Direct3D9TakesItsOwnCornersTexels) {
  std::vector<std::string> names;
  for (const Case& c : kCases) names.push_back(c.name);
  CompareWithModel(kBackendD3D9, "pivot", DrawAll, std::size(kCases),
                   [](size_t i, double (&x)[4], double (&y)[4], int&) { PivotCorners(kCases[i], x, y); }, names);
}

// The picture command's corners, clockwise from the top-left, taken as they are.
TEST_F(FourCornerRenderers, Direct3D9TakesItsOwnCornersTexels) {
  std::vector<std::string> names;
  for (const Quad& q : kQuads) names.push_back(q.name);
  CompareWithModel(kBackendD3D9, "quads", DrawQuads, std::size(kQuads),
                   [](size_t i, double (&x)[4], double (&y)[4], int& tile) {
                     const Quad& q = kQuads[i];
                     const int order[4] = {0, 1, 3, 2};
                     for (int k = 0; k < 4; ++k) {
                       x[k] = q.x[order[k]];
                       y[k] = q.y[order[k]];
                     }
                     tile = q.severalTextures ? kSmallTextureLimit : 0;
                   },
                   names);
}

TEST_F(FourCornerRenderers, Direct3D11PlacesByItsOwnCornersAndTexelMapping) { CompareOn(kBackendD3D11); }

}  // namespace
