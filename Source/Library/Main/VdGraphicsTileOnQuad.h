// The geometry of one graph tile drawn onto four free corner points (top-left, top-right,
// bottom-left, bottom-right), shared by the device back ends: a parallelogram is two triangles,
// any other quadrangle an 8 x 8 grid of vertices that follows the corners bilinearly.
#pragma once
#include <cmath>

#include "VdGraphics.h"

namespace VaDed {

constexpr int kGfxQuadGridSide = 8;

struct GfxQuadPoint {
  float x, y, u, v;
};

struct GfxTileOnQuad {
  bool parallelogram;
  // The two triangles wind the other way: corners 0, 2, 1 and 3, 1, 2 instead of 0, 1, 2 and 3, 2, 1.
  bool reversed;
  GfxQuadPoint corners[4];
  GfxQuadPoint grid[kGfxQuadGridSide * kGfxQuadGridSide];  // row by row
};

// Bilinear placement of a graph point (cx, cy) on the quad of a graph of size w x h.
inline void Gfx_MapIntoQuad(const float* xs, const float* ys, float w, float h, float cx, float cy, float& x,
                            float& y) {
  const float s = cy / h, t = cx / w;
  const float lx = xs[0] + s * (xs[2] - xs[0]), ly = ys[0] + s * (ys[2] - ys[0]);
  const float rx = xs[1] + s * (xs[3] - xs[1]), ry = ys[1] + s * (ys[3] - ys[1]);
  x = lx + t * (rx - lx);
  y = ly + t * (ry - ly);
}

inline void Gfx_TileOnQuadGeometry(const float* xs, const float* ys, const GraphDrawTile& tile, GfxTileOnQuad* out) {
  const GraphDrawVertex& tl = tile.vertices[0];
  const GraphDrawVertex& tr = tile.vertices[1];
  const GraphDrawVertex& bl = tile.vertices[2];
  const GraphDrawVertex& br = tile.vertices[3];
  const bool pairA = std::fabs((xs[1] - xs[0]) - (xs[3] - xs[2])) < 1 && std::fabs((ys[1] - ys[0]) - (ys[3] - ys[2])) < 1;
  const bool pairB = std::fabs((xs[2] - xs[0]) - (xs[3] - xs[1])) < 1 && std::fabs((ys[2] - ys[0]) - (ys[3] - ys[1])) < 1;
  out->parallelogram = pairA && pairB;
  if (out->parallelogram) {
    // A sixteenth of a texel in from each edge keeps the neighbouring texels out of the edges.
    const float eu = 0.0625f / tile.tile->textureWidth, ev = 0.0625f / tile.tile->textureHeight;
    const float uL = tl.u + eu, uR = tr.u - eu, vT = tl.v + ev, vB = bl.v - ev;
    out->corners[0] = {xs[0], ys[0], uL, vT};
    out->corners[1] = {xs[1], ys[1], uR, vT};
    out->corners[2] = {xs[2], ys[2], uL, vB};
    out->corners[3] = {xs[3], ys[3], uR, vB};
    const float c1 = (ys[2] - ys[0]) * (xs[1] - xs[0]) - (ys[1] - ys[0]) * (xs[2] - xs[0]);
    const float c2 = (xs[2] - xs[3]) * (ys[1] - ys[3]) - (xs[1] - xs[3]) * (ys[2] - ys[3]);
    out->reversed = !(c1 > 0 || c2 > 0);
    return;
  }
  out->reversed = false;
  // Inner tile edges move in by a thousandth of a texel; edges on the texture border stay.
  const float du = (br.u - tl.u) / (br.x - tl.x), dv = (br.v - tl.v) / (br.y - tl.y);
  const float uL = tl.u >= 0.000001f ? tl.u + 0.001f * du : tl.u;
  const float uR = br.u <= 0.99999f ? br.u - 0.001f * du : br.u;
  const float vT = tl.v >= 0.000001f ? tl.v + 0.001f * dv : tl.v;
  const float vB = br.v <= 0.99999f ? br.v - 0.001f * dv : br.v;
  const float step = 1.0f / (kGfxQuadGridSide - 1);
  float lx = xs[0], ly = ys[0], rx = xs[1], ry = ys[1], v = vT;
  const float dlx = (xs[2] - xs[0]) * step, dly = (ys[2] - ys[0]) * step;
  const float drx = (xs[3] - xs[1]) * step, dry = (ys[3] - ys[1]) * step;
  const float du7 = (uR - uL) * step, dv7 = (vB - vT) * step;
  for (int r = 0; r < kGfxQuadGridSide; ++r) {
    const float sx = (rx - lx) * step, sy = (ry - ly) * step;
    float x = lx, y = ly, u = uL;
    for (int c = 0; c < kGfxQuadGridSide; ++c) {
      out->grid[r * kGfxQuadGridSide + c] = {x, y, u, v};
      x += sx;
      y += sy;
      u += du7;
    }
    lx += dlx;
    ly += dly;
    rx += drx;
    ry += dry;
    v += dv7;
  }
}

}  // namespace VaDed
