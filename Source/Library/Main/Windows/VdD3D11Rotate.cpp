// Rotated graph draws on Direct3D 11.
#include "VdD3D11Rotate.h"

#include <algorithm>
#include <cmath>

#include "VdBase.h"
#include "VdD3D11Backend.h"
#include "VdD3D11Batch.h"
#include "VdD3D11Draw2D.h"

namespace VaDed {

namespace {

// Only the exact value 1 mirrors; any other turn value leaves the axis as it is.
float Mirror(int turn) { return turn == 1 ? -1.0f : 1.0f; }

// An edge that a turn by about a right angle made vertical or horizontal and that lies on a whole
// coordinate would sit between two pixel centres: half a pixel back puts it on them.
void SnapAxis(float D3D11GraphCorner::*axis, D3D11GraphCorner (&c)[4]) {
  const float tl = c[0].*axis;
  // The fraction is tested at both ends because rounding can land on either side of a whole
  // number. With corner 0 at 100.0005 and corner 2 at 100.004, the fraction is 0.0005 and the edge
  // drifts by 0.0035, so all four corners move back by 0.5 and the size is kept.
  const float f = std::fabs(tl - std::trunc(tl));
  if ((f < 0.001f || f > 0.999f) && (std::fabs(tl - c[2].*axis) <= 0.01f || std::fabs(tl - c[1].*axis) <= 0.01f)) {
    for (D3D11GraphCorner& corner : c) corner.*axis -= 0.5f;
  }
}

int DrawRotatedD3D11(const D3D11RotateFrame& frame, GraphEntry* entry, GraphEntry* blendEntry) {
  // Opposite corners mirror each other about the centre only when one quad spans the whole graph
  // and the pivot is its middle. A graph split into several tiles therefore has each corner worked
  // out.
  const bool symmetric = entry->drawTileCount == 1 && frame.centred;
  Graphics_D3D11_WalkGraphTiles(entry, blendEntry, [&](const GraphDrawTile&, D3D11GraphCorner (&corners)[4]) {
    // The grid rule is for graphs drawn without a blend texture.
    const bool snap = frame.grid && frame.turned && Graphics_D3D11_VertexBatch.column == kD3D11ColumnTex;
    Graphics_D3D11_PlaceRotatedCorners(frame, symmetric, snap, corners);
  });
  return 0;
}

}  // namespace

// Chooses the screen centre (cx, cy) and the pivot in graph pixels (px, py) that lands on it. The
// cases are tried in order and the first match wins; centred and grid stay false unless a case
// sets them, and no case sets both.
D3D11RotateFrame Graphics_D3D11_RotateFrame(int x, int y, float fx, float fy, const GraphEntry* entry, double scale,
                                            double angle, int turnX, int turnY, int drawMode) {
  D3D11RotateFrame f{};
  const int w = entry->width, h = entry->height;
  const float halfW = w / 2.0f, halfH = h / 2.0f;
  f.px = halfW;
  f.py = halfH;
  // A non-zero draw mode takes the float position and float size as they are, with no pixel
  // adjustment.
  if (drawMode != 0) {
    f.cx = fx;
    f.cy = fy;
    f.px = entry->widthF / 2;
    f.py = entry->heightF / 2;
    f.centred = true;
  } else if (std::fabs(fx - x) >= 0.00001f || std::fabs(fy - y) >= 0.00001f) {
    // The float position only selects this case; its fraction is then dropped. With x 10 and fx
    // 10.3 the centre becomes 10.5.
    f.cx = x + 0.5f;
    f.cy = y + 0.5f;
    f.grid = true;
  } else if (scale != 1.0) {
    f.cx = static_cast<float>(x);
    f.cy = static_cast<float>(y);
    f.centred = true;
  } else if (w % 2 == 0 && h % 2 == 0) {
    f.cx = static_cast<float>(x);
    f.cy = static_cast<float>(y);
  } else if (w % 2 != 0 && h % 2 != 0) {
    // Half of an odd size ends in .5, so the centre moves by the same amount: a width of 5 at x 10
    // gives 9.5 - 2.5 = 7 and 9.5 + 2.5 = 12, both whole.
    f.cx = x - 0.5f;
    f.cy = y - 0.5f;
    f.centred = true;
  } else {
    f.cx = static_cast<float>(x);
    f.cy = static_cast<float>(y);
    // With one odd side the pivot moves instead, on that axis alone: width 5 at x 10 pivots at 2
    // and spans 8 to 13. The pivot is then off the middle, so centred must stay false.
    if (w % 2 != 0) f.px -= 0.5f;
    if (h % 2 != 0) f.py -= 0.5f;
  }
  const float k = static_cast<float>(scale);
  // Mirroring is folded into the sign of the scale, so the corner code needs no separate case for
  // it.
  f.sx = Mirror(turnX) * k;
  f.sy = Mirror(turnY) * k;
  f.sine = 0.0f;
  f.cosine = 1.0f;
  f.turned = angle != 0.0;
  // Without a turn the exact 0 and 1 set above are kept, so no rounding from the sine and cosine
  // gets into the corners.
  if (f.turned) SineCosineF(static_cast<float>(angle), &f.sine, &f.cosine);
  return f;
}

// Uses the float position directly and takes sine and cosine from a table. The frame is always
// centred and never on the grid, so fast draws are not snapped.
D3D11RotateFrame Graphics_D3D11_RotateFrameFast(float fx, float fy, const GraphEntry* entry, float scale, float angle,
                                                int turnX, int turnY) {
  D3D11RotateFrame f{};
  f.cx = fx;
  f.cy = fy;
  f.px = entry->widthF / 2;
  f.py = entry->heightF / 2;
  f.sx = Mirror(turnX) * scale;
  f.sy = Mirror(turnY) * scale;
  f.sine = 0.0f;
  f.cosine = 1.0f;
  f.turned = angle != 0.0f;
  if (f.turned) Gfx_TableSinCos(angle, &f.sine, &f.cosine);
  f.centred = true;
  return f;
}

// Rewrites the corners in place, from graph pixels to screen positions. A symmetric call returns
// before the snap, which loses nothing because neither frame builder sets both centred and grid.
void Graphics_D3D11_PlaceRotatedCorners(const D3D11RotateFrame& f, bool symmetric, bool snap,
                                        D3D11GraphCorner (&corners)[4]) {
  // Offset from the centre of a corner given in graph pixels: scaled about the pivot, then turned.
  auto offset = [&f](const D3D11GraphCorner& c, float& ox, float& oy) {
    // With pivot (32, 32), scale 2 and a right-angle turn, corner (0, 0) gives dx = dy = -64 and
    // so the offset (64, -64): the top left goes to the top right, clockwise on a screen whose y
    // runs down.
    const float dx = (c.x - f.px) * f.sx, dy = (c.y - f.py) * f.sy;
    ox = dx * f.cosine - dy * f.sine;
    oy = dy * f.cosine + dx * f.sine;
  };
  // Corner 3 lies opposite corner 0 and corner 2 opposite corner 1, so two offsets are enough: the
  // other pair is the same offsets subtracted from the centre.
  if (symmetric) {
    float tlx, tly, trx, try_;
    offset(corners[0], tlx, tly);
    offset(corners[1], trx, try_);
    corners[0].x = f.cx + tlx;
    corners[0].y = f.cy + tly;
    corners[1].x = f.cx + trx;
    corners[1].y = f.cy + try_;
    corners[2].x = f.cx - trx;
    corners[2].y = f.cy - try_;
    corners[3].x = f.cx - tlx;
    corners[3].y = f.cy - tly;
    return;
  }
  for (D3D11GraphCorner& c : corners) {
    float ox, oy;
    offset(c, ox, oy);
    c.x = ox + f.cx;
    c.y = oy + f.cy;
  }
  // Each axis is tested on its own, so a quad may be shifted along x, along y, along both or not
  // at all.
  if (snap) {
    SnapAxis(&D3D11GraphCorner::x, corners);
    SnapAxis(&D3D11GraphCorner::y, corners);
  }
}

// Returns -1 without a device or with a scale of 0, and 0 with nothing drawn for a graph that has
// no tiles. A negative scale is accepted and flips both axes.
int Graphics_D3D11_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GraphEntry* entry,
                                    GraphEntry* blendEntry, int transparent, int turnX, int turnY, int intFlag) {
  (void)intFlag;  // the front end always passes 0
  if (D3D11Api.device == nullptr || scale == 0.0) return -1;
  if (entry->drawTileCount < 1) return 0;
  // The graph draw is entered before the walk, whose callback reads the batch's vertex column to
  // decide on snapping.
  Graphics_D3D11_EnterGraphDraw(entry, Graphics_D3D11_GraphDrawFlags(entry, transparent, false));
  const D3D11RotateFrame frame =
      Graphics_D3D11_RotateFrame(x, y, fx, fy, entry, scale, angle, turnX, turnY, GraphicsState.draw.drawMode);
  return DrawRotatedD3D11(frame, entry, blendEntry);
}

// Follows the same checks and order as the precise draw but places the graph by fx and fy alone;
// the integer position has no effect.
int Graphics_D3D11_DrawGraphRotatedFast(int x, int y, float fx, float fy, float scale, float angle,
                                        GraphEntry* entry, GraphEntry* blendEntry, int transparent, int turnX,
                                        int turnY, int unused) {
  (void)x;
  (void)y;
  (void)unused;
  if (D3D11Api.device == nullptr || scale == 0.0f) return -1;
  if (entry->drawTileCount < 1) return 0;
  Graphics_D3D11_EnterGraphDraw(entry, Graphics_D3D11_GraphDrawFlags(entry, transparent, false));
  return DrawRotatedD3D11(Graphics_D3D11_RotateFrameFast(fx, fy, entry, scale, angle, turnX, turnY), entry, blendEntry);
}

// Forwards unchanged, so the checks and results are those of the function it calls.
int D3D11Backend_DrawGraphRotated(int x, int y, float fx, float fy, double scale, double angle, GraphEntry* entry,
                                  GraphEntry* blendEntry, int transparent, int turnX, int turnY, int intFlag) {
  return Graphics_D3D11_DrawGraphRotated(x, y, fx, fy, scale, angle, entry, blendEntry, transparent, turnX, turnY,
                                         intFlag);
}
int D3D11Backend_DrawGraphRotatedFast(int x, int y, float fx, float fy, float scale, float angle, GraphEntry* entry,
                                      GraphEntry* blendEntry, int transparent, int turnX, int turnY, int unused) {
  return Graphics_D3D11_DrawGraphRotatedFast(x, y, fx, fy, scale, angle, entry, blendEntry, transparent, turnX, turnY,
                                             unused);
}

}  // namespace VaDed
