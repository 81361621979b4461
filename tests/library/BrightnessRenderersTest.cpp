// Brightness and blend weights on both Direct3D back ends against the software renderer, each
// within what its own stages and blend rows give (boxes, whose colour the devices scale in 255ths,
// one more): filled boxes and pictures (opaque and with alpha) at brightnesses that put products
// just below and above whole values, in every blend mode a game draws pictures in besides the plain
// one, at parameters across the range. Software scales a box's colour by floor(c * b / 256) and a
// picture's texel by floor(c * b / 255), multiplies by c * d / 256 and mixes by P / 256 (P * alpha
// / 65536 with alpha): a device that weighs in 255ths or rounds to nearest drifts from it, and the
// drifts add up past 2.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "D3D9DrawModel.h"
#include "RendererComparison.h"
#include "GraphicsTestSupport.h"
#include "VdColorFormat.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 200, kH = 64, kSide = 48;

struct Bright {
  int red, green, blue;
};

struct Case {
  int mode, param;
  Bright bright;
};

constexpr int kModes[] = {1, 2, 3, 10, 11};
constexpr int kParams[] = {255, 200, 128, 1};
constexpr Bright kBrights[] = {{255, 255, 255}, {1, 128, 200}, {254, 77, 3}};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (int mode : kModes)
    for (int param : kParams)
      for (const Bright& b : kBrights) cases.push_back({mode, param, b});
  return cases;
}

constexpr const char* kParts[] = {"box", "opaque picture", "picture with alpha"};
// How far each part may part from software. A device scales a box's colour by floor(c * b / 255)
// where software takes floor(c * b / 256): the device's channel is software's or one more (the
// quotients lie c * b / 65280 < 1 apart). Every mode here weighs the colour by at most 1 (P / 256,
// or d / 256 when multiplying), so that one adds at most 1 to the box's 2.
constexpr int kPartBounds[] = {3, 2, 2};
int PartAt(int x) { return x < 60 ? 0 : x < 120 ? 1 : 2; }

std::vector<uint32_t> DrawScreen(const SpreadGraphs& g, const Case& c) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendMode(0, 255);
  Gfx_SetDrawBrightness(255, 255, 255);
  Gfx_DrawGraphAt(0, 0, g.background, 0);
  Gfx_SetBlendMode(c.mode, c.param);
  Gfx_SetDrawBrightness(c.bright.red, c.bright.green, c.bright.blue);
  Gfx_DrawFilledBox(4, 4, 56, 30, MakeColorCode(255, 255, 255));
  Gfx_DrawFilledBox(4, 30, 56, 60, MakeColorCode(201, 77, 140));
  Gfx_DrawGraphAt(64, 8, g.opaque, 1);
  Gfx_DrawGraphAt(128, 8, g.translucent, 1);
  Gfx_SetDrawBrightness(255, 255, 255);
  Gfx_SetBlendMode(0, 255);
  return gfxtest::ReadScreenRgb(kW, kH);
}

std::vector<std::vector<uint32_t>> DrawAll() {
  const SpreadGraphs g = MakeSpreadGraphs(kW, kH, kSide);
  std::vector<std::vector<uint32_t>> screens;
  for (const Case& c : Cases()) screens.push_back(DrawScreen(g, c));
  return screens;
}

// Direct3D 9 keeps to software's roundings within 2; Direct3D 11 within D3D11DrawBound of the mode
// and part (a box is a shape's colour, the pictures texels without and with alpha).
int Bound(int backend, int mode, int part) {
  if (backend != kBackendD3D11) return kPartBounds[part];
  return D3D11DrawBound(mode, part == 2, part == 0);
}

// Per part, where the two pictures part by more than the part's bound in a channel.
std::string Differences(const std::vector<uint32_t>& device, const std::vector<uint32_t>& software, int backend,
                        int mode) {
  if (device.size() != software.size() || device.empty()) return "no picture";
  std::string out;
  int count[3] = {}, worst[3] = {};
  std::string first[3];
  for (size_t i = 0; i < device.size(); ++i) {
    const int x = static_cast<int>(i % kW), part = PartAt(x);
    const int most = ChannelDifference(device[i], software[i]);
    if (most <= Bound(backend, mode, part)) continue;
    worst[part] = std::max(worst[part], most);
    if (count[part]++ == 0) {
      char text[120];
      std::snprintf(text, sizeof text, "first at %d,%d: %06x, software %06x", x, static_cast<int>(i / kW),
                    device[i] & 0xFFFFFF, software[i] & 0xFFFFFF);
      first[part] = text;
    }
  }
  for (int k = 0; k < 3; ++k) {
    if (count[k] == 0) continue;
    out += std::string(out.empty() ? "" : "; ") + kParts[k] + ": " + std::to_string(count[k]) +
           " pixels differ, by up to " + std::to_string(worst[k]) + ", " + first[k];
  }
  return out;
}

class BrightnessRenderers : public RendererComparison {
 protected:
  void CompareOn(int backend) {
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(backend, "VdBright", kW, kH, [] { return DrawAll(); }, &software, &device));
    const std::vector<Case> cases = Cases();
    ASSERT_EQ(device.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      EXPECT_EQ(Differences(device[i], software[i], backend, c.mode), "")
          << "mode " << c.mode << " at parameter " << c.param << ", brightness " << c.bright.red << ","
          << c.bright.green << "," << c.bright.blue;
    }
  }
};

TEST_F(BrightnessRenderers, Direct3D11ScalesAndMixesAsTheSoftwareRenderer) { CompareOn(kBackendD3D11); }

// Direct3D 9 scales by the brightness in its texture stages and mixes in 255ths in its blend stage,
// rounding to nearest: each pixel is held to what its stage programs and blend rows give
// (D3D9DrawModel.h), which bounds its distance from software's value by how far that lies from them.
d3d9model::Screen ModelScreen(const Case& c) {
  using namespace d3d9model;
  Screen screen(kW, kH, SpreadBackground);
  const Look look = WithTransparency(c.mode, c.param, c.bright.red, c.bright.green, c.bright.blue);
  screen.Box(look, 4, 4, 56, 30, 255, 255, 255);
  screen.Box(look, 4, 30, 56, 60, 201, 77, 140);
  DrawSpread(screen, look, false, 64, 8, kSide);
  DrawSpread(screen, look, true, 128, 8, kSide);
  return screen;
}

TEST_F(BrightnessRenderers, Direct3D9ScalesAndMixesByItsStageProgramsAndBlendRows) {
  RendererScreens software, device;
  ASSERT_TRUE(DrawOnBoth(kBackendD3D9, "VdBright", kW, kH, [] { return DrawAll(); }, &software, &device));
  const std::vector<Case> cases = Cases();
  ASSERT_EQ(device.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(ModelScreen(c).Check(device[i], software[i]), "")
        << "mode " << c.mode << " at parameter " << c.param << ", brightness " << c.bright.red << ","
        << c.bright.green << "," << c.bright.blue;
  }
}

}  // namespace
