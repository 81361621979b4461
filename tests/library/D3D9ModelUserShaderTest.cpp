// The user's own shaders on Direct3D 9 model draws: with the model module's use-user-shader flag
// the user's vertex and pixel shaders take the place of the model's, and the user's shader
// textures are bound on their slots with the front end's addressing and the draw mode's filter.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ModelCube.h"
#include "ModelD3D9Start.h"
#include "ModelFixture.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9State.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdModelBuffers.h"
#include "VdShader.h"
#include "VdSystem.h"
#include "VdWindow.h"
#include "WindowTestTurn.h"

extern const unsigned char UserSlot12D3D9[];
extern const int UserSlot12D3D9Size;
extern const unsigned char UserSlot0D3D9[];
extern const int UserSlot0D3D9Size;
extern const unsigned char UserShift30D3D9[];
extern const int UserShift30D3D9Size;

namespace VD_UNITY_ID {

using namespace VaDed;
using modelfix::ModelPlan;
using modelfix::TestModel;
using namespace modelcube;

class ModelD3D9UserShader : public ModelD3D9Case {
 protected:
  ModelD3D9UserShader() : ModelD3D9Case("VdModelUser", true) { ShareStart(); }
  void TearDown() override {
    ModelModule.useUserShader = 0;
    Gfx_SetUserPixelShader(0);
    Gfx_SetUserVertexShader(0);
    Gfx_SetShaderTexture(12, -1);
    Gfx_SetShaderTexture(0, -1);
    ModelD3D9Case::TearDown();
  }
};

// The user pixel shader reads slot 12 (or slot 0) at (1.5, 0.5) of a texture whose left half is one
// colour and whose right half another: the address mode of the slot and the filter of the draw
// mode decide what it finds, also on slot 0, whose sampler the mesh's own diffuse texture (white,
// clamped, point-filtered) set up first. A handle that names no pixel shader leaves the list to
// the fixed-function path.
TEST_F(ModelD3D9UserShader, UserPixelShaderReadsItsSlotTextureByTheFrontEndsSampling) {
  const float* ld = SetUpScene();
  const float diffuse[4] = {0.8f, 0.4f, 0.2f, 1.0f};
  constexpr uint32_t kLow = 0x2040C0, kHigh = 0xC08020;
  const uint32_t mid = ((kLow >> 16 & 0xFF) + (kHigh >> 16 & 0xFF)) / 2 << 16 |
                       ((kLow >> 8 & 0xFF) + (kHigh >> 8 & 0xFF)) / 2 << 8 | ((kLow & 0xFF) + (kHigh & 0xFF)) / 2;
  const int graph = TwoBandGraph(kLow, kHigh);
  ASSERT_GT(graph, 0);
  const int shader = Gfx_LoadShaderFromMemory(UserSlot12D3D9, UserSlot12D3D9Size);
  const int shader0 = Gfx_LoadShaderFromMemory(UserSlot0D3D9, UserSlot0D3D9Size);
  ASSERT_GT(shader, 0);
  ASSERT_GT(shader0, 0);
  ASSERT_EQ(Gfx_SetUserPixelShader(shader), 0);
  ModelTextureBase white{};
  white.graph = UniformGraph(0xFFFFFFFFu);
  ASSERT_GT(white.graph, 0);
  ModelTexture own{};
  own.base = &white;
  own.addressU = own.addressV = 3;
  own.scaleU = own.scaleV = 1;
  own.filter = 0;
  enum Expect { kLit, kLowOrHigh, kHighOnly, kMixed };
  struct Case {
    const char* name;
    int useUserShader;
    int pixelShader;  // the front end's user pixel-shader handle
    int slot;         // where the user's texture goes
    int address;      // the slot's address mode, U and V
    int drawMode;     // 0 nearest, 1 bilinear
    Expect expect;
    bool modelShaders;  // drawn by shaders at all (else the fixed-function stages)
  };
  const Case cases[] = {
      {"model shaders while the flag is off", 0, shader, 12, 1, 1, kLit, true},
      {"wrapped and bilinear: both halves mixed", 1, shader, 12, 1, 1, kMixed, true},
      {"wrapped and nearest: one half or the other", 1, shader, 12, 1, 0, kLowOrHigh, true},
      {"clamped: the right edge", 1, shader, 12, 3, 1, kHighOnly, true},
      {"slot 0 over the mesh's own sampling", 1, shader0, 0, 1, 1, kMixed, true},
      {"a graph handle as the pixel shader", 1, graph, 12, 1, 1, kLit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gfx_ClearDrawTarget(nullptr);
    ModelModule.useUserShader = c.useUserShader;
    UserShaders.userPixelShader = c.pixelShader;
    ASSERT_EQ(Gfx_SetShaderTexture(c.slot, graph), 0);
    ASSERT_EQ(Gfx_SetShaderTexture(c.slot == 12 ? 0 : 12, -1), 0);
    ASSERT_EQ(Gfx_SetTextureAddressUV(c.address, c.address, c.slot), 0);
    ASSERT_EQ(Gfx_SetDrawMode(c.drawMode), 0);
    CubeMesh cube(15);
    ModelTriangleList list;
    TestModel t(ModelPlan{{-1}, {{0}}});
    MakeCube(t, cube, list, diffuse);
    t.base->textureCount = 1;
    t.base->textures = &white;
    t.model->textures = &own;
    t.materials[0].diffuseLayerCount = 1;
    t.materials[0].firstLayerTexture = 0;
    t.frames[0].localToWorld[0][3] = 80;
    t.frames[0].localToWorld[1][3] = 60;
    ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
    ASSERT_EQ(DrawModelNow(t.model), 0);
    const uint32_t at = PixelAt(80, 60, -15);
    switch (c.expect) {
      case kLit:
        EXPECT_TRUE(Near(at, Lit(diffuse, ld), 3)) << std::hex << at;
        break;
      case kLowOrHigh:
        EXPECT_TRUE(at == kLow || at == kHigh) << std::hex << at;
        break;
      case kHighOnly:
        EXPECT_EQ(at, kHigh) << std::hex << at;
        break;
      case kMixed:
        EXPECT_TRUE(Near(at, mid, 3)) << std::hex << at << " expected " << mid;
        break;
    }
    if (c.slot == 12) {
      const bool bound = Graphics_D3D9_StateCache.applied.stages[12].texture != 0;
      EXPECT_EQ(bound, c.useUserShader == 1 && c.modelShaders) << "slot 12 holds the user's texture";
    }
    EXPECT_EQ(Graphics_D3D9_StateCache.vertexShader != nullptr, c.modelShaders);
    EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
  }
  Gfx_SetTextureAddressUV(3, 3, 12);
  Gfx_SetTextureAddressUV(3, 3, 0);
}

// A user vertex shader that moves the cube 30 along x, with the user pixel shader: the cube is
// drawn in the slot's colour where the user's transform puts it.
TEST_F(ModelD3D9UserShader, UserVertexShaderPlacesTheCube) {
  SetUpScene();
  constexpr uint32_t kSlotColour = 0xC04080;
  const int graph = UniformGraph(0xFF000000u | kSlotColour);
  ASSERT_GT(graph, 0);
  const int vertex = Gfx_CreateShaderHandle(0, UserShift30D3D9, UserShift30D3D9Size, 0, 0, nullptr);
  const int pixel = Gfx_LoadShaderFromMemory(UserSlot12D3D9, UserSlot12D3D9Size);
  ASSERT_GT(vertex, 0);
  ASSERT_GT(pixel, 0);
  ASSERT_EQ(Gfx_SetUserVertexShader(vertex), 0);
  ASSERT_EQ(Gfx_SetUserPixelShader(pixel), 0);
  ASSERT_EQ(Gfx_SetShaderTexture(12, graph), 0);
  ModelModule.useUserShader = 1;
  const float diffuse[4] = {1, 1, 1, 1};
  CubeMesh cube(15);
  ModelTriangleList list;
  TestModel t(ModelPlan{{-1}, {{0}}});
  MakeCube(t, cube, list, diffuse);
  t.frames[0].localToWorld[0][3] = 80;
  t.frames[0].localToWorld[1][3] = 60;
  ASSERT_EQ(ModelBackend_SetupBaseBuffers(t.baseHandle, 1, 0), 0);
  Gfx_ClearDrawTarget(nullptr);
  ASSERT_EQ(DrawModelNow(t.model), 0);
  const uint32_t moved = PixelAt(115, 60, -15);
  EXPECT_TRUE(Near(moved, kSlotColour, 2)) << std::hex << moved;
  EXPECT_EQ(PixelAt(72, 60, -15), 0u) << "the cube's own place stays clear";
  IDirect3DVertexShader9* bound = nullptr;
  D3D9Api.device->GetVertexShader(&bound);
  EXPECT_NE(bound, nullptr);
  if (bound) bound->Release();
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(t.baseHandle), 0);
}

}  // namespace
