// Direct3D 9 bodies of the platform operations of the graphics front end.
#pragma once
#include "VdGraphics.h"

struct IDirect3DSurface9;

namespace VaDed {

int Graphics_D3D9_SetDrawArea();
// Sends the projection handed down through the draw-area matrix (transform and vertex registers).
int Graphics_D3D9_SetProjectionMatrix();
int Graphics_D3D9_ClearDrawTarget(const PixelRect* rect);
int Graphics_D3D9_ReadPixel(int x, int y);

// Draw targets: a graph (its surface of `face`) or, without one, the screen.
struct ShadowMapEntry;
// Binds the screen, a render graph or a shadow map (which goes before a graph) as the target.
int Graphics_D3D9_SetDrawScreen(GraphEntry* target, int face, const ShadowMapEntry* shadowMap = nullptr);
int Graphics_D3D9_SetRenderTarget(int slot, int handle, int face);
int Graphics_D3D9_BindDrawTargetDepth();
// The depth surface that goes with the draw target itself, leaving masking aside.
IDirect3DSurface9* Graphics_D3D9_DrawTargetDepthSurface();
int Graphics_D3D9_SetupSubBackBuffer();
int Graphics_D3D9_LockDrawTarget(const PixelRect* rect, BASEIMAGE* out, GraphEntry* entry, int face, int readOnly,
                                 int tile);
int Graphics_D3D9_UnlockDrawTarget();
int Graphics_D3D9_BltGraphToGraph(GraphEntry* dest, GraphEntry* source, int sourceHandle, int face, int mip,
                                  const PixelRect& sourceRect, int destX, int destY);
int D3D9Api_Device_Present();

}  // namespace VaDed
