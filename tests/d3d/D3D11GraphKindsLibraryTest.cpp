// Graphs made through the front end on Direct3D 11: a block-compressed image becomes a texture of
// its own block format and draws as its blocks decode, and a transfer that asks for keying gives
// the key colour alpha 0.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "D3D11TestSupport.h"
#include "library/GraphicsTestSupport.h"
#include "VdD3D11Formats.h"

namespace VD_UNITY_ID {

using namespace VaDed;

constexpr int kW = 64, kH = 48;

class D3D11GraphKindsLibrary : public vdtest::D3D11LibraryWindow {
 protected:
  D3D11GraphKindsLibrary() { ShareStart(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartLibrary("VdD3D11Kinds", kW, kH));
    Gfx_SetDrawTarget(kDrawTargetBack);
    Gfx_DrawFilledBox(0, 0, kW, kH, 0xFFFFFF);
  }
  // The drawn pixel as 0xRRGGBB.
  static uint32_t Pixel(int x, int y) { return static_cast<uint32_t>(Gfx_ReadPixel(x, y)) & 0xFFFFFFu; }
};

TEST_F(D3D11GraphKindsLibrary, Dxt1ImagesBecomeBc1GraphsThatDrawTheirBlocks) {
  if (D3D11TextureFormats[12] != DXGI_FORMAT_BC1_UNORM) GTEST_SKIP() << "no BC1 here";
  // Four blocks of one colour each in 5:6:5: red, green, blue and black.
  const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0x0000};
  const uint32_t rgb[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000};
  const int graph = gfxtest::FourBlockDxt1Graph(colours);
  ASSERT_GT(graph, 0);
  const OrigImage* orig = Gfx_FindGraphEntry(graph, 0)->origImage;
  ASSERT_NE(orig, nullptr);
  EXPECT_EQ(orig->textureColorFormat, 12);
  D3D11_TEXTURE2D_DESC desc{};
  D3D11Tile(&orig->tiles[0])->texture->GetDesc(&desc);
  EXPECT_EQ(desc.Format, DXGI_FORMAT_BC1_UNORM);
  Gfx_DrawGraphAt(10, 10, graph, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(10 + x, 10 + y), rgb[(y / 4) * 2 + x / 4]) << x << "," << y;
  }
}

TEST_F(D3D11GraphKindsLibrary, AKeyedTransferGivesTheKeyColourAlphaZero) {
  const uint32_t key = GraphicsState.defaults.transparentColor & 0xFFFFFFu;
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateXrgb8(4, 1, &image), 0);  // keying is for images without alpha
  BaseImage_SetPixelRgba(&image, 0, 0, static_cast<int>(key >> 16 & 0xFF), static_cast<int>(key >> 8 & 0xFF),
                         static_cast<int>(key & 0xFF), 255);
  for (int x = 1; x < 4; ++x) BaseImage_SetPixelRgba(&image, x, 0, 200, 10, 20, 255);
  const int graph = Gfx_CreateGraphFromImage(&image, nullptr, 0, nullptr);
  ASSERT_GT(graph, 0);
  // The transfer asked to key the image.
  const PixelRect all{0, 0, 4, 1};
  ASSERT_EQ(GfxBackend_BltImageToGraph(&all, 0, 0, graph, &image, nullptr, 1), 0);
  const OrigImage* orig = Gfx_FindGraphEntry(graph, 0)->origImage;
  const std::vector<uint8_t> texels = vdtest::ReadGraphTexture(D3D11Tile(&orig->tiles[0])->texture);
  ASSERT_GE(texels.size(), 16u);
  // Blue, green, red, alpha bytes: the key colour's alpha is 0, the others keep theirs.
  EXPECT_EQ(texels[3], 0) << "the key colour";
  EXPECT_EQ(texels[4 + 3], 255);
  EXPECT_EQ(texels[4 + 2], 200);
  BaseImage_Release(&image);
}

}  // namespace
