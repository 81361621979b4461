// Mip chains and cube maps of graph textures on Direct3D 11.
#include "VdD3D11TextureKinds.h"

#include <cstring>
#include <vector>

#include "VdColorFormat.h"
#include "VdD3D11Backend.h"
#include "VdPixelConvert.h"

namespace VaDed {

namespace {

int NextPowerOfTwo(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

}  // namespace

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

void Graphics_D3D11_TileTargetViewDesc(const OrigImage* image, DXGI_FORMAT format,
                                       D3D11_RENDER_TARGET_VIEW_DESC* desc) {
  *desc = {};
  desc->Format = format;
  if (image->format.cubeMap) {
    desc->ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
    desc->Texture2DArray = {0, 0, 1};
  } else {
    desc->ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    desc->Texture2D.MipSlice = 0;
  }
}

int Graphics_D3D11_CheckImageTextureFormat(const OrigImage* image, int kind, int* mustConvert, int alphaKind,
                                           int* alphaMustConvert) {
  (void)image;
  // Graph textures hold plain 32-bit texels here, so every block-compressed kind is decoded first.
  const auto compressed = [](int k) { return k >= 1 && k <= 7 ? 1 : 0; };
  if (mustConvert != nullptr) *mustConvert = compressed(kind);
  if (alphaMustConvert != nullptr) *alphaMustConvert = alphaKind < 0 ? 0 : compressed(alphaKind);
  return 0;
}

int Graphics_D3D11_UploadLowerLevels(const OrigImage* image, ID3D11Texture2D* texture, int face, const void* pixels,
                                     int pitch, const D3D11_BOX& box, int asyncThread) {
  const int levels = Graphics_D3D11_ImageLevels(image);
  if (levels < 2) return 0;
  const int w = static_cast<int>(box.right - box.left), h = static_cast<int>(box.bottom - box.top);
  if (w <= 0 || h <= 0) return 0;
  // Two areas of a power-of-two size; each level halves the one before into the other.
  const int pw = NextPowerOfTwo(w), ph = NextPowerOfTwo(h);
  const int areaPitch = pw * 4;
  std::vector<uint8_t> areas(static_cast<size_t>(areaPitch) * ph * 2, 0);
  uint8_t* area[2] = {areas.data(), areas.data() + static_cast<size_t>(areaPitch) * ph};
  for (int y = 0; y < h; ++y) {
    std::memcpy(area[0] + static_cast<size_t>(y) * areaPitch, static_cast<const uint8_t*>(pixels) + y * pitch,
                static_cast<size_t>(w) * 4);
  }
  ColorFormat format{};
  ColorFormat_SetArgb8(&format);
  int lw = pw, lh = ph;
  for (int level = 1; level < levels; ++level) {
    DownsampleHalf(&format, area[level % 2], areaPitch, area[(level - 1) % 2], areaPitch, 0, 0, 0, 0, lw, lh);
    lw = lw > 1 ? lw / 2 : 1;
    lh = lh > 1 ? lh / 2 : 1;
    D3D11_BOX down{box.left >> level, box.top >> level, 0, box.right >> level, box.bottom >> level, 1};
    if (down.right == down.left) down.right = down.left + 1;
    if (down.bottom == down.top) down.bottom = down.top + 1;
    D3D11Api_Context_UpdateSubresource_OnMainThread(texture, Graphics_D3D11_Subresource(image, face, level), &down,
                                                    area[level % 2], static_cast<UINT>(areaPitch), 0, asyncThread);
  }
  return 0;
}

int D3D11Backend_CheckImageTextureFormat(OrigImage* image, int kind, int* mustConvert, int alphaKind,
                                         int* alphaMustConvert) {
  return Graphics_D3D11_CheckImageTextureFormat(image, kind, mustConvert, alphaKind, alphaMustConvert);
}

}  // namespace VaDed
