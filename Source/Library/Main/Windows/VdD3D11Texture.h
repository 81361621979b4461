// Graph textures on Direct3D 11: the device objects of each tile of a shared image, and the copy of
// images into them.
#pragma once
#include "VdD3D11Api.h"
#include "VdGraphics.h"

namespace VaDed {

// What a tile's back-end block holds on this back end.
struct D3D11TileObjects {
  ID3D11Texture2D* texture;
  ID3D11ShaderResourceView* resourceView;
  ID3D11RenderTargetView* targetView;  // draw targets only; on the multisample texture when there is one
  ID3D11Texture2D* multisampleTexture;  // what a multisampled draw target draws into
  ID3D11Texture2D* depthTexture;        // a draw target's own depth buffer
  ID3D11DepthStencilView* depthView;
  ID3D11ShaderResourceView* depthResourceView;
};
static_assert(sizeof(D3D11TileObjects) <= sizeof(TextureTileBackend), "a tile's block holds the objects");

inline D3D11TileObjects* D3D11Tile(const TextureTile* tile) {
  return reinterpret_cast<D3D11TileObjects*>(tile->backend);
}

// Uncompressed graph textures: blue, green, red, alpha bytes, the order of the images' 32-bit
// pixels.
constexpr DXGI_FORMAT kD3D11GraphFormat = DXGI_FORMAT_B8G8R8A8_UNORM;

int Graphics_D3D11_CreateOrigTexture(OrigImage* image, int asyncThread);
int Graphics_D3D11_ReleaseOrigTexture(OrigImage* image);
// Resolves a tile's multisample texture into its texture (nothing without one).
int Graphics_D3D11_ResolveTileTexture(const TextureTile* tile, UINT subresource, DXGI_FORMAT format);
// The same for the first tile of a graph's image, the one a draw target draws into.
int Graphics_D3D11_ResolveGraph(const GraphEntry* entry);
// Copies sourceRect of the image to (destX, destY) of the shared image's tiles.
int Graphics_D3D11_BltImageToOrigImage(OrigImage* orig, const PixelRect& sourceRect, int destX, int destY,
                                       const BASEIMAGE* image, const BASEIMAGE* alphaImage, int asyncThread);

}  // namespace VaDed
