// Graphs zoomed and turned about a pivot by the quick call a game's zoomed-and-turned pictures use,
// on both Direct3D back ends against the software renderer: the device must take software's texel
// for every pixel both cover and cover the same pixels. The first case is the effects game's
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
#include "RendererComparison.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"

namespace {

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

int MakePicture(int textureLimit = 0) {
  BASEIMAGE picture{};
  BaseImage_CreateXrgb8(kPicW, kPicH, &picture);
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x)
      BaseImage_SetPixelRgba(&picture, x, y, (20 + 11 * x + 60 * (y % 2)) & 255, 40 + (13 * y + 50 * (x % 2)) % 215,
                             30 + 80 * ((x + y) % 3), 255);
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
// draw gets the picture in one texture and in several.
template <class Each>
std::vector<std::vector<uint32_t>> DrawEach(size_t count, Each draw) {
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
    }
  Gfx_DeleteGraph(graph);
  Gfx_DeleteGraph(several);
  return screens;
}

std::vector<std::vector<uint32_t>> DrawAll() {
  return DrawEach(std::size(kCases), [](size_t i, int graph, int) {
    const Case& c = kCases[i];
    Gfx_DrawGraphRotatedPivotFast(c.centreX, c.centreY, kPicW / 2, kPicH / 2, c.scaleX, c.scaleY,
                                  static_cast<float>(c.tenths * 0.0017453292519444446), graph, 1, c.turnX, c.turnY);
  });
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

std::vector<std::vector<uint32_t>> DrawQuads() {
  return DrawEach(std::size(kQuads), [](size_t i, int graph, int several) {
    const Quad& q = kQuads[i];
    Gfx_DrawGraphQuad(q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3], q.y[3],
                      q.severalTextures ? several : graph, 1);
  });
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

// The corners of a pivot draw as the front end works them out: about the pivot, zoomed, turned by
// the table's sine, the flips exchanging corners, half a pixel up and to the left where the back
// end needs it.
void PivotCorners(const Case& c, double (&x)[4], double (&y)[4]) {
  float s = 0.0f, co = 1.0f;
  Gfx_TableSinCos(static_cast<float>(c.tenths * 0.0017453292519444446), &s, &co);
  const double cx[4] = {-kPicW / 2.0, kPicW / 2.0, -kPicW / 2.0, kPicW / 2.0};
  const double cy[4] = {-kPicH / 2.0, -kPicH / 2.0, kPicH / 2.0, kPicH / 2.0};
  for (int i = 0; i < 4; ++i) {
    const double sx = cx[i] * c.scaleX, sy = cy[i] * c.scaleY;
    x[i] = static_cast<float>(c.centreX + sx * co - sy * s);
    y[i] = static_cast<float>(c.centreY + sx * s + sy * co);
  }
  if (c.turnX) {
    std::swap(x[0], x[1]);
    std::swap(y[0], y[1]);
    std::swap(x[2], x[3]);
    std::swap(y[2], y[3]);
  }
  if (c.turnY) {
    std::swap(x[0], x[2]);
    std::swap(y[0], y[2]);
    std::swap(x[1], x[3]);
    std::swap(y[1], y[3]);
  }
  if (!Gfx_NoHalfPixelShift())
    for (int i = 0; i < 4; ++i) {
      x[i] = static_cast<float>(x[i] - 0.5);
      y[i] = static_cast<float>(y[i] - 0.5);
    }
}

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

  // Each screen of the device against the rules' (and so against software's).
  template <class Corners>
  static void CompareWithModel(int backend, std::vector<std::vector<uint32_t>> (*draw)(), size_t count, Corners corners,
                        const std::vector<std::string>& names) {
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(backend, "VdPivotRotate", kW, kH, draw, &software, &device));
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

class PivotRotateRenderers : public PictureRenderers {
 protected:
  void CompareOn(int backend) {
    std::vector<std::string> names;
    for (const Case& c : kCases) names.push_back(c.name);
    CompareScreens(backend, DrawAll, names);
  }
};

class FourCornerRenderers : public PictureRenderers {
 protected:
  void CompareOn(int backend) {
    std::vector<std::string> names;
    for (const Quad& q : kQuads) names.push_back(q.name);
    CompareScreens(backend, DrawQuads, names);
  }
};

TEST_F(PivotRotateRenderers, Direct3D11TakesTheSoftwareRenderersTexelsAndCoverage) { CompareOn(kBackendD3D11); }

TEST_F(PivotRotateRenderers, Direct3D9TakesItsOwnCornersTexels) {
  std::vector<std::string> names;
  for (const Case& c : kCases) names.push_back(c.name);
  CompareWithModel(kBackendD3D9, DrawAll, std::size(kCases),
                   [](size_t i, double (&x)[4], double (&y)[4], int&) { PivotCorners(kCases[i], x, y); }, names);
}

TEST_F(FourCornerRenderers, Direct3D11TakesTheSoftwareRenderersTexelsAndCoverage) { CompareOn(kBackendD3D11); }

// The picture command's corners, clockwise from the top-left, taken as they are.
TEST_F(FourCornerRenderers, Direct3D9TakesItsOwnCornersTexels) {
  std::vector<std::string> names;
  for (const Quad& q : kQuads) names.push_back(q.name);
  CompareWithModel(kBackendD3D9, DrawQuads, std::size(kQuads),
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

}  // namespace
