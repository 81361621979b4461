// The one-colour shape bodies of Direct3D 9. This device samples a pixel at its integer
// coordinate: a point lies on its pixel, and the filled rows of circles and ellipses are placed by
// the pixel-centre offset measured at start.
#include <algorithm>

#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Draw.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsShapeDevice.h"
#include "VdModel.h"

namespace VaDed {

namespace {

// Without Gouraud shading (0x8) every triangle and line takes the colour of its first vertex.
constexpr int kShapeDrawFlagsD3D9 = 0x20;

float ShapeDepthD3D9() { return GraphicsState.draw.drawDepth2D; }

bool BeginShapeD3D9() {
  if (!D3D9Api.device) return false;
  Graphics_D3D9_EnsureSceneBegun();
  // The blend texture stays: without a texture the programs do not read it, and the next graph
  // draw through the blend graph finds it bound.
  Graphics_D3D9_DrawState_SetTexture(nullptr);
  Graphics_D3D9_PrepareDrawIfNeeded(kShapeDrawFlagsD3D9);
  if (Graphics_D3D9_DrawState.reselect) Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1);
  return true;
}

uint32_t ShapeDrawColorD3D9() { return Graphics_D3D9_VertexBatch.drawColor; }

uint32_t ShapeColorD3D9(uint32_t color) { return Gfx_ShapeVertexColor(color, Graphics_D3D9_VertexBatch.drawColor); }

// The circles' frame: the untextured draw with the vertex format bound once for all its blocks.
bool EnterRowShapeD3D9() {
  if (!BeginShapeD3D9()) return false;
  Graphics_D3D9_SetVertexProcessing(1);
  return true;
}

void DrawShapeBlockD3D9(bool points, const GfxShapeVertex* vertices, int count) {
  D3D9Api_Device_DrawPrimitiveUP(points ? D3DPT_POINTLIST : D3DPT_LINELIST, points ? count : count / 2, vertices,
                                 sizeof *vertices);
  ++GraphicsState.DrawCallCount;
}

// Points on their pixels; filled rows from the measured offset to the second pixel-centre value
// past their last pixel; the rows of thick outlines from pixel to pixel.
GfxShapeDevice ShapeDeviceD3D9() {
  return {0.0f, 0.0f, D3D9Backend.pixelCenterX, D3D9Backend.pixelCenterY, 0.0f, 0.0f, 0.0f, 0.0f,
          EnterRowShapeD3D9, ShapeDrawColorD3D9, DrawShapeBlockD3D9};
}

// The pixels x1 .. x2 - 1 by y1 .. y2 - 1 as the triangles (TL, TR, BL) and (BR, BL, TR), coloured
// through their first vertices.
void AppendRectD3D9(int x1, int y1, int x2, int y2, uint32_t color) {
  FlushPendingModelDrawIfAny();
  Graphics_D3D9_VertexBatch_Reserve(6, D3DPT_TRIANGLELIST);
  auto* out = reinterpret_cast<D3D9VertexNoTex*>(Graphics_D3D9_VertexBatch.write);
  const int p[4][2] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}};
  static constexpr int kOrder[6] = {0, 1, 2, 3, 2, 1};
  for (int i = 0; i < 6; ++i) {
    out[i].x = static_cast<float>(p[kOrder[i]][0]);
    out[i].y = static_cast<float>(p[kOrder[i]][1]);
    out[i].z = ShapeDepthD3D9();
  }
  out[0].color = color;
  out[3].color = color;
  Graphics_D3D9_VertexBatch_Commit(6);
}

void PutNoTexD3D9(D3D9VertexNoTex& v, float x, float y, uint32_t color) {
  v.x = x;
  v.y = y;
  v.z = ShapeDepthD3D9();
  v.color = color;
}

void AppendLineD3D9(float x1, float y1, float x2, float y2, uint32_t color) {
  FlushPendingModelDrawIfAny();
  Graphics_D3D9_VertexBatch_Reserve(2, D3DPT_LINELIST);
  auto* out = reinterpret_cast<D3D9VertexNoTex*>(Graphics_D3D9_VertexBatch.write);
  PutNoTexD3D9(out[0], x1, y1, color);
  PutNoTexD3D9(out[1], x2, y2, color);
  Graphics_D3D9_VertexBatch_Commit(2);
}

}  // namespace

int Graphics_D3D9_DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!D3D9Api.device) return -1;
  Graphics_D3D9_EnsureSceneBegun();
  PixelRect box;
  if (!Gfx_ShapeBoxInArea(x1, y1, x2, y2, &box)) return 0;
  if (!BeginShapeD3D9()) return -1;
  AppendRectD3D9(box.left, box.top, box.right, box.bottom, ShapeColorD3D9(color));
  return 0;
}

int Graphics_D3D9_DrawRectOutline(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!BeginShapeD3D9()) return -1;
  const uint32_t c = ShapeColorD3D9(color);
  PixelRect bands[4];
  Gfx_ShapeOutlineBands(x1, y1, x2, y2, bands);
  for (const PixelRect& b : bands) AppendRectD3D9(b.left, b.top, b.right, b.bottom, c);
  return 0;
}

// The end point is pulled a tenth of a pixel toward the start on a horizontal or vertical line, so
// that the line leaves out its last pixel.
int Graphics_D3D9_DrawLineSegment(int x1, int y1, int x2, int y2, uint32_t color) {
  if (!D3D9Api.device) return -1;
  Graphics_D3D9_EnsureSceneBegun();
  if (x1 == x2 && y1 == y2) return 0;
  if (!BeginShapeD3D9()) return -1;
  float ex = static_cast<float>(x2), ey = static_cast<float>(y2);
  if (x1 == x2) ey += y1 < y2 ? -0.1f : 0.1f;
  if (y1 == y2) ex += x1 < x2 ? -0.1f : 0.1f;
  AppendLineD3D9(static_cast<float>(x1), static_cast<float>(y1), ex, ey, ShapeColorD3D9(color));
  return 0;
}

int Graphics_D3D9_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  if (!BeginShapeD3D9()) return -1;
  const uint32_t c = ShapeColorD3D9(color);
  const float p[3][2] = {{static_cast<float>(x1), static_cast<float>(y1)},
                         {static_cast<float>(x2), static_cast<float>(y2)},
                         {static_cast<float>(x3), static_cast<float>(y3)}};
  FlushPendingModelDrawIfAny();
  if (!fill) {
    Graphics_D3D9_VertexBatch_Reserve(6, D3DPT_LINELIST);
    auto* out = reinterpret_cast<D3D9VertexNoTex*>(Graphics_D3D9_VertexBatch.write);
    static constexpr int kEdges[6] = {0, 1, 1, 2, 2, 0};
    for (int i = 0; i < 6; ++i) PutNoTexD3D9(out[i], p[kEdges[i]][0], p[kEdges[i]][1], c);
    Graphics_D3D9_VertexBatch_Commit(6);
    return 0;
  }
  const int second = Gfx_TriangleSecondCorner(x1, y1, x2, y2, x3, y3), third = 3 - second;
  Graphics_D3D9_VertexBatch_Reserve(3, D3DPT_TRIANGLELIST);
  auto* out = reinterpret_cast<D3D9VertexNoTex*>(Graphics_D3D9_VertexBatch.write);
  PutNoTexD3D9(out[0], p[0][0], p[0][1], c);
  PutNoTexD3D9(out[1], p[second][0], p[second][1], c);
  PutNoTexD3D9(out[2], p[third][0], p[third][1], c);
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
  const uint32_t c = ShapeColorD3D9(color);
  Graphics_D3D9_SetVertexProcessing(1);
  auto at = [&](int i) { return D3D9VertexNoTex{xs[i], ys[i], ShapeDepthD3D9(), 1.0f, c}; };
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
  ++GraphicsState.DrawCallCount;
  return 0;
}

// Every body opens the scene before anything else, also one that then draws nothing.
int Graphics_D3D9_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int adjustX, int adjustY) {
  if (!D3D9Api.device) return -1;
  Graphics_D3D9_EnsureSceneBegun();
  return Gfx_DeviceDrawCircle(ShapeDeviceD3D9(), x, y, radius, color, fill, adjustX, adjustY);
}

int Graphics_D3D9_DrawEllipse(int x, int y, int rx, int ry, uint32_t color, int fill, int adjustX, int adjustY) {
  if (!D3D9Api.device) return -1;
  Graphics_D3D9_EnsureSceneBegun();
  return Gfx_DeviceDrawEllipse(ShapeDeviceD3D9(), x, y, rx, ry, color, fill, adjustX, adjustY);
}

int Graphics_D3D9_DrawCircleThick(int x, int y, int radius, uint32_t color, int thickness) {
  if (!D3D9Api.device) return -1;
  Graphics_D3D9_EnsureSceneBegun();
  return Gfx_DeviceDrawCircleThick(ShapeDeviceD3D9(), x, y, radius, color, thickness);
}

int Graphics_D3D9_DrawEllipseThick(int x, int y, int rx, int ry, uint32_t color, int thickness) {
  if (!D3D9Api.device) return -1;
  Graphics_D3D9_EnsureSceneBegun();
  return Gfx_DeviceDrawEllipseThick(ShapeDeviceD3D9(), x, y, rx, ry, color, thickness);
}

}  // namespace VaDed
