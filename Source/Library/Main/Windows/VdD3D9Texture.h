// Direct3D 9 textures of graph tiles and the transfers into them.
#pragma once
#include <windows.h>
#include <d3d9.h>

#include "VdGraphics.h"

namespace VaDed {

// What a tile's back-end block holds on this back end: the texture (a cube texture for a cube
// map), the level-0 surface of each face, the multisample surface a multisampled draw target
// draws into, and the tile's own depth surface.
constexpr int kD3D9TileTextureSlot = 0;
constexpr int kD3D9TileFaceSlot = 1;  // faces 0..5 in slots 1..6
constexpr int kD3D9TileMultisampleSlot = 7;
constexpr int kD3D9TileDepthSlot = 8;
static_assert(kD3D9TileDepthSlot < static_cast<int>(sizeof(TextureTileBackend::slots) / sizeof(void*)),
              "a tile's block holds the objects");
using Graphics_D3D9_TextureRecord = TextureTileBackend;

// The D3DFORMAT of each explicit-format number an image may carry (entry 0: none).
constexpr int kD3D9ExplicitFormatCount = 23;
extern const int Graphics_D3D9_ExplicitFormatTable[kD3D9ExplicitFormatCount];

IDirect3DTexture9* Graphics_D3D9_TileTexture(const TextureTile* tile);
// The texture whatever its kind, for binding and copying.
IDirect3DBaseTexture9* Graphics_D3D9_TileBaseTexture(const TextureTile* tile);
IDirect3DSurface9* Graphics_D3D9_TileSurface(const TextureTile* tile);
// The level-0 surface of a cube face (0 for a plain texture).
IDirect3DSurface9* Graphics_D3D9_TileFaceSurface(const TextureTile* tile, int face);
IDirect3DSurface9* Graphics_D3D9_TileMultisampleSurface(const TextureTile* tile);
IDirect3DSurface9* Graphics_D3D9_TileDepthSurface(const TextureTile* tile);
// The D3DFORMAT the device set-up chose for the image's texture kind (0 when it has none).
int Graphics_D3D9_OrigKindFormat(const OrigImage* image);
// The D3DFORMAT of the image's textures: its explicit format when it names one, else the kind's.
int Graphics_D3D9_OrigTextureFormat(const OrigImage* image);
// The pool of the image's textures: managed for a managed copy that is not a draw target.
D3DPOOL Graphics_D3D9_OrigTexturePool(const OrigImage* image);
int Graphics_D3D9_OrigLevels(const OrigImage* image);
// Lends a pooled system-memory surface, servicing the window while every one is busy; the pool
// index, or -1 when the library ends or none came free in time.
int Graphics_D3D9_LendSysMemSurface(int width, int height, int format);
// Lends the pooled system-memory texture of a tile's shape (cube flag, texture size, levels and
// format); the pool index or -1. `async` hands the lookup to the main thread.
int Graphics_D3D9_SysMemTextureOfOrig(const OrigImage* image, int tile, int async);
// The same, waiting as the surface loan does.
int Graphics_D3D9_LendSysMemTextureOfOrig(const OrigImage* image, int tile);
int Graphics_D3D9_CreateOrigTexture(OrigImage* image);
int Graphics_D3D9_ReleaseOrigTexture(OrigImage* image);
int Graphics_D3D9_RecreateGraphTextures();
// Whether images of `kind` (and the alpha image of `alphaKind`, -1 for none) must be decoded
// before they reach this image's textures: block kinds go in unchanged only into a texture of
// their own block code.
int Graphics_D3D9_CheckImageTextureFormat(const OrigImage* image, int kind, int* mustConvert, int alphaKind,
                                          int* alphaMustConvert);
// One tile: every level and face (a mip chain is made by halving when the image has fewer levels),
// or level 0 of every face with the used area's edge repeated. `texture` is the tile's texture or a
// lent system-memory one of the same shape; with `throughSurface` each level is written through a
// lent system-memory surface and UpdateSurface instead of locking the texture. `conversionMode` 1
// takes each converted pixel's alpha from its red (a blend image).
int Graphics_D3D9_BltBmpOrBaseImageToGraph3_AllLevels(const OrigImage* orig, const RECT& sourceRect,
                                                      const RECT& destRect, int throughSurface,
                                                      IDirect3DBaseTexture9* texture, int textureWidth,
                                                      int textureHeight, const BASEIMAGE* image,
                                                      const BASEIMAGE* alphaImage, const ColorFormat* destFormat,
                                                      int conversionMode, int keying);
int Graphics_D3D9_BltBmpOrBaseImageToGraph3_NoMipMapBlt(const OrigImage* orig, const RECT& sourceRect,
                                                        const RECT& destRect, int throughSurface,
                                                        IDirect3DBaseTexture9* texture, int textureWidth,
                                                        int textureHeight, int usedWidth, int usedHeight,
                                                        const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                                        const ColorFormat* destFormat, int conversionMode, int keying);
// Copies sourceRect of the image to (destX, destY) of the graph, or with `wholeImage` of the
// graph's whole image; with `keying` the graph's key colour becomes transparent.
int Graphics_D3D9_BltImageToGraph(GraphEntry* entry, const PixelRect* sourceRect, int destX, int destY,
                                  const BASEIMAGE* image, const BASEIMAGE* alphaImage, int keying, int wholeImage);
int Graphics_D3D9_FillGraph(GraphEntry* entry, int red, int green, int blue, int alpha);
// Remembers which multisampled tile (null for none) a render-target slot draws into, and resolves
// that tile into its texture (then forgets it) when the slot is to change.
void Graphics_D3D9_NoteBoundSamples(int slot, const TextureTile* tile, int face);
void Graphics_D3D9_ResolveBoundSamples(int slot);
// Copies a tile's multisample surface into the level-0 surface of the face (nothing without one).
int Graphics_D3D9_Texture_ResolveMultiSample(const TextureTile* tile, int face);

}  // namespace VaDed
