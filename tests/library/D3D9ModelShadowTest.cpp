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

// With double-precision matrices a frame carries only its double matrices (its float ones are left
// far away and its float bone table empty): the fixed stages and toon lighting on the processor
// place the model by the double ones, and the model shaders beside a shadow map, where the
// matrices stay in world space, draw it without reading the missing float table.
TEST_F(ModelD3D9Shadow, DoubleMatricesPlaceAModelOnEveryPath) {
  struct Case {
    const char* name;
    bool shaders;  // beside a shadow map; else the fixed stages
    uint16_t kind;
    int type;
  };
  const Case cases[] = {
      {"fixed stages, rigid", false, kModelRigid, 0},
      {"fixed stages, toon four-bone", false, kModelSkin4, 1},
      {"fixed stages, toon free weights", false, kModelFreeWeights, 1},
      {"shaders, rigid", true, kModelRigid, 0},
      {"shaders, four-bone", true, kModelSkin4, 0},
  };
  const float diffuse[4] = {0.8f, 0.6f, 0.2f, 1.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpScene();
    const int map = Gfx_MakeShadowMap(kMapSize, kMapSize, 0, 0);
    ASSERT_NE(map, -1);
    ShadowMapUse = ShadowMapUseState{};
    if (c.shaders) {
      ShadowMapUse.slots[0] = map;
      ShadowMapUse.useCount = 1;
    }
    // The map is only in use: no light reads it, so nothing is shadowed.
    for (int i = 0; i < kLightMax; ++i)
      if (LightRecord* r = Lights.slots[i]) r->shadowMapSlots = 0;
    Gfx_ApplyLights();
    GfxBackend_RefreshShadowMapUse(1, 0);
    GfxBackend_UploadShadowMapConstants();
    GfxBackend_UploadLightConstants();
    GraphicsState.shadersAvailable = c.shaders ? 1 : 0;
    GraphicsState.doubleMatrices = 1;
    CubeMesh cube(c.kind == kModelRigid ? 15 : 1);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    t.materialBases[0].type = c.type;
    t.materials[0].diffuseGradation = t.materials[0].specularGradation = -1;
    t.materials[0].sphereMap = -1;
    t.frames[0].localToWorld[0][3] = 1e6f;
    t.frames[0].boneMatrices = nullptr;
    const double world[3][4] = {{1, 0, 0, 110}, {0, 1, 0, 60}, {0, 0, 1, 0}};
    std::memcpy(t.frames[0].localToWorldD, world, sizeof world);
    // Scaled bones, so that the toon lighting asks whether they change the normals' length.
    const double leftBone[3][4] = {{1, 0, 0, 95}, {0, 1.5, 0, 60}, {0, 0, 1, -20}};
    const double rightBone[3][4] = {{1, 0, 0, 115}, {0, 1.5, 0, 60}, {0, 0, 1, -20}};
    const double* table[2] = {&leftBone[0][0], &rightBone[0][0]};
    t.frames[0].boneMatricesD = table;
    t.model->frameMatrixCount = 2;
    const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    std::vector<ModelSkin4Vertex> skin(4);
    struct Free {
      ModelFreeWeightVertex v;
      int endBone;
      float endWeight;
    };
    std::vector<Free> free(4);
    for (int i = 0; i < 4; ++i) {
      const int right = i == 1 || i == 2 ? 1 : 0;
      const float p[3] = {corners[i][0], corners[i][1], 0}, n[3] = {0, 0, -1};
      skin[i] = {};
      std::memcpy(skin[i].position, p, 12);
      std::memcpy(skin[i].normal, n, 12);
      skin[i].bones[0] = static_cast<uint8_t>(right);
      skin[i].weights[0] = 1.0f;
      free[i] = {};
      std::memcpy(free[i].v.position, p, 12);
      std::memcpy(free[i].v.normal, n, 12);
      free[i].v.pairs[0] = {right, 1.0f};
      free[i].endBone = -1;
    }
    static const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    if (c.kind != kModelRigid) {
      list.kind = c.kind;
      list.vertexCount = 4;
      list.indexCount = 6;
      list.indices = quad;
      list.boneCount = 2;
      list.bones[0] = 0;
      list.bones[1] = 1;
      list.maxWeights = 2;
      list.positionStride = sizeof(Free);
      list.vertices = c.kind == kModelSkin4 ? static_cast<const void*>(skin.data()) : static_cast<const void*>(free.data());
    }
    if (c.shaders) ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    Gfx_ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    if (c.shaders) EXPECT_NE(Graphics_D3D9_StateCache.pixelShader, nullptr) << "drawn by the model shaders";
    if (c.type == 1) {
      // Toon faces are lit on the processor: the skinned copy holds the quad where the double
      // bones put it, 85 to 125 across.
      ASSERT_NE(list.d3d9TransformedVertices, nullptr);
      const auto* out = static_cast<const uint8_t*>(list.d3d9TransformedVertices);
      EXPECT_EQ(reinterpret_cast<const float*>(out)[0], 85.0f);
      EXPECT_EQ(reinterpret_cast<const float*>(out + list.softwareStride)[0], 125.0f);
    } else if (!c.shaders) {
      // The cube spans 95 to 125 across, the quad 85 to 125.
      const double z = c.kind == kModelRigid ? -15 : -20;
      for (double x : {98.0, 110.0, 122.0}) EXPECT_NE(PixelAt(x, 60, z), 0u) << x;
      EXPECT_EQ(PixelAt(80, 60, z), 0u);
      EXPECT_EQ(PixelAt(130, 60, z), 0u);
    }
    if (c.shaders) EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
    GraphicsState.doubleMatrices = 0;
    ShadowMapUse = ShadowMapUseState{};
    EXPECT_EQ(DeleteHandle(map), 0);
  }
}

}  // namespace
