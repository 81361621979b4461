// Models and shadow maps on the Direct3D 9 model shaders: a cube drawn into a map leaves its depth
// there (no blending, no culling, no outline shell, the alpha test still applied), and a cube's
// shadow on a plane lit by a directional light.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "D3D9SurfaceRead.h"
#include "ModelCube.h"
#include "ModelD3D9Start.h"
#include "ModelShadowScene.h"
#include "ModelFixture.h"
#include "VdD3D9Backend.h"
#include "VdD3D9State.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdHandle.h"
#include "VdLight.h"
#include "VdModelBuffers.h"
#include "VdShadowMap.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "WindowTestTurn.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using modelfix::ModelPlan;
using modelfix::TestModel;
using namespace modelcube;

constexpr int kMapSize = 64;

class ModelD3D9Shadow : public ModelD3D9Case {
 protected:
  ModelD3D9Shadow() : ModelD3D9Case("VdModel9Shadow", true) {}
  GraphicsStateRecord saved_ = GraphicsState;
  void TearDown() override {
    ShadowMapUse = ShadowMapUseState{};
    ModelD3D9Case::TearDown();
    GraphicsState = saved_;
  }
};

// The map's depth texels, 0 to 1.
std::vector<float> MapDepths(int handle) {
  std::vector<float> out;
  for (uint16_t v : vdtest::ReadFirstChannel16(Gfx_FindShadowMap(handle)->d3d9.surface))
    out.push_back(static_cast<float>(v) / 65535);
  return out;
}

// A cube of half size 10 at (80, 60, -20), turned an eighth of a turn about y so that its edge
// faces the light, drawn into a 64-unit map seen from (80, 60, -100) along +z, 200 deep: one
// texel per unit across, the faces' depth rising away from the edge. The material's blending
// (half transparent), culling and outline never reach the map; its alpha test still does.
TEST_F(ModelD3D9Shadow, DrawnIntoAMapTheCubeLeavesItsDepth) {
  SetUpScene();
  const int handle = Gfx_MakeShadowMap(kMapSize, kMapSize, 0, 0);
  ASSERT_NE(handle, -1);
  struct Case {
    const char* name;
    int type, alphaTest, alphaFunc, alphaRef;
    bool skinned, drawn;
  };
  const Case cases[] = {
      {"blended material", 0, 0, 0, 0, false, true},
      {"toon material with an outline", 1, 0, 0, 0, false, true},
      {"sphere toon material", 2, 0, 0, 0, false, true},
      {"skinned by four bones", 0, 0, 0, 0, true, true},
      {"alpha test by its function", 0, 1, 1, 0, false, false},  // never
      {"alpha test greater, by the reference", 0, 1, 5, 200, false, false},
      {"alpha test that passes", 0, 1, 8, 0, false, true},
  };
  const double eye[3] = {80, 60, -100}, forward[3] = {0, 0, 1};
  double view[16], projection[16];
  LookAlong(eye, forward, view);
  Ortho(kMapSize, 200, projection);
  const float c = std::cos(0.7853982f), s = std::sin(0.7853982f);
  const float turn[3][4] = {{c, 0, s, 80}, {0, 1, 0, 60}, {-s, 0, c, -20}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_NO_FATAL_FAILURE(DrawIntoMap(handle, view, projection));
    ShadowMapUse.drawing = 1;
    CubeMesh cube(10);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    const float diffuse[4] = {1, 1, 1, 0.5f};
    MakeCube(t, cube, list, diffuse);
    std::vector<ModelSkin4Vertex> skinned;
    const float* boneTable[1] = {&turn[0][0]};
    if (k.skinned) {
      // One bone carries every vertex with the whole weight.
      for (const ModelRigidVertex& v : cube.positions) {
        ModelSkin4Vertex w{};
        std::memcpy(w.position, v.position, sizeof w.position);
        std::memcpy(w.normal, v.normal, sizeof w.normal);
        w.weights[0] = 1;
        skinned.push_back(w);
      }
      list.kind = kModelSkin4;
      list.vertices = skinned.data();
      list.boneCount = 1;
      list.bones[0] = 0;
      t.frames[0].boneMatrices = boneTable;
      t.model->frameMatrixCount = 1;
    }
    list.outlineIndexCount = list.indexCount;
    list.outlineIndices = list.indices;
    t.meshBases[0].cullMode = 1;
    t.materials[0].blendMode = 1;
    t.materialBases[0].type = k.type;
    t.materials[0].diffuseGradation = t.materials[0].specularGradation = -1;
    t.materials[0].diffuseGradationBlend = 2;
    t.materials[0].outlineWidth = 12;
    t.materials[0].alphaTestEnable = k.alphaTest;
    t.materials[0].alphaTestFunc = k.alphaFunc;
    t.materials[0].alphaTestRef = k.alphaRef;
    std::memcpy(t.frames[0].localToWorld, turn, sizeof turn);
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    const int before = GraphicsState.DrawCallCount;
    ASSERT_EQ(DrawModelNow(t.model), 0);
    EXPECT_EQ(GraphicsState.DrawCallCount - before, 1) << "no outline pass into a map";
    EXPECT_NE(Graphics_D3D9_StateCache.vertexShader, nullptr) << "drawn by the model shaders";
    EXPECT_EQ(Graphics_D3D9_StateCache.cullMode, 0);
    EXPECT_EQ(Graphics_D3D9_StateCache.applied.alphaBlendEnable, 0);
    ShadowMapUse.drawing = 0;
    const std::vector<float> depths = MapDepths(handle);
    ASSERT_EQ(depths.size(), static_cast<size_t>(kMapSize * kMapSize));
    // Direct3D 9 puts pixel centres on whole window coordinates: texel column x sees world
    // x = 48 + x. The faces lie 10 * sqrt(2) - |dx| before the cube's centre, which is 80 units
    // from the eye.
    for (int x : {32, 36, 24, 42}) {
      const double dx = 48 + x - 80;
      const double expected = k.drawn ? (80 - 10 * std::sqrt(2.0) + std::abs(dx)) / 200 : 1.0;
      for (int y : {30, 40}) EXPECT_NEAR(depths[y * kMapSize + x], expected, 5e-4) << x << "," << y;
    }
    // Beside the cube (where an outline shell would lie) the map stays at the far end.
    EXPECT_EQ(depths[32 * kMapSize + 48], 1.0f);
    EXPECT_EQ(depths[32 * kMapSize + 12], 1.0f);
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  EXPECT_EQ(DeleteHandle(handle), 0);
}

// The plane shadowed by a cube, as both back ends draw it.
TEST_F(ModelD3D9Shadow, CubeBetweenPlaneAndLightShadowsThePlane) {
  CheckPlaneShadowCases({}, [] { EXPECT_NE(Graphics_D3D9_StateCache.pixelShader, nullptr) << "drawn by the model shaders"; });
}

}  // namespace
