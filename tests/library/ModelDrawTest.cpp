// The deferred model draw: the sorting of visible meshes into the three draw lists, the view-volume
// test of frames, the inherited draw state, and the flush in front of draws and state changes.
#include <gtest/gtest.h>

#include <vector>

#include "ModelFixture.h"
#include "VdGraphicsMake.h"

using namespace VaDed;
using modelfix::ModelModuleFixture;
using modelfix::ModelPlan;
using modelfix::TestModel;

namespace VD_UNITY_ID {

using List = std::vector<int>;

TEST_F(ModelModuleFixture, OpaqueAndSemiTransparentMeshesGoToTheirLists) {
  // Mesh 1 differs from mesh 0 only by its opacity; mesh 2 is late drawn.
  TestModel m(ModelPlan{{-1}, {{0, 0, 1.0f}, {0, 0, 0.999f}, {0, 0, 0.5f, 1}, {0, 0, 1.0f, 1}}});
  ASSERT_EQ(DrawModelNow(m.model), 0);
  EXPECT_EQ(m.List(kModelListOpaque), (List{0, 3}));
  EXPECT_EQ(m.List(kModelListSemi), (List{1}));
  EXPECT_EQ(m.List(kModelListLate), (List{2}));
  EXPECT_EQ(IsMeshSemiTransparent(m.handle, 0), 0);
  EXPECT_EQ(IsMeshSemiTransparent(m.handle, 1), 1);
  EXPECT_EQ(IsMeshSemiTransparent(m.handle, 4), -1);
  EXPECT_EQ(IsMeshSemiTransparent(m.baseHandle, 0), -1);
}

TEST_F(ModelModuleFixture, EachTransparencyConditionMakesAMeshSemiTransparent) {
  struct Case {
    const char* what;
    void (*change)(TestModel&);
    int expected;
  };
  const Case cases[] = {
      {"as made", [](TestModel&) {}, 0},
      {"blend mode 2", [](TestModel& m) { m.materials[0].blendMode = 2; }, 1},
      {"parameter 254 by the mesh", [](TestModel& m) { m.meshes[0].blendParam = 254; }, 1},
      {"mesh override back to opaque",
       [](TestModel& m) {
         m.materials[0].blendMode = 2;
         m.meshes[0].blendMode = 1;
       },
       0},
      {"diffuse alpha", [](TestModel& m) { m.materials[0].diffuse[3] = 0.5f; }, 1},
      {"colour scale alpha",
       [](TestModel& m) {
         m.meshes[0].own.colorScaleSet = 1;
         for (float& s : m.meshes[0].own.colorScale) s = 1.0f;
         m.meshes[0].own.colorScale[3] = 0.9f;
       },
       1},
      {"vertex alpha",
       [](TestModel& m) {
         m.meshBases[0].useVertexDiffuse = 1;
         m.meshBases[0].vertexAlpha = 1;
       },
       1},
      {"vertex colours opaque, diffuse alpha ignored",
       [](TestModel& m) {
         m.meshBases[0].useVertexDiffuse = 1;
         m.materials[0].diffuse[3] = 0.5f;
       },
       0},
      {"frame opacity", [](TestModel& m) { m.frames[0].own.opacity = 0.5f; }, 1},
      {"texture alpha",
       [](TestModel& m) {
         m.materials[0].diffuseLayerCount = 1;
         m.textureBases[0].alpha = 1;
       },
       1},
      {"replacement without alpha",
       [](TestModel& m) {
         m.materials[0].diffuseLayerCount = 1;
         m.textureBases[0].alpha = 1;
         m.textureBases[0].replaced = 1;
       },
       0},
      {"instance graph with alpha over the base",
       [](TestModel& m) {
         m.materials[0].diffuseLayerCount = 1;
         m.textures[0].instanceGraphSet = 1;
         m.textures[0].instanceAlpha = 1;
       },
       1},
      {"override without alpha over the instance",
       [](TestModel& m) {
         m.materials[0].diffuseLayerCount = 1;
         m.textures[0].instanceGraphSet = 1;
         m.textures[0].instanceAlpha = 1;
         m.textures[0].overrideSet = 1;
         m.textures[0].overrideGraph = -1;
       },
       0},
  };
  for (const Case& c : cases) {
    TestModel m(ModelPlan{{-1}, {{0}}});
    m.textureBases.assign(1, ModelTextureBase{});
    m.textures.assign(1, ModelTexture{});
    m.textures[0].base = &m.textureBases[0];
    m.model->textures = m.textures.data();
    m.base->textureCount = 1;
    c.change(m);
    EXPECT_EQ(IsMeshSemiTransparent(m.handle, 0), c.expected) << c.what;
    // The answer is kept until the mesh's state changes.
    EXPECT_EQ(m.meshes[0].semiTransparentKnown, 1) << c.what;
  }
}

TEST_F(ModelModuleFixture, HiddenFrameHidesItsMeshesAndItsChildren) {
  TestModel m(ModelPlan{{-1, 0, 1, -1}, {{0}, {1}, {2}, {3}}});
  m.frames[1].own.visible = 0;
  ASSERT_EQ(DrawModelNow(m.model), 0);
  EXPECT_EQ(m.List(kModelListOpaque), (List{0, 3}));
  // Shown again through its change bit: only that subtree is worked out again.
  m.frames[1].own.visible = 1;
  m.frames[3].own.visible = 0;
  BitList_Set(&m.frames[1].drawBits);
  ASSERT_EQ(DrawModelNow(m.model), 0);
  EXPECT_EQ(m.List(kModelListOpaque), (List{0, 1, 2, 3}));
  EXPECT_EQ(m.changeBits[0], 0u);
}

TEST_F(ModelModuleFixture, ColourScalesMultiplyOnlyWhenBothAreSet) {
  TestModel m(ModelPlan{{-1, 0}, {{1}}});
  auto scale = [](ModelDrawState& s, float v) {
    s.colorScaleSet = 1;
    for (float& x : s.colorScale) x = v;
  };
  scale(m.frames[0].own, 0.5f);
  scale(m.Mesh(0)->own, 0.5f);
  m.frames[1].own.opacity = 0.5f;
  ASSERT_EQ(DrawModelNow(m.model), 0);
  EXPECT_EQ(m.Mesh(0)->effective.colorScale[0], 0.25f);
  EXPECT_EQ(m.Mesh(0)->effective.opacity, 0.5f);
  // The mesh alone changes: its scales now come from the frame.
  m.Mesh(0)->own.colorScaleSet = 0;
  BitList_Set(&m.Mesh(0)->bits);
  ASSERT_EQ(DrawModelNow(m.model), 0);
  EXPECT_EQ(m.Mesh(0)->effective.colorScale[0], 0.5f);
  EXPECT_EQ(m.Mesh(0)->effective.colorScaleSet, 1);
}

TEST_F(ModelModuleFixture, MaterialOrderSortsEveryVisibleMeshByMaterialBase) {
  ModelPlan plan{{-1, -1}, {{0, 2}, {0, 0, 0.5f}, {1, 1}, {1, 0}, {1, 2, 0.5f, 1}}, 3};
  TestModel m(plan);
  m.base->materialOrder = 1;
  ASSERT_EQ(DrawModelNow(m.model), 0);
  // Equal material bases keep frame and mesh order.
  EXPECT_EQ(m.List(kModelListOpaque), (List{1, 3, 2, 0, 4}));
  EXPECT_TRUE(m.List(kModelListSemi).empty());
  EXPECT_TRUE(m.List(kModelListLate).empty());
}

TEST_F(ModelModuleFixture, FrameOutsideTheViewIsCulledUnlessItSkipsTheTest) {
  // The default camera of a 640 x 480 target looks down +z at the screen's middle.
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  TestModel m(ModelPlan{{-1, -1, -1}, {{0}, {1}, {2}}});
  const float inside[6] = {300, 200, 0, 340, 260, 10};
  const float right[6] = {5000, 200, 0, 5010, 260, 10};
  const float behind[6] = {300, 200, -5000, 340, 260, -4990};
  std::copy(inside, inside + 6, m.frameBases[0].box);
  std::copy(right, right + 6, m.frameBases[1].box);
  std::copy(behind, behind + 6, m.frameBases[2].box);
  for (auto& b : m.frameBases) b.noBoxTest = 0;
  ASSERT_EQ(DrawModelNow(m.model), 0);
  EXPECT_EQ(m.List(kModelListOpaque), (List{0}));
  // The frame's matrix moves its box into view.
  m.frames[1].localToWorld[0][3] = -4700;
  ASSERT_EQ(DrawModelNow(m.model), 0);
  EXPECT_EQ(m.List(kModelListOpaque), (List{0, 1}));
  m.frameBases[2].noBoxTest = 1;
  ASSERT_EQ(DrawModelNow(m.model), 0);
  EXPECT_EQ(m.List(kModelListOpaque), (List{0, 1, 2}));
  m.frameBases[2].noBoxTest = 0;
  m.base->noBoxTest = 1;
  ASSERT_EQ(DrawModelNow(m.model), 0);
  EXPECT_EQ(m.List(kModelListOpaque), (List{0, 1, 2}));
}

TEST_F(ModelModuleFixture, RefreshWalksHierarchiesDeeperThanItsFirstStack) {
  // A spine of 1,100 frames, each below the first with a leaf beside it: the walk keeps every
  // leaf pending while it goes down the spine.
  constexpr int kDepth = 1100;
  ModelPlan plan;
  plan.parents.push_back(-1);
  for (int level = 1; level < kDepth; ++level) {
    const int spineAbove = level == 1 ? 0 : 2 * (level - 1) - 1;
    plan.parents.push_back(spineAbove);  // spine frame of this level
    plan.parents.push_back(spineAbove);  // its leaf sibling
  }
  for (int f = 0; f < static_cast<int>(plan.parents.size()); ++f) plan.meshes.push_back({f});
  TestModel m(plan);
  m.frames[0].own.opacity = 0.5f;
  const int hidden = 2 * 1050;  // a leaf deep down
  m.frames[hidden].own.visible = 0;
  ASSERT_EQ(DrawModelNow(m.model), 0);
  const List semi = m.List(kModelListSemi);
  EXPECT_EQ(semi.size(), plan.meshes.size() - 1);
  EXPECT_TRUE(m.List(kModelListOpaque).empty());
  EXPECT_EQ(m.Mesh(static_cast<int>(plan.meshes.size()) - 1)->effective.opacity, 0.5f);
  EXPECT_EQ(m.Mesh(hidden)->effective.visible, 0);
}

TEST_F(ModelModuleFixture, FlushDrawsThePendingModelOnceFromDrawsAndStateChanges) {
  TestModel m(ModelPlan{{-1}, {{0}}});
  EXPECT_EQ(FlushPendingModelDraw(), 0);
  m.model->drawPending = 1;
  ModelModule.pendingModel = m.model;
  EXPECT_EQ(FlushPendingModelDraw(), 0);
  EXPECT_EQ(ModelModule.pendingModel, nullptr);
  EXPECT_EQ(m.model->drawPending, 0);
  // A state setter flushes first; the model's own draw puts the additive colour back.
  Gfx_SetDrawAddColor(10, 20, 30);
  m.model->drawPending = 1;
  ModelModule.pendingModel = m.model;
  Gfx_SetDrawAddColor(1, 2, 3);
  EXPECT_EQ(m.model->drawPending, 0);
  int r = 0, g = 0, b = 0;
  Gfx_GetDrawAddColor(&r, &g, &b);
  EXPECT_EQ(r + g + b, 6);
  // A draw flushes first too.
  m.model->drawPending = 1;
  ModelModule.pendingModel = m.model;
  Gfx_DrawFilledBox(0, 0, 4, 4, 0xFFFFFF);
  EXPECT_EQ(m.model->drawPending, 0);
  EXPECT_EQ(ModelModule.pendingModel, nullptr);
  // So does the flush of the batch, which the model draws themselves call before they begin.
  m.model->drawPending = 1;
  ModelModule.pendingModel = m.model;
  EXPECT_EQ(Gfx_FlushBatch(), 0);
  EXPECT_EQ(m.model->drawPending, 0);
  EXPECT_EQ(ModelModule.pendingModel, nullptr);
}

TEST_F(ModelModuleFixture, DrawNeedsAStartedModule) {
  TestModel m(ModelPlan{{-1}, {{0}}});
  ModelModule.started = 0;
  EXPECT_EQ(DrawModelNow(m.model), -1);
  EXPECT_EQ(IsMeshSemiTransparent(m.handle, 0), -1);
  ModelModule.started = 1;
}

}  // namespace
