// Adding and subtracting on both Direct3D back ends against the software renderer, each within
// what its own blend stage gives. Software adds and subtracts packed pixels with fixed masks: green
// and red keep no lowest bit of their own, blue's carry or borrow lands in green's lowest bit and
// green's in red's, and the term is truncated. The background and the pictures hold every lowest
// bit and sums on both sides of 255, so each of those rules shows where a device departs from it.
#include <gtest/gtest.h>
#include <windows.h>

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

constexpr int kW = 220, kH = 110, kSide = 48;

struct Case {
  int mode, param;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (int mode : {2, 3})
    for (int param : {255, 254, 200, 128, 37, 1}) cases.push_back({mode, param});
  return cases;
}

// The draws a game makes in the mode: an opaque picture at full and at a lowered brightness, a
// picture with alpha, a second picture over the first (it must see the first's result), a box.
std::vector<uint32_t> DrawScreen(const SpreadGraphs& g, const Case& c) {
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  Gfx_SetBlendMode(0, 255);
  Gfx_DrawGraphAt(0, 0, g.background, 0);
  Gfx_SetBlendMode(c.mode, c.param);
  Gfx_DrawGraphAt(2, 2, g.opaque, 1);
  Gfx_DrawGraphAt(20, 20, g.opaque, 1);
  Gfx_SetDrawBrightness(200, 151, 90);
  Gfx_DrawGraphAt(60, 2, g.opaque, 1);
  Gfx_SetDrawBrightness(255, 255, 255);
  Gfx_DrawGraphAt(120, 2, g.translucent, 1);
  Gfx_DrawFilledBox(170, 10, 215, 100, MakeColorCode(201, 77, 140));
  Gfx_DrawFilledBox(60, 60, 160, 105, MakeColorCode(255, 255, 255));
  Gfx_SetBlendMode(0, 255);
  return gfxtest::ReadScreenRgb(kW, kH);
}

std::vector<std::vector<uint32_t>> DrawAll() {
  const SpreadGraphs g = MakeSpreadGraphs(kW, kH, kSide);
  std::vector<std::vector<uint32_t>> screens;
  for (const Case& c : Cases()) screens.push_back(DrawScreen(g, c));
  return screens;
}

// Direct3D 11 adds and subtracts each channel exactly in its blend stage; software by its packed
// masks (D3D11DrawBound: a texel with alpha at a parameter, which bounds the opaque ones too).
constexpr int kD3D11Bound = D3D11DrawBound(2, true);
// Direct3D 9 keeps to software's arithmetic within 2.
constexpr int kD3D9Bound = 2;

std::string Differences(const std::vector<uint32_t>& device, const std::vector<uint32_t>& software, int bound) {
  if (device.size() != software.size() || device.empty()) return "no picture";
  int count = 0, worst = 0;
  std::string first;
  for (size_t i = 0; i < device.size(); ++i) {
    const int most = ChannelDifference(device[i], software[i]);
    if (most <= bound) continue;
    worst = std::max(worst, most);
    if (count++ == 0) {
      char text[120];
      std::snprintf(text, sizeof text, "first at %d,%d: %06x, software %06x", static_cast<int>(i % kW),
                    static_cast<int>(i / kW), device[i] & 0xFFFFFF, software[i] & 0xFFFFFF);
      first = text;
    }
  }
  return count == 0 ? std::string()
                    : std::to_string(count) + " pixels differ, by up to " + std::to_string(worst) + ", " + first;
}

class AddSubtractRenderers : public RendererComparison {
 protected:
  void CompareOn(int backend) {
    RendererScreens software, device;
    ASSERT_TRUE(DrawOnBoth(backend, "VdAddSub", kW, kH, [] { return DrawAll(); }, &software, &device));
    const std::vector<Case> cases = Cases();
    ASSERT_EQ(device.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(Differences(device[i], software[i], backend == kBackendD3D11 ? kD3D11Bound : kD3D9Bound), "")
          << (cases[i].mode == 2 ? "adding" : "subtracting") << " at parameter " << cases[i].param;
    }
  }
};

TEST_F(AddSubtractRenderers, Direct3D11AddsAndSubtractsEachChannelExactly) { CompareOn(kBackendD3D11); }

// Direct3D 9 adds and subtracts each channel exactly in its blend stage, where software's packed
// masks lose a bit: each pixel is bound by how far software's value lies from what the device's
// stage programs and blend rows give (D3D9DrawModel.h), beside the device's own rounding.
d3d9model::Screen ModelScreen(const Case& c) {
  using namespace d3d9model;
  Screen screen(kW, kH, SpreadBackground);
  const Look look = WithTransparency(c.mode, c.param);
  DrawSpread(screen, look, false, 2, 2, kSide);
  DrawSpread(screen, look, false, 20, 20, kSide);
  DrawSpread(screen, WithTransparency(c.mode, c.param, 200, 151, 90), false, 60, 2, kSide);
  DrawSpread(screen, look, true, 120, 2, kSide);
  screen.Box(look, 170, 10, 215, 100, 201, 77, 140);
  screen.Box(look, 60, 60, 160, 105, 255, 255, 255);
  return screen;
}

TEST_F(AddSubtractRenderers, Direct3D9AddsAndSubtractsEachChannelExactly) {
  RendererScreens software, device;
  ASSERT_TRUE(DrawOnBoth(kBackendD3D9, "VdAddSub", kW, kH, [] { return DrawAll(); }, &software, &device));
  const std::vector<Case> cases = Cases();
  ASSERT_EQ(device.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ModelScreen(cases[i]).Check(device[i], software[i]), "")
        << (cases[i].mode == 2 ? "adding" : "subtracting") << " at parameter " << cases[i].param;
  }
}

}  // namespace
