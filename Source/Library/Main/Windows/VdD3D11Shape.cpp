// The one-colour shape bodies of the Direct3D 11 back end. Direct3D 11 samples a pixel at its
// centre, so quads lie on whole coordinates and lines run through pixel centres; the points and
// row spans of circles and ellipses sit a tenth of a pixel into their pixel.
#include <algorithm>

#include "VdGraphicsBackend.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11ShapeList.h"
#include "VdGraphicsShapeDevice.h"
#include "VdModel.h"

namespace VaDed {

namespace {

// Unbinds the texture and prepares the shape state; false when the shader choice did not land on
// untextured vertices.
bool EnterShapeDraw() {
  if (D3D11Draw.texture != nullptr) Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
  if (GraphicsState.settingsChanged || D3D11Draw.changed || kDrawShape != D3D11Draw.lastFlags) {
    Graphics_D3D11_PrepareDraw(kDrawShape);
  }
  return Graphics_D3D11_VertexBatch.column == kD3D11ColumnNoTex;
}

uint32_t ShapeDrawColorD3D11() { return Graphics_D3D11_VertexBatch.drawColor; }

void DrawShapeBlockD3D11(bool points, const GfxShapeVertex* vertices, int count) {
  Graphics_D3D11_CommonVertexBuffer_Draw(
      0, points ? D3D11_PRIMITIVE_TOPOLOGY_POINTLIST : D3D11_PRIMITIVE_TOPOLOGY_LINELIST, vertices, count, 1);
}

// Points and spans a tenth of a pixel into their pixels, filled spans a fifth down their row: clear
// of the pixel edges where the rasteriser's rules decide.
constexpr GfxShapeDevice kShapeDeviceD3D11 = {
    0.1f, 0.1f, 0.1f, 0.1f, 0.2f, 0.1f, 0.1f, 0.1f, EnterShapeDraw, ShapeDrawColorD3D11, DrawShapeBlockD3D11};

uint32_t ShapeVertexColorD3D11(uint32_t color) { return Gfx_ShapeVertexColor(color, Graphics_D3D11_VertexBatch.drawColor); }

GfxShapeVertex At(float x, float y, uint32_t color) { return {x, y, GraphicsState.draw.drawDepth2D, 1.0f, color}; }

void AppendShape(const GfxShapeVertex* v, int n, D3D11_PRIMITIVE_TOPOLOGY topology) {
  FlushPendingModelDrawIfAny();
  auto* out = reinterpret_cast<GfxShapeVertex*>(Graphics_D3D11_VertexBatch_Reserve(n, topology));
  if (out == nullptr) return;
  std::copy(v, v + n, out);
  Graphics_D3D11_VertexBatch_Commit(n);
}

// Pixels left .. right - 1 and top .. bottom - 1, as the triangles (TL, TR, BL) and (BR, BL, TR).
void AppendShapeRect(float left, float top, float right, float bottom, uint32_t color) {
  const GfxShapeVertex v[6] = {At(left, top, color),     At(right, top, color),   At(left, bottom, color),
                               At(right, bottom, color), At(left, bottom, color), At(right, top, color)};
  AppendShape(v, 6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
}

void AppendShapeLine(float x1, float y1, float x2, float y2, uint32_t color) {
  const GfxShapeVertex v[2] = {At(x1, y1, color), At(x2, y2, color)};
  AppendShape(v, 2, D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
}

}  // namespace

int Graphics_D3D11_DrawFilledRect(int x1, int y1, int x2, int y2, uint32_t color) {
  if (D3D11Api.device == nullptr) return -1;
  PixelRect box;
  if (!Gfx_ShapeBoxInArea(x1, y1, x2, y2, &box)) return 0;
  if (!EnterShapeDraw()) return 0;
  AppendShapeRect(static_cast<float>(box.left), static_cast<float>(box.top), static_cast<float>(box.right),
                  static_cast<float>(box.bottom), ShapeVertexColorD3D11(color));
  return 0;
}

int Graphics_D3D11_DrawRectOutline(int x1, int y1, int x2, int y2, uint32_t color) {
  if (D3D11Api.device == nullptr) return -1;
  if (!EnterShapeDraw()) return 0;
  const uint32_t c = ShapeVertexColorD3D11(color);
  PixelRect bands[4];
  Gfx_ShapeOutlineBands(x1, y1, x2, y2, bands);
  for (const PixelRect& b : bands) {
    AppendShapeRect(static_cast<float>(b.left), static_cast<float>(b.top), static_cast<float>(b.right),
                    static_cast<float>(b.bottom), c);
  }
  return 0;
}

// The line leaves out its last pixel; a horizontal or vertical one is pulled a tenth of a pixel
// back so that the rasteriser's rule for the ends cannot take the pixel before it either.
int Graphics_D3D11_DrawLineSegment(int x1, int y1, int x2, int y2, uint32_t color) {
  if (D3D11Api.device == nullptr) return -1;
  if (x1 == x2 && y1 == y2) return 0;
  if (!EnterShapeDraw()) return 0;
  float ax = x1 + 0.5f, ay = y1 + 0.5f, bx = x2 + 0.5f, by = y2 + 0.5f;
  if (x1 == x2) {
    const float shift = y1 < y2 ? -0.1f : 0.1f;
    ay += shift;
    by += shift;
  }
  if (y1 == y2) {
    const float shift = x1 < x2 ? -0.1f : 0.1f;
    ax += shift;
    bx += shift;
  }
  AppendShapeLine(ax, ay, bx, by, ShapeVertexColorD3D11(color));
  return 0;
}

int Graphics_D3D11_DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  if (D3D11Api.device == nullptr) return -1;
  if (!EnterShapeDraw()) return 0;
  const uint32_t c = ShapeVertexColorD3D11(color);
  const float p[3][2] = {{static_cast<float>(x1), static_cast<float>(y1)},
                         {static_cast<float>(x2), static_cast<float>(y2)},
                         {static_cast<float>(x3), static_cast<float>(y3)}};
  if (!fill) {
    const GfxShapeVertex v[6] = {At(p[0][0], p[0][1], c), At(p[1][0], p[1][1], c), At(p[1][0], p[1][1], c),
                                 At(p[2][0], p[2][1], c), At(p[2][0], p[2][1], c), At(p[0][0], p[0][1], c)};
    AppendShape(v, 6, D3D11_PRIMITIVE_TOPOLOGY_LINELIST);
    return 0;
  }
  const int second = Gfx_TriangleSecondCorner(x1, y1, x2, y2, x3, y3), third = 3 - second;
  const GfxShapeVertex v[3] = {At(p[0][0], p[0][1], c), At(p[second][0], p[second][1], c),
                               At(p[third][0], p[third][1], c)};
  AppendShape(v, 3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  return 0;
}

int Graphics_D3D11_DrawQuadrangle(const float* xs, const float* ys, uint32_t color, int fill) {
  if (D3D11Api.device == nullptr) return -1;
  if (!EnterShapeDraw()) return 0;
  const uint32_t c = ShapeVertexColorD3D11(color);
  if (!fill) {
    for (int i = 0; i < 4; ++i) AppendShapeLine(xs[i], ys[i], xs[(i + 1) % 4], ys[(i + 1) % 4], c);
    return 0;
  }
  static constexpr int kOrder[6] = {0, 1, 3, 2, 3, 1};
  GfxShapeVertex v[6];
  for (int i = 0; i < 6; ++i) v[i] = At(xs[kOrder[i]], ys[kOrder[i]], c);
  AppendShape(v, 6, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  return 0;
}

int Graphics_D3D11_DrawCircle(int x, int y, int radius, uint32_t color, int fill, int adjustX, int adjustY) {
  if (D3D11Api.device == nullptr) return -1;
  return Gfx_DeviceDrawCircle(kShapeDeviceD3D11, x, y, radius, color, fill, adjustX, adjustY);
}

int Graphics_D3D11_DrawEllipse(int x, int y, int rx, int ry, uint32_t color, int fill, int adjustX, int adjustY) {
  if (D3D11Api.device == nullptr) return -1;
  return Gfx_DeviceDrawEllipse(kShapeDeviceD3D11, x, y, rx, ry, color, fill, adjustX, adjustY);
}

int Graphics_D3D11_DrawCircleThick(int x, int y, int radius, uint32_t color, int thickness) {
  if (D3D11Api.device == nullptr) return -1;
  return Gfx_DeviceDrawCircleThick(kShapeDeviceD3D11, x, y, radius, color, thickness);
}

int Graphics_D3D11_DrawEllipseThick(int x, int y, int rx, int ry, uint32_t color, int thickness) {
  if (D3D11Api.device == nullptr) return -1;
  return Gfx_DeviceDrawEllipseThick(kShapeDeviceD3D11, x, y, rx, ry, color, thickness);
}

}  // namespace VaDed
