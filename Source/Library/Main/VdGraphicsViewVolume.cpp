// The view-volume test of a box: the six sides are the draw area's four edges on screen and the
// depth range 0 to 1, taken in homogeneous coordinates of the full world, view, projection and
// viewport transform, so that each side is the plane through the draw area's corners turned back
// into world space, and points behind the camera are sorted by the same planes.
#include <cstring>

#include "VdGraphics.h"
#include "VdMatrix.h"

namespace VaDed {

int Gfx_IsBoxOutsideView(const VectorF* points) {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  if (d.drawAreaEmpty) return 0;
  MatrixD world, view, projection, viewport, worldView, withProjection, full;
  std::memcpy(world.m, d.worldMatrix, sizeof(world.m));
  std::memcpy(view.m, d.viewMatrix, sizeof(view.m));
  std::memcpy(projection.m, d.projectionMatrix, sizeof(projection.m));
  std::memcpy(viewport.m, d.viewportMatrix, sizeof(viewport.m));
  MatrixMultiplyD(&worldView, &world, &view);
  MatrixMultiplyD(&withProjection, &worldView, &projection);
  MatrixMultiplyD(&full, &withProjection, &viewport);
  const auto& m = full.m;
  const double left = d.drawArea.left, top = d.drawArea.top, right = d.drawArea.right, bottom = d.drawArea.bottom;
  unsigned common = 0x3F;
  for (int i = 0; i < 8; ++i) {
    const double x = points[i].x, y = points[i].y, z = points[i].z;
    const double sx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
    const double sy = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
    const double sz = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
    const double w = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
    const double distances[6] = {sx - left * w, right * w - sx, sy - top * w, bottom * w - sy, sz, w - sz};
    unsigned behind = 0;
    for (int side = 0; side < 6; ++side)
      if (distances[side] < 0.0) behind |= 1u << side;
    if (behind == 0) return 0;
    common &= behind;
  }
  return common != 0 ? 1 : 0;
}

}  // namespace VaDed
