// The circles, ellipses and thick outlines of the device back ends, worked out on the processor:
// a one-pixel outline is the walk's points, each drawn as often as the walk gives it, a filled
// shape the walk's row spans, each row once, and a thick outline the rows of its ring. They go to
// the device in blocks of 2,000 vertices. Both back ends draw the same pixels this way; only where
// a vertex lies on the pixel differs between them.
#pragma once
#include <cstdint>

#include "VdGraphics.h"

namespace VaDed {

// VERTEX_NOTEX_2D: draw-target pixels, the 2-D depth, rhw 1 and the colour with blue in byte 0 and
// alpha in byte 3.
struct GfxShapeVertex {
  float x, y, z, rhw;
  uint32_t color;
};

// What a device back end lends the shared bodies.
struct GfxShapeDevice {
  // Added to a point's pixel.
  float pointX, pointY;
  // A filled shape's run of pixels xs..xe on row r is a line from (xs + spanStart, r + spanRow) to
  // (xe + 1 + spanEnd, r + spanRow); a thick outline's runs take the ring values instead.
  float spanStart, spanEnd, spanRow;
  float ringStart, ringEnd, ringRow;
  // Unbinds the texture and prepares an untextured draw; false where nothing can be drawn.
  bool (*enter)();
  // The draw colour of brightness and blend parameter, bytes as in a vertex.
  uint32_t (*drawColor)();
  // Draws `count` vertices at once, as a point list or a line list.
  void (*draw)(bool points, const GfxShapeVertex* vertices, int count);
};

// The bodies; adjustX and adjustY move the right half one pixel left and the lower half one pixel
// up (the front end passes 0). A negative radius has no circle.
int Gfx_DeviceDrawCircle(const GfxShapeDevice& device, int x, int y, int radius, uint32_t color, int fill,
                         int adjustX, int adjustY);
int Gfx_DeviceDrawEllipse(const GfxShapeDevice& device, int x, int y, int radiusX, int radiusY, uint32_t color,
                          int fill, int adjustX, int adjustY);
int Gfx_DeviceDrawCircleThick(const GfxShapeDevice& device, int x, int y, int radius, uint32_t color,
                              int thickness);
int Gfx_DeviceDrawEllipseThick(const GfxShapeDevice& device, int x, int y, int radiusX, int radiusY,
                               uint32_t color, int thickness);

// The vertex colour of a one-colour shape on the devices: each channel of the screen colour code
// times the draw colour's, divided by 255 with the fraction dropped, and the draw colour's alpha.
uint32_t Gfx_ShapeVertexColor(uint32_t color, uint32_t drawColor);

// A filled box's corners ordered and cut to the draw area; false when nothing of it is left.
bool Gfx_ShapeBoxInArea(int x1, int y1, int x2, int y2, PixelRect* box);
// A box outline's four bands, which never overlap, so that a blended outline is even all round: top,
// right, left, bottom, each as (left, top, right, bottom). Corners given reversed in either axis
// are exchanged both at once.
void Gfx_ShapeOutlineBands(int x1, int y1, int x2, int y2, PixelRect (&bands)[4]);
// The corner a filled triangle takes second, 1 or 2 (the other is third), so that the front end's
// cull mode, were it applied, would keep the triangle whichever way round it was given.
int Gfx_TriangleSecondCorner(int x1, int y1, int x2, int y2, int x3, int y3);

// The midpoint circle over one octant: visit(x, y, turning) for x = 0, 1, ... while x <= y, where
// turning tells that y comes down after this step. Nothing for a negative radius.
template <class Visit>
void Gfx_WalkCircleOctant(int64_t radius, const Visit& visit) {
  int64_t y = radius, d = 3 - 2 * radius;
  for (int64_t x = 0; x <= y; ++x) {
    const bool turning = d >= 0;
    visit(x, y, turning);
    if (turning) {
      --y;
      d += 4 * (x - y) + 6;
    } else {
      d += 4 * x + 6;
    }
  }
}

}  // namespace VaDed
