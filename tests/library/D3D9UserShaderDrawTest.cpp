// The Direct3D 9 preparation of a draw with the caller's shaders: the vertex input (a caller's
// declaration with the caller's vertex shader, or a flexible format without one), the caller's
// pixel shader and shader textures, the constant areas, the blend mode and alpha test; and the
// model vertex layouts bound by kind.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "GraphicsTestSupport.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Shader.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdD3D9VertexDecl.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdShader.h"
#include "VdSystem.h"
#include "D3D9WindowStart.h"
#include "WindowTestTurn.h"

namespace VD_UNITY_ID {

using namespace VaDed;

// Fixture for the draw preparation and model layout cases. Each case calls Start() itself and
// asserts it before touching the device, because both read their results back from the live
// Direct3D 9 device.
class D3D9UserShaderDraw : public D3D9WindowCase {
 protected:
  D3D9UserShaderDraw() : D3D9WindowCase("VdD3D9Us") { ShareStart(); }
};

// kind 0 vertex, 1 pixel.
int LoadBaseShader(const char* name, int kind) {
  uint32_t size = 0;
  const void* code = Graphics_D3D9_FindBaseShaderCode(name, &size);
  // A name with no stored code gives -1 instead of a handle, which the caller's ASSERT_GT on the
  // handle turns into a stop.
  return code ? Gfx_CreateShaderHandle(kind, code, static_cast<int>(size), 0, 0, nullptr) : -1;
}

// What the device has bound, each reference given back at once.
struct Bound {
  IDirect3DVertexDeclaration9* declaration = nullptr;
  DWORD fvf = 0;
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  IDirect3DBaseTexture9* textures[4] = {};
  // A snapshot taken at construction, so it must be built after the call under test. Stages 0 to 3
  // are enough, since the cases look only at 2 and 3.
  Bound() {
    IDirect3DDevice9* d = D3D9Api.device;
    d->GetVertexDeclaration(&declaration);
    d->GetFVF(&fvf);
    d->GetVertexShader(&vertexShader);
    d->GetPixelShader(&pixelShader);
    for (int i = 0; i < 4; ++i) d->GetTexture(i, &textures[i]);
    // Each Get call added a reference, and without these releases every snapshot would leak. The
    // pointers are kept afterwards only to compare identity, not to call through.
    if (declaration) declaration->Release();
    if (vertexShader) vertexShader->Release();
    if (pixelShader) pixelShader->Release();
    for (auto* t : textures)
      if (t) t->Release();
  }
};

DWORD RenderState(D3DRENDERSTATETYPE state) {
  DWORD value = 0;
  D3D9Api.device->GetRenderState(state, &value);
  return value;
}

TEST_F(D3D9UserShaderDraw, TheCallersDeclarationShadersAndTexturesAreBound) {
  ASSERT_TRUE(Start());
  const int vs = LoadBaseShader("Base2DVertexShader.vso", 0);
  const int ps = LoadBaseShader("ps_nonetex_type1_ach0.pso", 1);
  ASSERT_GT(vs, 0);
  ASSERT_GT(ps, 0);
  ASSERT_EQ(Gfx_SetUserVertexShader(vs), 0);
  ASSERT_EQ(Gfx_SetUserPixelShader(ps), 0);
  gfxtest::Image image(8, 8);
  image.Fill([](int x, int y) { return gfxtest::Pattern(x, y); });
  const int graph = Gfx_CreateGraphFromImage(&image.image, nullptr, 0, nullptr);
  ASSERT_GT(graph, 0);
  ASSERT_EQ(Gfx_SetShaderTexture(2, graph), 0);
  // The image's first tile holds the texture that stage 2 is expected to show.
  IDirect3DBaseTexture9* graphTexture = Graphics_D3D9_TileBaseTexture(&Gfx_FindGraphEntry(graph, 0)->origImage->tiles[0]);
  auto* vertexShader = static_cast<IDirect3DVertexShader9*>(Gfx_FindShaderEntry(vs, 0)->deviceShader);
  auto* pixelShader = static_cast<IDirect3DPixelShader9*>(Gfx_FindShaderEntry(ps, 0)->deviceShader);
  Gfx_SetBlendMode(3, 255);
  // Together with the checks below, this setting means that a pixel passes only when its alpha is
  // greater than 0.
  Gfx_SetAlphaTest(-1, 0);

  // The mask follows filterArea in these rows: 9 (bits 1 and 8) without it, 3 (bits 1 and 2) with
  // it. A declaration of -1 selects the flexible format: 0x2C4 is a pretransformed position,
  // diffuse, specular and two texture coordinate sets; 0x2D2 has an untransformed position and a
  // normal instead.
  struct Case {
    int declaration, twoD, filterArea;
    IDirect3DVertexDeclaration9* wantDeclaration;
    DWORD wantFvf;
    bool callersVertexShader;
    int wantMask;
  } cases[] = {
      {0, 0, 0, D3D9VertexDeclarations.format[10], 0, true, 9},
      {1, 0, 1, D3D9VertexDeclarations.format[11], 0, true, 3},
      {-1, 1, 1, nullptr, 0x2C4, false, 3},
      {-1, 0, 0, nullptr, 0x2D2, false, 9},
  };
  for (const Case& c : cases) {
    const std::string what = "declaration " + std::to_string(c.declaration) + ", 2-D " + std::to_string(c.twoD);
    Graphics_D3D9_EnsureSceneBegun();
    Graphics_D3D9_PrepareDrawForUserShader(0, c.declaration, c.twoD, c.filterArea);
    const Bound b;
    if (c.declaration >= 0) {
      // A null table entry would otherwise compare equal to a device with no declaration bound.
      ASSERT_NE(c.wantDeclaration, nullptr) << what;
      EXPECT_EQ(b.declaration, c.wantDeclaration) << what;
    } else {
      EXPECT_EQ(b.fvf, c.wantFvf) << what;
    }
    // The caller's vertex shader stays set through all rows, yet the rows without a declaration
    // must leave none bound.
    EXPECT_EQ(b.vertexShader, c.callersVertexShader ? vertexShader : nullptr) << what;
    EXPECT_EQ(b.pixelShader, pixelShader) << what;
    EXPECT_EQ(b.textures[2], graphTexture) << what << ": the shader texture on its own stage";
    EXPECT_EQ(b.textures[3], nullptr) << what;
    // Starts at a value no row expects, so a failed read cannot pass as 2.
    DWORD coordIndex = 99;
    D3D9Api.device->GetTextureStageState(2, D3DTSS_TEXCOORDINDEX, &coordIndex);
    EXPECT_EQ(coordIndex, 2u) << what;
    EXPECT_EQ(Graphics_D3D9_ShaderConstantManager.mask, c.wantMask) << what;
    EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), 1u) << what;
    EXPECT_EQ(RenderState(D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATER)) << what;
    EXPECT_EQ(RenderState(D3DRS_ALPHAREF), 0u) << what;
    // The blend states are compared only where the back end reports blendOp.
    if (D3D9Backend.blendOp) {
      EXPECT_EQ(RenderState(D3DRS_BLENDOP), static_cast<DWORD>(D3DBLENDOP_REVSUBTRACT)) << what;
      EXPECT_EQ(RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA)) << what;
      EXPECT_EQ(RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE)) << what;
    }
  }
  // The next library draw takes its own shaders and stages back.
  Gfx_SetBlendMode(0, 255);
  Gfx_DrawGraphAt(0, 0, graph, 0);
  // The draw may still be waiting in the batch, so it is flushed before the bindings are read.
  FlushVertexBatch(0);
  const Bound after;
  EXPECT_EQ(after.vertexShader, nullptr);
  EXPECT_NE(after.pixelShader, pixelShader);
}

TEST_F(D3D9UserShaderDraw, AModelLayoutIsBoundByItsKind) {
  ASSERT_TRUE(Start());
  struct Case {
    // The slot is normalMap * 27 + skin * 9 + extra, so {1, 2, 8} gives 27 + 18 + 8 = 53 and {0,
    // 1, 3} gives 12. The refused rows step just outside the ranges 0 to 1, 0 to 2 and 0 to 8.
    int normalMap, skin, extra, result, slot;
  } cases[] = {{0, 0, 0, 0, 0}, {1, 2, 8, 0, 53}, {0, 1, 3, 0, 12}, {2, 0, 0, -1, -1}, {0, 3, 0, -1, -1},
               {0, 0, 9, -1, -1}, {-1, 0, 0, -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(Graphics_D3D9_StateCache_SetVertexDeclarationByKind(c.normalMap, c.skin, c.extra), c.result)
        << c.normalMap << "," << c.skin << "," << c.extra;
    // A refused kind has no slot to compare, and -1 must not index the table.
    if (c.slot < 0) continue;
    const Bound b;
    EXPECT_EQ(b.declaration, D3D9VertexDeclarations.model[c.slot]) << c.slot;
    // A bound declaration replaces the flexible format, so the cache must no longer remember one.
    EXPECT_EQ(Graphics_D3D9_StateCache.fvf, 0u);
  }
}

}  // namespace
