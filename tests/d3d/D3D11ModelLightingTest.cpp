// Model lighting per pixel on Direct3D 11: a flat face lit through its normal map, per-pixel
// lighting against per-vertex lighting on a face cut finely (where both agree) and coarsely
// (where only per-pixel lighting finds the highlight between the vertices), the toon types
// lit per pixel, and the light sets that the lights, normal maps and shadow maps choose.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11ModelShader.h"
#include "VdD3D11StateCache.h"
#include "VdHandle.h"
#include "VdModelD3D11.h"
#include "VdShadowMap.h"
#include "library/ModelCube.h"
#include "library/ModelMapCases.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using modelfix::ModelPlan;
using modelfix::TestModel;
using namespace modelcube;

class ModelD3D11Lighting : public vdtest::D3D11LibraryWindow {
 protected:
  ModelD3D11Lighting() { ShareStart(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartLibrary("VdModel11Light", kW, kH));
    ASSERT_EQ(ModelModule.started, 1);
  }
  void TearDown() override {
    Graphics_D3D11_StateCache.perPixelLighting = 0;
    ShadowMapUse = ShadowMapUseState{};
    vdtest::D3D11LibraryWindow::TearDown();
  }
};

// A square of half size h in the plane z = 0 facing the camera (normal -z), cut into cells x cells
// quads; tangent +x and binormal +y at every vertex.
struct Grid {
  Grid(float h, int cells) {
    const int side = cells + 1;
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        ModelRigidVertex v{};
        v.position[0] = -h + 2 * h * static_cast<float>(i) / static_cast<float>(cells);
        v.position[1] = -h + 2 * h * static_cast<float>(j) / static_cast<float>(cells);
        v.normal[2] = -1;
        positions.push_back(v);
        normals.push_back({{0, 0, -1}, {1, 0, 0}, {0, 1, 0}});
        records.push_back(static_cast<int>(records.size()));
      }
    for (int j = 0; j < cells; ++j)
      for (int i = 0; i < cells; ++i) {
        const auto at = [&](int di, int dj) { return static_cast<uint16_t>((j + dj) * side + i + di); };
        for (uint16_t index : {at(0, 0), at(1, 0), at(1, 1), at(0, 0), at(1, 1), at(0, 1)}) indices.push_back(index);
      }
    vertexBytes.assign(records.size() * 28, 0);
    for (size_t i = 0; i < records.size(); ++i) {
      auto* mv = reinterpret_cast<ModelMeshVertex*>(vertexBytes.data() + i * 28);
      mv->position = mv->normal = static_cast<int>(i);
      std::memset(mv->diffuse, 255, 4);
      mv->uv[0][0] = mv->uv[0][1] = 0.5f;
    }
  }
  std::vector<ModelRigidVertex> positions;
  std::vector<ModelNormalRecord> normals;
  std::vector<int> records;
  std::vector<uint16_t> indices;
  std::vector<uint8_t> vertexBytes;
};

// The grid in place of the fixture cube's list, at (80, 60).
void UseGrid(TestModel& t, ModelTriangleList& list, Grid& grid) {
  ModelMeshBase& mb = t.meshBases[0];
  mb.vertices = grid.vertexBytes.data();
  mb.normals = grid.normals.data();
  list.vertexCount = static_cast<int>(grid.positions.size());
  list.vertexRecords = grid.records.data();
  list.vertices = grid.positions.data();
  list.indexCount = static_cast<uint16_t>(grid.indices.size());
  list.indices = grid.indices.data();
  t.frames[0].localToWorld[0][3] = 80;
  t.frames[0].localToWorld[1][3] = 60;
}

int Channel(uint32_t colour, int c) { return static_cast<int>((colour >> (16 - 8 * c)) & 0xFF); }

// A face of 40 x 40 cells in place of the fixture cube's list, drawn at (80, 60) and read at the
// offsets from its middle; `prepare` changes the model before its buffers are made.
template <size_t N>
std::vector<uint32_t> DrawFineFace(const double (&offsets)[N][2], const std::function<void(TestModel&)>& prepare = {}) {
  Gfx_ClearDrawTarget(nullptr);
  CubeMesh cube(1);
  Grid grid(40, 40);
  ModelTriangleList list;
  TestModel t(ModelPlan{{-1}, {{0}}});
  const float diffuse[4] = {0.7f, 0.6f, 0.5f, 1.0f};
  MakeCube(t, cube, list, diffuse);
  UseGrid(t, list, grid);
  if (prepare) prepare(t);
  std::vector<uint32_t> seen;
  EXPECT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
  EXPECT_EQ(DrawModelNow(t.model), 0);
  for (const auto& o : offsets) seen.push_back(PixelAt(80 + o[0], 60 + o[1], 0));
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  return seen;
}

// The light shines along +x +z: the flat face takes it at 0.6. The normal map's one texel turns
// the face's normal (tangent +x, binormal +y, normal -z) toward the light, away from it, or not
// at all, and the face lights by the turned normal.
TEST_F(ModelD3D11Lighting, NormalMapTurnsTheLightOfAFlatFace) {
  SetUpScene();
  const int light = Gfx_CreateDirLight(0.8, 0, 0.6);
  for (int i = 0; i < kLightMax; ++i)
    if (LightRecord* r = Lights.slots[i]; r && r->handle != light) Gfx_SetLightEnableHandle(r->handle, 0);
  const float* ld = Gfx_FindLight(light)->params.diffuse;
  const float toLight[3] = {-0.8f, 0, -0.6f};
  struct Case {
    const char* name;
    int hasMap;
    uint8_t texel[3];  // red, green, blue: the direction x, y, z in the face's frame
  };
  const Case cases[] = {
      {"no normal map", 0, {128, 128, 255}},
      {"a flat map", 1, {128, 128, 255}},
      {"turned toward the light", 1, {26, 128, 204}},
      {"turned half way", 1, {64, 128, 232}},
      {"turned away", 1, {230, 128, 204}},
  };
  const float diffuse[4] = {0.9f, 0.7f, 0.5f, 1.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gfx_ClearDrawTarget(nullptr);
    std::vector<ModelTextureBase> bases(1);
    bases[0].graph = UniformGraph(0xFF000000u | c.texel[0] << 16 | c.texel[1] << 8 | c.texel[2]);
    ASSERT_GE(bases[0].graph, 0);
    std::vector<ModelTexture> textures(1);
    textures[0].base = &bases[0];
    textures[0].addressU = textures[0].addressV = 3;
    textures[0].scaleU = textures[0].scaleV = 1;
    textures[0].filter = 1;
    CubeMesh cube(1);
    Grid grid(20, 1);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    UseGrid(t, list, grid);
    t.base->textureCount = 1;
    t.base->textures = bases.data();
    t.model->textures = textures.data();
    t.materialBases[0].normalMapCount = c.hasMap;
    t.materialBases[0].firstNormalMap = 0;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    float n[3], length = 0;
    for (int k = 0; k < 3; ++k) {
      const float d = c.texel[k] / 255.0f * 2 - 1;
      const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};  // tangent, binormal, normal
      for (int a = 0; a < 3; ++a) n[a] = (k == 0 ? 0 : n[a]) + d * axis[k][a];
    }
    for (float v : n) length += v * v;
    float scale = 0;
    for (int a = 0; a < 3; ++a) scale += n[a] / std::sqrt(length) * toLight[a];
    const uint32_t expected = Lit(diffuse, ld, std::max(0.0f, scale));
    const uint32_t at = PixelAt(80, 60, 0);
    EXPECT_TRUE(Near(at, expected, 3)) << std::hex << at << " expected " << expected;
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
  Gfx_DeleteLight(light);
}

// A narrow highlight in the middle of the face, where the light straight from the camera's side
// is mirrored into the eye. Per-pixel lighting draws the same face whatever its cut; per-vertex
// lighting matches it on a fine cut, and on a face of four corners misses the highlight.
TEST_F(ModelD3D11Lighting, PerPixelLightingFindsTheHighlightBetweenTheVertices) {
  SetUpScene();
  struct Case {
    int cells, perPixel;
  };
  const Case cases[] = {{16, 0}, {16, 1}, {1, 0}, {1, 1}};
  const double offsets[][2] = {{0, 0}, {6, 0}, {15, 5}, {25, -10}, {-32, 30}};
  std::map<std::pair<int, int>, std::vector<uint32_t>> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cells << " cells, per pixel " << c.perPixel);
    Gfx_ClearDrawTarget(nullptr);
    Graphics_D3D11_StateCache.perPixelLighting = c.perPixel;
    CubeMesh cube(1);
    Grid grid(40, c.cells);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    const float diffuse[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    MakeCube(t, cube, list, diffuse);
    UseGrid(t, list, grid);
    ModelMaterial& m = t.materials[0];
    const float specular[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    std::memcpy(m.specular, specular, sizeof specular);
    m.power = 200;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    for (const auto& o : offsets) seen[{c.cells, c.perPixel}].push_back(PixelAt(80 + o[0], 60 + o[1], 0));
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
  const auto& finePixel = seen[{16, 1}];
  for (size_t i = 0; i < std::size(offsets); ++i) {
    SCOPED_TRACE(testing::Message() << "at " << offsets[i][0] << ", " << offsets[i][1]);
    const uint32_t fineVertex = seen[{16, 0}][i];
    EXPECT_TRUE(Near(fineVertex, finePixel[i], 3)) << std::hex << fineVertex << " per pixel " << finePixel[i];
    EXPECT_TRUE(Near(seen[{1, 1}][i], finePixel[i], 2)) << std::hex << seen[{1, 1}][i] << " fine " << finePixel[i];
  }
  // The highlight: white-ish in the middle per pixel, the corners' dim value per vertex.
  EXPECT_GT(Channel(finePixel[0], 1), 200);
  EXPECT_LT(Channel(seen[{1, 0}][0], 1) + 80, Channel(finePixel[0], 1)) << std::hex << seen[{1, 0}][0];
}

// Point and spot lights near the face: lit per pixel they fall off across it as per-vertex
// lighting on a fine cut gives them, and only the lights that are on count.
TEST_F(ModelD3D11Lighting, PointAndSpotLightsPerPixelMatchAFinelyCutFaceLitPerVertex) {
  SetUpScene();
  struct Case {
    const char* name;
    int type;
    float position[3], direction[3];
  };
  const Case cases[] = {
      {"point", 1, {90, 50, -30}, {0, 0, 1}},
      {"spot", 2, {70, 65, -50}, {0.2f, -0.1f, 1}},
  };
  const double offsets[][2] = {{0, 0}, {10, 0}, {20, 15}, {-25, -25}, {35, 5}, {-15, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < kLightMax; ++i)
      if (LightRecord* r = Lights.slots[i]) Gfx_SetLightEnableHandle(r->handle, 0);
    const int light = Gfx_CreateLight();
    LightParams& p = Gfx_FindLight(light)->params;
    p.type = c.type;
    std::memcpy(p.position, c.position, sizeof p.position);
    std::memcpy(p.direction, c.direction, sizeof p.direction);
    p.attenuation0 = 0.5f;
    p.attenuation1 = 0.01f;
    p.theta = 0.5f;
    p.phi = 1.6f;
    std::vector<uint32_t> seen[2];
    for (int perPixel = 0; perPixel < 2; ++perPixel) {
      Graphics_D3D11_StateCache.perPixelLighting = perPixel;
      seen[perPixel] = DrawFineFace(offsets);
    }
    for (size_t i = 0; i < std::size(offsets); ++i) {
      SCOPED_TRACE(testing::Message() << "at " << offsets[i][0] << ", " << offsets[i][1]);
      EXPECT_TRUE(Near(seen[0][i], seen[1][i], 3)) << std::hex << seen[0][i] << " per pixel " << seen[1][i];
    }
    // The light falls off: the face is not one colour.
    EXPECT_GT(std::abs(Channel(seen[1][0], 0) - Channel(seen[1][3], 0)), 20);
    Gfx_DeleteLight(light);
  }
}

// With double-precision matrices the frame's matrix is taken through the view on the processor and
// the device draws with an identity view; a point light near the face keeps its place beside the
// face all the same, lit per vertex and per pixel: the face looks as it does with float matrices.
// (Placed again by the identity view, the light would stand some 200 units off in camera space.)
TEST_F(ModelD3D11Lighting, APointLightKeepsItsPlaceUnderDoubleMatrices) {
  SetUpScene();
  for (int i = 0; i < kLightMax; ++i)
    if (LightRecord* r = Lights.slots[i]) Gfx_SetLightEnableHandle(r->handle, 0);
  const int light = Gfx_CreateLight();
  LightParams& p = Gfx_FindLight(light)->params;
  p.type = 1;
  const float position[3] = {90, 50, -30};
  std::memcpy(p.position, position, sizeof p.position);
  p.attenuation0 = 0.5f;
  p.attenuation1 = 0.01f;
  const double offsets[][2] = {{0, 0}, {10, 0}, {-25, -25}, {35, 5}};
  for (int perPixel = 0; perPixel < 2; ++perPixel) {
    std::vector<uint32_t> seen[2];
    for (int doubles = 0; doubles < 2; ++doubles) {
      SCOPED_TRACE(testing::Message() << "per pixel " << perPixel << ", double matrices " << doubles);
      Graphics_D3D11_StateCache.perPixelLighting = perPixel;
      GraphicsState.doubleMatrices = doubles;
      seen[doubles] = DrawFineFace(offsets, [](TestModel& t) {
        const double world[3][4] = {{1, 0, 0, 80}, {0, 1, 0, 60}, {0, 0, 1, 0}};
        std::memcpy(t.frames[0].localToWorldD, world, sizeof world);
      });
      GraphicsState.doubleMatrices = 0;
    }
    for (size_t i = 0; i < std::size(offsets); ++i) {
      SCOPED_TRACE(testing::Message() << "per pixel " << perPixel << " at " << offsets[i][0] << ", " << offsets[i][1]);
      // The same lighting, the transforms only rounded apart.
      EXPECT_TRUE(Near(seen[0][i], seen[1][i], 2)) << std::hex << seen[0][i] << " double " << seen[1][i];
    }
    EXPECT_GT(std::abs(Channel(seen[1][0], 0) - Channel(seen[1][2], 0)), 20) << "the light falls off across the face";
  }
  Gfx_DeleteLight(light);
}

// The toon types lit per pixel: flat faces under a directional light, so the gradations are read
// where per-vertex lighting reads them.
TEST_F(ModelD3D11Lighting, ToonFacesLitPerPixelTakeTheirGradationColours) {
  Graphics_D3D11_StateCache.perPixelLighting = 1;
  CheckToonCases();
}

// With a normal map the three-light set lights the toon types per pixel; a flat map bends no
// light, so they take the colours that per-vertex lighting gives them.
TEST_F(ModelD3D11Lighting, ToonFacesWithAFlatNormalMapTakeTheirGradationColours) { CheckToonCases(true); }

// The table the Direct3D 9 shaders run: normal maps, specular maps and lights past the third.
TEST_F(ModelD3D11Lighting, MapsAndPerPixelLightAgreeWithTheReference) {
  CheckMapAndPerPixelCases([] { EXPECT_NE(Graphics_D3D11_StateCache.pixelShader, nullptr) << "drawn by the model shaders"; });
}

// Drawn through the model path, a mesh takes the three-light set for three lights or fewer, with
// a normal map and with shadow maps in use too (both lit per pixel there, by slots 0-2), and the
// many-light set for more lights or when per-pixel lighting is asked for, unless the pack lacks
// that pair. The front end's count of lights chooses the set, the device's slots that are on key
// the many-light pixel shader.
TEST_F(ModelD3D11Lighting, LightsNormalMapsAndShadowMapsChooseTheLightSet) {
  SetUpScene();
  const int map = Gfx_MakeShadowMap(64, 64, 0, 0);
  ASSERT_NE(map, -1);
  struct Case {
    const char* name;
    int lights, normalMap, perPixel, shadowMap, type;
    bool packLacksManyLight;
    int vertex, pixel;
    int slotTurnedOff = -1;  // a device light slot turned off behind the front end's back
  };
  const Case cases[] = {
      {"a normal map, three lights", 3, 1, 0, 0, 0, false, D3D11ModelThreeLightVertexIndex(0, 0, 1, 0, 7),
       D3D11ModelThreeLightPixelIndex(0, 0, 1, 3, 0)},
      {"a normal map, four lights", 4, 1, 0, 0, 0, false, D3D11ModelManyLightVertexIndex(0, 0, 1, 0),
       D3D11ModelPerPixelPixelIndex(0, 1, 4, 0)},
      {"a normal map, one light, per pixel asked for", 1, 1, 1, 0, 0, false, D3D11ModelManyLightVertexIndex(0, 0, 1, 0),
       D3D11ModelPerPixelPixelIndex(0, 1, 1, 0)},
      {"three lights", 3, 0, 0, 0, 0, false, D3D11ModelLitIndex(0, 0, 7), D3D11ModelPixelIndex(0)},
      {"a shadow map in use, two lights", 2, 0, 0, 1, 0, false, D3D11ModelThreeLightVertexIndex(1, 0, 0, 0, 3),
       D3D11ModelThreeLightPixelIndex(1, 0, 0, 2, 0)},
      {"a shadow map in use, two lights, a normal map", 2, 1, 0, 1, 0, false,
       D3D11ModelThreeLightVertexIndex(1, 0, 1, 0, 3), D3D11ModelThreeLightPixelIndex(1, 0, 1, 2, 0)},
      {"a shadow map in use, four lights", 4, 0, 0, 1, 0, false, D3D11ModelManyLightVertexIndex(1, 0, 0, 0),
       D3D11ModelShadowedPixelIndex(D3D11ModelPerPixelPixelIndex(0, 0, 4, 0))},
      {"gradation toon, a normal map", 1, 1, 0, 0, 1, false, D3D11ModelThreeLightVertexIndex(0, 0, 1, 0, 1),
       D3D11ModelToon1ThreeLightIndex(0, 0, 0, 1, 1, 0)},
      {"sphere toon, a normal map", 1, 1, 0, 0, 2, false, D3D11ModelThreeLightVertexIndex(0, 0, 1, 0, 1),
       D3D11ModelToon2ThreeLightIndex(0, 0, 1, 0)},
      {"four lights, the pack without the many-light pixel shader", 4, 1, 0, 0, 0, true,
       D3D11ModelThreeLightVertexIndex(0, 0, 1, 0, 7), D3D11ModelThreeLightPixelIndex(0, 0, 1, 3, 0)},
      {"four lights counted, three slots on", 4, 1, 0, 0, 0, false, D3D11ModelManyLightVertexIndex(0, 0, 1, 0),
       D3D11ModelPerPixelPixelIndex(0, 1, 3, 0), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> extra;
    for (int i = 1; i < c.lights; ++i) extra.push_back(Gfx_CreateDirLight(0, 0, 1));
    Gfx_ApplyLights();
    if (c.slotTurnedOff >= 0) ASSERT_EQ(Graphics_D3D11_StateCache_SetLightEnable(c.slotTurnedOff, 0), 0);
    Graphics_D3D11_StateCache.perPixelLighting = c.perPixel;
    ShadowMapUse = ShadowMapUseState{};
    ShadowMapUse.slots[0] = c.shadowMap ? map : 0;
    ShadowMapUse.useCount = c.shadowMap;
    TexturedCube cube(c.type, c.normalMap);
    TestModel& t = cube.t;
    ASSERT_EQ(Graphics_D3D11_ExpandModelShaderPack(), 1);
    D3D11ShaderCode& manyPixel = D3D11ModelShaders.codes[D3D11ModelPerPixelPixelIndex(0, 1, 4, 0)];
    const D3D11ShaderCode kept = manyPixel;
    if (c.packLacksManyLight) manyPixel.code = nullptr;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    const int drawn = DrawModelNow(t.model);
    manyPixel = kept;
    ASSERT_EQ(drawn, 0);
    EXPECT_EQ(Graphics_D3D11_StateCache.vertexShader, Graphics_D3D11_ModelVertexShader(c.vertex));
    EXPECT_EQ(Graphics_D3D11_StateCache.pixelShader, Graphics_D3D11_ModelPixelShader(c.pixel));
    EXPECT_NE(Graphics_D3D11_StateCache.pixelShader, nullptr);
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
    for (int light : extra) Gfx_DeleteLight(light);
    Gfx_ApplyLights();
  }
  ShadowMapUse = ShadowMapUseState{};
  EXPECT_EQ(DeleteHandle(map), 0);
}

TEST_F(ModelD3D11Lighting, ALightSwitchedOffAndOnAgainLightsItsDeviceSlotAgain) {
  const int second = Gfx_CreateDirLight(0, 0, 1);
  ASSERT_NE(second, -1);
  Gfx_ApplyLights();
  const int slot = Gfx_FindLight(second)->deviceIndex;
  ASSERT_GE(slot, 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.lightEnable[slot], 1);
  // The sequence of a light turned off for a draw and on for the next: switched on again it
  // takes the same device index it had.
  ASSERT_EQ(Gfx_SetLightEnableHandle(second, 0), 0);
  Gfx_ApplyLights();
  EXPECT_EQ(Graphics_D3D11_StateCache.lightEnable[slot], 0);
  ASSERT_EQ(Gfx_SetLightEnableHandle(second, 1), 0);
  Gfx_ApplyLights();
  EXPECT_EQ(Gfx_FindLight(second)->deviceIndex, slot);
  EXPECT_EQ(Graphics_D3D11_StateCache.lightEnable[slot], 1) << "the light's slot is on again";
  Gfx_DeleteLight(second);
  Gfx_ApplyLights();
}

}  // namespace
