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
#include "D3D9WindowStart.h"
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
  ModelD3D9Shadow() : ModelD3D9Case("VdModel9Shadow", true) {
    ShareStart();
    // The cases change the background colour and the draw target, which outlive the library's
    // end: the front end's records are put back after it.
    PutBackAfterTheEnd([] {
      GraphicsRecordsBeforeStart::PutBack();
      Gfx_SetUseDirect3D11(1);
    });
  }
  void SetUp() override {
    GraphicsRecordsBeforeStart::BeforeStart();
    ModelD3D9Case::SetUp();
    GraphicsRecordsBeforeStart::AfterStart();
  }
  void TearDown() override {
    ShadowMapUse = ShadowMapUseState{};
    ModelD3D9Case::TearDown();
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

// The two bones of the scaled quad: its left edge follows the first, its right edge the second.
constexpr double kLeftBone[3][4] = {{1, 0, 0, 95}, {0, 1.5, 0, 60}, {0, 0, 1, -20}};
constexpr double kRightBone[3][4] = {{1, 0, 0, 115}, {0, 1.5, 0, 60}, {0, 0, 1, -20}};
constexpr double kWorld[3][4] = {{1, 0, 0, 110}, {0, 1, 0, 60}, {0, 0, 1, 0}};

// A model of one list of the kind (a rigid cube of half size 15 at the frame's place, or a quad
// 20 wide whose corners two bones carry, as four-bone or free-weight vertices), placed either by
// float matrices alone or, with double-precision matrices on, by double ones alone: the frame's
// float matrix is then left far away and its float bone table empty. The model lives as long as
// this record.
struct PlacedModel {
  CubeMesh cube;
  ModelTriangleList list;
  TestModel t{ModelPlan{{-1}, {{0}}}};
  std::vector<ModelSkin4Vertex> skin = std::vector<ModelSkin4Vertex>(4);
  struct Free {
    ModelFreeWeightVertex v;
    int endBone;
    float endWeight;
  };
  std::vector<Free> free = std::vector<Free>(4);
  float leftF[3][4], rightF[3][4];
  const float* tableF[2] = {&leftF[0][0], &rightF[0][0]};
  const double* tableD[2] = {&kLeftBone[0][0], &kRightBone[0][0]};

  PlacedModel(uint16_t kind, int type, bool doubleForm, const float diffuse[4])
      : cube(kind == kModelRigid ? 15 : 1) {
    MakeCube(t, cube, list, diffuse);
    t.materialBases[0].type = type;
    t.materials[0].diffuseGradation = t.materials[0].specularGradation = -1;
    t.materials[0].sphereMap = -1;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) {
        leftF[r][c] = static_cast<float>(kLeftBone[r][c]);
        rightF[r][c] = static_cast<float>(kRightBone[r][c]);
        if (!doubleForm) t.frames[0].localToWorld[r][c] = static_cast<float>(kWorld[r][c]);
      }
    if (doubleForm) {
      t.frames[0].localToWorld[0][3] = 1e6f;
      std::memcpy(t.frames[0].localToWorldD, kWorld, sizeof kWorld);
      t.frames[0].boneMatrices = nullptr;
      t.frames[0].boneMatricesD = tableD;
    } else {
      t.frames[0].boneMatrices = tableF;
    }
    t.model->frameMatrixCount = 2;
    const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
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
    if (kind != kModelRigid) {
      list.kind = kind;
      list.vertexCount = 4;
      list.indexCount = 6;
      list.indices = quad;
      list.boneCount = 2;
      list.bones[0] = 0;
      list.bones[1] = 1;
      list.maxWeights = 2;
      list.positionStride = sizeof(Free);
      list.vertices = kind == kModelSkin4 ? static_cast<const void*>(skin.data()) : static_cast<const void*>(free.data());
    }
  }
};

// Beside a shadow map the model shaders draw with the matrices in world space: with double
// matrices the model lands where its float twin does, pixel for pixel across its row, and the
// missing float table is never read.
TEST_F(ModelD3D9Shadow, DoubleMatricesPlaceAModelBesideAShadowMapAsFloatOnesDo) {
  ASSERT_EQ(GraphicsState.shadersAvailable, 1);
  const float* ld = SetUpScene();
  const int map = Gfx_MakeShadowMap(kMapSize, kMapSize, 0, 0);
  ASSERT_NE(map, -1);
  ShadowMapUse = ShadowMapUseState{};
  ShadowMapUse.slots[0] = map;
  ShadowMapUse.useCount = 1;
  // The map is only in use: no light reads it, so nothing is shadowed.
  for (int i = 0; i < kLightMax; ++i)
    if (LightRecord* r = Lights.slots[i]) r->shadowMapSlots = 0;
  Gfx_ApplyLights();
  GfxBackend_RefreshShadowMapUse(1, 0);
  GfxBackend_UploadShadowMapConstants();
  GfxBackend_UploadLightConstants();
  const float diffuse[4] = {0.8f, 0.6f, 0.2f, 1.0f};
  const struct {
    const char* name;
    uint16_t kind;
    double z;
    double left, right;  // where it lies across
  } cases[] = {{"rigid", kModelRigid, -15, 95, 125}, {"four-bone", kModelSkin4, -20, 85, 125}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> rows[2];
    for (const bool doubleForm : {false, true}) {
      SCOPED_TRACE(doubleForm ? "double" : "float");
      GraphicsState.doubleMatrices = doubleForm ? 1 : 0;
      PlacedModel m(c.kind, 0, doubleForm, diffuse);
      ASSERT_EQ(ModelBackend_SetupBaseBuffers(m.t.baseHandle, 1, 0), 0);
      Gfx_ClearDrawTarget(nullptr);
      ASSERT_EQ(DrawModelNow(m.t.model), 0);
      EXPECT_NE(Graphics_D3D9_StateCache.pixelShader, nullptr) << "drawn by the model shaders";
      for (double x = 70; x <= 140; x += 1) rows[doubleForm].push_back(PixelAt(x, 60, c.z));
      const uint32_t inside = PixelAt((c.left + c.right) / 2, 60, c.z);
      EXPECT_TRUE(Near(inside, Lit(diffuse, ld), 3)) << std::hex << inside;
      EXPECT_EQ(PixelAt(c.left - 5, 60, c.z), 0u);
      EXPECT_EQ(PixelAt(c.right + 5, 60, c.z), 0u);
      EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(m.t.baseHandle), 0);
      GraphicsState.doubleMatrices = 0;
    }
    EXPECT_EQ(rows[0], rows[1]);
  }
  ShadowMapUse = ShadowMapUseState{};
  EXPECT_EQ(DeleteHandle(map), 0);
}

// With double-precision matrices on the fixed stages and the toon lighting on the processor place
// the model by the double ones. The fixed stages are taken by switching the shaders off, which
// leaves the back end's shader constants behind: the shader path has a case of its own.
// It runs last of its fixture, as the library ends after it.
TEST_F(ModelD3D9Shadow, DoubleMatricesPlaceAModelOnTheFixedStages) {
  // The case switches the shaders off, which only a start sets: the library ends after it.
  vdtest::SharedStart::EndAfterTheCase();
  struct Case {
    const char* name;
    uint16_t kind;
    int type;
  };
  const Case cases[] = {
      {"rigid", kModelRigid, 0},
      {"toon four-bone", kModelSkin4, 1},
      {"toon free weights", kModelFreeWeights, 1},
  };
  const float diffuse[4] = {0.8f, 0.6f, 0.2f, 1.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpScene();
    GraphicsState.shadersAvailable = 0;
    GraphicsState.doubleMatrices = 1;
    PlacedModel m(c.kind, c.type, true, diffuse);
    Gfx_ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawModelNow(m.t.model), 0);
    if (c.type == 1) {
      // Toon faces are lit on the processor: the skinned copy holds the quad where the double
      // bones put it, 85 to 125 across.
      ASSERT_NE(m.list.d3d9TransformedVertices, nullptr);
      const auto* out = static_cast<const uint8_t*>(m.list.d3d9TransformedVertices);
      EXPECT_EQ(reinterpret_cast<const float*>(out)[0], 85.0f);
      EXPECT_EQ(reinterpret_cast<const float*>(out + m.list.softwareStride)[0], 125.0f);
    } else {
      // The cube spans 95 to 125 across.
      for (double x : {98.0, 110.0, 122.0}) EXPECT_NE(PixelAt(x, 60, -15), 0u) << x;
      EXPECT_EQ(PixelAt(80, 60, -15), 0u);
      EXPECT_EQ(PixelAt(130, 60, -15), 0u);
    }
    GraphicsState.doubleMatrices = 0;
  }
}

}  // namespace
