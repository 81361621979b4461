// A model drawn through the Direct3D 9 back end in a real window: a lit cube made by the test,
// through DrawModelNow, read back where its frame matrix puts it; and the begin-draw state.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ModelCube.h"
#include "ModelD3D9Start.h"
#include "ModelFixture.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9ModelShader.h"
#include "VdD3D9Shader.h"
#include "VdD3D9State.h"
#include "VdGraphicsBackend.h"
#include "VdCamera.h"
#include "VdColorFormat.h"
#include "VdGraphicsStart.h"
#include "VdLight.h"
#include "VdMask.h"
#include "VdModelBuffers.h"
#include "VdModelD3D9.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "WindowTestTurn.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using modelfix::ModelPlan;
using modelfix::TestModel;
using namespace modelcube;

class ModelD3D9 : public ModelD3D9Case {
 protected:
  ModelD3D9() : ModelD3D9Case("VdModel", false) { ShareStart(); }
};

TEST_F(ModelD3D9, LitCubeIsDrawnWhereItsFrameMatrixPutsIt) {
  const float* ld = SetUpScene();

  // The lists outlive the model, whose release frees their work arrays.
  CubeMesh cube(15);
  ModelTriangleList list;
  TestModel t(ModelPlan{{-1}, {{0}}});
  const float diffuse[4] = {0.8f, 0.4f, 0.2f, 1.0f};
  MakeCube(t, cube, list, diffuse);
  // The frame moves the cube 30 to the right of the view's centre.
  t.frames[0].localToWorld[0][3] = 110;
  t.frames[0].localToWorld[1][3] = 60;

  ASSERT_EQ(DrawModelNow(t.model), 0);
  EXPECT_EQ(GraphicsState.draw.cameraApplied, 0);

  double centre[3], left[3];
  Gfx_ProjectToScreen(110, 60, -15, centre);
  Gfx_ProjectToScreen(80, 60, -15, left);
  ASSERT_GT(centre[0], 5);
  ASSERT_LT(centre[0], kW - 5);
  // The lit front face: material diffuse times the light's diffuse, nothing else.
  const uint32_t expected = Lit(diffuse, ld);
  const uint32_t at = ReadPixel(static_cast<int>(centre[0]), static_cast<int>(centre[1]));
  EXPECT_TRUE(Near(at, expected, 3)) << std::hex << at << " expected " << expected;
  EXPECT_EQ(ReadPixel(static_cast<int>(left[0]), static_cast<int>(left[1])), 0u) << "the untranslated place stays clear";
  // The next ordinary draw sets its own state again.
  EXPECT_EQ(Graphics_D3D9_StateCache.drawMode, 3);
  EXPECT_EQ(Graphics_D3D9_DrawState.alphaTestMode, -1);
}

TEST_F(ModelD3D9, BeginDrawSetsFillModeAndBeginsTheMaskOnce) {
  TestModel t(ModelPlan{{-1}, {{0}}});
  for (const int wire : {1, 0}) {
    t.model->wireframe = static_cast<uint8_t>(wire);
    ModelBackend_BeginDraw(t.model);
    EXPECT_EQ(Graphics_D3D9_StateCache.fillMode, wire ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    EXPECT_EQ(Graphics_D3D9_StateCache.shadeMode, D3DSHADE_GOURAUD);
  }
  ASSERT_EQ(Mask_CreateScreen(), 0);
  Mask_SetEnable(1);
  const int nesting = MaskState.nesting;
  ModelBackend_BeginDraw(t.model);
  EXPECT_EQ(MaskState.nesting, nesting + 1);
  EXPECT_EQ(MaskState.deferredEnd, 1);
  ModelBackend_BeginDraw(t.model);
  EXPECT_EQ(MaskState.nesting, nesting + 1) << "a second model does not begin it again";
  Mask_SetEnable(0);
  Mask_DeleteScreen();
}

// A masked model draw leaves its mask end open so that the models of a frame combine once; the
// present and a clear finish it first.
TEST_F(ModelD3D9, AnOpenMaskEndIsFinishedBeforeThePresentAndAClear) {
  TestModel t(ModelPlan{{-1}, {{0}}});
  ASSERT_EQ(Mask_CreateScreen(), 0);
  Mask_SetEnable(1);
  const int nesting = MaskState.nesting;
  struct Case {
    const char* name;
    void (*action)();
  };
  const Case cases[] = {{"present", [] { Gfx_Flip(); }}, {"clear", [] { Gfx_ClearDrawTarget(nullptr); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBackend_BeginDraw(t.model);
    ASSERT_EQ(MaskState.deferredEnd, 1);
    c.action();
    EXPECT_EQ(MaskState.deferredEnd, 0);
    EXPECT_EQ(MaskState.nesting, nesting);
  }
  Mask_SetEnable(0);
  Mask_DeleteScreen();
}

// Models drawn through the mask test against the screen's depth as unmasked ones do: a far cube
// drawn after a near one stays behind it. For the 160 x 120 screen the mask screen and the
// screen's depth surface are both 256 x 128.
TEST_F(ModelD3D9, DrawingThroughTheMaskTestsAgainstTheScreenDepth) {
  const float* ld = SetUpScene();
  const float nearColour[4] = {0.8f, 0.2f, 0.2f, 1.0f}, farColour[4] = {0.2f, 0.2f, 0.8f, 1.0f};
  CubeMesh nearCube(10), farCube(30);
  ModelTriangleList nearList, farList;
  TestModel nearModel(ModelPlan{{-1}, {{0}}}), farModel(ModelPlan{{-1}, {{0}}});
  ASSERT_NO_FATAL_FAILURE(PlaceCube(nearModel, nearCube, nearList, nearColour, 80, 60));
  ASSERT_NO_FATAL_FAILURE(PlaceCube(farModel, farCube, farList, farColour, 80, 60));
  farModel.frames[0].localToWorld[2][3] = 60;
  ASSERT_EQ(Mask_CreateScreen(), 0);
  ASSERT_EQ(Mask_FillScreen(0), 0);
  for (const bool masked : {false, true}) {
    SCOPED_TRACE(masked ? "through the mask" : "unmasked");
    Mask_SetEnable(masked ? 1 : 0);
    Gfx_ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawModelNow(nearModel.model), 0);
    ASSERT_EQ(DrawModelNow(farModel.model), 0);
    // Ending the mask puts the drawing through it on the screen.
    Mask_SetEnable(0);
    const uint32_t centre = PixelAt(80, 60, -10), beside = PixelAt(100, 60, 30);
    EXPECT_TRUE(Near(centre, Lit(nearColour, ld), 3)) << std::hex << centre;
    EXPECT_TRUE(Near(beside, Lit(farColour, ld), 3)) << std::hex << beside;
  }
  Mask_DeleteScreen();
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(nearModel.baseHandle), 0);
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(farModel.baseHandle), 0);
}

TEST_F(ModelD3D9, CubeDrawsAgainAfterTheDeviceHooks) {
  const float* ld = SetUpScene();
  // The lists outlive the model, whose release frees their work arrays.
  CubeMesh cube(15);
  ModelTriangleList list;
  TestModel t(ModelPlan{{-1}, {{0}}});
  const float diffuse[4] = {0.2f, 0.6f, 0.4f, 1.0f};
  ASSERT_NO_FATAL_FAILURE(PlaceCube(t, cube, list, diffuse, 80, 60));
  EXPECT_NE(list.bufferRecord->block.vertexBuffer, nullptr);
  EXPECT_NE(list.bufferRecord->block.fvf, 0u);
  // The device goes and comes back: the hooks release the base's buffers and make them again.
  EXPECT_EQ(ReleaseModelVertexBuffers(), 0);
  EXPECT_EQ(t.base->buffersSetUp, 0);
  EXPECT_EQ(list.bufferRecord, nullptr);
  EXPECT_EQ(RecreateModelVertexBuffers(0), 0);
  EXPECT_EQ(t.base->buffersSetUp, 1);
  ASSERT_NE(list.bufferRecord, nullptr);
  ASSERT_EQ(DrawModelNow(t.model), 0);
  EXPECT_TRUE(Near(PixelAt(80, 60, -15), Lit(diffuse, ld), 3)) << std::hex << PixelAt(80, 60, -15);
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
}

// A quad whose left and right edges follow two bones, as a four-bone list and as free weights, one
// pair a corner or the bone's weight spread over ten pairs (all of them count).
TEST_F(ModelD3D9, SkinnedQuadIsStretchedByItsBones) {
  const float* ld = SetUpScene();
  const float diffuse[4] = {0.5f, 0.5f, 1.0f, 1.0f};
  const float left[3][4] = {{1, 0, 0, 95}, {0, 1, 0, 60}, {0, 0, 1, 0}};
  const float right[3][4] = {{1, 0, 0, 115}, {0, 1, 0, 60}, {0, 0, 1, 0}};
  const float* table[2] = {&left[0][0], &right[0][0]};
  const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
  const struct {
    uint16_t kind;
    int pairs;
  } cases[] = {{kModelSkin4, 1}, {kModelFreeWeights, 1}, {kModelFreeWeights, 10}};
  for (const auto& c : cases) {
    const uint16_t kind = c.kind;
    SCOPED_TRACE(testing::Message() << kind << " with " << c.pairs << " pairs");
    Gfx_ClearDrawTarget(nullptr);
    CubeMesh cube(1);  // only its mesh vertex records and normals are used
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    t.frames[0].boneMatrices = table;
    t.model->frameMatrixCount = 2;
    std::vector<ModelSkin4Vertex> skin(4);
    struct Free {
      ModelFreeWeightVertex v;
      struct {
        int bone;
        float weight;
      } more[10];
    };
    std::vector<Free> free(4);
    for (int i = 0; i < 4; ++i) {
      const int bone = i == 1 || i == 2 ? 1 : 0;
      const float p[3] = {corners[i][0], corners[i][1], 0}, n[3] = {0, 0, -1};
      skin[i] = {};
      std::memcpy(skin[i].position, p, 12);
      std::memcpy(skin[i].normal, n, 12);
      skin[i].bones[0] = static_cast<uint8_t>(bone);
      skin[i].weights[0] = 1.0f;
      free[i] = {};
      std::memcpy(free[i].v.position, p, 12);
      std::memcpy(free[i].v.normal, n, 12);
      const float share = 1.0f / static_cast<float>(c.pairs);
      free[i].v.pairs[0] = {bone, share};
      for (int k = 1; k < c.pairs; ++k) free[i].more[k - 1] = {bone, share};
      free[i].more[c.pairs - 1].bone = -1;
    }
    static const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    list.kind = kind;
    list.vertexCount = 4;
    list.indexCount = 6;
    list.indices = indices;
    list.boneCount = 2;
    list.bones[0] = 0;
    list.bones[1] = 1;
    list.maxWeights = 2 * c.pairs;
    list.positionStride = sizeof(Free);
    list.vertices = kind == kModelSkin4 ? static_cast<const void*>(skin.data()) : static_cast<const void*>(free.data());
    ASSERT_EQ(DrawModelNow(t.model), 0);
    // Unskinned the quad would reach x = 10; the bones stretch it from 85 to 125.
    EXPECT_TRUE(Near(PixelAt(122, 60, 0), Lit(diffuse, ld), 3)) << std::hex << PixelAt(122, 60, 0);
    EXPECT_TRUE(Near(PixelAt(88, 60, 0), Lit(diffuse, ld), 3));
    EXPECT_EQ(PixelAt(80, 60, 0), 0u);
    EXPECT_EQ(PixelAt(130, 60, 0), 0u);
  }
}

TEST_F(ModelD3D9, MaterialStateFollowsTheBlendCullAndVariantTables) {
  TestModel t(ModelPlan{{-1}, {{0}}});
  ModelMesh* mesh = t.Mesh(0);
  t.meshBases[0].material = &t.materialBases[0];
  ModelMaterial& m = *mesh->material;
  m.power = 1;
  const int savedShaders = GraphicsState.shadersAvailable;
  GraphicsState.shadersAvailable = 1;
  struct BlendCase {
    int mode, premultiplied, enable, src, dest, op;
  };
  const int kKeep = 99;  // a field the mode leaves alone keeps what it had
  const BlendCase blends[] = {
      {1, 0, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
      {1, 1, 1, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
      {2, 0, 1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},
      {3, 1, 1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT},
      {4, 0, 1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD},
      {11, 1, 1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD},
      {10, 1, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
      {14, 0, 1, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD},
      {5, 0, kKeep, kKeep, kKeep, kKeep},
      {13, 1, kKeep, kKeep, kKeep, kKeep},
      {20, 0, kKeep, kKeep, kKeep, kKeep},
  };
  for (const BlendCase& c : blends) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " premultiplied " << c.premultiplied);
    m.blendMode = c.mode;
    t.model->premultiplied = c.premultiplied;
    D3D9BlendDesc desc{};
    desc.alphaBlendEnable = desc.srcBlend = desc.destBlend = desc.blendOp = kKeep;
    int va = 0, vb = 0, vc = 0, vd = 0, specular = -1;
    ASSERT_TRUE(MV1_D3D9_SetupMaterialState(&va, &vb, &vc, &vd, &desc, mesh, &specular));
    EXPECT_EQ(desc.alphaBlendEnable, c.enable);
    EXPECT_EQ(desc.srcBlend, c.src);
    EXPECT_EQ(desc.destBlend, c.dest);
    EXPECT_EQ(desc.blendOp, c.op);
  }
  // Mode 0 turns blending off with the factors the device holds; the outline pass leaves mode 3 alone.
  {
    m.blendMode = 0;
    D3D9BlendDesc desc{};
    int va = 0, vb = 0, vc = 0, vd = 0, specular = 0;
    ASSERT_TRUE(MV1_D3D9_SetupMaterialState(&va, &vb, &vc, &vd, &desc, mesh, &specular));
    EXPECT_EQ(desc.alphaBlendEnable, 0);
    EXPECT_EQ(desc.srcBlend, Graphics_D3D9_StateCache.applied.srcBlend);
    m.blendMode = 3;
    desc.srcBlend = kKeep;
    MV1_D3D9_SetupOutlineMaterialState(&desc, mesh, 1.0f);
    EXPECT_EQ(desc.srcBlend, kKeep);
    EXPECT_EQ(Graphics_D3D9_StateCache.cullMode, 2);
  }
  // Culling by the mesh base; alpha test and texture factor from the material and the mesh.
  m.blendMode = 1;
  m.blendParam = 128;
  mesh->blendParam = -1;
  mesh->effective.opacity = 0.5f;
  m.alphaTestEnable = 1;
  m.alphaTestFunc = D3DCMP_GREATER;
  m.alphaTestRef = 17;
  for (const uint8_t cull : {uint8_t{1}, uint8_t{2}, uint8_t{0}}) {
    t.meshBases[0].cullMode = cull;
    D3D9BlendDesc desc{};
    int va = 0, vb = 0, vc = 0, vd = 0, specular = 0;
    ASSERT_TRUE(MV1_D3D9_SetupMaterialState(&va, &vb, &vc, &vd, &desc, mesh, &specular));
    EXPECT_EQ(Graphics_D3D9_StateCache.cullMode, cull);
    EXPECT_EQ(desc.textureFactor, 0x40FFFFFFu);
    EXPECT_EQ(desc.alphaTestEnable, 1);
    EXPECT_EQ(desc.alphaFunc, D3DCMP_GREATER);
    EXPECT_EQ(desc.alphaRef, 17);
    EXPECT_EQ(desc.srcBlendAlpha, -1);
  }
  // An invisible mesh changes nothing.
  t.meshBases[0].cullMode = 2;
  m.diffuse[3] = 0;
  {
    D3D9BlendDesc desc{};
    int va = 0, vb = 0, vc = 0, vd = 0, specular = 0;
    EXPECT_FALSE(MV1_D3D9_SetupMaterialState(&va, &vb, &vc, &vd, &desc, mesh, &specular));
    EXPECT_EQ(Graphics_D3D9_StateCache.cullMode, 0);
  }
  m.diffuse[3] = 1;

  // The shader variant numbers.
  struct VariantCase {
    int type, normalMaps;
    float specular;
    int gradationBlend, specularBlend;
    int in[4], out[4];  // VA, VB, VC, VD
  };
  const VariantCase variants[] = {
      {0, 1, 0.5f, 0, 0, {0, 0, 0, 0}, {161, 21, 4, 169}},
      {1, 0, 0.5f, 2, 1, {0, 0, 0, 0}, {1, 2161, 0, 163297}},
      // Without a highlight the specular gradation is still added, not laid over.
      {1, 0, 0.0f, 0, 1, {0, 0, 0, 0}, {0, 2000, 0, 161952}},
      {3, 0, 0.0f, 0, 0, {7971, 14, 5, 100}, {0, 691200, 5, 0}},
  };
  for (const VariantCase& c : variants) {
    SCOPED_TRACE(c.type);
    t.materialBases[0].type = c.type;
    t.materialBases[0].normalMapCount = c.normalMaps;
    for (int i = 0; i < 3; ++i) m.specular[i] = c.specular;
    m.diffuseGradationBlend = c.gradationBlend;
    m.specularGradationBlend = c.specularBlend;
    int v[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    D3D9BlendDesc desc{};
    int specular = 0;
    ASSERT_TRUE(MV1_D3D9_SetupMaterialState(&v[0], &v[1], &v[2], &v[3], &desc, mesh, &specular));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], c.out[i]) << i;
  }
  GraphicsState.shadersAvailable = savedShaders;
}

// A quad whose right edge a shape moves 20 to the right, drawn after the model's shape refresh.
TEST_F(ModelD3D9, ShapeMovesTheVerticesOfItsMeshByItsRate) { CheckShapeCases(); }

// A special material type is drawn unlit by the ordinary model shaders, from the list's own buffer.
TEST_F(ModelD3D9, AShapedSpecialMaterialIsDrawnByTheModelShaders) { CheckShapeCases(3); }

// Where no model shader serves a list (here: the device's shaders are not in use), a shaped list
// that has its own buffer is drawn by the fixed-function path, from the model's shaped copy of its
// vertex data, which the refresh therefore writes for every list.
TEST_F(ModelD3D9, ShapedListThatNoModelShaderServesIsDrawnFromTheShapedCopy) {
  const int savedShaders = GraphicsState.shadersAvailable;
  GraphicsState.shadersAvailable = 0;
  CheckShapeCases(3);
  GraphicsState.shadersAvailable = savedShaders;
}

// A model's own buffer that cannot be made asks for no shape refresh.
TEST_F(ModelD3D9, ShapesAreRefreshedOnlyForABufferThatWasMade) {
  SetUpScene();
  CubeMesh cube(10);
  ModelTriangleList list;
  TestModel t(ModelPlan{{-1}, {{0}}});
  const float diffuse[4] = {1, 1, 1, 1};
  ASSERT_NO_FATAL_FAILURE(PlaceCube(t, cube, list, diffuse, 80, 60));
  t.meshBases[0].hasShapes = 1;
  t.frameBases[0].hasShapes = 1;
  ModelListBuffers holder{};
  t.model->listBuffers = &holder;
  for (const int vertices : {0, list.vertexCount}) {
    SCOPED_TRACE(vertices);
    // A buffer of no bytes is refused by the device.
    const int saved = list.vertexCount;
    list.vertexCount = vertices;
    t.model->shapeChanged = 0;
    t.frames[0].shapeRefresh = 0;
    EXPECT_EQ(ModelBackend_SetupModelBuffers(t.handle, 0), 0);
    list.vertexCount = saved;
    const bool made = holder.vertexBuffer != nullptr;
    EXPECT_EQ(made, vertices != 0);
    EXPECT_EQ(t.model->shapeChanged, made ? 1 : 0);
    EXPECT_EQ(t.frames[0].shapeRefresh, made ? 1 : 0);
  }
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  EXPECT_EQ(holder.vertexBuffer, nullptr);
}

// A second diffuse layer over the first by its blend mode.
TEST_F(ModelD3D9, SecondLayerLiesOverTheFirstByItsBlendMode) { CheckSecondLayerCases(); }

// The front end's 3-D draws take the device's world transform, its copy in the vertex registers
// and the texture-coordinate transforms as their own: a model whose frame moves it and transforms
// its texture coordinates leaves them as the front end set them, from system memory and from the
// shared buffers through the model shaders.
TEST_F(ModelD3D9, AModelLeavesTheFrontEndsWorldAndTextureTransformsAsItFoundThem) {
  const float* ld = SetUpScene();
  const double world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, -3, 0, 1};
  ASSERT_EQ(Gfx_SetWorldMatrix(world), 0);
  const float diffuse[4] = {0.8f, 0.4f, 0.2f, 1.0f};
  for (const bool shaders : {false, true}) {
    SCOPED_TRACE(shaders ? "model shaders" : "fixed stages");
    if (shaders && !D3D9Backend.shader30) continue;
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    if (shaders) {
      ASSERT_NO_FATAL_FAILURE(PlaceCube(t, cube, list, diffuse, 110, 60));
    } else {
      MakeCube(t, cube, list, diffuse);
      t.frames[0].localToWorld[0][3] = 110;
      t.frames[0].localToWorld[1][3] = 60;
    }
    const float stretch[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0, 0, 1};
    t.frames[0].textureTransformSet = 1;
    std::memcpy(t.frames[0].textureTransform, stretch, sizeof stretch);
    Gfx_ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    double centre[3];
    Gfx_ProjectToScreen(110, 60, -15, centre);
    const uint32_t at = ReadPixel(static_cast<int>(centre[0]), static_cast<int>(centre[1]));
    EXPECT_TRUE(Near(at, Lit(diffuse, ld), 3)) << std::hex << at << " the model was drawn where its frame puts it";

    D3DMATRIX device{};
    ASSERT_EQ(D3D9Api.device->GetTransform(D3DTS_WORLD, &device), D3D_OK);
    float registers[16] = {};
    ASSERT_EQ(D3D9Api.device->GetVertexShaderConstantF(94, registers, 4), D3D_OK);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        const float expected = static_cast<float>(world[r * 4 + c]);
        EXPECT_EQ(device.m[r][c], expected) << "world " << r << c;
        EXPECT_EQ(registers[c * 4 + r], expected) << "register " << 94 + c;
      }
    for (int stage = 0; stage < 4; ++stage) {
      DWORD flags = 1;
      D3D9Api.device->GetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
      EXPECT_EQ(flags, 0u) << "stage " << stage;
      EXPECT_EQ(Graphics_D3D9_StateCache.texTransformEnable[stage], 0) << "stage " << stage;
    }
  }
}

// A texture transform the game set on a stage stays after a model drawn by the model shaders,
// which never touch the stages' transforms; the fixed stages take their frame's transform and
// switch it off again at the end of the draw.
TEST_F(ModelD3D9, AGamesTextureTransformOutlivesAModelDrawnByTheShaders) {
  SetUpScene();
  const float diffuse[4] = {0.8f, 0.4f, 0.2f, 1.0f};
  const float games[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
  for (const bool shaders : {false, true}) {
    SCOPED_TRACE(shaders ? "model shaders" : "fixed stages");
    if (shaders && !D3D9Backend.shader30) continue;
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    if (shaders) {
      ASSERT_NO_FATAL_FAILURE(PlaceCube(t, cube, list, diffuse, 110, 60));
    } else {
      MakeCube(t, cube, list, diffuse);
    }
    ASSERT_EQ(Gfx_SetTexCoordTransform(1, games, 0), 0);
    ASSERT_EQ(Graphics_D3D9_StateCache.texTransformEnable[0], 1);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    DWORD flags = 0;
    D3D9Api.device->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    EXPECT_EQ(flags != 0, shaders);
    EXPECT_EQ(Graphics_D3D9_StateCache.texTransformEnable[0], shaders ? 1 : 0);
    Gfx_SetTexCoordTransform(0, nullptr, 0);
  }
}

// Toon faces take their gradation texture's colours at the lit and the shadowed end.
TEST_F(ModelD3D9, ToonFacesTakeTheirGradationColours) { CheckToonCases(); }

// Each lit cube takes its material's ambient colour under its material's ambient light, by the
// fixed-function stages from system memory and by the model shaders from the shared buffers.
TEST_F(ModelD3D9, LitFacesTakeTheirMaterialsAmbientUnderTheirAmbientLight) {
  CheckMaterialAmbientCases(false);
  CheckMaterialAmbientCases(true);
}

// The same cube drawn from system memory by the fixed-function stages and from the shared buffers
// by the model shaders agrees within 3 per channel at every sample point, for lit, highlighted,
// skinned and toon rows; the shader rows do bind the model shaders.
// Through the fixed stages (the projection transform) and the shaders (its vertex registers).
TEST_F(ModelD3D9, NarrowedDrawAreaCutsTheCubeWithoutMovingIt) { CheckDrawAreaCases({false, true}); }

// The fixed stages' projection transform, and its transpose in vertex registers 2 to 5.
TEST_F(ModelD3D9, DrawAreaProjectionReachesTheTransformAndTheVertexRegisters) {
  CheckDrawAreaProjection(
      [] {
        std::array<float, 16> m{};
        D3DMATRIX transform{};
        EXPECT_EQ(D3D9Api.device->GetTransform(D3DTS_PROJECTION, &transform), D3D_OK);
        std::memcpy(m.data(), &transform, sizeof transform);
        float registers[16] = {};
        EXPECT_EQ(D3D9Api.device->GetVertexShaderConstantF(2, registers, 4), D3D_OK);
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) EXPECT_EQ(registers[c * 4 + r], m[r * 4 + c]) << "register " << 2 + c;
        return m;
      },
      [] {
        D3DVIEWPORT9 v{};
        EXPECT_EQ(D3D9Api.device->GetViewport(&v), D3D_OK);
        return std::array<float, 4>{static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.Width),
                                    static_cast<float>(v.Height)};
      });
}

// Only the many-light pair asks for vertex and pixel shader 3.0: on a device the back end takes
// for shader model 2.0 the plain pair is still bound, also where more lights would have taken the
// many-light pair.
TEST_F(ModelD3D9, OnlyTheManyLightPairAsksForShaderModel3) {
  SetUpScene();
  ASSERT_TRUE(D3D9Backend.shader30);
  D3D9StateCacheRecord& cache = Graphics_D3D9_StateCache;
  const int savedEnable = cache.lightEnable[3];
  cache.lightEnable[3] = 1;  // a fourth light: the many-light pair where it can be had
  // Lit per vertex by one light kind, no fog, rigid; the many-light pair of the same draw.
  const int vertex = 2, pixel = 2, litVertex = 0, litPixel = 2;
  ASSERT_EQ(Graphics_D3D9_SetupModelShaders(vertex, litVertex, pixel, litPixel), 1);
  void* const manyLight = cache.vertexShader;
  D3D9Backend.shader30 = 0;
  EXPECT_EQ(Graphics_D3D9_SetupModelShaders(0, -1, 0, -1), 1) << "the unlit plain pair";
  EXPECT_EQ(Graphics_D3D9_SetupModelShaders(vertex, litVertex, pixel, litPixel), 1);
  EXPECT_NE(cache.vertexShader, manyLight) << "the plain pair, not the many-light one";
  D3D9Backend.shader30 = 1;
  cache.lightEnable[3] = savedEnable;
}

// Where the plain pair has no shader of a draw's numbers, the many-light pair draws it whenever it
// can; otherwise the list goes to the fixed stages, as does a shadow-map digit with no map in a
// slot, which a second layer's blend mode above 4 carries into. A special material type has a
// plain pixel shader of its own (the many-light pair still takes it beside more lights).
TEST_F(ModelD3D9, ThePlainPairFallsBackToTheManyLightPair) {
  SetUpScene();
  ASSERT_TRUE(D3D9Backend.shader30);
  D3D9StateCacheRecord& cache = Graphics_D3D9_StateCache;
  const int savedEnable = cache.lightEnable[3];
  cache.lightEnable[3] = 1;
  ASSERT_EQ(Graphics_D3D9_SetupModelShaders(2, 0, 2, 2), 1);
  void* const manyLightVertex = cache.vertexShader;
  void* const manyLightPixel = cache.pixelShader;
  cache.lightEnable[3] = savedEnable;
  ASSERT_EQ(Graphics_D3D9_SetupModelShaders(2, 0, 2, 2), 1);
  void* const plainVertex = cache.vertexShader;
  ASSERT_NE(plainVertex, manyLightVertex);

  constexpr int kSpecial = 3 * 230400;
  struct Case {
    const char* what;
    int vertex, litVertex, pixel, litPixel;
    int moreLights;
    int result;
    bool manyLight;
  };
  const Case cases[] = {
      {"lit beside a shadow-map digit, no map in a slot", 2 + 960, 0, 2, 2, 0, 0, false},
      {"a second layer's blend mode 7, carried into the shadow-map digit", 2, 0, 2 + 7 * 3840, 2, 0, 0, false},
      {"a special material type", 2, 0, 2 + kSpecial, 2, 0, 1, false},
      {"a special material type, more lights", 2, 0, 2 + kSpecial, 2, 1, 1, true},
      {"a special material type without the many-light numbers", 2, -1, 2 + kSpecial, -1, 0, 1, false},
      {"an unlit special material type", 0, -1, kSpecial, -1, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cache.lightEnable[3] = c.moreLights;
    Graphics_D3D9_StateCache_SetVertexShader(nullptr, 0);
    Graphics_D3D9_StateCache_SetPixelShader(nullptr, 0);
    EXPECT_EQ(Graphics_D3D9_SetupModelShaders(c.vertex, c.litVertex, c.pixel, c.litPixel), c.result);
    if (c.manyLight) {
      EXPECT_EQ(cache.vertexShader, manyLightVertex);
      EXPECT_EQ(cache.pixelShader, manyLightPixel);
    } else if (c.result == 1) {
      EXPECT_NE(cache.pixelShader, manyLightPixel);
      EXPECT_NE(cache.pixelShader, nullptr);
    }
  }
  cache.lightEnable[3] = savedEnable;
}

TEST_F(ModelD3D9, ShaderPathAgreesWithTheFixedFunctionPath) {
  SetUpScene();
  const int light = Gfx_CreateDirLight(0.5, -0.3, 0.8);
  for (int i = 0; i < kLightMax; ++i)
    if (LightRecord* r = Lights.slots[i]; r && r->handle != light) Gfx_SetLightEnableHandle(r->handle, 0);
  ASSERT_TRUE(D3D9Backend.shader30) << "the model shaders are shader model 3";
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  // Turned about y and tilted about x, so three faces with three lights show.
  const float turn[3][4] = {{c, 0, s, 80}, {s * s, c, -s * c, 60}, {-s * c, s, c * c, 0}};
  const float* bones[1] = {&turn[0][0]};
  struct Row {
    const char* name;
    uint16_t kind;
    int type;       // material type
    float power;    // 0: no highlight
    int lighting;
  };
  const Row rows[] = {
      {"lit", kModelRigid, 0, 0, 1},          {"highlight", kModelRigid, 0, 8, 1},
      {"unlit", kModelRigid, 0, 0, 0},        {"four bones", kModelSkin4, 0, 0, 1},
      {"eight bones", kModelSkin8, 0, 8, 1},  {"gradation toon", kModelRigid, 1, 0, 1},
      {"skinned toon", kModelSkin4, 1, 0, 1},
  };
  // The sphere type is left out: without a gradation of its own it reads the plain white texture
  // through the shaders and the step ramp through the fixed stages (its colours are checked against
  // gradation textures by ToonFacesTakeTheirGradationColours).
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Gfx_SetLightingEnable(row.lighting);
    uint32_t pixels[2][25];
    for (int path = 0; path < 2; ++path) {
      Gfx_ClearDrawTarget(nullptr);
      CubeMesh cube(15);
      ModelTriangleList list;
      TestModel t(ModelPlan{{-1}, {{0}}});
      const float diffuse[4] = {0.9f, 0.6f, 0.3f, 1.0f};
      MakeCube(t, cube, list, diffuse);
      // Unlit, the fixed stages take the vertex colour and the shaders the material's: both are one.
      for (size_t i = 0; i < cube.records.size(); ++i) {
        const uint8_t bgra[4] = {76, 153, 229, 255};
        std::memcpy(reinterpret_cast<ModelMeshVertex*>(cube.vertexBytes.data() + i * 28)->diffuse, bgra, 4);
      }
      std::memcpy(t.frames[0].localToWorld, turn, sizeof turn);
      ModelMaterial& m = t.materials[0];
      const float specular[4] = {0.8f, 0.8f, 0.8f, 1.0f}, ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
      const float ambientLight[4] = {0.3f, 0.3f, 0.3f, 1.0f};
      if (row.power > 0) std::memcpy(m.specular, specular, sizeof specular), m.power = row.power;
      std::memcpy(m.ambient, ambient, sizeof ambient);
      std::memcpy(m.ambientLight, ambientLight, sizeof ambientLight);
      t.materialBases[0].type = row.type;
      t.materialBases[0].sphereIndex = -1;
      m.diffuseGradation = -1;  // the four-step ramp
      m.diffuseGradationBlend = 2;
      m.specularGradation = -1;
      m.specularGradationBlend = 1;
      std::vector<ModelSkin4Vertex> skin4(cube.positions.size());
      std::vector<ModelSkin8Vertex> skin8(cube.positions.size());
      if (row.kind != kModelRigid) {
        // One bone holds the frame's turn; the frame itself stays put.
        for (size_t i = 0; i < cube.positions.size(); ++i) {
          skin4[i] = {};
          skin8[i] = {};
          std::memcpy(skin4[i].position, cube.positions[i].position, 12);
          std::memcpy(skin4[i].normal, cube.positions[i].normal, 12);
          std::memcpy(skin8[i].position, cube.positions[i].position, 12);
          skin4[i].weights[0] = skin8[i].weights[0] = 1.0f;
        }
        const float still[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        std::memcpy(t.frames[0].localToWorld, still, sizeof still);
        t.frames[0].boneMatrices = bones;
        t.model->frameMatrixCount = 1;
        list.kind = row.kind;
        list.boneCount = 1;
        list.bones[0] = 0;
        list.vertices = row.kind == kModelSkin4 ? static_cast<const void*>(skin4.data())
                                                : static_cast<const void*>(skin8.data());
      }
      if (path == 1) {
        ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
        ASSERT_NE(list.bufferRecord, nullptr);
      }
      ASSERT_EQ(DrawModelNow(t.model), 0);
      EXPECT_EQ(Graphics_D3D9_StateCache.vertexShader != nullptr, path == 1)
          << (path ? "the buffers are drawn by the model shaders" : "system memory by the fixed stages");
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) pixels[path][y * 5 + x] = ReadPixel(68 + 6 * x, 48 + 6 * y);
      if (path == 1) EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
    }
    int lit = 0;
    for (int i = 0; i < 25; ++i) {
      lit += pixels[0][i] != 0;
      EXPECT_TRUE(Near(pixels[1][i], pixels[0][i], 3))
          << "point " << i << ": shaders " << std::hex << pixels[1][i] << ", fixed stages " << pixels[0][i];
    }
    EXPECT_GT(lit, 12) << "the cube covers the sample points";
  }
  Gfx_SetLightingEnable(1);
  Gfx_DeleteLight(light);
}

// The variant numbers a model draw passes name the shaders of the base archive; numbers of what
// this back end's plain shaders do not draw (normal maps lit per vertex, specular maps of lit toon
// materials, lighting beside shadow maps) name none, so the list takes the
// many-light pair or the fixed-function path. Drawing into a shadow map names the depth pair
// whatever the material.
TEST(ModelD3D9Shaders, VariantNumbersNameTheirShaders) {
  ASSERT_EQ(Graphics_D3D9_ExpandShaderPacks(), 1);
  enum Kind { kVertex, kPixel, kLitVertex, kLitPixel };
  struct Case {
    Kind kind;
    int number;
    const char* name;  // null: refused
  };
  const Case cases[] = {
      {kVertex, 0, "model_vs_o0_l0_s0_f0_m0.vso"},
      {kVertex, 1, "model_vs_o0_l0_s0_f0_m0.vso"},  // no highlight without lights
      {kVertex, 2 * 5 + 1 + 320, "model_vs_o0_l1_s1_f0_m1.vso"},
      {kVertex, 2 * 19 + 40 * 3 + 640, "model_vs_o0_l1_s0_f3_m2.vso"},
      {kVertex, (192 + 3) * 40 + 640, "model_vs_o1_l0_s0_f3_m2.vso"},
      {kVertex, 2 + 160, nullptr},   // normal map
      {kVertex, 2 + 960, nullptr},   // lit beside a shadow map
      {kVertex, 960 + 40 * 2, "model_vs_o0_l0_s0_f2_m0.vso"},  // unlit beside a shadow map
      {kVertex, 3840, "model_vs_depth_m0.vso"},  // drawing into a shadow map
      {kVertex, 3840 + 960 + 640 + 160 + 2 * 5 + 1, "model_vs_depth_m2.vso"},
      {kPixel, 0, "model_ps_t0_s0_k0_d0_p0_r0.pso"},
      {kPixel, 1, "model_ps_t0_s0_k0_d0_p0_r0.pso"},
      {kPixel, 2 * 3 + 1 + 3840 * 2, "model_ps_t0_s1_k2_d0_p0_r0.pso"},
      {kPixel, 2 + 1920 + 160 + 80, "model_ps_t1_s0_k0_d1_p1_r0.pso"},
      {kPixel, 2 + 2880 + 640, "model_ps_t2_s0_k0_d0_p0_r2.pso"},
      {kPixel, 2 + 2880 + 320, "model_ps_t2_s0_k0_d0_p0_r1.pso"},
      // Without lights a toon material has one shader per diffuse kind and toon type.
      {kPixel, 2880 + 640, "model_ps_t2_s0_k0_d0_p0_r0.pso"},
      {kPixel, 1920 + 160 + 80 + 40, "model_ps_t1_s0_k0_d1_p0_r0.pso"},
      {kPixel, 2 + 20, nullptr},        // normal map
      {kPixel, 2 + 40, "model_ps_t0_s0_k0_d0_p0_r0.pso"},  // a specular map without a highlight
      {kPixel, 2 + 1 + 40 + 3840, "model_ps_t0_s1_k1_d0_p0_r0_m1.pso"},
      {kPixel, 2 + 1920 + 40, nullptr},  // a toon material's specular map
      {kPixel, 20, "model_ps_t0_s0_k0_d0_p0_r0.pso"},  // a normal map without lights
      {kVertex, 160, "model_vs_o0_l0_s0_f0_m0.vso"},
      {kLitVertex, 3 + 4 + 16, "model_vs_pp_n1_f3_m2.vso"},
      {kLitVertex, 8, "model_vs_pp_n0_f0_m1.vso"},
      {kLitVertex, 24 + 8, "model_vs_pp_n0_f0_m1.vso"},  // beside a shadow map
      {kLitPixel, 1 + 2 * 83 + 168 + 336 + 16128 * 4, "model_ps_pp_s1_n1_m1_k4.pso"},
      {kLitPixel, 2 * 5, "model_ps_pp_s0_n0_m0_k0.pso"},
      {kLitPixel, 2 + 161280 + 1344, "model_ps_pp_t1_s0_n0_d1_p0.pso"},
      {kLitPixel, 1 + 2 + 168 + 169344 + 5376, "model_ps_pp_t2_s1_r2.pso"},  // no normal map on the sphere type
      {kLitPixel, 2 + 161280 + 336, nullptr},  // a toon material's specular map
      {kLitPixel, 2 + 80640, "model_ps_pp_s0_n0_m0_k0_sm1.pso"},  // beside a shadow map
      {kLitPixel, 1 + 2 + 168 + 16128 * 2 + 80640, "model_ps_pp_s1_n1_m0_k2_sm1.pso"},
      {kLitPixel, 2 + 161280 + 1344 + 80640, "model_ps_pp_t1_s0_n0_d1_p0_sm1.pso"},
      {kLitPixel, 2 + 169344 + 2688 + 80640, "model_ps_pp_t2_s0_r1_sm1.pso"},
      {kPixel, 2 + 19200, nullptr},     // lit beside a shadow map
      {kPixel, 19200, "model_ps_t0_s0_k0_d0_p0_r0.pso"},  // unlit beside a shadow map
      {kPixel, 3 * 230400, "model_ps_t0_s0_k0_d0_p0_r0.pso"},  // special material type: drawn unlit
      {kPixel, 76800, "model_ps_depth.pso"},  // drawing into a shadow map
      {kPixel, 76800 + 19200 + 1920 + 160 + 2 * 3 + 1, "model_ps_depth.pso"},
      {kPixel, 76800 + 4 * 230400, "model_ps_depth.pso"},  // a special type's depth is as any other's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " number " << c.number);
    char name[96] = "";
    int index = -1;
    using Namer = bool (*)(int, char*, int, int*);
    const Namer namers[] = {Graphics_D3D9_ModelVertexShaderName, Graphics_D3D9_ModelPixelShaderName,
                            Graphics_D3D9_ModelLitVertexShaderName, Graphics_D3D9_ModelLitPixelShaderName};
    const bool named = namers[c.kind](c.number, name, sizeof name, &index);
    EXPECT_EQ(named, c.name != nullptr);
    if (!c.name || !named) continue;
    EXPECT_STREQ(name, c.name);
    EXPECT_GE(index, 0);
    uint32_t size = 0;
    EXPECT_NE(Graphics_D3D9_FindBaseShaderCode(name, &size), nullptr) << "the archive holds it";
  }
  // Over every number, one table slot stands for one file: the plain and the many-light shaders
  // share each table.
  std::map<int, std::string> slots[2];
  const int limits[] = {3 * 3840, 9 * 230400, 48, 2 * 161280};
  for (int kind = kVertex; kind <= kLitPixel; ++kind) {
    using Namer = bool (*)(int, char*, int, int*);
    const Namer namers[] = {Graphics_D3D9_ModelVertexShaderName, Graphics_D3D9_ModelPixelShaderName,
                            Graphics_D3D9_ModelLitVertexShaderName, Graphics_D3D9_ModelLitPixelShaderName};
    for (int number = 0; number < limits[kind]; ++number) {
      char name[96] = "";
      int index = -1;
      if (!namers[kind](number, name, sizeof name, &index)) continue;
      auto [at, added] = slots[kind % 2].emplace(index, name);
      if (!added && at->second != name) {
        ADD_FAILURE() << "slot " << index << " holds " << at->second << " and " << name;
        break;
      }
    }
  }
  for (const auto& table : slots)
    for (const auto& [index, name] : table) {
      uint32_t size = 0;
      EXPECT_NE(Graphics_D3D9_FindBaseShaderCode(name.c_str(), &size), nullptr) << name;
    }
  Graphics_D3D9_ReleaseShaderPacks();
}

// On Direct3D 9 through the four-bone model shaders.
TEST_F(ModelD3D9, PackDrawnCopiesLandWhereTheirMatricesPutThem) {
  CheckPackDrawCases([] { return GraphicsState.DrawCallCount; },
                     [] { EXPECT_NE(Graphics_D3D9_StateCache.vertexShader, nullptr) << "drawn by the four-bone shaders"; });
}

// A rigid list without buffers holds positions and normals only, also in a pack-drawn base: the
// fixed stages draw each copy by its own matrix.
TEST_F(ModelD3D9, PackDrawnRigidCopiesWithoutBuffersLandWhereTheirMatricesPutThem) {
  CheckPackDrawCases([] { return GraphicsState.DrawCallCount; },
                     [] { EXPECT_EQ(Graphics_D3D9_StateCache.vertexShader, nullptr) << "drawn by the fixed stages"; },
                     false);
}

// The toon lighting of a rigid list renormalises its normals when a column of the upper 3 x 3 of
// the row-vector world matrix is off unit length: a shear whose rows are unit still needs it, and
// one whose columns are unit does not.
TEST(ModelD3D9Toon, RenormalisingFollowsTheColumnsOfTheWorldMatrix) {
  struct Case {
    const char* name;
    float rows[3][3];
    bool renormalises;
  };
  const float c = std::cos(0.6f), s = std::sin(0.6f);
  const Case cases[] = {
      {"a turn", {{c, 0, s}, {0, 1, 0}, {-s, 0, c}}, false},
      {"twice the size", {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, true},
      {"unit rows, columns off", {{1, 0, 0}, {0.6f, 0.8f, 0}, {0, 0, 1}}, true},
      {"unit columns, rows off", {{1, 0.6f, 0}, {0, 0.8f, 0}, {0, 0, 1}}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    float world[16] = {};
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) world[r * 4 + col] = k.rows[r][col];
    world[12] = 80, world[13] = 60, world[15] = 1;
    EXPECT_EQ(ModelD3D9_WorldRenormalises(world), k.renormalises);
  }
}

TEST_F(ModelD3D9, ToonCubeTakesItsRampAndOutline) {
  SetUpScene();
  RoundCube cube(15);
  ModelTriangleList list{};
  TestModel t(ModelPlan{{-1}, {{0}}});
  const float diffuse[4] = {0.8f, 0.6f, 0.4f, 1.0f};
  MakeToonCube(t, cube, list, diffuse);
  ASSERT_EQ(DrawModelNow(t.model), 0);
  // The front corners face the light at 1/sqrt(3): the third step of the ramp, 0xAA.
  const uint32_t toon = static_cast<uint32_t>(204 * 0xAA / 255) << 16 | static_cast<uint32_t>(153 * 0xAA / 255) << 8 |
                        static_cast<uint32_t>(102 * 0xAA / 255);
  EXPECT_TRUE(Near(PixelAt(80, 60, -15), toon, 3)) << std::hex << PixelAt(80, 60, -15) << " expected " << toon;
  // Just beyond the cube's right edge the shell shows in the outline colour; far beyond, nothing.
  EXPECT_EQ(PixelAt(97, 60, -15), 0x0000FFu);
  EXPECT_EQ(PixelAt(125, 60, -15), 0u);
  EXPECT_EQ(Graphics_D3D9_StateCache.lighting, 1) << "lighting is put back after the outline";
}

// The toon cube and its outline shell drawn from the shared buffers by the model shaders (normal
// and outline pass) agree with the fixed stages within 3 per channel along a row through the cube,
// its shell and the clear space beyond.
TEST_F(ModelD3D9, ToonOutlineThroughTheShadersAgreesWithTheFixedStages) {
  SetUpScene();
  uint32_t row[2][40];
  for (int path = 0; path < 2; ++path) {
    Gfx_ClearDrawTarget(nullptr);
    RoundCube cube(15);
    ModelTriangleList list{};
    TestModel t(ModelPlan{{-1}, {{0}}});
    const float diffuse[4] = {0.8f, 0.6f, 0.4f, 1.0f};
    MakeToonCube(t, cube, list, diffuse);
    if (path == 1) ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache.vertexShader != nullptr, path == 1);
    double at[3];
    Gfx_ProjectToScreen(80, 60, -15, at);
    for (int i = 0; i < 40; ++i) row[path][i] = ReadPixel(static_cast<int>(at[0]) + i, static_cast<int>(at[1]));
    if (path == 1) EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
  int shell = 0;
  for (int i = 0; i < 40; ++i) {
    shell += row[0][i] == 0x0000FFu;
    EXPECT_TRUE(Near(row[1][i], row[0][i], 3)) << i << ": shaders " << std::hex << row[1][i] << ", fixed stages "
                                               << row[0][i];
  }
  EXPECT_GT(shell, 0) << "the row crosses the outline";
}

}  // namespace
