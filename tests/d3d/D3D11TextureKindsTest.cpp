// Graph textures with a mip chain or six cube faces: the lower levels halve the top one, each face
// takes its own part of the image, and block-compressed images are decoded before they arrive.
#include <gtest/gtest.h>

#include <cstring>

#include "D3D11TestSupport.h"
#include "VdD3D11TextureKinds.h"

namespace VD_UNITY_ID {

using namespace VaDed;

TEST(D3D11TextureKinds, BlockCompressedImagesAreDecodedFirst) {
  OrigImage image{};
  image.format.inTextures = 1;
  for (int kind = 0; kind <= 9; ++kind) {
    int convert = -1, alpha = -1;
    EXPECT_EQ(Graphics_D3D11_CheckImageTextureFormat(&image, kind, &convert, kind == 3 ? -1 : kind, &alpha), 0);
    const int expected = kind >= 1 && kind <= 7 ? 1 : 0;
    EXPECT_EQ(convert, expected) << kind;
    EXPECT_EQ(alpha, kind == 3 ? -1 : expected) << kind << " (no alpha image: the flag is left as it was)";
  }
}

class D3D11TextureKindsDraw : public vdtest::D3D11GraphFixture {
 protected:
  D3D11TextureKindsDraw() { ShareBackEnd(); }
  // One subresource of a texture as 32-bit texels, row by row.
  static std::vector<uint32_t> Subresource(ID3D11Texture2D* texture, UINT index, UINT width, UINT height) {
    const std::vector<uint8_t> bytes = vdtest::ReadGraphSubresource(texture, index, width, height);
    std::vector<uint32_t> texels(bytes.size() / 4);
    std::memcpy(texels.data(), bytes.data(), bytes.size());
    return texels;
  }

  // An image of `faces` faces of 8 x 8 in one 8 x 8 tile, with `levels` levels.
  bool Make(int levels, int faces, const std::function<void(int face, int x, int y, int rgba[4])>& pixel) {
    if (BaseImage_CreateArgb8(8, 8 * faces, &image_) != 0) return false;
    for (int f = 0; f < faces; ++f) {
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          int c[4];
          pixel(f, x, y, c);
          BaseImage_SetPixelRgba(&image_, x, f * 8 + y, c[0], c[1], c[2], c[3]);
        }
      }
    }
    image_.height = 8;
    image_.faceCount = faces;
    tile_ = {nullptr, 0, 0, 8, 8, 8, 8};
    orig_.format.inTextures = 1;
    orig_.format.alphaChannel = 1;
    orig_.format.mipCount = static_cast<uint8_t>(levels);
    orig_.format.cubeMap = faces == 6 ? 1 : 0;
    orig_.width = orig_.height = 8;
    orig_.tileCount = 1;
    orig_.tiles = &tile_;
    orig_.backendBlocks = &block_;
    if (Graphics_D3D11_CreateOrigTexture(&orig_, 0) != 0) return false;
    const PixelRect all{0, 0, 8, 8};
    return Graphics_D3D11_BltImageToOrigImage(&orig_, all, 0, 0, &image_, nullptr, 0) == 0;
  }

  void TearDown() override {
    Graphics_D3D11_ReleaseOrigTexture(&orig_);
    BaseImage_Release(&image_);
    D3D11GraphFixture::TearDown();
  }

  BASEIMAGE image_{};
  OrigImage orig_{};
  TextureTile tile_{};
  TextureTileBackend block_{};
};

TEST_F(D3D11TextureKindsDraw, LowerLevelsHalveTheLevelAbove) {
  ASSERT_FALSE(HasFailure());
  // Columns alternate 0 and 200 in red, rows 40 and 80 in green: each 2 x 2 block averages to
  // (100, 60); blue is x * 30, so level 1 texel x holds (60 x + 15).
  ASSERT_TRUE(Make(4, 1, [](int, int x, int y, int c[4]) {
    c[0] = x % 2 ? 200 : 0;
    c[1] = y % 2 ? 80 : 40;
    c[2] = x * 30;
    c[3] = 255;
  }));
  ID3D11Texture2D* texture = D3D11Tile(&tile_)->texture;
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  EXPECT_EQ(desc.MipLevels, 4u);
  const std::vector<uint32_t> level1 = Subresource(texture, 1, 4, 4);
  ASSERT_EQ(level1.size(), 16u);
  for (int x = 0; x < 4; ++x) {
    const uint32_t t = level1[4 + x];  // blue, green, red, alpha bytes
    EXPECT_EQ(t >> 16 & 0xFF, 100u) << x;
    EXPECT_EQ(t >> 8 & 0xFF, 60u) << x;
    EXPECT_EQ(t & 0xFF, static_cast<uint32_t>(60 * x + 15)) << x;
  }
  const std::vector<uint32_t> level3 = Subresource(texture, 3, 1, 1);
  ASSERT_EQ(level3.size(), 1u);
  EXPECT_EQ(level3[0] >> 16 & 0xFF, 100u);
  EXPECT_EQ(level3[0] >> 8 & 0xFF, 60u);
}

TEST_F(D3D11TextureKindsDraw, EachCubeFaceTakesItsOwnPartOfTheImage) {
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(Make(2, 6, [](int face, int x, int, int c[4]) {
    c[0] = 40 * face + 10;
    c[1] = x * 20;
    c[2] = 0;
    c[3] = 255;
  }));
  ID3D11Texture2D* texture = D3D11Tile(&tile_)->texture;
  D3D11_TEXTURE2D_DESC desc{};
  texture->GetDesc(&desc);
  EXPECT_EQ(desc.ArraySize, 6u);
  EXPECT_EQ(desc.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE, static_cast<UINT>(D3D11_RESOURCE_MISC_TEXTURECUBE));
  for (int face = 0; face < 6; ++face) {
    const std::vector<uint32_t> top = Subresource(texture, face * 2, 8, 8);
    ASSERT_EQ(top.size(), 64u);
    EXPECT_EQ(top[8 * 3 + 5] >> 16 & 0xFF, static_cast<uint32_t>(40 * face + 10)) << face;
    EXPECT_EQ(top[8 * 3 + 5] >> 8 & 0xFF, 100u) << face;
    const std::vector<uint32_t> below = Subresource(texture, face * 2 + 1, 4, 4);
    ASSERT_EQ(below.size(), 16u);
    EXPECT_EQ(below[5] >> 16 & 0xFF, static_cast<uint32_t>(40 * face + 10)) << face;
  }
  EXPECT_NE(D3D11Tile(&tile_)->resourceView, nullptr);
}

}  // namespace
