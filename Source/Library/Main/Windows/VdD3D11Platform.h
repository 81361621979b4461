// The Direct3D 11 bodies of the front end's draw-target, draw-area, read-back, image-transfer and
// draw-setting operations.
#pragma once
#include <cstdint>

#include "VdD3D11Api.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"

namespace VaDed {

// Draw targets and the draw area.
struct ShadowMapEntry;
// Binds the screen, a render graph or a shadow map (which goes before a graph) as the target.
int Graphics_D3D11_SetDrawScreen(GraphEntry* target, GraphEntry* previous, const ShadowMapEntry* shadowMap = nullptr);
int Graphics_D3D11_SetRenderTargetSlot(int slot, int handle, int face, int mip);
// An image whose textures go is no longer what any render-target slot drew into.
void Graphics_D3D11_ForgetSlotImage(const OrigImage* image);
int Graphics_D3D11_RebindDrawTarget();
int Graphics_D3D11_SetDrawArea();
// Sends the projection handed down through the draw-area matrix.
int Graphics_D3D11_SetProjectionMatrix();
int Graphics_D3D11_RefreshDrawTargetKind();

// Read-back. The mapped staging copy stays alive until the caller unmaps and releases it.
// A single-level, single-sample texture of width x height in desc's format: plain (what a resolve
// writes into), or staging (1: what the processor reads).
D3D11_TEXTURE2D_DESC Graphics_D3D11_ReadCopyDesc(const D3D11_TEXTURE2D_DESC& desc, int width, int height, int staging);
int Graphics_D3D11_MapTextureForRead(ID3D11Texture2D* texture, int slice, int level, const PixelRect* rect,
                                     BASEIMAGE* out, ID3D11Texture2D** staging);
int Graphics_D3D11_LockDrawTarget(const PixelRect* rect, BASEIMAGE* out, GraphEntry* entry, int face, int mip,
                                  int tile);
int Graphics_D3D11_UnlockDrawTarget();
int Graphics_D3D11_ReadPixel(int x, int y);
// The pixel format of the uncompressed formats this back end reads back; null for any other.
const ColorFormat* Graphics_D3D11_ColorFormatOfDxgi(DXGI_FORMAT format);

// Images and graphs.
// Copies sourceRect of the image to (destX, destY) of the graph, or with `wholeImage` of the
// graph's whole image; with `keying` the graph's key colour becomes transparent when there is no
// alpha image. An empty source rectangle is 0 before the graph is looked at; an unknown graph -1.
int Graphics_D3D11_BltImageToGraph(const PixelRect& sourceRect, int destX, int destY, int graph,
                                   const BASEIMAGE* image, const BASEIMAGE* alphaImage, int conversionMode, int keying,
                                   int wholeImage, int async);
// The same into a graph already found.
int Graphics_D3D11_BltImageToGraphEntry(GraphEntry* entry, const PixelRect& sourceRect, int destX, int destY,
                                        const BASEIMAGE* image, const BASEIMAGE* alphaImage, int conversionMode,
                                        int keying, int wholeImage, int asyncThread);
// The same into the tiles of a shared image, at (baseX, baseY) of the whole image.
int Graphics_D3D11_BltImageToTiles(OrigImage* orig, const PixelRect& sourceRect, int baseX, int baseY,
                                   const BASEIMAGE* image, const BASEIMAGE* alphaImage, int keying, int asyncThread);
// Copies a rectangle of a graph, or of the screen when `source` is null, into a graph.
int Graphics_D3D11_BltGraphToGraph(GraphEntry* dest, GraphEntry* source, int sourceHandle, int surface, int mip,
                                   const PixelRect& sourceRect, int destX, int destY);

// Shadow-map constants. A slot is null when it holds no valid shadow map; `lightShadowMasks` has
// one entry per enabled light, bit s set when that light has shadow-map slot s switched on.
constexpr int kD3D11ShadowMapSlots = 3;
struct D3D11ShadowMapSlot {
  float viewProjection[16];       // row order
  float depthAdjust, gradation;  // the shadow map's two depth parameters
};
int Graphics_D3D11_UploadLightConstants(const D3D11ShadowMapSlot* const slots[kD3D11ShadowMapSlots],
                                        const int* lightShadowMasks, int enabledLights);
int Graphics_D3D11_UploadShadowMapConstants(const D3D11ShadowMapSlot* const slots[kD3D11ShadowMapSlots]);

// Draw settings.
int Graphics_D3D11_SetDrawAddColor(int red, int green, int blue);
int Graphics_D3D11_UpdateDrawColor();
// The whole device state sent again: the cache, then the 2-D draw settings through the preparation.
int Graphics_D3D11_ReapplyDeviceState();
// A list of textured quads of a one-tile graph, each corner (x, y, u, v).
// With a blend graph bound (batch column 2) each corner also takes its blend-texture coordinates.
int Graphics_D3D11_DrawPolygonIndexed(const GfxPrimitiveRecord* record, GraphEntry* entry, GraphEntry* blendEntry);
// Viewport and pixel-to-clip matrix of a draw area on the bound target.
int Graphics_D3D11_SetAreaTransform(const PixelRect& area);

// Buffer handles: a run of `count` elements from `first` written in place (-1 without a device or
// buffer); the release of a vertex or index buffer entry's buffer and of a constant buffer's record.
int Graphics_D3D11_Buffer_SetData(void* entry, int first, const void* data, int count);
int Graphics_D3D11_ReleaseBuffer(void* entry);
int Graphics_D3D11_ReleaseShaderConstBuffer(void* entry);

}  // namespace VaDed
