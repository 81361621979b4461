// Circles of radius 0 and thick outlines thinner than two pixels, drawn through the front end on
// Direct3D 11, Direct3D 9 and the software renderer: a filled circle of radius 0 is one pixel and
// its outline the centre, an outline without thickness draws nothing, and each device draws
// exactly the software renderer's pixels.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"

namespace {

using namespace VaDed;

constexpr int kW = 64, kH = 48;

struct ShapeCase {
  const char* name;
  std::function<int(uint32_t)> draw;
  int covered;  // pixels the software renderer draws; -1 when not counted
};

int Covered(const std::vector<uint32_t>& screen) {
  int n = 0;
  for (uint32_t p : screen) n += p != 0;
  return n;
}

class ShapeRenderers : public ::testing::Test {
 protected:
  void TearDown() override {
    EndLibrary();
    Gfx_SetUseDirect3D11(1);
  }
  // Starts the library in a window on the device, Direct3D 11 when `d3d11`.
  static bool StartDevice(bool d3d11) {
    Gfx_SetUseDirect3D11(d3d11 ? 1 : 0);
    if (!d3d11) return StartD3D9InWindow("VdShapes9", kW, kH);
    EndLibrary();
    if (Gfx_SetNoHardware(1) != 0) return false;
    Gfx_SetGraphMode(kW, kH, 32, 60);
    const std::string title =
        std::string("VdShapes11") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    WindowState.className[0] = 0;
    Win_SetTitle(title.c_str());
    ChangeWindowMode(1);
    return InitLibrary() == 0 && GraphicsBackendKind == kBackendD3D11;
  }
  // Each case drawn alone on a cleared screen: its result and the screen.
  static void DrawAll(const std::vector<ShapeCase>& cases, std::vector<int>* results,
                      std::vector<std::vector<uint32_t>>* screens) {
    const uint32_t white = MakeColorCode(255, 255, 255);
    for (const ShapeCase& c : cases) {
      Gfx_SetDrawTarget(kDrawTargetBack);
      Gfx_ClearDrawTarget(nullptr);
      results->push_back(c.draw(white));
      screens->push_back(gfxtest::ReadScreenRgb(kW, kH));
    }
  }

 private:
  WindowTestTurn turn_;
};

TEST_F(ShapeRenderers, ZeroCirclesAndThinRingsDrawTheSoftwareRenderersPixelsOnBothDevices) {
  const std::vector<ShapeCase> cases = {
      {"filled circle of radius 0", [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, 0, c, 1, 1); }, 1},
      {"circle outline of radius 0", [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, 0, c, 0, 1); }, 1},
      {"negative radius", [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, -3, c, 1, 1); }, 0},
      {"filled circle of radius 1", [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, 1, c, 1, 1); }, -1},
      {"thick circle of radius 0", [](uint32_t c) { return Gfx_DrawCircleShape(20, 20, 0, c, 0, 3); }, -1},
      {"circle ring of thickness 0", [](uint32_t c) { return Gfx_DrawCircleShape(30, 24, 10, c, 0, 0); }, 0},
      {"circle ring of thickness -3", [](uint32_t c) { return Gfx_DrawCircleShape(30, 24, 10, c, 0, -3); }, 0},
      {"circle ring of thickness 2", [](uint32_t c) { return Gfx_DrawCircleShape(30, 24, 10, c, 0, 2); }, -1},
      {"ellipse ring of thickness 0", [](uint32_t c) { return Gfx_DrawEllipse(30, 24, 14, 8, c, 0, 0); }, 0},
      {"ellipse ring of thickness -2", [](uint32_t c) { return Gfx_DrawEllipse(30, 24, 14, 8, c, 0, -2); }, 0},
      {"ellipse ring of thickness 3", [](uint32_t c) { return Gfx_DrawEllipse(30, 24, 14, 8, c, 0, 3); }, -1},
  };
  std::vector<int> softwareResults;
  std::vector<std::vector<uint32_t>> software;
  ASSERT_EQ(Gfx_StartSoftwareForTesting(kW, kH, 32), 0);
  DrawAll(cases, &softwareResults, &software);
  Gfx_EndSoftwareForTesting();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    if (cases[i].covered >= 0) EXPECT_EQ(Covered(software[i]), cases[i].covered);
    if (cases[i].covered == 1) EXPECT_EQ(software[i][20 * kW + 20], 0xFFFFFFu) << "the centre";
  }
  std::vector<int> d3d11Results;
  for (const bool d3d11 : {true, false}) {
    SCOPED_TRACE(d3d11 ? "Direct3D 11" : "Direct3D 9");
    ASSERT_TRUE(StartDevice(d3d11));
    std::vector<int> results;
    std::vector<std::vector<uint32_t>> screens;
    DrawAll(cases, &results, &screens);
    EndLibrary();
    if (d3d11) d3d11Results = results;
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      EXPECT_EQ(screens[i], software[i]);
      // A ring thinner than two pixels is refused alike on both devices.
      if (!d3d11) EXPECT_EQ(results[i], d3d11Results[i]) << "Direct3D 11's answer";
      if (cases[i].covered == 1) EXPECT_EQ(results[i], 0) << "a circle of radius 0 is drawn";
    }
  }
}

}  // namespace
