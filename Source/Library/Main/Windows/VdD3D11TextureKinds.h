// The kinds of graph texture beyond one plain level: mip chains and cube maps, how their
// textures and views are described, and the lower levels made from the top one by halving.
#pragma once
#include <cstdint>

#include "VdD3D11Api.h"
#include "VdGraphics.h"

namespace VaDed {

// Levels of every tile texture of the image (at least 1) and its faces (6 for a cube map).
int Graphics_D3D11_ImageLevels(const OrigImage* image);
int Graphics_D3D11_ImageFaces(const OrigImage* image);
// The subresource of a face and level.
inline UINT Graphics_D3D11_Subresource(const OrigImage* image, int face, int level) {
  return static_cast<UINT>(face * Graphics_D3D11_ImageLevels(image) + level);
}

// The texture of one tile, its shader view, and the render-target view of face 0, level 0.
void Graphics_D3D11_TileTextureDesc(const OrigImage* image, const TextureTile& tile, DXGI_FORMAT format,
                                    D3D11_TEXTURE2D_DESC* desc);
void Graphics_D3D11_TileResourceViewDesc(const OrigImage* image, DXGI_FORMAT format,
                                         D3D11_SHADER_RESOURCE_VIEW_DESC* desc);
void Graphics_D3D11_TileTargetViewDesc(const OrigImage* image, DXGI_FORMAT format, D3D11_RENDER_TARGET_VIEW_DESC* desc);

// Whether images of `kind` (and the alpha image of `alphaKind`, -1 for none) must be decoded to
// plain pixels before they reach this image's textures; always 0.
int Graphics_D3D11_CheckImageTextureFormat(const OrigImage* image, int kind, int* mustConvert, int alphaKind,
                                           int* alphaMustConvert);

// After `box` of level 0 of `face` was written from `pixels` (32-bit texels, `pitch` bytes a row,
// the box's top-left first): every lower level of that face made by halving and uploaded.
int Graphics_D3D11_UploadLowerLevels(const OrigImage* image, ID3D11Texture2D* texture, int face, const void* pixels,
                                     int pitch, const D3D11_BOX& box, int asyncThread);

}  // namespace VaDed
