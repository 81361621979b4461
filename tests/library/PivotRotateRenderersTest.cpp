// Graphs zoomed and turned about a pivot by the quick call a game's zoomed-and-turned pictures use,
// on both Direct3D back ends against the software renderer: the device must take software's texel
// for every pixel both cover and cover the same pixels. The first case is the effects game's
// picture (96 by 64 about its centre, zoomed 1.5 and turned 13.5 degrees); neighbouring texels
// differ in every channel, so a pixel that takes the texel beside software's, or a picture placed a
// row lower, shows. Others zoom each axis apart, sit off the pixel grid, shrink, mirror and flip.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "CoverageComparison.h"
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

int MakePicture() {
  BASEIMAGE picture{};
  BaseImage_CreateXrgb8(kPicW, kPicH, &picture);
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x)
      BaseImage_SetPixelRgba(&picture, x, y, (20 + 11 * x + 60 * (y % 2)) & 255, 40 + (13 * y + 50 * (x % 2)) % 215,
                             30 + 80 * ((x + y) % 3), 255);
  const int graph = Gfx_CreateGraphFromImage(&picture, nullptr, 0, nullptr);
  BaseImage_Release(&picture);
  return graph;
}

// Per case, opaque and then at alpha 128, each over the plain background, drawn as a picture is.
std::vector<std::vector<uint32_t>> DrawAll() {
  const int graph = MakePicture();
  std::vector<std::vector<uint32_t>> screens;
  for (const Case& c : kCases)
    for (int param : {255, 128}) {
      Gfx_SetDrawTarget(kDrawTargetBack);
      Gfx_SetBlendMode(0, 255);
      Gfx_DrawFilledBox(0, 0, kW, kH, MakeColorCode(kBackRed, 0, kBackBlue));
      Gfx_SetBlendMode(param == 255 ? 0 : 1, param);
      Gfx_DrawGraphRotatedPivotFast(c.centreX, c.centreY, kPicW / 2, kPicH / 2, c.scaleX, c.scaleY,
                                    static_cast<float>(c.tenths * 0.0017453292519444446), graph, 1, c.turnX, c.turnY);
      Gfx_SetBlendMode(0, 255);
      screens.push_back(gfxtest::ReadScreenRgb(kW, kH));
    }
  Gfx_DeleteGraph(graph);
  return screens;
}

using Difference = CoverageDifference;
Difference Compare(const std::vector<uint32_t>& device, const std::vector<uint32_t>& software) {
  return CompareCoverage(device, software, kW);
}

class PivotRotateRenderers : public RendererComparison {
 protected:
  void CompareOn(int backend) {
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(backend, "VdPivotRotate", kW, kH, DrawAll, &software, &device));
    ASSERT_EQ(device.size(), 2 * std::size(kCases));
    for (size_t i = 0; i < device.size(); ++i) {
      const Case& c = kCases[i / 2];
      const Difference d = Compare(device[i], software[i]);
      const std::string label = std::string(c.name) + (i % 2 ? " at alpha 128" : " opaque");
      EXPECT_GT(d.covered, 500) << label << ": software drew too little";
      EXPECT_EQ(d.texels, 0) << label << ": " << d.first << ", largest difference " << d.most;
      EXPECT_EQ(d.edges, 0) << label << ": " << d.Boxes();
    }
  }
};

TEST_F(PivotRotateRenderers, Direct3D11TakesTheSoftwareRenderersTexelsAndCoverage) { CompareOn(kBackendD3D11); }

TEST_F(PivotRotateRenderers, Direct3D9TakesTheSoftwareRenderersTexelsAndCoverage) { CompareOn(kBackendD3D9); }

}  // namespace
