// A model drawn through the Direct3D 11 back end in a real window: the lit cube of the Direct3D 9
// test through DrawModelNow, read back where its frame matrix puts it, in the same colours as the
// Direct3D 9 picture; skinning on the processor; and the device objects given back at the end.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Api.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11ModelShader.h"
#include "VdD3D11StateCache.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsDrawSettingsExtra.h"
#include "VdGraphicsStart.h"
#include "VdModelD3D11.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "WindowTestTurn.h"
#include "library/LogCapture.h"
#include "library/ModelCube.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using modelfix::ModelPlan;
using modelfix::TestModel;
using namespace modelcube;

int LiveTotal() {
  int total = 0;
  for (int count : D3D11Api.liveCounts) total += count;
  return total;
}

class ModelD3D11 : public vdtest::D3D11LibraryWindow {
 protected:
  ModelD3D11() { ShareStart(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartLibrary("VdModel11", kW, kH));
    ASSERT_EQ(ModelModule.started, 1);
  }
};

TEST_F(ModelD3D11, LitCubeIsDrawnWhereItsFrameMatrixPutsIt) {
  const float* ld = SetUpScene();
  CubeMesh cube(15);
  ModelTriangleList list;
  TestModel t(ModelPlan{{-1}, {{0}}});
  const float diffuse[4] = {0.8f, 0.4f, 0.2f, 1.0f};
  ASSERT_NO_FATAL_FAILURE(PlaceCube(t, cube, list, diffuse, 110, 60));
  ASSERT_EQ(DrawModelNow(t.model), 0);

  double centre[3], left[3];
  Gfx_ProjectToScreen(110, 60, -15, centre);
  Gfx_ProjectToScreen(80, 60, -15, left);
  ASSERT_GT(centre[0], 5);
  ASSERT_LT(centre[0], kW - 5);
  // The lit front face: material diffuse times the light's diffuse, as the Direct3D 9 picture.
  const uint32_t expected = Lit(diffuse, ld);
  const uint32_t at = ReadPixel(static_cast<int>(centre[0]), static_cast<int>(centre[1]));
  EXPECT_TRUE(Near(at, expected, 3)) << std::hex << at << " expected " << expected;
  EXPECT_EQ(ReadPixel(static_cast<int>(left[0]), static_cast<int>(left[1])), 0u) << "the untranslated place stays clear";
  // The end of the draw puts the front end's world matrix back into the constants.
  float rows[12];
  std::memcpy(rows, D3D11BaseConstants[kD3D11VertexBaseConstants]->shadow + kD3D11WorldRowsOffset, sizeof rows);
  EXPECT_EQ(rows[3], GraphicsState.draw.worldMatrixF[12]);
  // The released buffer leaves the binding cache, so a new buffer at its address is bound again.
  void* drawnFrom = list.bufferRecord->block.vertexBuffer;
  ASSERT_EQ(Graphics_D3D11_StateCache.vertexBuffer, drawnFrom);
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  EXPECT_NE(Graphics_D3D11_StateCache.vertexBuffer, drawnFrom);
}

// The light's angle, its colour and the material's ambient and emissive reach the picture as the
// fixed-function lighting of the Direct3D 9 back end gives them.
TEST_F(ModelD3D11, LightingFollowsTheMaterialAndTheLight) {
  struct Case {
    const char* name;
    double direction[3];
    float emissive[3];
    float scale;  // of material diffuse x light diffuse
  };
  const float diffuse[4] = {0.6f, 0.8f, 0.4f, 1.0f};
  const Case cases[] = {
      {"straight on", {0, 0, 1}, {0, 0, 0}, 1.0f},
      {"at 60 degrees", {0.8660254, 0, 0.5}, {0, 0, 0}, 0.5f},
      {"from behind", {0, 0, -1}, {0, 0, 0}, 0.0f},
      {"emissive added", {0, 0, -1}, {0.25f, 0.5f, 0.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpScene();
    const int light = Gfx_CreateDirLight(c.direction[0], c.direction[1], c.direction[2]);
    for (int i = 0; i < kLightMax; ++i)
      if (LightRecord* r = Lights.slots[i]; r && r->handle != light) Gfx_SetLightEnableHandle(r->handle, 0);
    const float* ld = Gfx_FindLight(light)->params.diffuse;
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    std::memcpy(t.materials[0].emissive, c.emissive, sizeof c.emissive);
    t.frames[0].localToWorld[0][3] = 80;
    t.frames[0].localToWorld[1][3] = 60;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    uint32_t expected = Lit(diffuse, ld, c.scale);
    for (int ch = 0; ch < 3; ++ch) {
      const int shift = 16 - 8 * ch;
      const int v = static_cast<int>((expected >> shift) & 0xFF) + static_cast<int>(c.emissive[ch] * 255 + 0.5f);
      expected = (expected & ~(0xFFu << shift)) | static_cast<uint32_t>(v > 255 ? 255 : v) << shift;
    }
    const uint32_t at = PixelAt(80, 60, -15);
    EXPECT_TRUE(Near(at, expected, 3)) << std::hex << at << " expected " << expected;
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
    Gfx_DeleteLight(light);
  }
}

// Every light that is on reaches the picture: past three the many-light shaders take all six
// slots of the device, each while it is on.
TEST_F(ModelD3D11, EveryLightThatIsOnLightsTheCube) {
  struct Case {
    int lights, off;  // lights made; of them, how many switched off again
    float diffuse;
  };
  const Case cases[] = {{3, 0, 0.3f}, {4, 0, 0.2f}, {6, 0, 0.15f}, {6, 2, 0.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lights << " lights, " << c.off << " off");
    SetUpScene();
    for (int i = 0; i < kLightMax; ++i)
      if (LightRecord* r = Lights.slots[i]) Gfx_SetLightEnableHandle(r->handle, 0);
    std::vector<int> made;
    for (int i = 0; i < c.lights; ++i) made.push_back(Gfx_CreateDirLight(0, 0, 1));
    for (int i = 0; i < c.off; ++i) Gfx_SetLightEnableHandle(made[i * 2], 0);
    const float diffuse[4] = {c.diffuse, c.diffuse, c.diffuse, 1.0f};
    const float* ld = Gfx_FindLight(made.back())->params.diffuse;
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    t.frames[0].localToWorld[0][3] = 80;
    t.frames[0].localToWorld[1][3] = 60;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    const uint32_t expected = Lit(diffuse, ld, static_cast<float>(c.lights - c.off));
    const uint32_t at = PixelAt(80, 60, -15);
    EXPECT_TRUE(Near(at, expected, 3)) << std::hex << at << " expected " << expected;
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
    for (int light : made) Gfx_DeleteLight(light);
  }
}

// A half-transparent cube against the material's alpha test: function 5 (greater) is the shaders'
// own test, any other function compares by the function; without the test everything passes.
TEST_F(ModelD3D11, AlphaTestDiscardsByTheMaterialsFunction) {
  struct Case {
    int enable, func, ref;
    bool drawn;
  };
  const Case cases[] = {{1, 5, 200, false}, {1, 5, 100, true}, {1, 2, 200, true},
                        {1, 2, 100, false}, {1, 3, 128, true}, {0, 2, 200, true}};
  const float* ld = SetUpScene();
  const float diffuse[4] = {0.8f, 0.4f, 0.2f, 0.5f};  // alpha 128 of 255
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "enable " << c.enable << " func " << c.func << " ref " << c.ref);
    Gfx_ClearDrawTarget(nullptr);
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    t.materials[0].alphaTestEnable = c.enable;
    t.materials[0].alphaTestFunc = c.func;
    t.materials[0].alphaTestRef = c.ref;
    t.frames[0].localToWorld[0][3] = 80;
    t.frames[0].localToWorld[1][3] = 60;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    const uint32_t at = PixelAt(80, 60, -15);
    if (c.drawn) {
      EXPECT_TRUE(Near(at, Lit(diffuse, ld), 3)) << std::hex << at;
    } else {
      EXPECT_EQ(at, 0u);
    }
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
}

// A quad whose left and right edges follow two bones: as a four-bone list blended by the vertex
// shader from the skinning constants, and as free weights skinned on the processor and drawn with
// the rigid shaders from the list's uploaded range.
TEST_F(ModelD3D11, SkinnedQuadIsStretchedByItsBones) {
  const float* ld = SetUpScene();
  const float diffuse[4] = {0.5f, 0.5f, 1.0f, 1.0f};
  const float leftBone[3][4] = {{1, 0, 0, 95}, {0, 1, 0, 60}, {0, 0, 1, 0}};
  const float rightBone[3][4] = {{1, 0, 0, 115}, {0, 1, 0, 60}, {0, 0, 1, 0}};
  const float unused[3][4] = {{1, 0, 0, 500}, {0, 1, 0, 500}, {0, 0, 1, 0}};
  // Frame matrix 0 is none of the list's bones, so a list index taken for a frame index shows.
  const float* table[3] = {&unused[0][0], &leftBone[0][0], &rightBone[0][0]};
  const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
  for (const uint16_t kind : {uint16_t{kModelSkin4}, uint16_t{kModelFreeWeights}}) {
    SCOPED_TRACE(kind);
    Gfx_ClearDrawTarget(nullptr);
    CubeMesh cube(1);  // only its mesh vertex records and normals are used
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    t.frames[0].boneMatrices = table;
    t.model->frameMatrixCount = 3;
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
      // Half the weight on each of two slots of the same bone: the blend adds both.
      skin[i].bones[0] = skin[i].bones[1] = static_cast<uint8_t>(right);
      skin[i].weights[0] = skin[i].weights[1] = 0.5f;
      free[i] = {};
      std::memcpy(free[i].v.position, p, 12);
      std::memcpy(free[i].v.normal, n, 12);
      free[i].v.pairs[0] = {1 + right, 1.0f};
      free[i].endBone = -1;
    }
    static const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    list.kind = kind;
    list.vertexCount = 4;
    list.indexCount = 6;
    list.indices = indices;
    list.boneCount = 2;
    list.bones[0] = 1;
    list.bones[1] = 2;
    list.maxWeights = 2;
    list.positionStride = sizeof(Free);
    list.vertices = kind == kModelSkin4 ? static_cast<const void*>(skin.data()) : static_cast<const void*>(free.data());
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    EXPECT_EQ(list.d3d11SkinnedVertices != nullptr, kind == kModelFreeWeights);
    // Unskinned the quad would reach x = 10; the bones stretch it from 85 to 125.
    EXPECT_TRUE(Near(PixelAt(122, 60, 0), Lit(diffuse, ld), 3)) << std::hex << PixelAt(122, 60, 0);
    EXPECT_TRUE(Near(PixelAt(88, 60, 0), Lit(diffuse, ld), 3)) << std::hex << PixelAt(88, 60, 0);
    EXPECT_EQ(PixelAt(80, 60, 0), 0u);
    EXPECT_EQ(PixelAt(130, 60, 0), 0u);
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
}

TEST_F(ModelD3D11, PackDrawnCopiesLandWhereTheirMatricesPutThem) {
  CheckPackDrawCases([] { return GraphicsState.DrawCallCount; }, [] {});
}

// With double-precision matrices a model far from the origin lands where it belongs: the frame's
// (or its bones') double matrix is taken through the view on the processor, the device draws with
// an identity view, and the front end's view is put back after the draw. Free-weight lists blend
// their bones from the double table.
TEST_F(ModelD3D11, DoubleMatricesKeepAFarModelInPlace) {
  struct Case {
    uint16_t kind;
    double origin;  // of the scene: a float holds 1e9 only to the nearest 64
  };
  const Case cases[] = {{kModelRigid, 1e9}, {kModelSkin4, 1e9}, {kModelFreeWeights, 0}};
  const float diffuse[4] = {0.8f, 0.6f, 0.2f, 1.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    const float* ld = SetUpScene();
    GraphicsState.doubleMatrices = 1;
    const double eye[3] = {c.origin + 80, 60, -200}, target[3] = {c.origin + 80, 60, 0}, up[3] = {0, 1, 0};
    Gfx_SetCameraLookAt(eye, target, up);
    CubeMesh cube(c.kind == kModelRigid ? 15 : 1);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    t.frames[0].localToWorld[0][3] = 1e6f;  // the float matrix is not the one drawn, nor box-tested
    t.frameBases[0].noBoxTest = 0;
    const float box[6] = {-15, -15, -15, 15, 15, 15};
    std::memcpy(t.frameBases[0].box, box, sizeof box);
    const double world[3][4] = {{1, 0, 0, c.origin + 110}, {0, 1, 0, 60}, {0, 0, 1, 0}};
    std::memcpy(t.frames[0].localToWorldD, world, sizeof world);
    // The quads stand before the cube of the first case, whose depth stays.
    const double leftBone[3][4] = {{1, 0, 0, c.origin + 95}, {0, 1, 0, 60}, {0, 0, 1, -20}};
    const double rightBone[3][4] = {{1, 0, 0, c.origin + 115}, {0, 1, 0, 60}, {0, 0, 1, -20}};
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
      std::memcpy(skin[i].position, p, 12);
      std::memcpy(skin[i].normal, n, 12);
      skin[i].bones[0] = static_cast<uint8_t>(right);
      skin[i].weights[0] = 1.0f;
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
      list.maxWeights = 1;
      list.positionStride = sizeof(Free);
      list.vertices = c.kind == kModelSkin4 ? static_cast<const void*>(skin.data()) : static_cast<const void*>(free.data());
    }
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    // The cube spans 95 to 125 across, the quad 85 to 125.
    const double z = c.kind == kModelRigid ? -15 : -20;
    for (double x : {98.0, 110.0, 122.0})
      EXPECT_TRUE(Near(PixelAt(c.origin + x, 60, z), Lit(diffuse, ld), 3)) << x << ": " << std::hex << PixelAt(c.origin + x, 60, z);
    EXPECT_EQ(PixelAt(c.origin + 80, 60, z), 0u);
    EXPECT_EQ(PixelAt(c.origin + 130, 60, z), 0u);
    float rows[12];
    std::memcpy(rows, D3D11BaseConstants[kD3D11VertexBaseConstants]->shadow + kD3D11ViewRowsOffset, sizeof rows);
    EXPECT_EQ(rows[3], GraphicsState.draw.viewMatrixF[12]) << "the view is put back";
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
    GraphicsState.doubleMatrices = 0;
  }
}

// The model's own vertex buffer of a shaped list, rewritten from the shaped positions.
TEST_F(ModelD3D11, ShapeMovesTheVerticesOfItsMeshByItsRate) { CheckShapeCases(); }

TEST_F(ModelD3D11, NarrowedDrawAreaCutsTheCubeWithoutMovingIt) { CheckDrawAreaCases({true}); }

// The projection rows of the vertex base constants hold the matrix's columns.
TEST_F(ModelD3D11, DrawAreaProjectionReachesTheVertexConstants) {
  CheckDrawAreaProjection(
      [] {
        float rows[16];
        std::memcpy(rows, D3D11BaseConstants[kD3D11VertexBaseConstants]->shadow + kD3D11ProjectionOffset, sizeof rows);
        std::array<float, 16> m{};
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) m[r * 4 + c] = rows[c * 4 + r];
        return m;
      },
      [] {
        const D3D11_VIEWPORT& v = Graphics_D3D11_StateCache.viewport;
        return std::array<float, 4>{v.TopLeftX, v.TopLeftY, v.Width, v.Height};
      });
}

// A second diffuse layer over the first by its blend mode.
TEST_F(ModelD3D11, SecondLayerLiesOverTheFirstByItsBlendMode) { CheckSecondLayerCases(); }

// Toon faces take their gradation texture's colours at the lit and the shadowed end, as the
// Direct3D 9 picture gives them.
TEST_F(ModelD3D11, ToonFacesTakeTheirGradationColours) { CheckToonCases(); }

// Each lit cube takes its material's ambient colour under its material's ambient light.
TEST_F(ModelD3D11, LitFacesTakeTheirMaterialsAmbientUnderTheirAmbientLight) { CheckMaterialAmbientCases(true); }

// With lighting off a toon cube reads its gradation at the lit end, also on a face that the light
// does not reach, and has no highlight for its specular gradation to add or lay over.
TEST_F(ModelD3D11, UnlitToonReadsTheLitEndOfItsGradation) {
  SetUpScene();
  const int behind = Gfx_CreateDirLight(0, 0, -1);
  for (int i = 0; i < kLightMax; ++i)
    if (LightRecord* r = Lights.slots[i]; r && r->handle != behind) Gfx_SetLightEnableHandle(r->handle, 0);
  Gfx_SetLightingEnable(0);
  constexpr uint32_t kShadowBand = 0x4080C0, kLitBand = 0xF0E0D0;
  const float warm[3] = {1.0f, 0.5f, 0.25f};
  const int cases[][2] = {{1, 1}, {1, 0}, {2, 1}};  // type, specular-gradation blend
  for (const auto& [type, specularBlend] : cases) {
    SCOPED_TRACE(testing::Message() << "type " << type << " specular blend " << specularBlend);
    Gfx_ClearDrawTarget(nullptr);
    std::vector<ModelTextureBase> bases(1);
    bases[0].graph = TwoBandGraph(kShadowBand, kLitBand);
    std::vector<ModelTexture> textures(1);
    textures[0].base = &bases[0];
    textures[0].addressU = textures[0].addressV = 3;
    textures[0].scaleU = textures[0].scaleV = 1;
    textures[0].filter = 1;
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    const float diffuse[4] = {warm[0], warm[1], warm[2], 1.0f};
    MakeCube(t, cube, list, diffuse);
    t.base->textureCount = 1;
    t.base->textures = bases.data();
    t.model->textures = textures.data();
    t.materialBases[0].type = type;
    ModelMaterial& m = t.materials[0];
    m.diffuseGradation = 0;
    m.diffuseGradationBlend = 2;
    m.specularGradation = -1;
    m.specularGradationBlend = specularBlend;
    t.frames[0].localToWorld[0][3] = 80;
    t.frames[0].localToWorld[1][3] = 60;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    const uint32_t at = PixelAt(80, 60, -15), expected = Times(kLitBand, warm);
    EXPECT_TRUE(Near(at, expected, 3)) << std::hex << at << " expected " << expected;
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
  Gfx_SetLightingEnable(1);
  Gfx_DeleteLight(behind);
}

// A face lit head-on reads the default ramps at their lit end, coordinate 1: the mesh draw reads
// them clamped whatever addressing their slots kept from an earlier mesh, where a wrapping
// sampler would blend the ramp's dark start into its lit end.
TEST_F(ModelD3D11, DefaultRampsAreReadClampedWhateverTheirSlotsKept) {
  SetUpScene();
  uint32_t seen[2] = {};
  const D3D11_TEXTURE_ADDRESS_MODE kept[2] = {D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_WRAP};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(testing::Message() << "slots kept address mode " << kept[k]);
    Gfx_ClearDrawTarget(nullptr);
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    const float diffuse[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    MakeCube(t, cube, list, diffuse);
    t.materialBases[0].type = 1;
    ModelMaterial& m = t.materials[0];
    m.diffuseGradation = -1;
    m.diffuseGradationBlend = 2;
    m.specularGradation = -1;
    m.specularGradationBlend = 1;
    const float noHighlight[4] = {0, 0, 0, 1};
    std::memcpy(m.specular, noHighlight, sizeof noHighlight);
    t.frames[0].localToWorld[0][3] = 80;
    t.frames[0].localToWorld[1][3] = 60;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    for (int slot : {3, 4}) ASSERT_EQ(Graphics_D3D11_StateCache_SetTextureAddressUVW(kept[k], kept[k], kept[k], slot), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    seen[k] = PixelAt(80, 60, -15);
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
  EXPECT_NE(seen[0], 0u) << "the face is drawn";
  EXPECT_TRUE(Near(seen[1], seen[0], 1)) << std::hex << seen[1] << " clamped " << seen[0];
}

// The round toon cube of the Direct3D 9 test: the four-step ramp read at 1/sqrt(3) on the faces,
// and the shell pushed out along the normals in the outline colour around them.
TEST_F(ModelD3D11, ToonOutlineShellTakesTheOutlineColour) {
  SetUpScene();
  RoundCube cube(15);
  ModelTriangleList list{};
  TestModel t(ModelPlan{{-1}, {{0}}});
  const float diffuse[4] = {0.8f, 0.6f, 0.4f, 1.0f};
  MakeToonCube(t, cube, list, diffuse);
  ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
  ASSERT_EQ(DrawModelNow(t.model), 0);
  const uint32_t toon = static_cast<uint32_t>(204 * 0xAA / 255) << 16 | static_cast<uint32_t>(153 * 0xAA / 255) << 8 |
                        static_cast<uint32_t>(102 * 0xAA / 255);
  EXPECT_TRUE(Near(PixelAt(80, 60, -15), toon, 3)) << std::hex << PixelAt(80, 60, -15) << " expected " << toon;
  EXPECT_EQ(PixelAt(97, 60, -15), 0x0000FFu);
  EXPECT_EQ(PixelAt(125, 60, -15), 0u);
  // With an outline of no width the pass does not run.
  Gfx_ClearDrawTarget(nullptr);
  t.materials[0].outlineWidth = 0;
  ASSERT_EQ(DrawModelNow(t.model), 0);
  EXPECT_EQ(PixelAt(97, 60, -15), 0u);
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
}

// The special draw mode draws without blending and never keeps the destination's alpha, whatever
// the material's blend mode and the front end's keep-alpha setting; the device state shows it
// after the draw.
TEST_F(ModelD3D11, SpecialDrawModeDrawsWithoutBlending) {
  SetUpScene();
  struct Case {
    int special, blend, keep;
    int mode, keepAlpha;  // in the device state after the draw
  };
  const Case cases[] = {{0, 1, 1, 1, 1}, {1, 1, 1, 0, 0}, {0, 0, 1, 0, 1}, {1, 0, 1, 0, 0}, {1, 2, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "special " << c.special << " blend " << c.blend << " keep " << c.keep);
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    const float diffuse[4] = {1, 1, 1, 1};
    MakeCube(t, cube, list, diffuse);
    t.materials[0].blendMode = c.blend;
    ModelModule.specialDrawMode = c.special;
    // The front end's setting, changed with no 2-D draw after it to carry it to the back end.
    GraphicsDrawExtra.keepDestAlpha = c.keep;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache.blendMode, c.mode);
    EXPECT_EQ(Graphics_D3D11_StateCache.keepDestAlpha, c.keepAlpha);
    ModelModule.specialDrawMode = 0;
    GraphicsDrawExtra.keepDestAlpha = 0;
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
}

// A mesh whose frame moves its texture coordinates takes the device's transform for its own draw
// only: the front end's next draw sends its own (none) again.
TEST_F(ModelD3D11, AFramesTextureTransformEndsWithTheMeshDraw) {
  SetUpScene();
  CubeMesh cube(15);
  ModelTriangleList list;
  TestModel t(ModelPlan{{-1}, {{0}}});
  const float diffuse[4] = {1, 1, 1, 1};
  MakeCube(t, cube, list, diffuse);
  ModelFrame& frame = t.frames[0];
  const float shift[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, 0, 1};
  std::memcpy(frame.textureTransform, shift, sizeof shift);
  frame.textureTransformSet = 1;
  ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
  // A front-end draw first, which has sent the front end's transform already.
  ASSERT_EQ(Gfx_DrawFilledBox(0, 0, 4, 4, 0xFFFFFF), 0);
  ASSERT_EQ(FlushVertexBatch(0), 0);
  ASSERT_EQ(DrawModelNow(t.model), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.texTransformEnable, 1);
  ASSERT_EQ(Gfx_DrawFilledBox(0, 0, 4, 4, 0xFFFFFF), 0);
  ASSERT_EQ(FlushVertexBatch(0), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.texTransformEnable, 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.texTransform[12], 0.0f);
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
}

// A diffuse texture scaled by its entry scales the mesh's texture coordinates: the frame's own
// transform times the scale when the frame has one, the scale alone when it has none, whatever
// matrix the frame still stores from a transform it no longer uses.
TEST_F(ModelD3D11, ATexturesScaleTakesTheFramesTransformOnlyWhenItHasOne) {
  SetUpScene();
  const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, 0, 1};
  struct Case {
    const char* name;
    int frameTransform;
    float expected[16];
  };
  const Case cases[] = {
      {"the frame's transform", 1, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, 0, 1}},
      {"a transform the frame no longer uses", 0, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TexturedCube cube(0, 0);
    TestModel& t = cube.t;
    cube.textures[0].scaleU = 2;
    cube.textures[0].scaleV = 3;
    t.materials[0].diffuseLayerCount = 1;
    t.materials[0].firstLayerTexture = 0;
    std::memcpy(t.frames[0].textureTransform, shift, sizeof shift);
    t.frames[0].textureTransformSet = c.frameTransform;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache.texTransformEnable, 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Graphics_D3D11_StateCache.texTransform[i], c.expected[i]) << "entry " << i;
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
}

// The special material types 3 to 8 and the special draw mode have shaders of their own: each is
// drawn, for types 3 to 8 and every sort of light, and nothing is logged.
TEST_F(ModelD3D11, SpecialMaterialsAndTheSpecialDrawModeAreDrawn) {
  SetUpScene();
  struct Case {
    const char* name;
    int type, special;
    int vertex, pixel;
  };
  const Case cases[] = {
      {"type 3", 3, 0, D3D11ModelUnlitIndex(0, 0, 0), D3D11ModelPixelIndex(0)},
      {"type 5", 5, 0, D3D11ModelUnlitIndex(0, 0, 0), D3D11ModelPixelIndex(0)},
      {"type 8", 8, 0, D3D11ModelUnlitIndex(0, 0, 0), D3D11ModelPixelIndex(0)},
      {"special draw mode", 0, 1, D3D11ModelManyLightVertexIndex(0, 0, 0, 0), D3D11ModelPerPixelPixelIndex(0, 0, 1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gfx_ClearDrawTarget(nullptr);
    TexturedCube cube(c.type, 0);
    TestModel& t = cube.t;
    t.frames[0].localToWorld[0][3] = 80;
    t.frames[0].localToWorld[1][3] = 60;
    ModelModule.specialDrawMode = c.special;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    vdtest::LogCapture log;
    ASSERT_EQ(DrawModelNow(t.model), 0);
    EXPECT_NE(PixelAt(80, 60, -15), 0u);
    EXPECT_FALSE(log.Contains("MV1_D3D11_ShaderSetup")) << log.Text();
    EXPECT_EQ(Graphics_D3D11_StateCache.vertexShader, Graphics_D3D11_ModelVertexShader(c.vertex));
    EXPECT_EQ(Graphics_D3D11_StateCache.pixelShader, Graphics_D3D11_ModelPixelShader(c.pixel));
    ModelModule.specialDrawMode = 0;
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
}

// Variants without shaders fail through the selection's failure path: the list is not drawn and
// the failure is logged, at the pixel shader (their vertex shaders, the pack's lit, unlit and
// many-light ones, are made and set first), with the message of the set chosen (a normal-mapped mesh under one light
// takes the three-light set, whose shader the pack is made to lack here); the library then ends
// with no device object alive.
TEST_F(ModelD3D11, VariantsWithoutShadersAreNotDrawnAndTheEndLeavesNothingAlive) {
  SetUpScene();
  struct Case {
    const char* name;
    int type, special, normalMap;
    const char* logged;
    int vertex;        // the vertex shader set before the failure
    int missing = -1;  // a pixel-shader entry the pack is made to lack
  };
  const Case cases[] = {
      {"material type above 8", 9, 0, 0, "MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その２",
       D3D11ModelLitIndex(0, 0, 1)},
      {"special draw mode, the pack without its pixel shader", 0, 1, 0,
       "MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その１", D3D11ModelManyLightVertexIndex(0, 0, 0, 0),
       D3D11ModelPerPixelPixelIndex(0, 0, 1, 0)},
      {"a normal map, the pack without its three-light shader", 0, 0, 1,
       "MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その２", D3D11ModelThreeLightVertexIndex(0, 0, 1, 0, 1),
       D3D11ModelThreeLightPixelIndex(0, 0, 1, 1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gfx_ClearDrawTarget(nullptr);
    TexturedCube cube(c.type, c.normalMap);
    TestModel& t = cube.t;
    t.frames[0].localToWorld[0][3] = 80;
    t.frames[0].localToWorld[1][3] = 60;
    ModelModule.specialDrawMode = c.special;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(Graphics_D3D11_ExpandModelShaderPack(), 1);
    D3D11ShaderCode kept{};
    if (c.missing >= 0) {
      kept = D3D11ModelShaders.codes[c.missing];
      D3D11ModelShaders.codes[c.missing].code = nullptr;
    }
    vdtest::LogCapture log;
    const int drawn = DrawModelNow(t.model);
    if (c.missing >= 0) D3D11ModelShaders.codes[c.missing] = kept;
    ASSERT_EQ(drawn, 0);
    EXPECT_EQ(PixelAt(80, 60, -15), 0u);
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    EXPECT_FALSE(log.Contains("頂点シェーダーの作成に失敗しました")) << log.Text();
    EXPECT_EQ(Graphics_D3D11_StateCache.vertexShader, Graphics_D3D11_ModelVertexShader(c.vertex));
    ModelModule.specialDrawMode = 0;
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
  EndLibrary();
  EXPECT_EQ(D3D11Api.device, nullptr);
  EXPECT_EQ(LiveTotal(), 0);
  EXPECT_EQ(D3D11ModelShaders.expanded, 0);
}

}  // namespace
