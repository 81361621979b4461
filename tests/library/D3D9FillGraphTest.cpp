// Filling a draw-target graph on Direct3D 9: the colour covers the graph's own rectangle of each of
// its textures, and the texels a larger texture holds past the graph keep what they had.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "D3D9WindowStart.h"
#include "VdD3D9Api.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsMake.h"
#include "VdGraphicsStart.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class D3D9FillGraph : public D3D9WindowCase {
 protected:
  D3D9FillGraph() : D3D9WindowCase("VdD3D9Fill") {}
};

// The texels of a 32-bit render-target surface as 0xAARRGGBB, row by row.
std::vector<uint32_t> ReadTexels(IDirect3DSurface9* surface, UINT* width) {
  std::vector<uint32_t> out;
  D3DSURFACE_DESC desc{};
  if (surface->GetDesc(&desc) != D3D_OK) return out;
  *width = desc.Width;
  IDirect3DSurface9* copy = nullptr;
  if (D3D9Api.device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                  nullptr) != D3D_OK)
    return out;
  D3DLOCKED_RECT locked{};
  if (D3D9Api.device->GetRenderTargetData(surface, copy) == D3D_OK &&
      copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        out.push_back(v);
      }
    copy->UnlockRect();
  }
  copy->Release();
  return out;
}

// A 20 x 12 graph whose texture is larger: a fill, and a clear of the graph as the draw target,
// colour the graph's 20 x 12 texels and leave the rest of the texture as it was.
TEST_F(D3D9FillGraph, AFillAndAClearCoverTheGraphsRectangleOfItsTexture) {
  ASSERT_TRUE(Start());
  // Textures at sides of powers of two, as a device without other sizes makes them.
  const int pow2 = GraphicsState.pow2Required, conditional = GraphicsState.nonPow2Conditional;
  GraphicsState.pow2Required = 1;
  GraphicsState.nonPow2Conditional = 0;
  const int graph = Gfx_MakeScreenGraph(20, 12, 1);
  GraphicsState.pow2Required = pow2;
  GraphicsState.nonPow2Conditional = conditional;
  ASSERT_GT(graph, 0);
  const TextureTile& tile = Gfx_FindGraphEntry(graph, 0)->origImage->tiles[0];
  IDirect3DSurface9* surface = Graphics_D3D9_TileSurface(&tile);
  ASSERT_NE(surface, nullptr);
  if (tile.textureWidth == 20 && tile.textureHeight == 12) GTEST_SKIP() << "the texture is the graph's size";
  struct Case {
    const char* what;
    void (*colour)(int graph);
    uint32_t graphs;
  };
  const Case cases[] = {
      {"fill", [](int g) { ASSERT_EQ(Gfx_FillGraph(g, 200, 0, 0, 255), 0); }, 0xFFC80000u},
      {"clear", [](int g) {
         const int kept[4] = {GraphicsState.clearColor[0], GraphicsState.clearColor[1], GraphicsState.clearColor[2],
                              GraphicsState.clearColor[3]};
         const int blue[4] = {0, 0, 200, 255};
         std::memcpy(GraphicsState.clearColor, blue, sizeof blue);
         ASSERT_EQ(Gfx_SetDrawTarget(g), 0);
         Gfx_ClearDrawTarget(nullptr);
         Gfx_SetDrawTarget(kDrawTargetBack);
         std::memcpy(GraphicsState.clearColor, kept, sizeof kept);
       },
       0xFF0000C8u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What the texture held before, past the graph too.
    ASSERT_EQ(D3D9Api.device->ColorFill(surface, nullptr, 0xFF00FF00u), D3D_OK);
    c.colour(graph);
    UINT width = 0;
    const std::vector<uint32_t> texels = ReadTexels(surface, &width);
    ASSERT_FALSE(texels.empty());
    const UINT height = static_cast<UINT>(texels.size()) / width;
    int wrong = 0;
    for (UINT y = 0; y < height; ++y)
      for (UINT x = 0; x < width; ++x) {
        const uint32_t expected = x < 20 && y < 12 ? c.graphs : 0xFF00FF00u;
        if (texels[y * width + x] != expected && wrong++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << std::hex << texels[y * width + x];
      }
    EXPECT_EQ(wrong, 0);
  }
  Gfx_DeleteGraph(graph);
}

}  // namespace VD_UNITY_ID
