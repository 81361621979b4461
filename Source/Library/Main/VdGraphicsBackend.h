// The platform graphics layer: every hardware operation of the graphics front end passes through
// here and goes to the Direct3D 9 or the Direct3D 11 body by the back-end kind chosen at start.
// With the software renderer the operations do nothing and answer 0; the front end then draws
// through its software path instead. Until a Direct3D body exists its branch fails with -1.
#pragma once
#include <cstdint>

#include "VdGraphics.h"
#include "VdMemImgTriangle.h"

namespace VaDed {

// 0 software renderer, 1 Direct3D 9, 2 Direct3D 11. Written only by the back-end selection.
extern int GraphicsBackendKind;
// Set before start; passed on to the Direct3D 9 device's dialog-box mode.
extern int GraphicsGdiCompatible;

constexpr int kBackendSoftware = 0;
constexpr int kBackendD3D9 = 1;
constexpr int kBackendD3D11 = 2;

// Whatever a draw of a primitive list carries; agreed between the front end and the back ends.
struct GfxPrimitiveVertex {
  float x, y, u, v;
};
struct GfxPrimitiveQuad {
  GfxPrimitiveVertex corners[4];
};
struct GfxPrimitiveRecord {
  int count;
  const GfxPrimitiveQuad* quads;
  int drawFlags;
};

// The blend-texture coordinates (u, v) of a quad's four corners while a blend graph lies over a
// quad list: with the blend graph placed by screen position (placement mode 1) from each corner's
// own position, otherwise the graph tile's corners (top-left, top-right, bottom-left,
// bottom-right) over the blend tile, the same for every quad. invWidth and invHeight are the
// reciprocal blend texture size.
void Gfx_QuadListBlendCoords(const GfxPrimitiveQuad& quad, const GraphDrawTile& tile,
                             const GraphDrawTile& blendTile, float invWidth, float invHeight,
                             float out[4][2]);

// Device and frame.
int GfxBackend_IsDeviceReady();
int GfxBackend_InitSettings();
int GfxBackend_AfterDeviceCreate();
void GfxBackend_ReleaseDeviceResources();
void GfxBackend_CheckDeviceLost();
// Makes the device and everything held on it again; -1 on a back end that is not rebuilt in place.
int GfxBackend_RecreateDevice();
// The frame's present of a hardware back end.
int GfxBackend_Present();
int GfxBackend_ReapplyDeviceState();
int GfxBackend_ReleaseTempResources();
void GfxBackend_ReleaseIdleTempResources();
int GfxBackend_SetDialogBoxMode(int flag);
int FlushVertexBatch(int flag);
int GfxBackend_EnsureSubBackBuffer(int flag);

// Draw target, draw area and read-back.
int GfxBackend_SetDrawScreen(int target, int previousSurface, int previousMip, GraphEntry* targetEntry,
                             GraphEntry* previousEntry, void* shadowMapEntry);
int GfxBackend_AfterSetDrawScreen(int target);
int GfxBackend_CanBeDrawTarget(int handle, GraphEntry* entry);
int GfxBackend_SetRenderTarget(int slot, int target, int surface, int mip);
int GfxBackend_RebindDrawTarget();
int GfxBackend_RefreshDrawTargetKind();
// The draw-target alpha flag both back ends keep: 1 only while slot 0 alone holds a target and it
// is a graph (no screen) whose image is a texture with alpha.
int Gfx_DrawTargetHasAlpha();
int GfxBackend_SetDrawArea();
int GfxBackend_ClearDrawTarget(const PixelRect* rect);
// `flags`: bit 0 read-only; the bits above it the index of the graph's draw tile to read.
int GfxBackend_LockDrawTarget(const PixelRect* rect, BASEIMAGE* out, int target, GraphEntry* entry, int surface,
                              int mip, int flags);
// The texture tile a read lock of a graph reads and the move from the graph's pixels to that
// tile's texels: the graph's draw tile `index` (so a graph held in several textures is read tile
// by tile, and a graph cut from another at its place in the shared image), or, where the graph
// has no such draw tile, the image's first tile at the graph's place in the image.
const TextureTile* Gfx_ReadLockTile(const GraphEntry* entry, int index, int* dx, int* dy);
int GfxBackend_UnlockDrawTarget();
int GfxBackend_ReadPixel(int x, int y);
// The red, green and blue (0 to 255) of one read-back pixel of `format` as the devices' pixel read
// reports them: float channels are clamped to 0 to 1 and scaled, channels the format lacks count
// as 1.0; 16-bit integer channels give their upper 8 bits' worth; a mask form of any size but 16
// or 32 bits gives 0.
void Gfx_SplitReadPixel(const ColorFormat& format, const uint8_t* pixel, int* red, int* green, int* blue);
// The devices' pixel read: pixel (x, y) of the draw target through a 1 x 1 read lock, as
// 0xFFRRGGBB; -1 when the lock fails.
int Gfx_ReadLockedPixel(int x, int y);

// Draw settings and matrices.
int GfxBackend_SetDrawMode(int mode);
int GfxBackend_SetDrawAddColor(int red, int green, int blue);
int GfxBackend_UpdateDrawColor(int value = 0);
int GfxBackend_SetBlendGraph(GraphEntry* entry, int type, const int* params);
int GfxBackend_SetFogEnable(int flag);
int GfxBackend_SetFogMode(int mode);
int GfxBackend_SetFogColor(int color);
int GfxBackend_SetFogRange(float start, float end);
int GfxBackend_ReapplyFogEnable();
int GfxBackend_SetMaxAnisotropy(int value);
int GfxBackend_SetTextureAddressUV(int modeU, int modeV, int sampler);
int GfxBackend_SetTexCoordTransform(int use, const float* matrix, int sampler);
int GfxBackend_SetProjectionMatrix(const float* matrix);
int GfxBackend_SetViewMatrix(const float* matrix);
int GfxBackend_SetWorldMatrix(const float* matrix);
int GfxBackend_DeviceSetViewMatrix(const float* matrix);
int GfxBackend_DeviceSetWorldMatrix(const float* matrix);
int GfxBackend_SetLightingEnable(int flag);
int GfxBackend_SetLightEnable(int index, int flag);
int GfxBackend_SetLightParam(int index, const void* params);

// Draws: 0 on success, negative on failure.
int GfxBackend_DrawGraph(int x, int y, float xf, float yf, GraphEntry* entry, GraphEntry* blendEntry, int trans,
                         int intFlag);
int GfxBackend_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                  GraphEntry* entry, GraphEntry* blendEntry, int trans, int intFlag);
int GfxBackend_DrawGraphQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                             GraphEntry* entry, GraphEntry* blendEntry, int trans, int further);
int GfxBackend_DrawGraphRotated(int x, int y, float xf, float yf, double scale, double angle, GraphEntry* entry,
                                GraphEntry* blendEntry, int trans, int turn, int further, int intFlag);
int GfxBackend_DrawGraphRotatedFast(int x, int y, float xf, float yf, float scale, float angle, GraphEntry* entry,
                                    GraphEntry* blendEntry, int trans, int turn, int further, int intFlag);
int GfxBackend_DrawPolygon2D(const void* vertices, int count, int primitiveType, GraphEntry* entry, int drawFlags,
                             int extra, int value1, int value2, int tileIndex);
int GfxBackend_DrawPrimitiveIndexed2D(const GfxPrimitiveRecord* record, GraphEntry* entry, GraphEntry* blendEntry);
int GfxBackend_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int flag1, int flag2);
int GfxBackend_DrawCircleThick(int x, int y, int radius, uint32_t color, int thickness);
int GfxBackend_DrawOval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flag1, int flag2);
int GfxBackend_DrawOvalThick(int x, int y, int radiusX, int radiusY, uint32_t color, int thickness);
int GfxBackend_DrawFilledBox(int x1, int y1, int x2, int y2, uint32_t color);
int GfxBackend_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color);
int GfxBackend_DrawLine(int x1, int y1, int x2, int y2, uint32_t color);
int GfxBackend_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
int GfxBackend_DrawQuadrangle(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                              uint32_t color, int fill);

// Graph textures.
int GfxBackend_CheckImageTextureFormat(OrigImage* image, int kind, int* mustConvert, int alphaKind,
                                       int* alphaMustConvert);
int GfxBackend_CreateOrigTexture(OrigImage* image, const void* initialData);
int GfxBackend_ReleaseOrigTexture(OrigImage* image);
// `flags` asks for colour keying. With `wholeImage` (x, y) lie in the graph's whole image and every
// tile of it may be written; otherwise in the graph and only the graph is written. `async` is set
// on a loading thread, whose own load of the graph is still pending.
int GfxBackend_BltImageToGraph(const PixelRect* sourceRect, int destX, int destY, int graph, const BASEIMAGE* image,
                               const BASEIMAGE* alphaImage, int flags, int wholeImage = 0, int async = 0);
int GfxBackend_FillGraph(GraphEntry* entry, int red, int green, int blue, int alpha);
int GfxBackend_BltGraphToGraph(GraphEntry* source, GraphEntry* dest, const PixelRect* sourceRect, int destX, int destY,
                               int sourceHandle, int surface, int mip);
int GfxBackend_UpdateMovieTexture(void* movie, GraphEntry* entry);

// Shaders, buffers, shadow maps and lights.
int GfxBackend_CreateShader(int handle, int kind, const void* code, int size, int option, void* asyncContext);
int GfxBackend_QueryShaderModel();
int GfxBackend_ReleaseShader(void* entry);
int GfxBackend_RefreshShaderUse();
int GfxBackend_ReleaseShaderConstBuffer(void* entry);
int GfxBackend_SetVertexBufferData(void* entry, int first, const void* data, int count);
int GfxBackend_SetIndexBufferData(void* entry, int first, const void* data, int count);
int GfxBackend_ReleaseIndexBuffer(void* entry);
void GfxBackend_UploadLightConstants();
void GfxBackend_UploadShadowMapConstants();
int GfxBackend_ReleaseShadowMap(void* entry);
int GfxBackend_RefreshShadowMapUse(int slot, int flag);

// Plain platform functions.
void* Gfx_GetDirect3D9Object();
int Gfx_GetGdiCompatible();
int Gfx_RebindDrawTarget();

}  // namespace VaDed
