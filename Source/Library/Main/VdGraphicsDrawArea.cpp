// The draw-area projection both Direct3D back ends send: their viewport is the draw area, so a
// projection made for the whole target is put through the draw-area matrix first.
#include <cstring>

#include "VdGraphics.h"
#include "VdMatrix.h"

namespace VaDed {

void Gfx_MakeDrawAreaMatrix(const PixelRect& area, int targetWidth, int targetHeight, float out[16]) {
  // A target pixel x sits at clip 2x / tw - 1; in the area's viewport it must come out at
  // 2(x - left) / w - 1, so clip x' = x tw / w + (tw - 2 left - w) / w, and y the same way with the
  // axis pointing up.
  const double tw = targetWidth, th = targetHeight;
  const double w = static_cast<double>(area.right) - area.left, h = static_cast<double>(area.bottom) - area.top;
  std::memset(out, 0, sizeof(float) * 16);
  out[10] = out[15] = 1.0f;
  if (w <= 0 || h <= 0 || tw <= 0 || th <= 0) {
    out[0] = out[5] = 1.0f;
    return;
  }
  out[0] = static_cast<float>(tw / w);
  out[5] = static_cast<float>(th / h);
  out[12] = static_cast<float>((tw - 2.0 * area.left - w) / w);
  out[13] = static_cast<float>((h - th + 2.0 * area.top) / h);
}

void Gfx_DrawAreaProjection(float out[16]) {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  // The front end keeps no adjustment of the camera projection: without a projection handed down
  // the camera projection serves as it is.
  MatrixF p, area, result;
  std::memcpy(p.m, d.projectionDirectSet ? d.projectionDirect : d.projectionMatrixF, sizeof(p.m));
  std::memcpy(area.m, d.drawAreaMatrix, sizeof(area.m));
  MatrixMultiplyF(&result, &p, &area);
  std::memcpy(out, result.m, sizeof(result.m));
}

}  // namespace VaDed
