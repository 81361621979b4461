// Direct3D 9 graph and shape draw bodies. Direct3D 9 samples a pixel at its integer coordinate,
// so quads whose edges belong between pixels are placed half a pixel up and to the left.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Draw.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsShapeSpans.h"
#include "VdModel.h"

namespace VaDed {

namespace {

constexpr int kDrawFlagShape = 0x20;

float Depth() { return GraphicsState.draw.drawDepth2D; }

}  // namespace

namespace {

struct Point {
  float x, y;
};

void AppendRectD3D9(float x1, float y1, float x2, float y2, uint32_t color) {
  Graphics_D3D9_VertexBatch_Reserve(6, D3DPT_TRIANGLELIST);
  auto* out = reinterpret_cast<D3D9VertexNoTex*>(Graphics_D3D9_VertexBatch.write);
  const Point p[4] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}};
  const int order[6] = {0, 1, 2, 3, 2, 1};
  for (int i = 0; i < 6; ++i) {
    out[i].x = p[order[i]].x;
    out[i].y = p[order[i]].y;
    out[i].z = Depth();
    out[i].color = color;
  }
  Graphics_D3D9_VertexBatch_Commit(6);
}

// The shape colour: brightness times the colour, alpha from the draw colour.
uint32_t ShapeColorD3D9(uint32_t color, bool filledPolygon = false) {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  return (Graphics_D3D9_VertexBatch.drawColor & 0xFF000000u) |
         Gfx_ShapeBrightColor(color, d.brightRed, d.brightGreen, d.brightBlue, filledPolygon);
}

bool BeginShapeD3D9() {
  if (!D3D9Api.device) return false;
  Graphics_D3D9_EnsureSceneBegun();
  Graphics_D3D9_DrawState_SetBlendTexture(nullptr, 0, 0);
  Graphics_D3D9_DrawState_SetTexture(nullptr);
  Graphics_D3D9_PrepareDrawIfNeeded(kDrawFlagShape);
  if (Graphics_D3D9_DrawState.reselect) Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1);
  return true;
}

void AppendLineD3D9(float x1, float y1, float x2, float y2, uint32_t color) {
  Graphics_D3D9_VertexBatch_Reserve(2, D3DPT_LINELIST);
  auto* out = reinterpret_cast<D3D9VertexNoTex*>(Graphics_D3D9_VertexBatch.write);
  out[0] = {x1, y1, Depth(), 1.0f, color};
  out[1] = {x2, y2, Depth(), 1.0f, color};
  Graphics_D3D9_VertexBatch_Commit(2);
}

}  // namespace

void Graphics_D3D9_UpdateDrawColor() {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  const uint32_t alpha = d.blendMode != 0 ? static_cast<uint32_t>(d.blendParam & 0xFF) : 255u;
  const uint32_t color = alpha << 24 | static_cast<uint32_t>(d.brightRed) << 16 |
                         static_cast<uint32_t>(d.brightGreen) << 8 | d.brightBlue;
  if (color != Graphics_D3D9_VertexBatch.drawColor) {
    FlushVertexBatch(0);
    Graphics_D3D9_VertexBatch.drawColor = color;
  }
}

int Graphics_D3D9_DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!BeginShapeD3D9()) return -1;
  AppendRectD3D9(x1 - 0.5f, y1 - 0.5f, x2 - 0.5f, y2 - 0.5f, ShapeColorD3D9(color));
  return 0;
}

int Graphics_D3D9_DrawRectOutline(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!BeginShapeD3D9()) return -1;
  const uint32_t c = ShapeColorD3D9(color);
  if (x2 - x1 <= 2 || y2 - y1 <= 2) {
    AppendRectD3D9(x1 - 0.5f, y1 - 0.5f, x2 - 0.5f, y2 - 0.5f, c);
    return 0;
  }
  AppendRectD3D9(x1 - 0.5f, y1 - 0.5f, x2 - 0.5f, y1 + 0.5f, c);
  AppendRectD3D9(x1 - 0.5f, y2 - 1.5f, x2 - 0.5f, y2 - 0.5f, c);
  AppendRectD3D9(x1 - 0.5f, y1 + 0.5f, x1 + 0.5f, y2 - 1.5f, c);
  AppendRectD3D9(x2 - 1.5f, y1 + 0.5f, x2 - 0.5f, y2 - 1.5f, c);
  return 0;
}

int Graphics_D3D9_DrawLineSegment(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!BeginShapeD3D9()) return -1;
  float ex = static_cast<float>(x2), ey = static_cast<float>(y2);
  if (x1 == x2) ey += y1 < y2 ? -0.1f : 0.1f;
  if (y1 == y2) ex += x1 < x2 ? -0.1f : 0.1f;
  AppendLineD3D9(static_cast<float>(x1), static_cast<float>(y1), ex, ey, ShapeColorD3D9(color));
  return 0;
}

int Graphics_D3D9_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  if (!BeginShapeD3D9()) return -1;
  const uint32_t c = ShapeColorD3D9(color, fill != 0);
  if (!fill) {
    AppendLineD3D9(x1, y1, x2, y2, c);
    AppendLineD3D9(x2, y2, x3, y3, c);
    AppendLineD3D9(x3, y3, x1, y1, c);
    return 0;
  }
  Graphics_D3D9_VertexBatch_Reserve(3, D3DPT_TRIANGLELIST);
  auto* out = reinterpret_cast<D3D9VertexNoTex*>(Graphics_D3D9_VertexBatch.write);
  const float sx = -0.5f, sy = -0.5f;
  out[0] = {x1 + sx, y1 + sy, Depth(), 1.0f, c};
  out[1] = {x2 + sx, y2 + sy, Depth(), 1.0f, c};
  out[2] = {x3 + sx, y3 + sy, Depth(), 1.0f, c};
  Graphics_D3D9_VertexBatch_Commit(3);
  return 0;
}

// Drawn at once, not batched: corners p1 to p4 around the outline, no half-pixel move. The strip
// p1, q, r, p3 splits the quadrangle along the diagonal p2-p4; (q, r) only chooses the winding.
int Graphics_D3D9_DrawQuadrangle(const float* xs, const float* ys, uint32_t color, int fill) {
  if (!D3D9Api.device) return -1;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  if (!BeginShapeD3D9()) return -1;
  const uint32_t c = ShapeColorD3D9(color, fill != 0);
  Graphics_D3D9_SetVertexProcessing(1);
  auto at = [&](int i) { return D3D9VertexNoTex{xs[i], ys[i], Depth(), 1.0f, c}; };
  if (!fill) {
    const D3D9VertexNoTex outline[5] = {at(0), at(1), at(2), at(3), at(0)};
    D3D9Api_Device_DrawPrimitiveUP(D3DPT_LINESTRIP, 4, outline, sizeof(D3D9VertexNoTex));
  } else {
    const float c1 = (xs[1] - xs[0]) * (ys[3] - ys[0]) - (ys[1] - ys[0]) * (xs[3] - xs[0]);
    const float c2 = (ys[1] - ys[2]) * (xs[3] - xs[2]) - (xs[1] - xs[2]) * (ys[3] - ys[2]);
    const bool p4First = c1 < 0 || (c1 == 0 && c2 <= 0);
    const D3D9VertexNoTex strip[4] = {at(0), at(p4First ? 3 : 1), at(p4First ? 1 : 3), at(2)};
    D3D9Api_Device_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(D3D9VertexNoTex));
  }
  ++Graphics_D3D9_DrawCallCount;
  return 0;
}

int Graphics_D3D9_DrawEllipse(int x, int y, int rx, int ry, uint32_t color, int fill, int thickness) {
  if (!BeginShapeD3D9()) return -1;
  const uint32_t c = ShapeColorD3D9(color);
  const float a = D3D9Backend.pixelCenterX;
  const float b = D3D9Backend.pixelCenterY;
  Gfx_ForEachEllipseRun(x, y, rx, ry, fill, thickness, [&](int left, int right, int row) {
    const float top = static_cast<float>(row) + b;
    AppendRectD3D9(left + a, top, right + a, top + 1.0f, c);
  });
  return 0;
}

}  // namespace VaDed
