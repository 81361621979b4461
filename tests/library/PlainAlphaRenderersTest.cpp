// Pictures with alpha drawn without a blend mode (and, for contrast, alpha-blended at a parameter)
// on both Direct3D back ends against the software renderer, within each back end's bound. The picture is
// loaded as a game loads one, so it carries the alpha-test flag of the load defaults beside its
// alpha channel; its columns run through every alpha 0..255, so a device that leaves out faint
// texels (an alpha test above 0) or keeps the invisible ones shows at the alpha where it starts.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "D3D9DrawModel.h"
#include "GraphicsTestSupport.h"
#include "RendererComparison.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 264, kH = 40, kLeft = 4, kTop = 4, kRows = 32;

struct Case {
  int mode, param;
  int red, green, blue;  // brightness
};

constexpr Case kCases[] = {
    {0, 255, 255, 255, 255}, {0, 128, 255, 255, 255}, {0, 255, 200, 128, 77},
    {0, 128, 200, 128, 77},  {1, 128, 255, 255, 255}, {1, 128, 200, 128, 77},
};

struct Graphs {
  int background, ramp;
};

// The alpha of column x is x; the colours spread over all values row by row, so every lowest bit
// and both sides of the background show.
Graphs MakeGraphs() {
  BASEIMAGE back{}, ramp{};
  BaseImage_CreateXrgb8(kW, kH, &back);
  BaseImage_CreateArgb8(256, kRows, &ramp);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      BaseImage_SetPixelRgba(&back, x, y, Spread(x, y, 101, 29), Spread(x, y, 13, 71), Spread(x, y, 37, 11), 255);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < 256; ++x)
      BaseImage_SetPixelRgba(&ramp, x, y, Spread(x, y, 7, 131), Spread(x, y, 89, 3) | 1, 255 - Spread(x, y, 19, 43), x);
  Graphs g{};
  g.background = Gfx_CreateGraphFromImage(&back, nullptr, 0, nullptr);
  g.ramp = Gfx_CreateGraphFromImage(&ramp, nullptr, 0, nullptr);
  BaseImage_Release(&back);
  BaseImage_Release(&ramp);
  return g;
}

std::vector<uint32_t> DrawScreen(const Graphs& g, const Case& c) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendMode(0, 255);
  Gfx_SetDrawBrightness(255, 255, 255);
  Gfx_DrawGraphAt(0, 0, g.background, 0);
  Gfx_SetBlendMode(c.mode, c.param);
  Gfx_SetDrawBrightness(c.red, c.green, c.blue);
  Gfx_DrawGraphAt(kLeft, kTop, g.ramp, 1);
  Gfx_SetDrawBrightness(255, 255, 255);
  Gfx_SetBlendMode(0, 255);
  return gfxtest::ReadScreenRgb(kW, kH);
}

std::vector<std::vector<uint32_t>> DrawAll() {
  const Graphs g = MakeGraphs();
  std::vector<std::vector<uint32_t>> screens;
  for (const Case& c : kCases) screens.push_back(DrawScreen(g, c));
  return screens;
}

// How far a device may part from software at a texel alpha. Direct3D 9 keeps within 2; Direct3D 11
// within D3D11DrawBound of the mode for a texel with alpha. A picture loaded with the alpha-test
// flag is a keyed texture to Direct3D 11 when drawn without a blend mode: it leaves out alphas up to
// 16 (the test's reference), which software mixes in, moving the destination by
// ceil(|s - d| x alpha / 256), at most alpha x 255 / 256 + 1.
int Bound(int backend, int mode, int alpha) {
  if (backend != kBackendD3D11) return 2;
  if (mode == 0 && alpha >= 0 && alpha <= 16) return alpha * 255 / 256 + 1;
  return D3D11DrawBound(mode, true);
}

// Where the two pictures part by more than the bound in a channel: the count, the alphas they span
// and the first place.
std::string Differences(const std::vector<uint32_t>& device, const std::vector<uint32_t>& software, int backend,
                        int mode) {
  if (device.size() != software.size() || device.empty()) return "no picture";
  int count = 0, lowest = 256, highest = -1;
  std::string first;
  for (size_t i = 0; i < device.size(); ++i) {
    const int most = ChannelDifference(device[i], software[i]);
    const int x = static_cast<int>(i % kW), y = static_cast<int>(i / kW), alpha = x - kLeft;
    if (most <= Bound(backend, mode, alpha)) continue;
    lowest = std::min(lowest, alpha);
    highest = std::max(highest, alpha);
    if (count++ == 0) {
      char text[120];
      std::snprintf(text, sizeof text, "first at %d,%d: %06x, software %06x", x, y, device[i] & 0xFFFFFF,
                    software[i] & 0xFFFFFF);
      first = text;
    }
  }
  if (count == 0) return "";
  return std::to_string(count) + " pixels differ, at alphas " + std::to_string(lowest) + ".." +
         std::to_string(highest) + ", " + first;
}

class PlainAlphaRenderers : public RendererComparison {
 protected:
  void CompareOn(int backend) {
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(backend, "VdPlainAlpha", kW, kH, [] { return DrawAll(); }, &software, &device));
    ASSERT_EQ(device.size(), std::size(kCases));
    for (size_t i = 0; i < device.size(); ++i) {
      const Case& c = kCases[i];
      EXPECT_EQ(Differences(device[i], software[i], backend, c.mode), "")
          << "mode " << c.mode << " at parameter " << c.param << ", brightness " << c.red << "," << c.green << ","
          << c.blue;
    }
  }
};

TEST_F(PlainAlphaRenderers, Direct3D11MixesEveryAlphaAsTheSoftwareRenderer) { CompareOn(kBackendD3D11); }

// Direct3D 9 by its own rules (D3D9DrawModel.h): the picture's alpha-test flag makes it an
// alpha-test texture without a blend mode, which drops the texels of alpha 16 and below; the rest
// mix in the blend stage.
TEST_F(PlainAlphaRenderers, Direct3D9MixesAboveTheAlphaTestOfItsTextures) {
  RendererScreens software, device;
  ASSERT_TRUE(DrawOnBoth(kBackendD3D9, "VdPlainAlpha", kW, kH, [] { return DrawAll(); }, &software, &device));
  ASSERT_EQ(device.size(), std::size(kCases));
  using namespace d3d9model;
  for (size_t i = 0; i < device.size(); ++i) {
    const Case& c = kCases[i];
    Screen screen(kW, kH, SpreadBackground);
    Look look = WithTransparency(c.mode, c.param, c.red, c.green, c.blue);
    look.alphaChannel = true;
    screen.Draw(look,
                [](int x, int y) {
                  return Texel{::Spread(x, y, 7, 131), ::Spread(x, y, 89, 3) | 1, 255 - ::Spread(x, y, 19, 43), x};
                },
                256, kRows, AtPixel(kLeft, kTop, 256, kRows));
    EXPECT_EQ(screen.Check(device[i], software[i]), "")
        << "mode " << c.mode << " at parameter " << c.param << ", brightness " << c.red << "," << c.green << ","
        << c.blue;
  }
}

}  // namespace
