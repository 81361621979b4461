// A premultiplied DXT2 or DXT4 file with its mip chain loaded as a graph on Direct3D 11: the
// format has no texture of its own there, so it is decompressed, and every level reaches the
// texture in its own colour (the upload reads no level the decompression did not keep).
#include <gtest/gtest.h>

#include "D3D11TestSupport.h"
#include "VdD3D11Texture.h"
#include "library/DxtMipFixture.h"
#include "library/ModelCube.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class DxtMipD3D11 : public vdtest::D3D11LibraryWindow {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartLibrary("VdDxt11", modelcube::kW, modelcube::kH)); }
};

TEST_F(DxtMipD3D11, EveryLevelOfAPremultipliedChainReachesTheTexture) {
  for (const int kind : {2, 4}) {
    SCOPED_TRACE(kind);
    const imagefile::Bytes file = dxtmip::Dds(kind);
    const int graph = Gfx_CreateGraphFromMemory(file.data(), static_cast<int>(file.size()), nullptr, 0, 0, 0);
    ASSERT_GT(graph, 0);
    const GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
    ASSERT_NE(entry, nullptr);
    ID3D11Texture2D* texture = D3D11Tile(entry->drawTiles[0].tile)->texture;
    ASSERT_NE(texture, nullptr);
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    ASSERT_EQ(desc.MipLevels, static_cast<UINT>(dxtmip::kLevels));
    for (int level = 0, size = dxtmip::kSize; level < dxtmip::kLevels; ++level, size /= 2) {
      const std::vector<uint8_t> texels =
          vdtest::ReadSubresource(texture, static_cast<UINT>(level), static_cast<UINT>(size), static_cast<UINT>(size));
      ASSERT_EQ(texels.size(), static_cast<size_t>(size * size * 4));
      const uint32_t rgb = dxtmip::kLevelRgb[level];
      // The texture keeps blue, green, red, alpha or red, green, blue, alpha; both name the colour.
      const bool bgra = desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM;
      for (int i = 0; i < size * size; ++i) {
        const uint8_t* t = &texels[static_cast<size_t>(i) * 4];
        const uint32_t got = bgra ? (t[2] << 16 | t[1] << 8 | t[0]) : (t[0] << 16 | t[1] << 8 | t[2]);
        ASSERT_EQ(got, rgb) << "level " << level << " texel " << i;
        ASSERT_EQ(t[3], 255) << "level " << level;
      }
    }
    // Drawn one to one, the top level shows.
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_ClearDrawTarget(nullptr);
    ASSERT_EQ(Gfx_DrawGraphAt(20, 20, graph, 0), 0);
    EXPECT_EQ(modelcube::ReadPixel(28, 28), dxtmip::kLevelRgb[0]);
    Gfx_DeleteGraph(graph);
  }
}

}  // namespace
