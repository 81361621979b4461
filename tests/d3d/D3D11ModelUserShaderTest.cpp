// The user's own shaders on Direct3D 11 model draws: with the model module's use-user-shader flag
// a user pixel shader takes the place of the model's, and the user's shader textures are bound on
// their slots, past the mesh's own eleven.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdHandle.h"
#include "VdMemory.h"
#include "VdD3D11Shader.h"
#include "VdD3D11StateCache.h"
#include "VdModelD3D11.h"
#include "VdShader.h"
#include "VdShadowMap.h"
#include "library/LogCapture.h"
#include "library/ModelCube.h"

extern const unsigned char UserSlot12[];
extern const int UserSlot12Size;
extern const unsigned char UserShift30[];
extern const int UserShift30Size;
extern const unsigned char UserShiftRight[];
extern const int UserShiftRightSize;

namespace VD_UNITY_ID {

using namespace VaDed;
using modelfix::ModelPlan;
using modelfix::TestModel;
using namespace modelcube;

class ModelD3D11UserShader : public vdtest::D3D11LibraryWindow {
 protected:
  ModelD3D11UserShader() { ShareStart(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartLibrary("VdModel11User", kW, kH));
    ASSERT_EQ(ModelModule.started, 1);
  }
  void TearDown() override {
    ModelModule.useUserShader = 0;
    Gfx_SetUserPixelShader(0);
    Gfx_SetUserVertexShader(0);
    UserShaders.userGeometryShader = 0;
    Gfx_SetShaderTexture(12, -1);
    vdtest::D3D11LibraryWindow::TearDown();
  }
};

// Each handle holds a tracked block of its own with its code, whatever becomes of the caller's.
TEST_F(ModelD3D11UserShader, AShaderHandleHoldsATrackedCopyOfItsCode) {
  std::vector<unsigned char> code(UserShift30, UserShift30 + UserShift30Size);
  const int vertex = Gfx_CreateShaderHandle(0, code.data(), UserShift30Size, 0, 0, nullptr);
  ASSERT_GT(vertex, 0);
  std::fill(code.begin(), code.end(), 0);
  const ShaderEntry* entry = Gfx_FindShaderEntry(vertex, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry->deviceShader, nullptr);
  ASSERT_EQ(entry->codeSize, UserShift30Size);
  EXPECT_EQ(entry->kind, 0);
  EXPECT_EQ(std::memcmp(entry->code, UserShift30, UserShift30Size), 0);
  vdtest::LogCapture log;
  DumpTrackedAllocs();
  EXPECT_TRUE(vdtest::DumpHasBlock(log.Text(), "VdGraphicsD3D11", UserShift30Size)) << log.Text();
  EXPECT_EQ(DeleteHandle(vertex), 0);
}

TEST_F(ModelD3D11UserShader, UserPixelShaderColoursTheCubeFromItsSlotTexture) {
  const float* ld = SetUpScene();
  const float diffuse[4] = {0.8f, 0.4f, 0.2f, 1.0f};
  constexpr uint32_t kSlotColour = 0x20C060;
  const int graph = UniformGraph(0xFF000000u | kSlotColour);
  ASSERT_GE(graph, 0);
  const int shader = Gfx_LoadShaderFromMemory(UserSlot12, UserSlot12Size);
  ASSERT_GT(shader, 0);
  ASSERT_EQ(Gfx_SetUserPixelShader(shader), 0);
  ASSERT_EQ(Gfx_SetShaderTexture(12, graph), 0);
  struct Case {
    const char* name;
    int useUserShader;
    int pixelShader;  // the front end's user pixel-shader handle
    uint32_t expected;
  };
  const Case cases[] = {
      {"model shaders while the flag is off", 0, shader, Lit(diffuse, ld)},
      {"the user shader reads slot 12", 1, shader, kSlotColour},
      // A handle that names no pixel shader cannot be bound: the model's shaders draw instead.
      {"a graph handle as the pixel shader", 1, graph, Lit(diffuse, ld)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gfx_ClearDrawTarget(nullptr);
    ModelModule.useUserShader = c.useUserShader;
    UserShaders.userPixelShader = c.pixelShader;
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    t.frames[0].localToWorld[0][3] = 80;
    t.frames[0].localToWorld[1][3] = 60;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    const uint32_t at = PixelAt(80, 60, -15);
    EXPECT_TRUE(Near(at, c.expected, 2)) << std::hex << at << " expected " << c.expected;
    EXPECT_EQ(Graphics_D3D11_StateCache.psResources[12] != nullptr, c.useUserShader == 1);
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
}

// A user vertex shader that moves the cube 30 along x, with the user pixel shader: the cube is
// drawn in the slot's colour where the user's transform puts it.
TEST_F(ModelD3D11UserShader, UserVertexShaderPlacesTheCube) {
  SetUpScene();
  constexpr uint32_t kSlotColour = 0xC04080;
  const int graph = UniformGraph(0xFF000000u | kSlotColour);
  ASSERT_GE(graph, 0);
  const int vertex = Gfx_CreateShaderHandle(0, UserShift30, UserShift30Size, 0, 0, nullptr);
  const int pixel = Gfx_LoadShaderFromMemory(UserSlot12, UserSlot12Size);
  ASSERT_GT(vertex, 0);
  ASSERT_GT(pixel, 0);
  ASSERT_EQ(Gfx_SetUserVertexShader(vertex), 0);
  ASSERT_EQ(Gfx_SetUserPixelShader(pixel), 0);
  ASSERT_EQ(Gfx_SetShaderTexture(12, graph), 0);
  ModelModule.useUserShader = 1;
  CubeMesh cube(15);
  ModelTriangleList list;
  TestModel t(ModelPlan{{-1}, {{0}}});
  const float diffuse[4] = {1, 1, 1, 1};
  MakeCube(t, cube, list, diffuse);
  t.frames[0].localToWorld[0][3] = 80;
  t.frames[0].localToWorld[1][3] = 60;
  ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
  ASSERT_EQ(DrawModelNow(t.model), 0);
  const uint32_t moved = PixelAt(115, 60, -15);
  EXPECT_TRUE(Near(moved, kSlotColour, 2)) << std::hex << moved;
  EXPECT_EQ(PixelAt(72, 60, -15), 0u) << "the cube's own place stays clear";
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
}

// Creating a handle's object again replaces the one it held: the old object is released, and a
// creation the device refuses leaves the entry with none.
TEST_F(ModelD3D11UserShader, AShaderMadeAgainReplacesTheObjectItHeld) {
  const int vertex = Gfx_CreateShaderHandle(0, UserShift30, UserShift30Size, 0, 0, nullptr);
  ASSERT_GT(vertex, 0);
  const ShaderEntry* entry = Gfx_FindShaderEntry(vertex, 0);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->deviceShader, nullptr);
  auto live = [] {
    int total = 0;
    for (int count : D3D11Api.liveCounts) total += count;
    return total;
  };
  const int before = live();
  ASSERT_EQ(Graphics_D3D11_CreateShader(vertex, 0, UserShift30, UserShift30Size, 0, 0), 0);
  EXPECT_NE(entry->deviceShader, nullptr);
  EXPECT_EQ(live(), before) << "the old object is released";
  const unsigned char refused[16] = {1, 2, 3, 4};
  vdtest::LogCapture log;
  EXPECT_EQ(Graphics_D3D11_CreateShader(vertex, 0, refused, sizeof refused, 0, 0), -1);
  EXPECT_TRUE(log.Contains("頂点シェーダーの作成に失敗しました"));
  EXPECT_EQ(entry->deviceShader, nullptr);
  EXPECT_EQ(live(), before - 1);
  DeleteHandle(vertex);
}

// A user geometry shader between the model's vertex shader (left bound by the draw before, as no
// user vertex shader is set) and the user pixel shader moves the cube a quarter of the screen to
// the right; the next draw with the model's own shaders unbinds it, and the cube is back in its
// place in its lit colour.
TEST_F(ModelD3D11UserShader, UserGeometryShaderIsBoundForItsDrawAndUnboundAfter) {
  const float* ld = SetUpScene();
  constexpr uint32_t kSlotColour = 0x4080C0;
  const int graph = UniformGraph(0xFF000000u | kSlotColour);
  ASSERT_GE(graph, 0);
  const int geometry = Gfx_CreateShaderHandle(2, UserShiftRight, UserShiftRightSize, 0, 0, nullptr);
  const int pixel = Gfx_LoadShaderFromMemory(UserSlot12, UserSlot12Size);
  ASSERT_GT(geometry, 0);
  ASSERT_GT(pixel, 0);
  ASSERT_EQ(Gfx_SetUserPixelShader(pixel), 0);
  ASSERT_EQ(Gfx_SetShaderTexture(12, graph), 0);
  UserShaders.userGeometryShader = geometry;
  const float diffuse[4] = {0.8f, 0.4f, 0.2f, 1.0f};
  double centre[3];
  Gfx_ProjectToScreen(80, 60, -15, centre);
  const int x = static_cast<int>(centre[0]), y = static_cast<int>(centre[1]), quarter = kW / 4;
  for (const int user : {0, 1, 0}) {
    SCOPED_TRACE(user ? "user shaders" : "the model's shaders");
    Gfx_ClearDrawTarget(nullptr);
    ModelModule.useUserShader = user;
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    t.frames[0].localToWorld[0][3] = 80;
    t.frames[0].localToWorld[1][3] = 60;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    const uint32_t shifted = ReadPixel(x + quarter, y), own = ReadPixel(x, y);
    if (user) {
      EXPECT_NE(Graphics_D3D11_StateCache.geometryShader, nullptr);
      EXPECT_TRUE(Near(shifted, kSlotColour, 2)) << std::hex << shifted;
      EXPECT_EQ(own, 0u) << "the cube's own place stays clear";
    } else {
      EXPECT_EQ(Graphics_D3D11_StateCache.geometryShader, nullptr);
      EXPECT_TRUE(Near(own, Lit(diffuse, ld), 3)) << std::hex << own;
      EXPECT_EQ(shifted, 0u);
    }
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
}

// A shadow map in a user texture slot is bound by its depth view, as a graph is by its texture's.
TEST_F(ModelD3D11UserShader, AShadowMapInAUserSlotIsBoundByItsView) {
  SetUpScene();
  const int map = Gfx_MakeShadowMap(64, 64, 0, 0);
  ASSERT_GT(map, 0);
  const ShadowMapEntry* entry = Gfx_FindShadowMap(map);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->d3d11.view, nullptr);
  const int pixel = Gfx_LoadShaderFromMemory(UserSlot12, UserSlot12Size);
  ASSERT_GT(pixel, 0);
  ASSERT_EQ(Gfx_SetUserPixelShader(pixel), 0);
  ASSERT_EQ(Gfx_SetShaderTexture(12, map), 0);
  ModelModule.useUserShader = 1;
  CubeMesh cube(15);
  ModelTriangleList list;
  TestModel t(ModelPlan{{-1}, {{0}}});
  const float diffuse[4] = {1, 1, 1, 1};
  MakeCube(t, cube, list, diffuse);
  ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
  ASSERT_EQ(DrawModelNow(t.model), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache.psResources[12], entry->d3d11.view);
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
}

}  // namespace
