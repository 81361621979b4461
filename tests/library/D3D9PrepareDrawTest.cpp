// The Direct3D 9 draw preparation of 3-D draw kinds: depth, cull, fill, lighting, material and the
// texture-coordinate transform as the device holds them afterwards, and how a textured draw's kind
// decides the use of its texture's alpha.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "D3D9WindowStart.h"
#include "VdD3D9Api.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdLight.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Sets front-end state in GraphicsState.draw and Lights, calls Graphics_D3D9_PrepareDraw with the
// flags of a draw kind, and compares the outcome with expected values. Render states, the material
// and the transforms are read back from the device; the texture-alpha choice is read from
// Graphics_D3D9_DrawState instead. Start must succeed before the rest of a case, because the reads
// go through D3D9Api.device. The front-end state is global and carries over from one table row to
// the next, so a row sets the inputs it depends on.
class D3D9PrepareDraw : public D3D9WindowCase {
 protected:
  D3D9PrepareDraw() : D3D9WindowCase("VdD3D9Prepare") { ShareStart(); }
  void TearDown() override {
    // The last row of the lighting case leaves this at 1, and the material case needs a lit draw,
    // so it goes back to 0 here.
    Lights.lightingOff = 0;
    D3D9WindowCase::TearDown();
  }
};

DWORD State(D3DRENDERSTATETYPE state) {
  // The result of GetRenderState is not checked; if the call fails, this value stays and matches
  // no expected state.
  DWORD value = 0xDEADBEEF;
  D3D9Api.device->GetRenderState(state, &value);
  return value;
}

// Every case starts from depth test and writing on, function less-or-equal, no bias, no culling
// and solid fill, cached and on the device.
void StartFrom() {
  Graphics_D3D9_StateCache_SetZEnable(1);
  Graphics_D3D9_StateCache_SetZWriteEnable(1);
  Graphics_D3D9_StateCache_SetZFunc(D3DCMP_LESSEQUAL);
  Graphics_D3D9_StateCache_SetDepthBias(0);
  // This is the Direct3D value, where 1 is D3DCULL_NONE; in the front end's cullMode, 1 gives
  // counter-clockwise.
  Graphics_D3D9_StateCache_SetCullMode(1);
  Graphics_D3D9_StateCache_SetFillMode(D3DFILL_SOLID);
}

TEST_F(D3D9PrepareDraw, DepthCullAndFillFollowTheFrontEndAsTheKindSays) {
  ASSERT_TRUE(Start());
  struct Case {
    const char* name;
    int flags;
    // A set is depth test, write, function and bias, and flag 0x800 picks the second set. With the
    // test off, function and bias stay as StartFrom left them: {0, 1, D3DCMP_LESS, 7} reads back
    // less-or-equal and 0. Writing differs: the first set with its test off turns writing off
    // although it asks for 1, while the second leaves the 1 from StartFrom.
    int first[4], second[4];
    // The cull mode counts only with flag 0x4000, where 0, 1 and 2 give none, counter-clockwise
    // and clockwise; without the flag, 2 still gives D3DCULL_NONE.
    int cull, fill;
    DWORD zEnable, zWrite, zFunc, bias, cullState, fillState;
  } cases[] = {
      {"first settings on", 0, {1, 1, D3DCMP_LESS, 7}, {0, 0, 4, 0}, 0, 3, 1, 1, D3DCMP_LESS, 7, D3DCULL_NONE, 3},
      {"first settings off", 0, {0, 1, D3DCMP_LESS, 7}, {1, 1, 4, 0}, 0, 3, 0, 0, D3DCMP_LESSEQUAL, 0, D3DCULL_NONE, 3},
      {"second settings off", 0x800, {1, 1, 4, 0}, {0, 0, D3DCMP_LESS, 7}, 0, 3, 0, 1, D3DCMP_LESSEQUAL, 0,
       D3DCULL_NONE, 3},
      {"second settings on", 0x800, {0, 0, 4, 0}, {1, 0, D3DCMP_ALWAYS, 3}, 0, 3, 1, 0, D3DCMP_ALWAYS, 3,
       D3DCULL_NONE, 3},
      {"cull clockwise", 0x4000, {0, 0, 4, 0}, {0, 0, 4, 0}, 2, 3, 0, 0, D3DCMP_LESSEQUAL, 0, D3DCULL_CW, 3},
      {"cull counter-clockwise", 0x4000, {0, 0, 4, 0}, {0, 0, 4, 0}, 1, 3, 0, 0, D3DCMP_LESSEQUAL, 0, D3DCULL_CCW,
       3},
      {"no cull without the kind", 0, {0, 0, 4, 0}, {0, 0, 4, 0}, 2, 3, 0, 0, D3DCMP_LESSEQUAL, 0, D3DCULL_NONE, 3},
      {"wireframe", 0x4000, {0, 0, 4, 0}, {0, 0, 4, 0}, 0, D3DFILL_WIREFRAME, 0, 0, D3DCMP_LESSEQUAL, 0, D3DCULL_NONE,
       D3DFILL_WIREFRAME},
  };
  GraphicsDrawSettings& d = GraphicsState.draw;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartFrom();
    for (int i = 0; i < 4; ++i) {
      d.depthSettings[0][i] = c.first[i];
      d.depthSettings[1][i] = c.second[i];
    }
    d.cullMode = c.cull;
    d.fillMode = c.fill;
    Graphics_D3D9_PrepareDraw(c.flags);
    EXPECT_EQ(State(D3DRS_ZENABLE), c.zEnable);
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), c.zWrite);
    EXPECT_EQ(State(D3DRS_ZFUNC), c.zFunc);
    EXPECT_EQ(State(D3DRS_DEPTHBIAS), c.bias);
    EXPECT_EQ(State(D3DRS_CULLMODE), c.cullState);
    EXPECT_EQ(State(D3DRS_FILLMODE), c.fillState);
  }
}

TEST_F(D3D9PrepareDraw, LightingIsOnOnlyForALitKindWhileTheFrontEndAllowsIt) {
  ASSERT_TRUE(Start());
  struct Case {
    int flags, lightingOff, lightsChanged;
    // Lighting needs flag 0x200 and lightingOff at 0; the rows with lightsChanged at 1 show that
    // changed lights do not alter the answer.
    DWORD lighting;
  } cases[] = {
      {0x200, 0, 0, 1}, {0, 0, 0, 0}, {0x200, 1, 0, 0}, {0x200, 0, 1, 1}, {0x200, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " off " << c.lightingOff << " changed "
                                      << c.lightsChanged);
    // The opposite of what is wanted, so that a case that changes nothing fails.
    Graphics_D3D9_StateCache_SetLighting(c.lighting ? 0 : 1);
    Lights.lightingOff = c.lightingOff;
    Lights.lightsChanged = c.lightsChanged;
    Graphics_D3D9_PrepareDraw(c.flags);
    EXPECT_EQ(State(D3DRS_LIGHTING), c.lighting);
    EXPECT_EQ(Graphics_D3D9_StateCache.lighting, static_cast<int>(c.lighting));
  }
}

TEST_F(D3D9PrepareDraw, TextureAlphaBlendsWhereTheKindAndSettingsSmoothItsEdges) {
  ASSERT_TRUE(Start());
  struct Case {
    int flags, blendMode, drawMode;
    // Blending shows as a = 1 and testing as b = 1. Both stay 0 unless the flags hold 0x8000 (a
    // graph) and 0x1 (transparency). Bilinear filtering, drawMode 1, moves an alpha-test texture
    // from (0, 1) to (1, 0), but flag 0x2, whole pixels, keeps it at (0, 1).
    int a, b;
  } cases[] = {
      {0x8001 | 0x20000, 0, 0, 0, 1},  // alpha-test texture, nearest filtering: tested
      {0x8001 | 0x20000, 0, 1, 1, 0},  // bilinear filtering off whole pixels: blended
      {0x8003 | 0x20000, 0, 1, 0, 1},  // bilinear on whole pixels: tested
      {0x8001 | 0x10000, 1, 0, 1, 0},  // alpha blend mode
      {0x8001 | 0x30000, 8, 0, 1, 1},  // mode 8 keeps both
      {0x8000 | 0x20000, 0, 0, 0, 0},  // no transparency
      {0x0001 | 0x20000, 0, 0, 0, 0},  // not a graph
  };
  GraphicsDrawSettings& d = GraphicsState.draw;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags << std::dec << " blend " << c.blendMode
                                      << " filter " << c.drawMode);
    d.blendMode = c.blendMode;
    d.drawMode = c.drawMode;
    Graphics_D3D9_PrepareDraw(c.flags);
    EXPECT_EQ(Graphics_D3D9_DrawState.alphaA, c.a);
    EXPECT_EQ(Graphics_D3D9_DrawState.alphaB, c.b);
  }
}

TEST_F(D3D9PrepareDraw, AChangedMaterialReachesTheDeviceAtTheNextLitDraw) {
  ASSERT_TRUE(Start());
  GraphicsDrawSettings& d = GraphicsState.draw;
  // With no changed lights pending, the material has to go out on the strength of its own flag.
  Lights.lightsChanged = 0;
  const float diffuse[4] = {0.1f, 0.2f, 0.3f, 0.4f}, emissive[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  std::copy(diffuse, diffuse + 4, d.materialDiffuse);
  std::copy(emissive, emissive + 4, d.materialEmissive);
  d.materialPower = 7.0f;
  d.materialChanged = 1;
  // The two source flags are opposite, so mixing them up fails: 0 must give the vertex colour,
  // D3DMCS_COLOR1, and 1 the material.
  d.diffuseFromMaterial = 0;
  d.specularFromMaterial = 1;
  Graphics_D3D9_PrepareDraw(0);
  EXPECT_EQ(d.materialChanged, 1) << "an unlit draw leaves the material for later";
  Graphics_D3D9_PrepareDraw(0x200);
  EXPECT_EQ(d.materialChanged, 0);
  D3DMATERIAL9 m{};
  ASSERT_EQ(D3D9Api.device->GetMaterial(&m), D3D_OK);
  EXPECT_EQ(m.Diffuse.r, 0.1f);
  EXPECT_EQ(m.Diffuse.a, 0.4f);
  EXPECT_EQ(m.Emissive.g, 0.25f);
  EXPECT_EQ(m.Power, 7.0f);
  EXPECT_EQ(State(D3DRS_DIFFUSEMATERIALSOURCE), static_cast<DWORD>(D3DMCS_COLOR1));
  EXPECT_EQ(State(D3DRS_SPECULARMATERIALSOURCE), static_cast<DWORD>(D3DMCS_MATERIAL));
  d.diffuseFromMaterial = 1;
  // The lit draw above cleared this flag, so it is raised again along with the new diffuse source.
  d.materialChanged = 1;
  Graphics_D3D9_PrepareDraw(0x200);
  EXPECT_EQ(State(D3DRS_DIFFUSEMATERIALSOURCE), static_cast<DWORD>(D3DMCS_MATERIAL));
}

TEST_F(D3D9PrepareDraw, TheTextureCoordinateTransformIsSentOnceAfterItChanged) {
  ASSERT_TRUE(Start());
  GraphicsDrawSettings& d = GraphicsState.draw;
  float matrix[16] = {};
  matrix[0] = 2.0f;
  matrix[5] = 0.5f;
  matrix[10] = 1.0f;
  matrix[15] = 1.0f;
  // Element 12 is _41 of the row-major D3DMATRIX; being off the diagonal, it makes a transposed
  // matrix fail the comparison.
  matrix[12] = 0.25f;
  std::copy(matrix, matrix + 16, d.texAddressTransform);
  d.texAddressTransformUse = 1;
  d.texAddressTransformApplied = 0;
  Graphics_D3D9_PrepareDraw(0);
  EXPECT_EQ(d.texAddressTransformApplied, 1);
  for (DWORD stage = 0; stage < 4; ++stage) {
    DWORD flags = 0;
    D3D9Api.device->GetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    EXPECT_EQ(flags, static_cast<DWORD>(D3DTTFF_COUNT3)) << stage;
    D3DMATRIX sent{};
    D3D9Api.device->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &sent);
    EXPECT_EQ(std::memcmp(&sent, matrix, sizeof(matrix)), 0) << stage;
  }
  // Switching the transform off without clearing texAddressTransformApplied must send nothing, so
  // the stage keeps D3DTTFF_COUNT3.
  d.texAddressTransformUse = 0;
  Graphics_D3D9_PrepareDraw(0);
  DWORD flags = 0;
  D3D9Api.device->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
  EXPECT_EQ(flags, static_cast<DWORD>(D3DTTFF_COUNT3)) << "sent only when not applied yet";
  d.texAddressTransformApplied = 0;
  Graphics_D3D9_PrepareDraw(0);
  // The variable still holds D3DTTFF_COUNT3 from the read before, so a failed read cannot pass for
  // D3DTTFF_DISABLE, which is 0.
  D3D9Api.device->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
  EXPECT_EQ(flags, static_cast<DWORD>(D3DTTFF_DISABLE));
}

}  // namespace
