// The scene of the shadow-map model cases both Direct3D back ends run: a light's view and
// orthographic projection, and a shadow map made the draw target with them.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdShadowMap.h"

namespace modelcube {

// A view looking along `forward` (of length 1, never along y) from `eye`, rows as the front end
// keeps them (a point times the matrix).
inline void LookAlong(const double eye[3], const double forward[3], double out[16]) {
  const double up[3] = {0, 1, 0};
  double right[3] = {up[1] * forward[2] - up[2] * forward[1], up[2] * forward[0] - up[0] * forward[2],
                     up[0] * forward[1] - up[1] * forward[0]};
  const double length = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
  for (double& v : right) v /= length;
  const double top[3] = {forward[1] * right[2] - forward[2] * right[1], forward[2] * right[0] - forward[0] * right[2],
                         forward[0] * right[1] - forward[1] * right[0]};
  const double* axes[3] = {right, top, forward};
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) out[r * 4 + c] = axes[c][r];
    out[12 + c] = -(axes[c][0] * eye[0] + axes[c][1] * eye[1] + axes[c][2] * eye[2]);
    out[c * 4 + 3] = 0;
  }
  out[15] = 1;
}

// An orthographic projection of a square `size` wide, depth 0 at the eye and 1 at `depth`.
inline void Ortho(double size, double depth, double out[16]) {
  std::memset(out, 0, sizeof(double) * 16);
  out[0] = out[5] = 2 / size;
  out[10] = 1 / depth;
  out[15] = 1;
}

inline void Multiply(const double a[16], const double b[16], double out[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = sum;
    }
}

// The map as the draw target, cleared to the far end, with the light's view and projection;
// `bind` lets a back end bind the map's own target before the clear.
inline void DrawIntoMap(int handle, const double view[16], const double projection[16],
                        const std::function<void(VaDed::ShadowMapEntry*)>& bind = {}) {
  using namespace VaDed;
  ShadowMapEntry* map = Gfx_FindShadowMap(handle);
  ASSERT_NE(map, nullptr);
  GraphicsState.draw.slots[0] = {handle, 0, 0};
  ASSERT_EQ(GfxBackend_SetDrawScreen(handle, 0, 0, nullptr, nullptr, map), 0);
  GraphicsDrawSettings& d = GraphicsState.draw;
  d.drawArea = {0, 0, map->width, map->height};
  d.drawAreaF[0] = d.drawAreaF[1] = 0;
  d.drawAreaF[2] = static_cast<float>(map->width);
  d.drawAreaF[3] = static_cast<float>(map->height);
  if (bind) bind(map);
  for (int& c : GraphicsState.clearColor) c = 255;
  ASSERT_EQ(GfxBackend_ClearDrawTarget(nullptr), 0);
  for (int& c : GraphicsState.clearColor) c = 0;
  Gfx_SetViewMatrix(view);
  Gfx_SetProjectionMatrix(projection);
  double viewProjection[16];
  Multiply(view, projection, viewProjection);
  for (int i = 0; i < 16; ++i) map->viewProjection[i] = static_cast<float>(viewProjection[i]);
}

}  // namespace modelcube
