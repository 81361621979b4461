// Filling part of a graph that can be a draw target: the box lands on the graph's own pixels at
// the rectangle given, on each Direct3D back end, and the draw settings are as before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "D3D9WindowStart.h"
#include "GraphicsTestSupport.h"
#include "VdColorFormat.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsMake.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 32, kH = 16, kSide = 12;

struct Backend {
  int kind;
  const char* name;
};

class GraphFillDevices : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override { ASSERT_TRUE(StartOrTakeOverInWindow(GetParam().kind, "VdGraphFill", kW, kH, "graph-devices")); }
  void TearDown() override { vdtest::SharedStart::Finish(true, [] { Gfx_SetUseDirect3D11(1); }); }
  WindowTestTurn turn_;
};

// The fill is a filled box drawn into the graph, so with masking on the mask decides which of its
// pixels change: a mask that lets everything through gives the same fill, one that holds
// everything leaves the graph as it was.
void FillAndCheck(bool masking, bool held = false) {
  if (masking) {
    ASSERT_EQ(Mask_CreateScreen(), 0);
    ASSERT_EQ(Mask_FillScreen(held ? 1 : 0), 0);
    ASSERT_EQ(Mask_SetEnable(1), 0);
  }
  const int graph = Gfx_MakeScreenGraph(kSide, kSide, 0);
  ASSERT_GT(graph, 0);
  ASSERT_EQ(Gfx_FillGraph(graph, 0x10, 0x20, 0x30, 255), 0);
  // A 3-D camera left in place by earlier drawing must not move the box.
  const double eye[3] = {0, 0, -50}, at[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  Gfx_SetCameraLookAt(eye, at, up);
  Gfx_SetBlendMode(2, 77);
  ASSERT_EQ(Gfx_FillGraphRect(graph, 3, 4, 5, 6, 0xC0, 0x40, 0x80, 255), 0);
  int mode = 0, param = 0;
  Gfx_GetBlendMode(&mode, &param);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(param, 77);

  if (masking) Mask_DeleteScreen();
  Gfx_SetBlendMode(0, 255);
  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_DrawRect(0, 0, kW, kH, MakeColorCode(0, 0, 0), 1);
  Gfx_DrawGraphAt(0, 0, graph, 0);
  FlushVertexBatch(0);
  const std::vector<uint32_t> screen = gfxtest::ReadScreenRgb(kW, kH);
  ASSERT_FALSE(screen.empty());
  int wrong = 0;
  std::string first;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const bool inside = !held && x >= 3 && x < 8 && y >= 4 && y < 10;
      const uint32_t expected = inside ? 0xC04080u : 0x102030u;
      const uint32_t got = screen[static_cast<size_t>(y) * kW + x];
      if (got != expected && wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got);
    }
  EXPECT_EQ(wrong, 0) << (masking ? (held ? "held by the mask, " : "masked, ") : "") << "first " << first;
}

TEST_P(GraphFillDevices, APartFillOfADrawTargetGraphCoversOnlyItsRectangle) {
  FillAndCheck(false);
  FillAndCheck(true);
  FillAndCheck(true, true);
}

INSTANTIATE_TEST_SUITE_P(Devices, GraphFillDevices,
                         ::testing::Values(Backend{kBackendD3D11, "D3D11"}, Backend{kBackendD3D9, "D3D9"}),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
