// Graph textures on Direct3D 11: the device objects of each tile of a shared image, and the copy of
// images into them.
#pragma once
#include <cstddef>

#include "VdD3D11Api.h"
#include "VdGraphics.h"

namespace VaDed {

// What a tile's back-end block holds on this back end.
struct Graphics_D3D11_TextureRecord {
  ID3D11Texture2D* texture;
  ID3D11ShaderResourceView* resourceView;
  // Draw targets only: face 0, level 0 (entry 0 of targetViews); on the multisample texture when
  // there is one.
  ID3D11RenderTargetView* targetView;
  ID3D11Texture2D* multisampleTexture;  // what a multisampled draw target draws into
  ID3D11Texture2D* depthTexture;        // a draw target's own depth buffer
  ID3D11DepthStencilView* depthView;    // level 0 (entry 0 of depthViews)
  ID3D11ShaderResourceView* depthResourceView;
  // Owned arrays: a view for every face and level (entry face x levels + level), and a depth view
  // for every level.
  ID3D11RenderTargetView** targetViews;
  ID3D11DepthStencilView** depthViews;
};
static_assert(sizeof(Graphics_D3D11_TextureRecord) <= sizeof(TextureTileBackend), "a tile's block holds the objects");

inline Graphics_D3D11_TextureRecord* D3D11Tile(const TextureTile* tile) {
  return reinterpret_cast<Graphics_D3D11_TextureRecord*>(tile->backend);
}

// Work textures of the back end's own (a graph's texture takes the format of its kind): blue,
// green, red, alpha bytes, the order of the images' 32-bit pixels.
constexpr DXGI_FORMAT kD3D11GraphFormat = DXGI_FORMAT_B8G8R8A8_UNORM;

// The device format of the image's tiles; 0 when the device has none for its texture-format kind.
DXGI_FORMAT Graphics_D3D11_ImageFormat(const OrigImage* image);
// A draw target tile's render-target view of one face and level, and its depth view of a level;
// null where there is none.
ID3D11RenderTargetView* Graphics_D3D11_TileTargetView(const OrigImage* image, const TextureTile* tile, int face,
                                                      int level);
ID3D11DepthStencilView* Graphics_D3D11_TileDepthView(const OrigImage* image, const TextureTile* tile, int level);

int Graphics_D3D11_CreateOrigTexture(OrigImage* image, int asyncThread);
int Graphics_D3D11_ReleaseOrigTexture(OrigImage* image);
// Resolves a tile's multisample texture into its texture (nothing without one).
int Graphics_D3D11_ResolveTileTexture(const TextureTile* tile, UINT subresource, DXGI_FORMAT format);
// The same for the first tile of a graph's image, the one a draw target draws into.
int Graphics_D3D11_ResolveGraph(const GraphEntry* entry);
// The work block that transfers on the main thread share; it only grows while the back end runs.
struct D3D11TextureCommonBufferRecord {
  void* pointer;
  size_t size;
};
extern D3D11TextureCommonBufferRecord Graphics_D3D11_TextureCommonBuffer;
// Makes the common buffer at least `bytes` large; -1 (logged, the buffer left empty) when that fails.
int Graphics_D3D11_Texture_SetupCommonBuffer(size_t bytes);
void Graphics_D3D11_Texture_ReleaseCommonBuffer();

// One tile's texture from an image: every level and face, or level 0 of every face with the used
// area's edge repeated. Block-compressed images only replace whole textures of their own format
// (anything else is logged and skipped, with 0).
int Graphics_D3D11_BltBmpOrBaseImageToGraph3_AllLevels(const OrigImage* orig, const RECT& sourceRect,
                                                       const RECT& destRect, ID3D11Texture2D* texture,
                                                       int textureWidth, int textureHeight, const BASEIMAGE* image,
                                                       const BASEIMAGE* alphaImage, const ColorFormat* destFormat,
                                                       int conversionMode, int keying, int asyncThread);
int Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(const OrigImage* orig, const RECT& sourceRect,
                                                         const RECT& destRect, ID3D11Texture2D* texture,
                                                         int textureWidth, int textureHeight, int usedWidth,
                                                         int usedHeight, const BASEIMAGE* image,
                                                         const BASEIMAGE* alphaImage, const ColorFormat* destFormat,
                                                         int conversionMode, int keying, int asyncThread);

// Copies sourceRect of the image to (destX, destY) of the shared image's tiles.
int Graphics_D3D11_BltImageToOrigImage(OrigImage* orig, const PixelRect& sourceRect, int destX, int destY,
                                       const BASEIMAGE* image, const BASEIMAGE* alphaImage, int asyncThread);

}  // namespace VaDed
