// A one-tile image record made by hand, with 32-bit texels that keep alpha, for the Direct3D 9
// texture tests to hand to the back end's texture operations; its texture goes with it.
#pragma once
#include <cstdint>

#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"

namespace vdtest {

struct D3D9TestImage {
  VaDed::OrigImage orig{};
  VaDed::TextureTile tile{};
  VaDed::TextureTileBackend block{};
  D3D9TestImage(int side, int used, int levels, bool cube) {
    orig.format.inTextures = 1;
    orig.format.alphaChannel = 1;
    orig.format.colorBits = 32;
    orig.format.cubeMap = cube ? 1 : 0;
    orig.format.mipCount = static_cast<uint8_t>(levels);
    orig.textureColorFormat = VaDed::Gfx_TextureFormatIndex(&orig.format);
    orig.width = orig.height = used;
    tile = {&block, 0, 0, used, used, side, side};
    orig.tileCount = 1;
    orig.tiles = &tile;
    orig.backendBlocks = &block;
  }
  ~D3D9TestImage() { VaDed::Graphics_D3D9_ReleaseOrigTexture(&orig); }
  D3D9TestImage(const D3D9TestImage&) = delete;
  D3D9TestImage& operator=(const D3D9TestImage&) = delete;
};

}  // namespace vdtest
