// The Direct3D 11 bodies of the front end's back-end operations, in the form the dispatch calls
// them; the front end includes nothing else of this back end.
#pragma once
#include <cstdint>

#include "VdGraphics.h"

namespace VaDed {

// The front end's selection tries Direct3D 11 first: every operation a 2-D game frame hands down
// has its body here (the dispatch reaches some of them through VdD3D11Platform.h).
constexpr bool kD3D11BackendSelectable = true;

int D3D11Backend_Start();
int D3D11Backend_End();
int D3D11Backend_IsDeviceReady();
int Graphics_D3D11_InitSettings();
int D3D11Backend_AfterDeviceCreate();
int D3D11Backend_Present();
int D3D11Backend_FlushVertexBatch(int onMainThread);
int D3D11Backend_DrawGraph(int x, int y, float xf, float yf, GraphEntry* entry, int transparent, int intFlag,
                           GraphEntry* blendEntry = nullptr);
int D3D11Backend_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                    GraphEntry* entry, int transparent, int intFlag, GraphEntry* blendEntry = nullptr);
int D3D11Backend_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GraphEntry* entry,
                                  GraphEntry* blendEntry, int transparent, int turnX, int turnY, int intFlag);
int D3D11Backend_DrawGraphRotatedFast(int x, int y, float fx, float fy, float scale, float angle, GraphEntry* entry,
                                      GraphEntry* blendEntry, int transparent, int turnX, int turnY, int unused);
int D3D11Backend_DrawGraphQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                               GraphEntry* entry, GraphEntry* blendEntry, int transparent, int unused);
int D3D11Backend_SetBlendGraph(GraphEntry* entry, int kind, const int* params);
int D3D11Backend_DrawPolygon2D(const void* vertices, int triangleCount, GraphEntry* entry, int transparent,
                               int style3D, int value1, int value2, int tileIndex);
int D3D11Backend_CheckImageTextureFormat(OrigImage* image, int kind, int* mustConvert, int alphaKind,
                                         int* alphaMustConvert);
int D3D11Backend_ClearDrawTarget(const PixelRect* rect);
int D3D11Backend_FillGraph(GraphEntry* entry, int red, int green, int blue, int alpha);
int D3D11Backend_DrawFilledBox(int x1, int y1, int x2, int y2, uint32_t color);
int D3D11Backend_DrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color);
int D3D11Backend_DrawLine(int x1, int y1, int x2, int y2, uint32_t color);
int D3D11Backend_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
int D3D11Backend_DrawQuadrangle(const float* xs, const float* ys, uint32_t color, int fill);
int D3D11Backend_DrawCircleThick(int x, int y, int radius, uint32_t color, int thickness);
int D3D11Backend_DrawOval(int x, int y, int rx, int ry, uint32_t color, int fill, int adjustX, int adjustY);
int D3D11Backend_DrawOvalThick(int x, int y, int rx, int ry, uint32_t color, int thickness);
// `asyncThread`: called on a loading thread, whose device calls the main thread makes.
int D3D11Backend_CreateOrigTexture(OrigImage* image, int asyncThread);
int D3D11Backend_ReleaseOrigTexture(OrigImage* image);

}  // namespace VaDed
