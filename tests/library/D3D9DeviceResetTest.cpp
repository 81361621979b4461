// A forced Direct3D 9 device reset with text, a mask and a model on screen: the whole back end
// restarts, and the next frame, drawn as the game draws every frame, equals the one before it.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "GraphicsTestSupport.h"
#include "ModelCube.h"
#include "ModelD3D9Start.h"
#include "ModelFixture.h"
#include "VdFont.h"
#include "VdGraphicsBackend.h"
#include "VdD3D9Mask.h"
#include "VdMask.h"
#include "VdModelBuffers.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using namespace modelcube;
using gfxtest::Image;

class D3D9DeviceReset : public ModelD3D9Case {
 protected:
  D3D9DeviceReset() : ModelD3D9Case("VdReset", false) {}
};

int RestoreCalls = 0;
void CountRestore() { ++RestoreCalls; }

TEST_F(D3D9DeviceReset, TextAMaskAndAModelLookTheSameAfterAForcedReset) {
  SetUpScene();
  // The lists outlive the model, whose release frees their work arrays.
  CubeMesh cube(15);
  ModelTriangleList list;
  TestModel t(ModelPlan{{-1}, {{0}}});
  const float diffuse[4] = {0.8f, 0.4f, 0.2f, 1.0f};
  ASSERT_NO_FATAL_FAILURE(PlaceCube(t, cube, list, diffuse, 110, 60));

  // The mask screen starts switched on; the frame switches it on for its band only.
  ASSERT_EQ(Mask_CreateScreen(), 0);
  Mask_SetEnable(0);
  // Open on the left half, shut on the right.
  Image maskImage(kW, kH);
  maskImage.Fill([](int x, int) { return 0xFF000000u | (x < kW / 2 ? 0u : 0xFFu); });
  const int mask = Mask_MakeFromImage(&maskImage.image);
  ASSERT_GT(mask, 0);
  const int font = Font_Create("", 16, -1, 0, -1, -1, 0, -1);
  ASSERT_GE(font, 0);
  RestoreCalls = 0;
  Gfx_SetRestoreCallback(CountRestore);

  // One frame as a game draws it: a band through the mask, the model and a line of text.
  auto frame = [&] {
    Mask_SetEnable(0);
    Gfx_ClearDrawTarget(nullptr);
    Mask_SetEnable(1);
    Mask_DrawMask(0, 0, mask, 2);
    Gfx_DrawRect(0, 96, kW, kH, MakeColorCode(0, 200, 0), 1);
    FlushVertexBatch(0);
    Mask_SetEnable(0);
    EXPECT_EQ(DrawModelNow(t.model), 0);
    Font_DrawTextWithHandle(4, 4, "Reset 42", MakeColorCode(255, 255, 255), font, 0, 0);
    return ReadScreen();
  };
  const std::vector<uint32_t> before = frame();
  // What the frame must show at all: text in the top band, the cube, the band's open half only.
  int text = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < kW / 2; ++x) text += before[static_cast<size_t>(y) * kW + x] != 0;
  EXPECT_GT(text, 20);
  double centre[3];
  Gfx_ProjectToScreen(110, 60, -15, centre);
  EXPECT_NE(before[static_cast<size_t>(centre[1]) * kW + static_cast<size_t>(centre[0])], 0u);
  EXPECT_EQ(before[static_cast<size_t>(110) * kW + 10], 0x00C800u);
  EXPECT_EQ(before[static_cast<size_t>(110) * kW + kW - 10], 0u);

  // Windowed Wine never reports a lost device: the front end's device-lost handling runs directly,
  // here while drawing through the mask is on.
  Mask_SetEnable(1);
  ASSERT_EQ(Gfx_RestoreGraphicsDevice(), 0);
  EXPECT_EQ(GraphicsState.hardware, 1);
  EXPECT_EQ(RestoreCalls, 1) << "the game's restore callback runs once per restore";
  EXPECT_EQ(MaskState.active, 1) << "drawing through the mask is on again";
  EXPECT_NE(Graphics_D3D9_Mask.screenSurface, nullptr) << "on the mask screen made again";
  // The device hooks gave the model its buffers back.
  EXPECT_EQ(t.base->buffersSetUp, 1);
  EXPECT_NE(list.bufferRecord, nullptr);

  const std::vector<uint32_t> after = frame();
  int differing = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (before[static_cast<size_t>(y) * kW + x] == after[static_cast<size_t>(y) * kW + x]) continue;
      if (differing++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY;
  Gfx_SetRestoreCallback(nullptr);
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
}

}  // namespace
