// The kinds of graph texture beyond one plain level: mip chains and cube maps, how their
// textures and views are described, and which images go into them unchanged.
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

// The texture of one tile and its shader view.
void Graphics_D3D11_TileTextureDesc(const OrigImage* image, const TextureTile& tile, DXGI_FORMAT format,
                                    D3D11_TEXTURE2D_DESC* desc);
void Graphics_D3D11_TileResourceViewDesc(const OrigImage* image, DXGI_FORMAT format,
                                         D3D11_SHADER_RESOURCE_VIEW_DESC* desc);

// Whether images of `kind` (and the alpha image of `alphaKind`, -1 for none) must be decoded to
// plain pixels before they reach this image's textures: a block kind goes in unchanged only into
// a texture of its own block format; always 0.
int Graphics_D3D11_CheckImageTextureFormat(const OrigImage* image, int kind, int* mustConvert, int alphaKind,
                                           int* alphaMustConvert);

}  // namespace VaDed
