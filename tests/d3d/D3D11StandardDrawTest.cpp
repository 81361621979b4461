// The standard 3-D draw of Direct3D 11 beyond three lights and beside shadow maps, the texel it
// starts from, and the samplers the draw preparation sets: each drawn through the front end's
// lights, material, settings and draws, read back from the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "D3D11TestSupport.h"
#include "RiZovuVuruz.h"
#include "VdCamera.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11Draw2DIndexed.h"
#include "VdD3D11Normal3D.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphicsLightCombination.h"
#include "VdLight.h"
#include "VdShadowMap.h"
#include "library/IndexedMeshCases.h"
#include "library/ModelShadowScene.h"

namespace VD_UNITY_ID {

using namespace VaDed;
using indexedmesh::Vertex3D;
using modelcube::kH;
using modelcube::kW;
using modelcube::Near;
using modelcube::PixelAt;
using modelcube::ReadPixel;

constexpr int kUnlit3D = 0x8 | 0x20 | 0x40;
constexpr int kLit3D = 0x200 | kUnlit3D;

// A VERTEX3D square in the plane z = 0 facing the camera, white, its texture over the whole square.
std::vector<Vertex3D> Square(float x0, float y0, float x1, float y1) {
  float corners[4][3];
  indexedmesh::Corners(x0, y0, x1, y1, corners);
  std::vector<Vertex3D> v(4);
  for (int i = 0; i < 4; ++i) {
    v[i] = {};
    std::memcpy(v[i].position, corners[i], 12);
    v[i].normal[2] = -1;
    std::memset(v[i].diffuse, 255, 4);
    v[i].u0 = (i & 1) ? 1.0f : 0.0f;
    v[i].v0 = (i & 2) ? 1.0f : 0.0f;
  }
  return v;
}

int DrawSquare(int flags, const std::vector<Vertex3D>& v) {
  Graphics_D3D11_PrepareDraw(flags);
  return Graphics_D3D11_CommonBuffer_DrawIndexed(5, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, v.data(), 4,
                                                 indexedmesh::kQuadIndices, 6, DXGI_FORMAT_R16_UINT, 1);
}

// The front end's material: colours from the material, or (diffuse null) the diffuse from the
// vertices; no ambient or highlight.
void SetMaterial(const float* diffuse, const float* emissive) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  for (int i = 0; i < 4; ++i) {
    d.materialDiffuse[i] = diffuse ? diffuse[i] : 1.0f;
    d.materialAmbient[i] = 0.0f;
    d.materialSpecular[i] = 0.0f;
    d.materialEmissive[i] = emissive ? emissive[i] : 0.0f;
  }
  d.materialPower = 1.0f;
  d.diffuseFromMaterial = diffuse ? 1 : 0;
  d.materialChanged = 1;
  GraphicsState.settingsChanged = 1;
}

void SetIdentityWorld() {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Gfx_SetWorldMatrixDirect(identity);
}

// A graph made from an image as a game loads one: 4 x 4 texels of `colour(x, y)` with alpha.
int MakeGraph(uint32_t (*colour)(int x, int y), int alpha) {
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(4, 4, &image) != 0) return -1;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t c = colour(x, y);
      BaseImage_SetPixelRgba(&image, x, y, c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF, alpha);
    }
  const int graph = Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
  BaseImage_Release(&image);
  return graph;
}

class StandardDrawD3D11 : public vdtest::D3D11LibraryWindow {
 protected:
  StandardDrawD3D11() { ShareStart(); }
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartLibrary("VdStd3D11", kW, kH)); }
};

// Up to three lights the per-vertex pair lights the square; from four on the per-pixel pair does,
// with every light that is on (the per-vertex pair would drop all past the third).
TEST_F(StandardDrawD3D11, FourLightsAndMoreLightThePixelsWithEveryLight) {
  modelcube::SetUpScene();
  for (int i = 0; i < kLightMax; ++i)
    if (LightRecord* r = Lights.slots[i]) Gfx_SetLightEnableHandle(r->handle, 0);
  struct Light {
    double direction[3];
    float colour[3];
  };
  // Each light's share on the square: N . L of its direction.
  const Light lights[6] = {{{0, 0, 1}, {0.2f, 0, 0}},       {{0.6, 0, 0.8}, {0, 0.25f, 0}},
                           {{0, 0.6, 0.8}, {0, 0, 0.25f}},  {{0, 0, 1}, {0.3f, 0.1f, 0.1f}},
                           {{-0.6, 0, 0.8}, {0, 0.25f, 0.125f}}, {{0, -0.8, 0.6}, {0.25f, 0.25f, 0.25f}}};
  std::vector<int> handles;
  for (const Light& l : lights) {
    handles.push_back(Gfx_CreateDirLight(l.direction[0], l.direction[1], l.direction[2]));
    LightRecord* r = Gfx_FindLight(handles.back());
    ASSERT_NE(r, nullptr);
    for (int c = 0; c < 4; ++c) {
      r->params.diffuse[c] = c < 3 ? l.colour[c] : 1.0f;
      r->params.specular[c] = r->params.ambient[c] = 0;
    }
    r->dirty = 1;
  }
  SetMaterial(nullptr, nullptr);
  SetIdentityWorld();
  const std::vector<Vertex3D> square = Square(30, 30, 130, 90);
  for (int on : {3, 4, 6}) {
    SCOPED_TRACE(testing::Message() << on << " lights");
    double sum[3] = {0, 0, 0};
    int kinds[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
      Gfx_SetLightEnableHandle(handles[i], i < on ? 1 : 0);
      if (i >= on) continue;
      kinds[i] = 3;
      for (int c = 0; c < 3; ++c) sum[c] += lights[i].colour[c] * lights[i].direction[2];
    }
    Gfx_ApplyLights();
    Gfx_ClearDrawTarget(nullptr);
    ASSERT_EQ(DrawSquare(kLit3D, square), 0);
    const uint32_t expected = indexedmesh::Rgb(sum[0], sum[1], sum[2]);
    const uint32_t at = PixelAt(80, 60, 0);
    EXPECT_TRUE(Near(at, expected, 3)) << std::hex << at << " expected " << expected;
    const D3D11Normal3DChoice choice = Graphics_D3D11_Normal3DChoiceForTesting();
    if (on < 4) {
      EXPECT_EQ(choice.vertexEntry, D3D11Normal3DLitVertexEntry(Graphics_LightCombinationL3(kinds), 0, 0));
    } else {
      EXPECT_EQ(choice.vertexEntry, D3D11Normal3DPerPixelVertexEntry(0, 0));
      EXPECT_EQ(choice.pixelEntry, D3D11Normal3DPerPixelPixelEntry(0, 0, Graphics_LightCombinationL6(kinds), 0));
    }
  }
  for (int h : handles) Gfx_DeleteLight(h);
}

// A square in a shadow map's shade, as the model plane of the shadow cases: darkened to its
// emissive colour where the cube shades it, lit elsewhere, by one light and with four.
TEST_F(StandardDrawD3D11, BesideAShadowMapTheSquareIsShadedAsAModelIs) {
  modelcube::CheckPlaneShadowCases(
      [](ShadowMapEntry* map) {
        ASSERT_EQ(
            Graphics_D3D11_SetDrawTarget(map->d3d11.texture, map->d3d11.targetView, {0, 0, map->width, map->height}), 0);
      },
      [] {
        // Beside a map (S 1) and with four lights, the square takes a pair that lights per pixel.
        const int s = ShadowMapUse.useCount != 0 ? 1 : 0, entry = Graphics_D3D11_Normal3DChoiceForTesting().vertexEntry;
        EXPECT_TRUE(entry == D3D11Normal3DPerPixelVertexEntry(0, s) ||
                    (entry >= D3D11Normal3DLitVertexEntry(0, 0, s) && entry < D3D11Normal3DLitVertexEntry(0, 1, s)))
            << entry;
      },
      [](const float diffuse[4], const float emissive[4]) {
        SetMaterial(diffuse, emissive);
        SetIdentityWorld();
        Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
        return DrawSquare(kLit3D, Square(-10, -20, 170, 140));
      });
}

// A texture's alpha counts in a standard draw only where depth decides what shows (or the draw's
// transparency asks for it): blended by its alpha, a clear texture leaves the screen as it was
// with depth on, and draws its colour whole with depth off.
TEST_F(StandardDrawD3D11, TheTextureAlphaStandsAsideUnlessDepthDecides) {
  modelcube::SetUpScene();
  const int graph = MakeGraph([](int, int) -> uint32_t { return 0xC86432; }, 0);
  ASSERT_GE(graph, 0);
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  ASSERT_NE(entry, nullptr);
  const Graphics_D3D11_TextureRecord* tile = D3D11Tile(entry->drawTiles[0].tile);
  SetIdentityWorld();
  Gfx_SetBlendMode(1, 255);
  const std::vector<Vertex3D> square = Square(30, 30, 130, 90);
  struct Case {
    int depth;
    int ignored;
    uint32_t expected;
  };
  for (const Case& c : {Case{0, 1, 0xC86432u}, Case{1, 0, 0u}}) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth);
    int* first = GraphicsState.draw.depthSettings[0];
    first[0] = c.depth;
    first[1] = c.depth;
    first[2] = D3D11_COMPARISON_ALWAYS;
    first[3] = 0;
    GraphicsState.settingsChanged = 1;
    Gfx_ClearDrawTarget(nullptr);
    Graphics_D3D11_DrawState_SetTexture(tile->texture, tile->resourceView);
    ASSERT_EQ(DrawSquare(kUnlit3D, square), 0);
    EXPECT_EQ(D3D11Draw.ignoreTextureAlpha, c.ignored);
    const uint32_t at = PixelAt(80, 60, 0);
    EXPECT_TRUE(Near(at, c.expected, 2)) << std::hex << at << " expected " << c.expected;
  }
  int* first = GraphicsState.draw.depthSettings[0];
  first[0] = first[1] = 0;
  Gfx_SetBlendMode(0, 255);
  Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
}

// A vertex list reads past its texture's edge by the front end's address modes; a graph draw
// clamps its samplers again whatever they were. The restored anisotropy reaches every sampler.
TEST_F(StandardDrawD3D11, VertexListsTakeTheAddressModesAndGraphDrawsClamp) {
  // Column x of the graph is red 60 x + 30.
  const int graph = MakeGraph([](int x, int) -> uint32_t { return static_cast<uint32_t>(60 * x + 30) << 16; }, 255);
  ASSERT_GE(graph, 0);
  // A 16 x 16 square whose texture runs twice across: each texel two pixels wide.
  auto vertex = [](float x, float y, float u, float v) { return GfxVertex2D{x, y, 0.2f, 1, 255, 255, 255, 255, u, v}; };
  const GfxVertex2D square[6] = {vertex(10, 10, 0, 0), vertex(26, 10, 2, 0), vertex(10, 26, 0, 1),
                                 vertex(10, 26, 0, 1), vertex(26, 10, 2, 0), vertex(26, 26, 2, 1)};
  struct Case {
    int mode;  // D3D11_TEXTURE_ADDRESS_MODE
    int texel;  // read at u = 1.5625
  };
  for (const Case& c : {Case{1, 2}, Case{2, 1}, Case{3, 3}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    ASSERT_EQ(Gfx_SetTextureAddressUV(c.mode, c.mode, -1), 0);
    Gfx_ClearDrawTarget(nullptr);
    ASSERT_EQ(Gfx_DrawPolygonList2D(square, 2, 0, graph, 0), 0);
    EXPECT_EQ(Graphics_D3D11_StateCache.samplerDesc[0].AddressU, c.mode);
    EXPECT_EQ(Graphics_D3D11_StateCache.samplerDesc[5].AddressV, c.mode) << "all sixteen samplers";
    const uint32_t at = ReadPixel(22, 18);
    EXPECT_EQ(at, static_cast<uint32_t>(60 * c.texel + 30) << 16) << std::hex << at;
  }
  ASSERT_EQ(Gfx_SetTextureAddressUV(1, 1, -1), 0);
  ASSERT_EQ(Gfx_DrawGraphAt(40, 10, graph, 0), 0);
  ASSERT_EQ(Gfx_DrawPolygonList2D(square, 2, 0, graph, 0), 0);
  ASSERT_EQ(Gfx_DrawGraphAt(40, 10, graph, 0), 0);
  FlushVertexBatch(0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Graphics_D3D11_StateCache.samplerDesc[i].AddressU, D3D11_TEXTURE_ADDRESS_CLAMP) << i;
    EXPECT_EQ(Graphics_D3D11_StateCache.samplerDesc[i].AddressV, D3D11_TEXTURE_ADDRESS_CLAMP) << i;
  }
  EXPECT_EQ(Graphics_D3D11_StateCache.samplerDesc[4].AddressU, D3D11_TEXTURE_ADDRESS_WRAP) << "past the first four: kept";
  ASSERT_EQ(Gfx_SetTextureAddressUV(3, 3, -1), 0);

  DrawSettingsSnapshot snapshot{};
  ASSERT_EQ(Gfx_SaveDrawSettings(&snapshot), 0);
  snapshot.maxAnisotropy = 8;
  ASSERT_EQ(Gfx_RestoreDrawSettings(&snapshot), 0);
  ASSERT_EQ(Gfx_DrawGraphAt(40, 10, graph, 0), 0);
  FlushVertexBatch(0);
  EXPECT_EQ(Graphics_D3D11_StateCache.maxAnisotropyAll, 8);
  // The device reads the value only with an anisotropic filter (the platform reports 0 otherwise),
  // so the sampler descriptions the device objects are made from are checked.
  for (int i = 0; i < kD3D11SamplerSlots; ++i) EXPECT_EQ(Graphics_D3D11_StateCache.samplerDesc[i].MaxAnisotropy, 8u) << i;
  EXPECT_EQ(GraphicsState.draw.texAddressTransformApplied, 1) << "the front end's transform was sent";
  snapshot.maxAnisotropy = 1;
  Gfx_RestoreDrawSettings(&snapshot);
}

}  // namespace
