// Models and shadow maps on Direct3D 11: a cube drawn into a map leaves its depth there (no
// blending, no culling, no outline shell, the alpha test still applied), the shader families the
// shadow-map settings choose, and a cube's shadow on a plane lit by a directional light.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11ModelShader.h"
#include "VdD3D11Platform.h"
#include "VdD3D11StateCache.h"
#include "VdGraphicsBackend.h"
#include "VdHandle.h"
#include "VdModelD3D11.h"
#include "VdShadowMap.h"
#include "library/LogCapture.h"
#include "library/ModelCube.h"
#include "library/ModelShadowScene.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using modelfix::ModelPlan;
using modelfix::TestModel;
using namespace modelcube;

constexpr int kMapSize = 64;

class ModelD3D11Shadow : public vdtest::D3D11LibraryWindow {
 protected:
  ModelD3D11Shadow() { ShareStart(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartLibrary("VdModel11Shadow", kW, kH));
    ASSERT_EQ(ModelModule.started, 1);
  }
  void TearDown() override {
    ShadowMapUse = ShadowMapUseState{};
    vdtest::D3D11LibraryWindow::TearDown();
  }
};

// The map made the draw target, its own target view bound.
void DrawIntoMapD3D11(int handle, const double view[16], const double projection[16]) {
  DrawIntoMap(handle, view, projection, [](ShadowMapEntry* map) {
    ASSERT_EQ(Graphics_D3D11_SetDrawTarget(map->d3d11.texture, map->d3d11.targetView, {0, 0, map->width, map->height}),
              0);
  });
}

// The map's depth texels, 0 to 1.
std::vector<float> MapDepths(int handle) {
  const ShadowMapEntry* map = Gfx_FindShadowMap(handle);
  const std::vector<uint8_t> bytes =
      vdtest::ReadSubresourceRows(map->d3d11.texture, 0, static_cast<UINT>(map->height), static_cast<UINT>(map->width) * 2);
  std::vector<float> out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) out.push_back(static_cast<float>(bytes[i] | bytes[i + 1] << 8) / 65535);
  return out;
}

// A cube of half size 10 at (80, 60, -20), turned an eighth of a turn about y so that its edge
// faces the light, drawn into a 64-unit map seen from (80, 60, -100) along +z, 200 deep: one
// texel per unit across, the faces' depth rising away from the edge. The material's blending
// (half transparent), culling and outline never reach the map; its alpha test still does.
TEST_F(ModelD3D11Shadow, DrawnIntoAMapTheCubeLeavesItsDepth) {
  SetUpScene();
  const int handle = Gfx_MakeShadowMap(kMapSize, kMapSize, 0, 0);
  ASSERT_NE(handle, -1);
  struct Case {
    const char* name;
    int type, alphaTest, alphaFunc, alphaRef;
    bool drawn;
  };
  const Case cases[] = {
      {"blended material", 0, 0, 0, 0, true},
      {"toon material with an outline", 1, 0, 0, 0, true},
      {"alpha test by its function", 0, 1, 2, 0, false},  // less than 0: never
      {"alpha test greater, by the reference", 0, 1, 5, 200, false},
      {"alpha test that passes", 0, 1, 8, 0, true},
  };
  const double eye[3] = {80, 60, -100}, forward[3] = {0, 0, 1};
  double view[16], projection[16];
  LookAlong(eye, forward, view);
  Ortho(kMapSize, 200, projection);
  const float c = std::cos(0.7853982f), s = std::sin(0.7853982f);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_NO_FATAL_FAILURE(DrawIntoMapD3D11(handle, view, projection));
    ShadowMapUse.drawing = 1;
    CubeMesh cube(10);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    const float diffuse[4] = {1, 1, 1, 0.5f};
    MakeCube(t, cube, list, diffuse);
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
    const float turn[3][4] = {{c, 0, s, 80}, {0, 1, 0, 60}, {-s, 0, c, -20}};
    std::memcpy(t.frames[0].localToWorld, turn, sizeof turn);
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    const int before = GraphicsState.DrawCallCount;
    ASSERT_EQ(DrawModelNow(t.model), 0);
    EXPECT_EQ(GraphicsState.DrawCallCount - before, 1) << "no outline pass into a map";
    EXPECT_EQ(Graphics_D3D11_StateCache.rasterizerDesc.CullMode, D3D11_CULL_NONE);
    EXPECT_EQ(Graphics_D3D11_StateCache.blendMode, 0);
    ShadowMapUse.drawing = 0;
    const std::vector<float> depths = MapDepths(handle);
    ASSERT_EQ(depths.size(), static_cast<size_t>(kMapSize * kMapSize));
    // Texel column x sees world x = 48 + x + 0.5; the faces lie 10 * sqrt(2) - |dx| before the
    // cube's centre, which is 80 units from the eye.
    for (int x : {32, 36, 24, 42}) {
      const double dx = 48 + x + 0.5 - 80;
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

// The shadow-map settings choose the families: drawing into a map its own vertex shaders (the
// outline pass its outline ones) with the depth pixel shader by the alpha test; with a map in use
// the shadowed three-light set for three lights or fewer (lighting slots 0-2 per pixel) and the
// shadowed many-light set for more; a special material drawn into a map has no pixel shader and
// fails with the selection's message.
TEST_F(ModelD3D11Shadow, ShaderSetupChoosesTheShadowFamilies) {
  SetUpScene();
  const int handle = Gfx_MakeShadowMap(kMapSize, kMapSize, 0, 0);
  ASSERT_NE(handle, -1);
  struct Case {
    const char* name;
    int drawing, slot, lights, lighting, kind, outline, type, alphaTest;
    int vertex, pixel;  // -1: the setup fails
  };
  const Case cases[] = {
      {"into a map", 1, 0, 1, 1, 0, 0, 0, 0, D3D11ModelShadowDrawIndex(0, 0), D3D11ModelShadowDepthPixelIndex(0)},
      {"into a map, four bones, alpha test", 1, 0, 1, 1, 1, 0, 0, 1, D3D11ModelShadowDrawIndex(1, 0),
       D3D11ModelShadowDepthPixelIndex(1)},
      {"into a map, toon", 1, 0, 1, 1, 0, 0, 1, 0, D3D11ModelShadowDrawIndex(0, 0), D3D11ModelShadowDepthPixelIndex(0)},
      {"into a map, outline", 1, 0, 1, 1, 0, 1, 1, 0, D3D11ModelOutlineShadowDrawIndex(0, 0),
       D3D11ModelShadowDepthPixelIndex(0)},
      {"into a map, unlit", 1, 0, 1, 0, 2, 0, 0, 0, D3D11ModelShadowDrawIndex(2, 0), D3D11ModelShadowDepthPixelIndex(0)},
      {"a map in use, one light", 0, handle, 1, 1, 0, 0, 0, 0, D3D11ModelThreeLightVertexIndex(1, 0, 0, 0, 1),
       D3D11ModelThreeLightPixelIndex(1, 0, 0, 1, 0)},
      {"a map in use, four lights", 0, handle, 4, 1, 0, 0, 0, 1, D3D11ModelShadowedIndex(0, 0, 0),
       D3D11ModelShadowedPixelIndex(D3D11ModelPerPixelPixelIndex(0, 0, 4, 1))},
      {"a map in use, toon", 0, handle, 1, 1, 0, 0, 1, 0, D3D11ModelThreeLightVertexIndex(1, 0, 0, 0, 1),
       D3D11ModelToon1ThreeLightIndex(1, 1, 0, 0, 1, 0)},
      {"a map in use, unlit", 0, handle, 1, 0, 0, 0, 0, 0, D3D11ModelUnlitIndex(0, 0, 0), D3D11ModelPixelIndex(0)},
      {"no map", 0, 0, 1, 1, 0, 0, 0, 0, D3D11ModelLitIndex(0, 0, 1), D3D11ModelPixelIndex(0)},
      {"into a map, special material", 1, 0, 1, 1, 0, 0, 4, 0, D3D11ModelShadowDrawIndex(0, 0),
       D3D11ModelShadowDepthPixelIndex(0)},
      {"special material, lit", 0, 0, 1, 1, 0, 0, 6, 0, D3D11ModelUnlitIndex(0, 0, 0), D3D11ModelPixelIndex(0)},
      {"into a map, above the special materials", 1, 0, 1, 1, 0, 0, 9, 0, D3D11ModelShadowDrawIndex(0, 0), -1},
  };
  std::vector<int> extra;
  for (int i = 0; i < 3; ++i) extra.push_back(Gfx_CreateDirLight(0, 0, 1));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ShadowMapUse.drawing = k.drawing;
    ShadowMapUse.slots[0] = k.slot;
    ShadowMapUse.useCount = k.slot != 0 ? 1 : 0;
    for (int i = 0; i < 3; ++i) Gfx_SetLightEnableHandle(extra[i], k.lights == 4 ? 1 : 0);
    Gfx_SetLightingEnable(k.lighting);
    Gfx_ApplyLights();
    CubeMesh cube(10);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    const float white[4] = {1, 1, 1, 1};
    MakeCube(t, cube, list, white);
    t.materialBases[0].type = k.type;
    t.materials[0].diffuseGradation = t.materials[0].specularGradation = -1;
    t.materials[0].diffuseGradationBlend = 2;
    t.materials[0].alphaTestEnable = k.alphaTest;
    t.materials[0].alphaTestFunc = 2;
    vdtest::LogCapture log;
    const int set = MV1_D3D11_ShaderSetup(&t.meshes[0], k.kind, k.outline);
    if (k.pixel < 0) {
      EXPECT_EQ(set, 0);
      EXPECT_TRUE(log.Contains("MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その２")) << log.Text();
      continue;
    }
    ASSERT_EQ(set, 1);
    EXPECT_EQ(Graphics_D3D11_StateCache.vertexShader, Graphics_D3D11_ModelVertexShader(k.vertex));
    EXPECT_EQ(Graphics_D3D11_StateCache.pixelShader, Graphics_D3D11_ModelPixelShader(k.pixel));
    EXPECT_NE(Graphics_D3D11_StateCache.vertexShader, nullptr);
    EXPECT_NE(Graphics_D3D11_StateCache.pixelShader, nullptr);
  }
  ShadowMapUse = ShadowMapUseState{};
  for (int light : extra) Gfx_DeleteLight(light);
  EXPECT_EQ(DeleteHandle(handle), 0);
}

// The plane shadowed by a cube, as both back ends draw it.
TEST_F(ModelD3D11Shadow, CubeBetweenPlaneAndLightShadowsThePlane) {
  CheckPlaneShadowCases(
      [](ShadowMapEntry* map) {
        ASSERT_EQ(
            Graphics_D3D11_SetDrawTarget(map->d3d11.texture, map->d3d11.targetView, {0, 0, map->width, map->height}), 0);
      },
      [] { EXPECT_NE(Graphics_D3D11_StateCache.pixelShader, nullptr) << "drawn by the model shaders"; });
}

// With a shadow map in use the three-light set lights the toon types per pixel, shaded by the
// map; a map cleared to its far end shades nothing, so they take their gradation colours, with
// and without a normal map.
TEST_F(ModelD3D11Shadow, ToonFacesUnderAMapThatShadesNothingTakeTheirGradationColours) {
  const int handle = Gfx_MakeShadowMap(kMapSize, kMapSize, 0, 0);
  ASSERT_NE(handle, -1);
  const double eye[3] = {80, 60, -300}, forward[3] = {0, 0, 1};
  double view[16], projection[16];
  LookAlong(eye, forward, view);
  Ortho(200, 600, projection);
  ASSERT_NO_FATAL_FAILURE(DrawIntoMapD3D11(handle, view, projection));
  ASSERT_EQ(Gfx_SetDrawTarget(kDrawTargetBack), 0);
  for (bool normalMap : {false, true}) {
    SCOPED_TRACE(normalMap ? "a normal map" : "no normal map");
    CheckToonCases(normalMap, [&] {
      ShadowMapUse = ShadowMapUseState{};
      ShadowMapUse.slots[0] = handle;
      ShadowMapUse.useCount = 1;
      Gfx_ApplyLights();
      GfxBackend_RefreshShadowMapUse(0, 0);
      GfxBackend_UploadShadowMapConstants();
      GfxBackend_UploadLightConstants();
    });
    EXPECT_EQ(Graphics_D3D11_StateCache.pixelShader, Graphics_D3D11_ModelPixelShader(D3D11ModelToon2ThreeLightIndex(1, 1, 1, 0)))
        << "the last case, sphere multiplied, drawn by the shadowed three-light set";
  }
  ShadowMapUse = ShadowMapUseState{};
  EXPECT_EQ(DeleteHandle(handle), 0);
}

// With double-precision matrices a shadow map in a slot keeps the frame's matrix in world space
// (only converted to floats), where the maps' matrices take the points, and the device keeps the
// front end's view; without one the view is folded into the world rows. Either way the cube lands
// where it belongs, lit in full by a light that uses no map.
TEST_F(ModelD3D11Shadow, BesideAShadowMapDoubleMatricesStayInWorldSpace) {
  const float* ld = SetUpScene();
  const int handle = Gfx_MakeShadowMap(kMapSize, kMapSize, 0, 0);
  ASSERT_NE(handle, -1);
  struct Case {
    const char* name;
    int slot;
    float worldX;  // the first world row's translation in the constants after the draw
  };
  const Case cases[] = {{"a map in slot 1", handle, 110}, {"no map", 0, 110 - 80}};
  const float diffuse[4] = {0.8f, 0.6f, 0.2f, 1.0f};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GraphicsState.doubleMatrices = 1;
    ShadowMapUse.slots[1] = k.slot;
    ShadowMapUse.useCount = k.slot != 0 ? 1 : 0;
    Gfx_ClearDrawTarget(nullptr);
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    const double world[3][4] = {{1, 0, 0, 110}, {0, 1, 0, 60}, {0, 0, 1, 0}};
    std::memcpy(t.frames[0].localToWorldD, world, sizeof world);
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    // The end of a model draw puts the front end's world back: the mesh draw alone shows the rows.
    ASSERT_EQ(ModelBackend_BeginDraw(t.model), 0);
    ModelBackend_DrawMesh(&t.meshes[0], -1);
    float rows[12];
    std::memcpy(rows, D3D11BaseConstants[kD3D11VertexBaseConstants]->shadow + kD3D11WorldRowsOffset, sizeof rows);
    EXPECT_FLOAT_EQ(rows[3], k.worldX);
    std::memcpy(rows, D3D11BaseConstants[kD3D11VertexBaseConstants]->shadow + kD3D11ViewRowsOffset, sizeof rows);
    EXPECT_EQ(rows[3], GraphicsState.draw.viewMatrixF[12]);
    ModelBackend_EndDraw();
    const uint32_t at = PixelAt(110, 60, -15);
    EXPECT_TRUE(Near(at, Lit(diffuse, ld), 3)) << std::hex << at;
    EXPECT_EQ(PixelAt(80, 60, -15), 0u);
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
    GraphicsState.doubleMatrices = 0;
  }
  ShadowMapUse = ShadowMapUseState{};
  EXPECT_EQ(DeleteHandle(handle), 0);
}

// A mesh's textures give each shadow-map slot's map to pixel-shader resource 8 + slot, sampled
// clamped and linearly; a handle that names no map, like an empty slot, leaves its resource
// unbound, also over a view bound there before.
TEST_F(ModelD3D11Shadow, MeshTexturesBindTheSlotsMapsToResources8To10) {
  SetUpScene();
  const int first = Gfx_MakeShadowMap(kMapSize, kMapSize, 0, 0), second = Gfx_MakeShadowMap(kMapSize, kMapSize, 1, 0);
  ASSERT_NE(first, -1);
  ASSERT_NE(second, -1);
  ID3D11ShaderResourceView* stale = Gfx_FindShadowMap(second)->d3d11.view;
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPSShaderResources(9, 1, &stale), 0);
  ShadowMapUse.slots[0] = first + 1000;  // no such handle
  ShadowMapUse.slots[2] = first;
  ShadowMapUse.useCount = 2;
  CubeMesh cube(10);
  ModelTriangleList list;
  TestModel t(ModelPlan{{-1}, {{0}}});
  const float white[4] = {1, 1, 1, 1};
  MakeCube(t, cube, list, white);
  MV1_D3D11_SetupTextures(&t.meshes[0]);
  EXPECT_EQ(Graphics_D3D11_StateCache.psResources[8], nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.psResources[9], nullptr);
  EXPECT_EQ(Graphics_D3D11_StateCache.psResources[10], Gfx_FindShadowMap(first)->d3d11.view);
  const D3D11_SAMPLER_DESC& d = Graphics_D3D11_StateCache.samplerDesc[10];
  EXPECT_EQ(d.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
  EXPECT_EQ(d.AddressV, D3D11_TEXTURE_ADDRESS_CLAMP);
  EXPECT_EQ(d.AddressW, D3D11_TEXTURE_ADDRESS_CLAMP);
  EXPECT_EQ(d.Filter, D3D11_FILTER_MIN_MAG_MIP_LINEAR);
  ShadowMapUse = ShadowMapUseState{};
  EXPECT_EQ(DeleteHandle(first), 0);
  EXPECT_EQ(DeleteHandle(second), 0);
}

}  // namespace
