// An image that wraps a texture made outside the library: its tile shows that texture through a
// view of its own, reads see the texture's texels, and the release leaves the texture to its maker.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "D3D11TestSupport.h"
#include "VdD3D11Platform.h"
#include "VdD3D11Texture.h"
#include "VdPixelConvert.h"

namespace VD_UNITY_ID {

using namespace VaDed;

class D3D11OutsideTexture : public vdtest::D3D11Window {};

TEST_F(D3D11OutsideTexture, AnImageShowsTheOutsideTextureAndLeavesItToItsMaker) {
  ASSERT_TRUE(vdtest::StartOnSubBackBuffer());
  constexpr int kSide = 8;
  std::vector<uint32_t> texels(kSide * kSide);
  for (int i = 0; i < kSide * kSide; ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x030507);
  OrigImage orig{};
  // The texture is of the image's own format, in which the image's view shows it.
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = desc.Height = kSide;
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = Graphics_D3D11_ImageFormat(&orig);
  desc.SampleDesc = {1, 0};
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  const D3D11_SUBRESOURCE_DATA data{texels.data(), kSide * 4, 0};
  ID3D11Texture2D* outside = nullptr;
  ASSERT_EQ(D3D11Api.device->CreateTexture2D(&desc, &data, &outside), S_OK);

  TextureTile tile{nullptr, 0, 0, kSide, kSide, kSide, kSide};
  TextureTileBackend block{};
  orig.format.inTextures = 1;
  orig.format.alphaChannel = 1;
  orig.width = orig.height = kSide;
  orig.tileCount = 1;
  orig.tiles = &tile;
  orig.backendBlocks = &block;
  orig.outsideTexture = outside;
  ASSERT_EQ(Graphics_D3D11_CreateOrigTexture(&orig, 0), 0);
  EXPECT_EQ(D3D11Tile(&tile)->texture, outside) << "the tile shows the outside texture";
  EXPECT_NE(D3D11Tile(&tile)->resourceView, nullptr);

  GraphEntry entry{};
  entry.origImage = &orig;
  entry.width = entry.height = kSide;
  entry.drawTileCount = 1;
  entry.drawTiles[0].width = entry.drawTiles[0].height = kSide;
  entry.drawTiles[0].tile = &tile;
  BASEIMAGE locked{};
  const PixelRect one{3, 2, 4, 3};
  ASSERT_EQ(Graphics_D3D11_LockDrawTarget(&one, &locked, &entry, 0, 0, 0), 0);
  EXPECT_EQ(LoadPixelValue(static_cast<const uint8_t*>(locked.pixels), 4), texels[2 * kSide + 3]);
  ASSERT_EQ(Graphics_D3D11_UnlockDrawTarget(), 0);

  ASSERT_EQ(Graphics_D3D11_ReleaseOrigTexture(&orig), 0);
  EXPECT_EQ(D3D11Tile(&tile)->texture, nullptr);
  EXPECT_EQ(D3D11Tile(&tile)->resourceView, nullptr);
  // Still the maker's: one reference of its own besides the one taken here.
  EXPECT_EQ(outside->AddRef(), 2u);
  outside->Release();
  outside->Release();
}

}  // namespace
