// Direct3D 9 textures of graph tiles and the transfers into them.
#pragma once
#include <windows.h>
#include <d3d9.h>

#include "VdGraphics.h"

namespace VaDed {

IDirect3DTexture9* Graphics_D3D9_TileTexture(const TextureTile* tile);
IDirect3DSurface9* Graphics_D3D9_TileSurface(const TextureTile* tile);
// The level-0 surface of a cube face (0 for a plain texture).
IDirect3DSurface9* Graphics_D3D9_TileFaceSurface(const TextureTile* tile, int face);
// Lends a pooled system-memory surface, servicing the window while every one is busy; the pool
// index, or -1 when the library ends or none came free in time.
int Graphics_D3D9_LendSysMemSurface(int width, int height, int format);
int Graphics_D3D9_CreateOrigTexture(OrigImage* image);
int Graphics_D3D9_ReleaseOrigTexture(OrigImage* image);
int Graphics_D3D9_RecreateGraphTextures();
int Graphics_D3D9_BltImageToGraph(const PixelRect* sourceRect, int destX, int destY, int graph,
                                  const BASEIMAGE* image, const BASEIMAGE* alphaImage, int keying);
int Graphics_D3D9_FillGraph(GraphEntry* entry, int red, int green, int blue, int alpha);

}  // namespace VaDed
