/*
 * Keeps the matrices and view-volume data derived from the draw settings, and sends the 3-D
 * matrices to the device only when needed. The position conversions and the box test first call
 * Gfx_UpdateViewProjection, which rebuilds the products, corners and planes when combinedStale is
 * set; the inverse waits until a screen position is converted. Gfx_Apply3DCamera works from
 * separate flags, one for each matrix, with cameraApplied as the shortcut over them. A function
 * that sends a world matrix or texture transform directly therefore clears the matching flag.
 * Points are row vectors, multiplied from the left.
 */
#include "VdCamera.h"

#include <cmath>
#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdGraphics.h"
#include "VdGraphicsInternal.h"
#include "VdModel.h"

namespace VaDed {

using namespace GfxInternal;

// Starts as zero except for the sampler, so the first hand-over sends the texture transform. The
// matrices, corners and planes are current only after Gfx_UpdateViewProjection.
CameraDerivedState CameraDerived{};

namespace {

constexpr double kHalfPi = 1.5707963267948966;

void MultiplyCamera(const double* a, const double* b, double* out) {
  // Built in a local array so that out may be a or b. For row vectors the product applies a first,
  // then b.
  double r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  std::memcpy(out, r, sizeof(r));
}

// p x m for the row vector (x, y, z, 1), divided by w; false when w is 0.
bool TransformCamera(const double* m, double x, double y, double z, double* out) {
  const double v[4] = {x, y, z, 1.0};
  double r[4];
  for (int c = 0; c < 4; ++c) r[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
  if (r[3] == 0.0) return false;
  for (int c = 0; c < 3; ++c) out[c] = r[c] / r[3];
  return true;
}

void PlaneThrough(const double* p0, const double* p1, const double* p2, const double* inside, double* plane) {
  const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  // The normal's direction depends on the order of the three points. The test against the inside
  // point below settles the sign, so callers may give the corners in either order.
  double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Points on one line, as when each corner is the (-1, -1, -1) of a failed conversion, give an
  // all-zero plane. Its distance is 0 for any finite point, so nothing counts as behind it.
  if (length == 0.0) {
    std::memset(plane, 0, 4 * sizeof(double));
    return;
  }
  for (double& c : n) c /= length;
  double d = -(n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2]);
  // Planes face the inside of the volume, so a point behind one has a negative distance.
  if (n[0] * inside[0] + n[1] * inside[1] + n[2] * inside[2] + d < 0) {
    for (double& c : n) c = -c;
    d = -d;
  }
  plane[0] = n[0];
  plane[1] = n[1];
  plane[2] = n[2];
  plane[3] = d;
}

// The inverse is made on first need after a change and kept until Gfx_UpdateViewProjection clears
// inverseValid. A matrix that cannot be inverted is tried again on each call.
bool EnsureInverse() {
  CameraDerivedState& c = CameraDerived;
  if (c.inverseValid) return true;
  if (!MatrixInverse(c.full, c.fullInverse)) return false;
  MatrixToFloat(c.fullInverse, c.fullInverseF);
  c.inverseValid = 1;
  return true;
}

}  // namespace

int Gfx_UpdateViewProjection() {
  GraphicsDrawSettings& d = GraphicsState.draw;
  CameraDerivedState& c = CameraDerived;
  if (!d.combinedStale) return 0;
  // Cleared before the work, because Gfx_ScreenToWorld below calls back into this function; with
  // the flag still set the two would recurse without end.
  d.combinedStale = 0;
  MultiplyCamera(d.worldMatrix, d.viewMatrix, c.worldView);
  double viewProjection[16];
  MultiplyCamera(d.viewMatrix, d.projectionMatrix, viewProjection);
  MultiplyCamera(viewProjection, d.viewportMatrix, c.viewProjectionViewport);
  MultiplyCamera(d.worldMatrix, c.viewProjectionViewport, c.full);
  MatrixToFloat(c.full, c.fullF);
  // Must come before the corners are computed, or they would use the inverse of the old matrix.
  c.inverseValid = 0;
  MatrixIdentity(c.viewRotationTransposed);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) c.viewRotationTransposed[r * 4 + k] = d.viewMatrix[k * 4 + r];
  MatrixToFloat(c.viewRotationTransposed, c.viewRotationTransposedF);

  const PixelRect& a = d.drawArea;
  // An empty area has no volume. The zeroed planes make Gfx_IsBoxOutsideView return 0, so no box
  // is reported as outside.
  if (a.left >= a.right || a.top >= a.bottom) {
    std::memset(c.corners, 0, sizeof(c.corners));
    std::memset(c.planes, 0, sizeof(c.planes));
    return 0;
  }
  // Corners 0-3 at screen depth 0, 4-7 at depth 1: top-left, top-right, bottom-left, bottom-right.
  const double xs[2] = {double(a.left), double(a.right)}, ys[2] = {double(a.top), double(a.bottom)};
  // Bit 0 of k picks left or right, bit 1 top or bottom: k = 5 is the top-right corner at depth 1.
  for (int k = 0; k < 8; ++k) Gfx_ScreenToWorld(xs[k & 1], ys[(k >> 1) & 1], k < 4 ? 0.0 : 1.0, c.corners[k]);
  double centre[3] = {0, 0, 0};
  for (const auto& p : c.corners)
    for (int i = 0; i < 3; ++i) centre[i] += p[i] / 8;
  const auto& p = c.corners;
  PlaneThrough(p[0], p[1], p[2], centre, c.planes[0]);  // near
  PlaneThrough(p[4], p[5], p[6], centre, c.planes[1]);  // far
  PlaneThrough(p[0], p[2], p[4], centre, c.planes[2]);  // left
  PlaneThrough(p[1], p[3], p[5], centre, c.planes[3]);  // right
  PlaneThrough(p[0], p[1], p[4], centre, c.planes[4]);  // top
  PlaneThrough(p[2], p[3], p[6], centre, c.planes[5]);  // bottom
  return 0;
}

int Gfx_ScreenToWorld(double x, double y, double z, double* out) {
  Gfx_UpdateViewProjection();
  if (!EnsureInverse() || !TransformCamera(CameraDerived.fullInverse, x, y, z, out)) {
    out[0] = out[1] = out[2] = -1.0;
    return -1;
  }
  return 0;
}

int Gfx_ProjectToScreen(double x, double y, double z, double* out) {
  Gfx_UpdateViewProjection();
  if (!TransformCamera(CameraDerived.full, x, y, z, out)) {
    out[0] = out[1] = out[2] = 0.0;
    return -1;
  }
  return 0;
}

int Gfx_IsBoxOutsideView(const double (*corners)[3]) {
  Gfx_UpdateViewProjection();
  // One bit per plane. A corner behind no plane settles the answer at once; otherwise the box
  // counts as outside only if all eight corners are behind one common plane. Two corners with
  // masks 0x04 and 0x10 share none, so the result is 0, even if the box misses the volume.
  unsigned common = 0x3F;
  for (int k = 0; k < 8; ++k) {
    unsigned behind = 0;
    for (int i = 0; i < 6; ++i) {
      const double* pl = CameraDerived.planes[i];
      if (pl[0] * corners[k][0] + pl[1] * corners[k][1] + pl[2] * corners[k][2] + pl[3] < 0) behind |= 1u << i;
    }
    if (behind == 0) return 0;
    common &= behind;
  }
  return common != 0 ? 1 : 0;
}

int Gfx_CalcCameraAngles() {
  const double* v = GraphicsState.draw.viewMatrix;
  CameraDerivedState& c = CameraDerived;
  // The viewing direction is the view matrix's third column, the camera's right its first.
  const double f[3] = {v[2], v[6], v[10]};
  const double right[3] = {v[0], v[4], v[8]};
  // Looking straight up or down leaves no horizontal direction to take an angle from, so that
  // angle is set to 0 and the vertical one is a quarter turn, positive when looking down.
  if (std::fabs(f[0]) < 1e-8 && std::fabs(f[2]) < 1e-8) {
    c.horizontalAngle = 0;
    c.verticalAngle = f[1] < 0 ? kHalfPi : -kHalfPi;
    c.twistAngle = std::atan2(-right[1], f[1] < 0 ? v[9] : -v[9]);
    return 0;
  }
  const double h = std::atan2(f[0], f[2]);
  c.horizontalAngle = h;
  // The direction's length in the x-z plane, found by turning it back by h. For f = (0, -0.6,
  // 0.8), h is 0, flat is 0.8 and the vertical angle is atan2(0.6, 0.8), about 0.64.
  const double flat = f[0] * std::sin(h) + f[2] * std::cos(h);
  c.verticalAngle = std::atan2(-f[1], flat);
  // The right axis turned back by the horizontal and then the vertical angle.
  const double rx = right[0] * std::cos(h) - right[2] * std::sin(h);
  const double rz = right[0] * std::sin(h) + right[2] * std::cos(h);
  const double vy = right[1] * std::cos(c.verticalAngle) + rz * std::sin(c.verticalAngle);
  c.twistAngle = std::atan2(vy, rx);
  return 0;
}

int Gfx_Apply3DCamera(int keepWorld) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  if (d.cameraApplied || !GraphicsState.hardware) return 0;
  if (!d.worldSet && !keepWorld) {
    GfxBackend_DeviceSetWorldMatrix(d.worldMatrixF);
    d.worldSet = 1;
  }
  if (!d.viewSet) {
    GfxBackend_DeviceSetViewMatrix(d.viewMatrixF);
    d.viewSet = 1;
  }
  if (!d.projectionSet) {
    // Drawing still waiting was asked for under the old projection and has to reach the device
    // first.
    FlushVertexBatch(0);
    FlushPendingModelDrawIfAny();
    d.projection2DInPlace = 0;
    GfxBackend_SetProjectionMatrix(d.projectionMatrixF);
    d.projectionSet = 1;
  }
  if (!CameraDerived.texCoordTransformSet) {
    GfxBackend_SetTexCoordTransform(CameraDerived.texCoordTransformUse, CameraDerived.texCoordTransform,
                                    CameraDerived.texCoordTransformSampler);
    CameraDerived.texCoordTransformSet = 1;
  }
  // With keepWorld and a world matrix not yet sent this stays 0, so a later call without keepWorld
  // still sends it.
  d.cameraApplied = d.worldSet;
  return 0;
}

int Gfx_SetWorldMatrixDirect(const float* matrix) {
  GfxBackend_DeviceSetWorldMatrix(matrix);
  // The device no longer holds the stored world matrix. Clearing both flags makes the next
  // Gfx_Apply3DCamera without keepWorld put it back.
  GraphicsState.draw.worldSet = 0;
  GraphicsState.draw.cameraApplied = 0;
  return 0;
}

int Gfx_SetTexCoordTransform(int use, const float* matrix, int sampler) {
  GfxBackend_SetTexCoordTransform(use, matrix, sampler);
  // The camera's next hand-over sends the transform again: it sends what was sent here, to the
  // same sampler (the start value instead would undo this call before any draw saw it).
  CameraDerived.texCoordTransformUse = use;
  if (matrix) std::memcpy(CameraDerived.texCoordTransform, matrix, sizeof(CameraDerived.texCoordTransform));
  CameraDerived.texCoordTransformSampler = sampler;
  CameraDerived.texCoordTransformSet = 0;
  GraphicsState.draw.cameraApplied = 0;
  return 0;
}

int Gfx_SetProjectionDirect(const double* matrix) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  // A model whose draw was put off lands under the projection it was asked for.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  std::memcpy(d.projectionMatrix, matrix, sizeof(d.projectionMatrix));
  MatrixToFloat(d.projectionMatrix, d.projectionMatrixF);
  d.combinedStale = 1;
  Gfx_UpdateViewProjection();
  if (GraphicsState.hardware) {
    FlushVertexBatch(0);
    d.projection2DInPlace = 0;
    d.projectionSet = 1;
    GfxBackend_SetProjectionMatrix(d.projectionMatrixF);
  }
  return 0;
}

int Gfx_UpdateProjection() {
  UpdateProjection();
  return 0;
}

int Gfx_ReapplyFogEnable() {
  // Model drawing may leave the device's fog switch where its own pass wanted it.
  GfxBackend_ReapplyFogEnable();
  return 0;
}

}  // namespace VaDed
