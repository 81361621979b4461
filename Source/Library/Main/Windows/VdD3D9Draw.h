// Direct3D 9 graph and shape draw bodies.
#pragma once
#include <cstdint>

#include "VdGraphics.h"

namespace VaDed {

void Graphics_D3D9_UpdateDrawColor();
int Graphics_D3D9_DrawGraphAt(float x, float y, GraphEntry* entry, int trans);
int Graphics_D3D9_DrawGraphStretched(float x1, float y1, float x2, float y2, GraphEntry* entry, int trans);
int Graphics_D3D9_DrawGraphQuad(const float* xs, const float* ys, GraphEntry* entry, int trans);
int Graphics_D3D9_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GraphEntry* entry,
                                   int trans, int turn);
int Graphics_D3D9_DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D9_DrawRectOutline(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D9_DrawLineSegment(int x1, int y1, int x2, int y2, uint32_t color);
int Graphics_D3D9_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill);
int Graphics_D3D9_DrawQuadrangle(const float* xs, const float* ys, uint32_t color, int fill);
int Graphics_D3D9_DrawEllipse(int x, int y, int rx, int ry, uint32_t color, int fill, int thickness);

}  // namespace VaDed
