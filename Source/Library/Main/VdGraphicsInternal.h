// Helpers shared by the graphics front end's source files; not part of the library's interface.
#pragma once
#include "VdGraphics.h"

namespace VaDed::GfxInternal {

// The wait every draw, load and setter makes while the window is in the background.
void ActiveWait();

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
// The default camera of a target of this size.
void SetupTargetCamera(int width, int height);

// Drawing goes through the mask screen.
inline bool MaskingActive() { return GraphicsState.maskScreenInUse && GraphicsState.maskDrawing; }

inline PixelRect OrderedRect(int x1, int y1, int x2, int y2) {
  return {x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1};
}

// The last steps of every draw: while masking or the subtractive emulation is in use the draw
// rectangle is cut to the draw area, and the emulation brackets the operation. `op` draws;
// `maskedOp` is what runs instead while only masking is in use.
template <class Op, class MaskedOp>
int RunDrawSteps(bool emulate, PixelRect rect, Op op, MaskedOp maskedOp) {
  if (!emulate && !MaskingActive()) return op();
  const PixelRect& area = GraphicsState.draw.drawArea;
  if (rect.left < area.left || rect.top < area.top || rect.right > area.right || rect.bottom > area.bottom)
    Gfx_IntersectRect(&rect, &area);
  if (!emulate) return maskedOp();
  Gfx_SubBlendPre(rect.left, rect.top, rect.right, rect.bottom);
  const int result = op();
  Gfx_SubBlendPost(rect.left, rect.top, rect.right, rect.bottom);
  return result;
}

// Copies of base images with their pixels, in tracked memory.
BASEIMAGE* CloneBaseImage(const BASEIMAGE* source);
void FreeBaseImage(BASEIMAGE* image);

}  // namespace VaDed::GfxInternal
