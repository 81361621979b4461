// Mip chains and cube maps of graph textures on Direct3D 11.
#include "VdD3D11TextureKinds.h"

#include "VdD3D11Backend.h"
#include "VdD3D11Formats.h"
#include "VdD3D11Texture.h"

namespace VaDed {

int Graphics_D3D11_ImageLevels(const OrigImage* image) {
  return image->format.mipCount > 1 ? image->format.mipCount : 1;
}

int Graphics_D3D11_ImageFaces(const OrigImage* image) { return image->format.cubeMap ? 6 : 1; }

void Graphics_D3D11_TileTextureDesc(const OrigImage* image, const TextureTile& tile, DXGI_FORMAT format,
                                    D3D11_TEXTURE2D_DESC* desc) {
  *desc = {};
  desc->Width = static_cast<UINT>(tile.textureWidth);
  desc->Height = static_cast<UINT>(tile.textureHeight);
  desc->MipLevels = static_cast<UINT>(Graphics_D3D11_ImageLevels(image));
  desc->ArraySize = static_cast<UINT>(Graphics_D3D11_ImageFaces(image));
  desc->Format = format;
  desc->SampleDesc = {1, 0};
  desc->Usage = D3D11_USAGE_DEFAULT;
  desc->BindFlags = D3D11_BIND_SHADER_RESOURCE | (image->format.drawable ? D3D11_BIND_RENDER_TARGET : 0);
  desc->MiscFlags = image->format.cubeMap ? D3D11_RESOURCE_MISC_TEXTURECUBE : 0;
}

void Graphics_D3D11_TileResourceViewDesc(const OrigImage* image, DXGI_FORMAT format,
                                         D3D11_SHADER_RESOURCE_VIEW_DESC* desc) {
  *desc = {};
  desc->Format = format;
  const UINT levels = static_cast<UINT>(Graphics_D3D11_ImageLevels(image));
  if (image->format.cubeMap) {
    desc->ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
    desc->TextureCube = {0, levels};
  } else {
    desc->ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    desc->Texture2D = {0, levels};
  }
}

int Graphics_D3D11_CheckImageTextureFormat(const OrigImage* image, int kind, int* mustConvert, int alphaKind,
                                           int* alphaMustConvert) {
  // A block-compressed kind goes in unchanged only into a texture of its own block format; the
  // premultiplied DXT2 and DXT4 have none, and a memory image takes plain pixels only.
  const DXGI_FORMAT format = image->format.inTextures ? Graphics_D3D11_ImageFormat(image) : DXGI_FORMAT_UNKNOWN;
  const auto convert = [&](int k) {
    if (k < 1 || k > 7) return 0;
    const DXGI_FORMAT own = Graphics_D3D11_BlockFormatOfImageKind(k);
    return own != DXGI_FORMAT_UNKNOWN && own == format ? 0 : 1;
  };
  if (mustConvert != nullptr) *mustConvert = convert(kind);
  // Without an alpha image (a negative kind) its flag is left as the caller set it.
  if (alphaMustConvert != nullptr && alphaKind >= 0) *alphaMustConvert = convert(alphaKind);
  return 0;
}

int D3D11Backend_CheckImageTextureFormat(OrigImage* image, int kind, int* mustConvert, int alphaKind,
                                         int* alphaMustConvert) {
  return Graphics_D3D11_CheckImageTextureFormat(image, kind, mustConvert, alphaKind, alphaMustConvert);
}

}  // namespace VaDed
