// A model whose draw was put off is drawn by the Direct3D 9 state cache before it changes a state,
// so it lands as the states stood when it was asked for. Nothing in the player puts a model draw
// off, so the case sets the pending model where the model module keeps it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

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
  D3D9ModelPending() : ModelD3D9Case("VdPending", false) { ShareStart(); }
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


// Putting the screen's projection in place for a 2-D draw draws a model still pending first: the
// model lands under its own camera, and the next model is drawn under the camera again, not
// through the screen's projection.
TEST_F(D3D9ModelPending, TheScreenProjectionOfA2DDrawDrawsThePendingModelFirst) {
  const float* ld = SetUpScene();
  ASSERT_EQ(Gfx_Apply3DCamera(0), 0);
  ASSERT_EQ(GraphicsState.draw.projection2DInPlace, 0);
  PendingCube pending;
  TestModel& t = pending.t;
  // A thick slanted line sets the screen's projection with no draw step before it.
  ASSERT_EQ(Gfx_DrawLineSegment(2, 2, 30, 12, 0xFFFFFF, 4), 0);
  EXPECT_EQ(ModelModule.pendingModel, nullptr);
  EXPECT_EQ(t.model->drawPending, 0);
  EXPECT_TRUE(Near(PixelAt(110, 60, -15), Lit(PendingCube::kDiffuse, ld), 3)) << std::hex << PixelAt(110, 60, -15);

  PendingCube next;
  next.t.frames[0].localToWorld[0][3] = 60;
  EXPECT_EQ(FlushPendingModelDraw(), 0);
  EXPECT_TRUE(Near(PixelAt(60, 60, -15), Lit(PendingCube::kDiffuse, ld), 3)) << std::hex << PixelAt(60, 60, -15);
  ModelModule.pendingModel = nullptr;
}

// The matrices and the texture addressing, set through the front end or on the state cache, draw
// a model still pending first, under the matrices it was asked for with.
TEST_F(D3D9ModelPending, MatrixAndAddressChangesDrawThePendingModelFirst) {
  const float* ld = SetUpScene();
  static double view[16], world[16];
  std::memcpy(view, GraphicsState.draw.viewMatrix, sizeof view);
  std::memcpy(world, GraphicsState.draw.worldMatrix, sizeof world);
  static float viewF[16], worldF[16];
  std::memcpy(viewF, GraphicsState.draw.viewMatrixF, sizeof viewF);
  std::memcpy(worldF, GraphicsState.draw.worldMatrixF, sizeof worldF);
  const int addressU = GraphicsState.draw.textureAddressU[0], addressV = GraphicsState.draw.textureAddressV[0];
  ASSERT_NE(addressU, 2);
  struct Case {
    const char* what;
    void (*change)();
  };
  const Case cases[] = {
      {"the view matrix",
       [] {
         double moved[16];
         std::memcpy(moved, view, sizeof moved);
         moved[12] += 200;
         Gfx_SetViewMatrix(moved);
       }},
      {"the world matrix",
       [] {
         double moved[16];
         std::memcpy(moved, world, sizeof moved);
         moved[12] += 200;
         Gfx_SetWorldMatrix(moved);
       }},
      {"the projection matrix", [] { Gfx_SetProjectionMatrix(GraphicsState.draw.projectionMatrix); }},
      {"the texture addressing", [] { Gfx_SetTextureAddressUV(2, 2, -1); }},
      {"the state cache's view matrix", [] { Graphics_D3D9_StateCache_SetViewMatrix(viewF); }},
      {"the state cache's world matrix", [] { Graphics_D3D9_StateCache_SetWorldMatrix(worldF); }},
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
    Gfx_SetViewMatrix(view);
    Gfx_SetWorldMatrix(world);
    Gfx_SetTextureAddressUV(addressU, addressV, -1);
    EXPECT_TRUE(Near(PixelAt(110, 60, -15), Lit(PendingCube::kDiffuse, ld), 3)) << std::hex << PixelAt(110, 60, -15);
  }
}

}  // namespace
