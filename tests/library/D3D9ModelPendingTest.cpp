// A model whose draw was put off is drawn by the Direct3D 9 state cache before it changes a state,
// so it lands as the states stood when it was asked for. Nothing in the player puts a model draw
// off, so the case sets the pending model where the model module keeps it.
#include <gtest/gtest.h>
#include <windows.h>

#include "ModelCube.h"
#include "ModelD3D9Start.h"
#include "ModelFixture.h"
#include "VdD3D9State.h"
#include "VdModel.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using namespace modelcube;

class D3D9ModelPending : public ModelD3D9Case {
 protected:
  D3D9ModelPending() : ModelD3D9Case("VdPending", false) {}
};

// A cube at (110, 60) whose draw was put off.
struct PendingCube {
  static constexpr float kDiffuse[4] = {0.3f, 0.7f, 0.5f, 1.0f};
  CubeMesh cube{15};
  ModelTriangleList list;
  TestModel t{ModelPlan{{-1}, {{0}}}};
  PendingCube() {
    MakeCube(t, cube, list, kDiffuse);
    t.frames[0].localToWorld[0][3] = 110;
    t.frames[0].localToWorld[1][3] = 60;
    t.model->drawPending = 1;
    ModelModule.pendingModel = t.model;
  }
};

TEST_F(D3D9ModelPending, AStateChangeDrawsThePendingModelUnderTheStatesBeforeIt) {
  const float* ld = SetUpScene();
  PendingCube pending;
  TestModel& t = pending.t;

  // A viewport over a corner far from the cube: the cube is drawn before it takes effect.
  const D3DVIEWPORT9 corner{0, 0, 8, 8, 0.0f, 1.0f};
  ASSERT_EQ(Graphics_D3D9_StateCache_SetViewport(&corner), 0);
  EXPECT_EQ(ModelModule.pendingModel, nullptr);
  EXPECT_EQ(t.model->drawPending, 0);
  // What the next draw would do with a model still pending.
  FlushPendingModelDraw();
  Graphics_D3D9_StateCache_SetViewportRect(0, 0, kW, kH);
  EXPECT_TRUE(Near(PixelAt(110, 60, -15), Lit(PendingCube::kDiffuse, ld), 3)) << std::hex << PixelAt(110, 60, -15);
}

// A clear draws a model still pending first, so that the clear covers it rather than the model
// landing over what was cleared at the next draw.
TEST_F(D3D9ModelPending, AClearDrawsThePendingModelFirst) {
  SetUpScene();
  PendingCube pending;
  TestModel& t = pending.t;

  ASSERT_EQ(Gfx_ClearDrawTarget(nullptr), 0);
  EXPECT_EQ(ModelModule.pendingModel, nullptr);
  EXPECT_EQ(t.model->drawPending, 0);
  // What the next draw would do with a model still pending.
  FlushPendingModelDraw();
  EXPECT_EQ(PixelAt(110, 60, -15), 0u) << std::hex << PixelAt(110, 60, -15);
}

// A model deleted while its draw is put off is drawn as it goes, as the next draw would have
// drawn it, and nothing is left pending.
TEST_F(D3D9ModelPending, ADeletedPendingModelIsDrawnAsItGoes) {
  const float* ld = SetUpScene();
  PendingCube pending;
  TestModel& t = pending.t;

  DeleteHandle(t.handle);
  EXPECT_EQ(ModelModule.pendingModel, nullptr);
  EXPECT_EQ(FlushPendingModelDraw(), 0);
  EXPECT_TRUE(Near(PixelAt(110, 60, -15), Lit(PendingCube::kDiffuse, ld), 3)) << std::hex << PixelAt(110, 60, -15);
}

// A change of the draw state or a caller's blend description (the mask's, the present's, a model
// material's) draws a model still pending first, under the states it was asked for with.
TEST_F(D3D9ModelPending, DrawStateChangesDrawThePendingModelFirst) {
  const float* ld = SetUpScene();
  struct Case {
    const char* what;
    void (*change)();
  };
  const Case cases[] = {
      {"a caller's blend description",
       [] {
         D3D9BlendDesc applied = Graphics_D3D9_StateCache.applied;
         Graphics_D3D9_StateCache_SetUserBlend(&applied, 0, 0, 0);
       }},
      {"the alpha test", [] { Graphics_D3D9_DrawState_SetAlphaTest(D3DCMP_NEVER, 0); }},
      {"the blend mode", [] { Graphics_D3D9_DrawState_SetBlendMode(7, nullptr, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gfx_ClearDrawTarget(nullptr);
    PendingCube pending;
    TestModel& t = pending.t;
    c.change();
    EXPECT_EQ(ModelModule.pendingModel, nullptr);
    EXPECT_EQ(t.model->drawPending, 0);
    ModelModule.pendingModel = nullptr;
    EXPECT_TRUE(Near(PixelAt(110, 60, -15), Lit(PendingCube::kDiffuse, ld), 3)) << std::hex << PixelAt(110, 60, -15);
    Graphics_D3D9_DrawState_SetAlphaTest(-1, 0);
    Graphics_D3D9_DrawState_SetBlendMode(0, nullptr, 0, 0);
  }
}

}  // namespace
