// Helpers shared by the graphics front end's source files; not part of the library's interface.
#pragma once
#include <cmath>
#include "VdGraphics.h"
#include "VdMask.h"

namespace VaDed::GfxInternal {

// The wait every draw, load and setter makes while the window is in the background.
void ActiveWait();

// The entry of a handle of the type; unless noWait, a pending asynchronous load is run or waited
// for first, and a load that failed leaves no entry.
HandleEntryHeader* FindLoadedEntry(int handle, int type, bool noWait);

// The software image that drawing into a target goes to, or null when the target cannot be drawn
// into (a graph without draw-target ability).
MEMIMG* SoftwareImageOfTarget(int target);
// Width and height of a draw target (screens and graphs, slot-0 mip level); false when the
// handle is neither.
bool TargetSize(int target, int mip, int* width, int* height);

void MatrixIdentity(double* m);
void MatrixIdentityF(float* m);
void MatrixToFloat(const double* m, float* out);
void MatrixFromFloat(const float* m, double* out);
void MatrixViewport(double centerX, double centerY, double width, double height, double* out);
bool MatrixInverse(const double* m, double* out);
void MatrixLookAt(const double* eye, const double* target, const double* up, double* out);
void MatrixPerspectiveFov(double fov, double nearZ, double farZ, double aspect, double* out);
void MatrixOrtho(double size, double nearZ, double farZ, double aspect, double* out);

// Builds the camera projection from its mode and passes it to the device.
void UpdateProjection();

// Drawing goes through the mask screen.
inline bool MaskingActive() { return GraphicsState.maskScreenInUse && GraphicsState.maskDrawing; }

inline PixelRect OrderedRect(int x1, int y1, int x2, int y2) {
  return {x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1};
}

// Tiles per side of a tiled draw's grid: the rectangle's diagonal over the smaller scaled tile
// edge, plus 2, made odd, with a scale of 0 or less counted as 0.0001; -1 when the draw is refused.
// Bound: the largest draw target either device makes is 16384 x 16384, whose diagonal (23170.48)
// over tiles of one pixel gives trunc(23172.48) = 23172, made odd: 23173 tiles a side. Every grid up
// to that is one a draw of whole-pixel tiles can need, so it is drawn, whatever the tile size. Past
// it the count grows with the inverse of the scale without any bound (scale 0 over a 64 x 48
// rectangle with 6-pixel tiles: 133335 a side, 1.8e10 tiles), and the frame would never end.
inline constexpr double kMaxTilesPerSide = 23173.0;
inline double TiledDrawCountScale(double scale) { return scale > 0.0 ? scale : 0.0001; }
inline int TiledDrawTilesPerSide(const PixelRect& r, int width, int height, double scale) {
  const double edge = (width < height ? width : height) * TiledDrawCountScale(scale);
  const double dx = static_cast<double>(r.right) - r.left, dy = static_cast<double>(r.bottom) - r.top;
  const double count = std::sqrt(dx * dx + dy * dy) / edge + 2.0;
  if (!(count < kMaxTilesPerSide + 1.0)) return -1;
  const int n = static_cast<int>(count);
  return n % 2 == 0 ? n + 1 : n;
}

// A tiled draw's grid of n x n tiles (the offsets already reduced to the graph's size): the first
// tile's top-left corner and the steps to the next tile across and down. Software mode lays it with
// its table sine and exact axes for unturned tiles (TiledDrawLayout); the devices with the angle's
// sine and cosine as they are (TiledDrawDeviceLayout), each tile a four-corner draw.
struct TiledDrawGrid {
  double startX, startY, acrossX, acrossY, downX, downY;
};
TiledDrawGrid TiledDrawLayout(const PixelRect& r, int width, int height, int n, int offsetX, int offsetY,
                              double scale, double angle);
TiledDrawGrid TiledDrawDeviceLayout(const PixelRect& r, int width, int height, int n, int offsetX, int offsetY,
                                    double scale, double angle);

// The last steps of every draw: while masking or the subtractive emulation is in use the draw
// rectangle is cut to the draw area (unless `clip` is false), and the emulation brackets the
// operation. `op` draws; `maskedOp` is what runs instead while only masking is in use.
template <class Op, class MaskedOp>
int RunDrawSteps(bool emulate, PixelRect rect, Op op, MaskedOp maskedOp, bool clip = true) {
  if (!emulate && !MaskingActive()) return op();
  const PixelRect& area = GraphicsState.draw.drawArea;
  if (clip &&
      (rect.left < area.left || rect.top < area.top || rect.right > area.right || rect.bottom > area.bottom))
    Gfx_IntersectRect(&rect, &area);
  const bool masked = MaskingActive();
  if (masked) Mask_BeginDraw(rect.left, rect.top, rect.right, rect.bottom);
  int result;
  if (!emulate) {
    result = maskedOp();
  } else {
    Gfx_SubBlendPre(rect.left, rect.top, rect.right, rect.bottom);
    result = op();
    Gfx_SubBlendPost(rect.left, rect.top, rect.right, rect.bottom);
  }
  if (masked) Mask_EndDraw(rect.left, rect.top, rect.right, rect.bottom);
  return result;
}

// Copies of base images with their pixels, in tracked memory.
BASEIMAGE* CloneBaseImage(const BASEIMAGE* source);
void FreeBaseImage(BASEIMAGE* image);

}  // namespace VaDed::GfxInternal
