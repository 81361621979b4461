// A model drawn through the Direct3D 9 back end in a real window: a lit cube made by the test,
// through DrawModelNow, read back where its frame matrix puts it; and the begin-draw state.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "VdD3D9Backend.h"
#include "VdD3D9State.h"
#include "VdGraphicsBackend.h"
#include "VdCamera.h"
#include "VdColorFormat.h"
#include "VdGraphicsStart.h"
#include "VdLight.h"
#include "VdMask.h"
#include "VdModelD3D9.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "WindowTestTurn.h"

namespace {

using namespace VaDed;
using modelfix::ModelPlan;
using modelfix::TestModel;

// Draws a hand-built model through a started library on Direct3D 9 and checks both the pixels and
// the cached device state. The fixture restarts the library in a small window for each case.
// CubeMesh generates the geometry, MakeCube hooks it into a TestModel, DrawModelNow renders it,
// and ReadPixel with Near compares the result on the back buffer. The second case calls
// ModelBackend_BeginDraw directly, without geometry, and looks only at the state cache and the
// mask nesting.
constexpr int kW = 160, kH = 120;

// Gives the pixel as 0xRRGGBB with alpha dropped. A failed lock yields 0xDEADBEEF, which no real
// pixel can equal because its top byte is set.
uint32_t ReadPixel(int x, int y) {
  const PixelRect one{x, y, x + 1, y + 1};
  BASEIMAGE image{};
  if (Gfx_LockScreenForRead(&one, &image, -1, 0, 0, 1, 0) != 0) return 0xDEADBEEF;
  // Starts at zero because a format of fewer than four bytes per pixel fills only part of it.
  uint32_t v = 0;
  std::memcpy(&v, image.pixels, image.colorFormat.bytesPerPixel);
  int r = 0, g = 0, b = 0, a = 0;
  ColorFormat_SplitPixel(&image.colorFormat, v, &r, &g, &b, &a);
  Gfx_UnlockScreenForRead();
  return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

// Compares the three low bytes separately and ignores the top one. The bytes are made signed
// first, so that a difference below zero does not wrap.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// A cube of half size h as one rigid list: four vertices per face, each face with its normal.
struct CubeMesh {
  explicit CubeMesh(float h) {
    const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (int f = 0; f < 6; ++f) {
      // Two axes across the face.
      float u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
      // The axis the normal lies on; u and v take the other two. For normal (0, 0, -1) the axis is
      // 2, so u is x and v is y, and corner 0 lands at (-h, -h, -h).
      const int axis = n[f][0] != 0 ? 0 : n[f][1] != 0 ? 1 : 2;
      u[(axis + 1) % 3] = 1;
      v[(axis + 2) % 3] = 1;
      for (int c = 0; c < 4; ++c) {
        // Corners run round the face: (-,-), (+,-), (+,+), (-,+). The index pattern 0 1 2, 0 2 3
        // relies on this order to split the square along one diagonal.
        const float su = (c == 1 || c == 2) ? 1.0f : -1.0f, sv = c >= 2 ? 1.0f : -1.0f;
        ModelRigidVertex p{};
        for (int k = 0; k < 3; ++k) {
          p.position[k] = h * (n[f][k] + su * u[k] + sv * v[k]);
          p.normal[k] = n[f][k];
        }
        positions.push_back(p);
        normals.push_back({{n[f][0], n[f][1], n[f][2]}, {}, {}});
        // The size is taken before the push, so record i refers to position i, from 0 to 23.
        records.push_back(static_cast<int>(records.size()));
      }
      // First vertex of the face: face 2 starts at 8 and gives 8 9 10, 8 10 11.
      const uint16_t b = static_cast<uint16_t>(f * 4);
      for (uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(b + i));
    }
    // 28 bytes per vertex must agree with the vertexStride that MakeCube sets.
    vertexBytes.assign(records.size() * 28, 0);
    for (size_t i = 0; i < records.size(); ++i) {
      auto* mv = reinterpret_cast<ModelMeshVertex*>(vertexBytes.data() + i * 28);
      mv->normal = static_cast<int>(i);
      const uint8_t white[4] = {255, 255, 255, 255};
      std::memcpy(mv->diffuse, white, 4);
      mv->uv[0][0] = 0.5f;
      mv->uv[0][1] = 0.5f;
    }
  }
  std::vector<ModelRigidVertex> positions;
  std::vector<ModelNormalRecord> normals;
  std::vector<int> records;
  std::vector<uint16_t> indices;
  std::vector<uint8_t> vertexBytes;
};

// Fills the fixture's single mesh with the cube and a plain diffuse material.
void MakeCube(TestModel& t, CubeMesh& cube, ModelTriangleList& list, const float diffuse[4]) {
  ModelMeshBase& mb = t.meshBases[0];
  mb.material = &t.materialBases[0];
  mb.uvSetCount = 1;
  mb.vertexStride = 28;
  mb.vertices = cube.vertexBytes.data();
  mb.normals = cube.normals.data();
  mb.triangleListCount = 1;
  mb.triangleLists = &list;
  list = {};
  list.meshBase = &mb;
  list.kind = kModelRigid;
  list.vertexCount = static_cast<int>(cube.positions.size());
  list.vertexRecords = cube.records.data();
  list.vertices = cube.positions.data();
  list.indexCount = static_cast<uint16_t>(cube.indices.size());
  list.indices = cube.indices.data();
  t.base->triangleListCount = 1;
  t.base->triangleLists = &list;
  ModelMaterial& m = t.materials[0];
  // The size comes from the member, since the `diffuse` parameter is just a pointer; the caller
  // must supply as many floats.
  std::memcpy(m.diffuse, diffuse, sizeof(m.diffuse));
  m.blendMode = 0;
  m.blendParam = 255;
  m.diffuseLayerCount = 0;
  m.power = 1;
  m.sphereMap = -1;
  t.model->zEnable = 1;
  t.model->zWriteEnable = 1;
  t.model->zFunc = D3DCMP_LESSEQUAL;
  t.model->maxAnisotropy = 1;
}

class ModelD3D9 : public ::testing::Test {
 protected:
  // As a member it is built before SetUp and destroyed after TearDown, so the turn spans the
  // window's whole life.
  WindowTestTurn turn_;
  void SetUp() override {
    GraphicsDirect3D9Selectable = 1;
    Gfx_SetUseDirect3D11(0);
    // Ends any library run still open, so that the settings below apply to a fresh start.
    EndLibrary();
    Gfx_SetGraphMode(kW, kH, 32, 60);
    const std::string title = std::string("VdModel") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    WindowState.className[0] = 0;
    Win_SetTitle(title.c_str());
    ChangeWindowMode(1);
    ASSERT_EQ(InitLibrary(), 0);
    ASSERT_EQ(GraphicsBackendKind, kBackendD3D9);
    ASSERT_EQ(ModelModule.started, 1);
  }
  // googletest runs this even when an assertion in SetUp fails, so the back end choice is put back
  // for later tests either way.
  void TearDown() override {
    EndLibrary();
    GraphicsDirect3D9Selectable = 0;
    Gfx_SetUseDirect3D11(1);
  }
};

TEST_F(ModelD3D9, LitCubeIsDrawnWhereItsFrameMatrixPutsIt) {
  // The eye looks along +z at (80, 60), the middle of the 160 x 120 target.
  const double eye[3] = {80, 60, -200}, target[3] = {80, 60, 0}, up[3] = {0, 1, 0};
  ASSERT_EQ(Gfx_SetCameraLookAt(eye, target, up), 0);
  // One directional light along the view direction; every other light off.
  const int light = Gfx_CreateDirLight(0, 0, 1);
  ASSERT_GE(light, 0);
  for (int i = 0; i < kLightMax; ++i)
    if (LightRecord* r = Lights.slots[i]; r && r->handle != light) Gfx_SetLightEnableHandle(r->handle, 0);
  Gfx_SetLightingEnable(1);
  const LightParams& lp = Gfx_FindLight(light)->params;

  TestModel t(ModelPlan{{-1}, {{0}}});
  // Half size 15 around x = 110 covers x from 95 to 125, which leaves x = 80 uncovered; the front
  // face lies at z = -15.
  CubeMesh cube(15);
  ModelTriangleList list;
  const float diffuse[4] = {0.8f, 0.4f, 0.2f, 1.0f};
  MakeCube(t, cube, list, diffuse);
  // The frame moves the cube 30 to the right of the view's centre.
  t.frames[0].localToWorld[0][3] = 110;
  t.frames[0].localToWorld[1][3] = 60;

  Gfx_SetDrawTarget(kDrawTargetBack);
  Gfx_ClearDrawTarget(nullptr);
  ASSERT_EQ(DrawModelNow(t.model), 0);
  EXPECT_EQ(GraphicsState.draw.cameraApplied, 0);

  double centre[3], left[3];
  Gfx_ProjectToScreen(110, 60, -15, centre);
  Gfx_ProjectToScreen(80, 60, -15, left);
  // Guards the read below: the projected point must fall well inside the target.
  ASSERT_GT(centre[0], 5);
  ASSERT_LT(centre[0], kW - 5);
  // The lit front face: material diffuse times the light's diffuse, nothing else.
  const uint32_t expected = static_cast<uint32_t>(static_cast<int>(0.8f * lp.diffuse[0] * 255 + 0.5f)) << 16 |
                            static_cast<uint32_t>(static_cast<int>(0.4f * lp.diffuse[1] * 255 + 0.5f)) << 8 |
                            static_cast<uint32_t>(static_cast<int>(0.2f * lp.diffuse[2] * 255 + 0.5f));
  // With a light diffuse of 1 the expected colour is 204, 102, 51, or 0xCC6633. The front normal
  // points straight against the light, so no cosine falloff enters; the tolerance of 3 allows for
  // rounding.
  const uint32_t at = ReadPixel(static_cast<int>(centre[0]), static_cast<int>(centre[1]));
  EXPECT_TRUE(Near(at, expected, 3)) << std::hex << at << " expected " << expected;
  EXPECT_EQ(ReadPixel(static_cast<int>(left[0]), static_cast<int>(left[1])), 0u) << "the untranslated place stays clear";
  // The next ordinary draw sets its own state again.
  EXPECT_EQ(Graphics_D3D9_StateCache.drawMode, 3);
  EXPECT_EQ(Graphics_D3D9_DrawState.alphaTestMode, -1);
}

TEST_F(ModelD3D9, BeginDrawSetsFillModeAndBeginsTheMaskOnce) {
  TestModel t(ModelPlan{{-1}, {{0}}});
  // Wireframe comes first, so the solid pass has to change the state back, and the model is left
  // solid for the mask part.
  for (const int wire : {1, 0}) {
    t.model->wireframe = static_cast<uint8_t>(wire);
    ModelBackend_BeginDraw(t.model);
    EXPECT_EQ(Graphics_D3D9_StateCache.fillMode, wire ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    EXPECT_EQ(Graphics_D3D9_StateCache.shadeMode, D3DSHADE_GOURAUD);
  }
  ASSERT_EQ(Mask_CreateScreen(), 0);
  Mask_SetEnable(1);
  // Taken after the mask is enabled, so the checks count only what the begin calls add.
  const int nesting = MaskState.nesting;
  ModelBackend_BeginDraw(t.model);
  EXPECT_EQ(MaskState.nesting, nesting + 1);
  EXPECT_EQ(MaskState.deferredEnd, 1);
  ModelBackend_BeginDraw(t.model);
  EXPECT_EQ(MaskState.nesting, nesting + 1) << "a second model does not begin it again";
  Mask_SetEnable(0);
  Mask_DeleteScreen();
}

}  // namespace
