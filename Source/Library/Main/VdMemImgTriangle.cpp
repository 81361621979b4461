// The triangle rasteriser: set-up in 14.18 fixed point, the one scanline walker that every variant
// shares, the choice of the span loop, and the four-corner draw as two triangles.
#include "VdMemImgTriangle.h"

#include <algorithm>

#include "VdBase.h"
#include "VdMemImgTriangleKernels.h"
#include "VdMemImgTriangleWalk.h"

namespace VaDed {

namespace {

using MemImgOps::KernelContext;
using MemImgOps::SpanFn;
using MemImgOps::TriangleJob;

constexpr int64_t kTriangleOne = 262144;  // 1.0 in 14.18
constexpr int64_t kHalf = 131072;
// Corners stay where 14.18 values and source extents fit in 32 bits. Texture positions may reach
// 8192 itself: a corner on the far edge of the widest source.
constexpr int kMinCoord = -8192, kMaxCorner = 8191, kMaxTexel = 8192, kMaxSourceSize = 8192;

// The integer part of a 14.18 value: truncated toward zero, not floored.
int64_t IntPart(int64_t v) { return v / kTriangleOne; }

bool AddSegment(MemImgTriangleSide& side, int64_t sx, int64_t sy, int64_t ex, int64_t ey) {
  const int64_t rows = IntPart(ey - sy);
  if (rows == 0) return false;
  side.segment[side.count++] = {sx, sy, (ex - sx) / rows, rows};
  return true;
}

bool InRange(int v, int high) { return v >= kMinCoord && v <= high; }

// The flat colour through the bright colour's rows, in the destination's format.
uint32_t PrepareFlatColor(const KernelContext& c, int colorType, uint32_t color) {
  using namespace MemImgOps;
  if (colorType == 0) {
    return (static_cast<uint32_t>(c.mulRow[kFactorR][color >> 11]) << 11) |
           (static_cast<uint32_t>(c.mulRow[kFactorG][(color & 0x07E0u) >> 5]) << 5) |
           static_cast<uint32_t>(c.mulRow[kFactorB][color & 0x001Fu]);
  }
  return (color & 0xFF000000u) | ((static_cast<uint32_t>(c.mulRow[kFactorR][(color >> 16) & 0xFFu]) & 0xFFu) << 16) |
         ((static_cast<uint32_t>(c.mulRow[kFactorG][(color >> 8) & 0xFFu]) & 0xFFu) << 8) |
         (static_cast<uint32_t>(c.mulRow[kFactorB][color & 0xFFu]) & 0xFFu);
}

}  // namespace

bool MemImgTriangleSetUp(const MemImgTriangleVertex* vertices, bool textured, MemImgTriangleSetup& t) {
  for (int i = 0; i < 3; ++i) {
    const MemImgTriangleVertex& v = vertices[i];
    if (!InRange(v.x, kMaxCorner) || !InRange(v.y, kMaxCorner)) return false;
    // A flat triangle never reads its texel positions: callers may leave them unset.
    if (textured && (!InRange(v.u, kMaxTexel) || !InRange(v.v, kMaxTexel))) return false;
  }
  // Fixed point: positions on pixel centres, texture positions on texel edges.
  int64_t X[3], Y[3];
  uint32_t U[3], V[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = vertices[i].x * kTriangleOne + kHalf;
    Y[i] = vertices[i].y * kTriangleOne + kHalf;
    U[i] = static_cast<uint32_t>(vertices[i].u) << 18;
    V[i] = static_cast<uint32_t>(vertices[i].v) << 18;
  }

  // Both orders by one exchange sort; which of two equal keys ends first decides the texture
  // plane's reference corner.
  int byX[3] = {0, 1, 2}, byY[3] = {0, 1, 2};
  constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& pair : kPairs) {
    if (X[byX[pair[0]]] > X[byX[pair[1]]]) std::swap(byX[pair[0]], byX[pair[1]]);
    if (Y[byY[pair[0]]] > Y[byY[pair[1]]]) std::swap(byY[pair[0]], byY[pair[1]]);
  }
  const int top = byY[0], mid = byY[1], bottom = byY[2];
  const int left = byX[0], centre = byX[1], right = byX[2];

  // The texture plane, with the leftmost corner as origin.
  const int64_t w2 = IntPart(X[right] - X[left]), w1 = IntPart(X[centre] - X[left]);
  const int64_t h2 = IntPart(Y[right] - Y[left]), h1 = IntPart(Y[centre] - Y[left]);
  const int64_t du2 = int64_t{vertices[right].u} - vertices[left].u, du1 = int64_t{vertices[centre].u} - vertices[left].u;
  const int64_t dv2 = int64_t{vertices[right].v} - vertices[left].v, dv1 = int64_t{vertices[centre].v} - vertices[left].v;
  const int64_t det = w2 * h1 - w1 * h2;
  if (det == 0) return false;  // collinear, or two equal corners
  const double detD = static_cast<double>(det);
  const auto gradient = [&](int64_t n) { return static_cast<uint32_t>(DoubleToInt(static_cast<double>(n) * 262144.0 / detD)); };
  t.dudx = gradient(du2 * h1 - du1 * h2);
  t.dudy = gradient(du1 * w2 - du2 * w1);
  t.dvdx = gradient(dv2 * h1 - dv1 * h2);
  t.dvdy = gradient(dv1 * w2 - dv2 * w1);
  t.refX = IntPart(X[left]);
  t.refY = IntPart(Y[left]);
  t.u0 = U[left];
  t.v0 = V[left];

  // The edges of the three shapes.
  MemImgTriangleSide& l = t.left;
  MemImgTriangleSide& r = t.right;
  l = {};
  r = {};
  if (Y[top] == Y[mid]) {
    const int leftTop = X[top] > X[mid] ? mid : top, rightTop = leftTop == mid ? top : mid;
    if (!AddSegment(l, X[leftTop], Y[leftTop], X[bottom], Y[bottom]) || !AddSegment(r, X[rightTop], Y[rightTop], X[bottom], Y[bottom]))
      return false;
  } else if (Y[mid] == Y[bottom]) {
    const int leftEnd = X[mid] > X[bottom] ? bottom : mid, rightEnd = leftEnd == mid ? bottom : mid;
    if (!AddSegment(l, X[top], Y[top], X[leftEnd], Y[leftEnd]) || !AddSegment(r, X[top], Y[top], X[rightEnd], Y[rightEnd])) return false;
  } else {
    const double longSlope = static_cast<double>(X[bottom] - X[top]) / (static_cast<double>(Y[bottom] - Y[top]) / 262144.0);
    const double shortSlope = static_cast<double>(X[mid] - X[top]) / (static_cast<double>(Y[mid] - Y[top]) / 262144.0);
    MemImgTriangleSide& bent = longSlope > shortSlope ? l : r;
    MemImgTriangleSide& straight = longSlope > shortSlope ? r : l;
    // The right side's lower edge starts one unit right of the middle corner.
    const int64_t lowerStart = &bent == &r ? X[mid] + 1 : X[mid];
    if (!AddSegment(bent, X[top], Y[top], X[mid], Y[mid]) || !AddSegment(bent, lowerStart, Y[mid], X[bottom], Y[bottom]) ||
        !AddSegment(straight, X[top], Y[top], X[bottom], Y[bottom]))
      return false;
  }
  return true;
}

void MemImgRasterTriangle(MEMIMG* dest, const MEMIMG* source, const MemImgTriangleVertex* vertices, int trans,
                          const MEMIMG* blendImage, uint32_t color) {
  if (!vertices || !MemImgIsValid(dest)) return;
  const MemImgBase* d = dest->Base;
  if (source) {
    if (!MemImgIsValid(source)) return;
    if (source->Base->UseTransColor == 0) trans = 0;
    if (source->Base->ColorType != d->ColorType) return;
  }
  if (d->UsePalette == 1 || d->UseAlpha == 1) return;
  if (d->ColorType != 0 && d->ColorType != 1) return;
  if (source) {
    const MemImgBase* s = source->Base;
    if (source->Width > kMaxSourceSize || source->Height > kMaxSourceSize) return;
    if (s->UsePalette == 1 && !s->Palette) return;
    // The blend image is read at the texel's position without a test of its own.
    if (blendImage && (!MemImgIsValid(blendImage) || blendImage->Width < source->Width ||
                       blendImage->Height < source->Height))
      return;
  }
  // A 16-bit colour's upper bits would index past the end of a table row.
  if (d->ColorType == 0) color &= 0xFFFFu;

  MemImgTriangleSetup t;
  if (!MemImgTriangleSetUp(vertices, source != nullptr, t)) return;

  KernelContext c;
  const MemImgOps::KernelChoice choice = MemImgOps::PrepareKernelContext(source ? source->Base : nullptr, c);
  TriangleJob job{};
  job.dudx = t.dudx;
  job.dvdx = t.dvdx;
  SpanFn span = nullptr;
  if (source) {
    if (choice.modeIndex < 0) return;
    const int index = MemImgOps::KernelIndex(choice.modeIndex, blendImage != nullptr, choice.white, choice.kind, trans != 0);
    span = d->ColorType == 0 ? MemImgOps::GetTriangleSpan16(index) : MemImgOps::GetTriangleSpan32(index);
    job.src = source->Pixels;
    job.srcPitch = source->Base->Pitch;
    if (blendImage) {
      job.blend = blendImage->Pixels;
      job.blendPitch = blendImage->Base->Pitch;
    }
    job.uLimit = static_cast<uint32_t>(std::max(source->Width, 0)) << 18;
    job.vLimit = static_cast<uint32_t>(std::max(source->Height, 0)) << 18;
    // Four texels are read before the four pixels are written: not when both share a store.
    job.vector = MemImgOps::UseVectorKernels() && source->Base != d;
  } else {
    if (choice.modeIndex < 0) return;
    job.flat = PrepareFlatColor(c, static_cast<int>(d->ColorType), color);
    span = d->ColorType == 0 ? MemImgOps::GetFlatSpan16(choice.modeIndex) : MemImgOps::GetFlatSpan32(choice.modeIndex);
    job.vector = MemImgOps::UseVectorKernels();
  }

  const PixelRect clip = MemImgOps::DrawableClip(dest);
  const int bytes = d->ColorType == 0 ? 2 : 4;
  MemImgTriangleWalk(t, clip, [&](int64_t y, int64_t x, int64_t count) {
    const uint32_t u = t.u0 + static_cast<uint32_t>(x - t.refX) * t.dudx + static_cast<uint32_t>(y - t.refY) * t.dudy;
    const uint32_t v = t.v0 + static_cast<uint32_t>(x - t.refX) * t.dvdx + static_cast<uint32_t>(y - t.refY) * t.dvdy;
    uint8_t* row = dest->Pixels + x * bytes + y * static_cast<ptrdiff_t>(d->Pitch);
    span(c, job, row, static_cast<int>(count), u, v);
  });
}

void MemImgQuadVertices(const MemImgQuadPoint* p, int w, int h, MemImgTriangleVertex (&v)[4]) {
  v[0] = {p[0].x, p[0].y, 0, 0};
  v[1] = {p[1].x, p[1].y, w, 0};
  v[2] = {p[2].x, p[2].y, 0, h};
  v[3] = {p[3].x, p[3].y, w, h};
}

void MemImgDrawQuad(MEMIMG* dest, const MEMIMG* source, const MemImgQuadPoint* points, int trans,
                    const MEMIMG* blendImage) {
  if (!points || !MemImgIsValid(dest) || !MemImgIsValid(source)) return;
  MemImgQuadPoint p[4];
  std::copy(points, points + 4, p);
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 1; i < 4; ++i) {
    if (p[i].x < p[minX].x) minX = i;
    if (p[i].x > p[maxX].x) maxX = i;
    if (p[i].y < p[minY].y) minY = i;
    if (p[i].y > p[maxY].y) maxY = i;
  }
  // A cheap test of the widened bounding box against the clip; the triangles clip themselves.
  int64_t boxLeft = int64_t{p[minX].x} - 2, boxTop = int64_t{p[minY].y} - 2;
  int64_t boxRight = int64_t{p[maxX].x} + 4, boxBottom = int64_t{p[maxY].y} + 4;
  boxRight = std::max(boxRight, boxLeft);
  boxBottom = std::max(boxBottom, boxTop);
  const PixelRect clip = MemImgOps::DrawableClip(dest);
  const auto into = [](int64_t v, int64_t low, int64_t high) { return v > high ? high : v < low ? low : v; };
  boxBottom = into(boxBottom, clip.top, clip.bottom);
  boxTop = into(boxTop, clip.top, clip.bottom);
  boxRight = into(boxRight, clip.left, clip.right);
  boxLeft = into(boxLeft, clip.left, clip.right);
  if (boxLeft == boxRight || boxTop == boxBottom) return;

  MemImgTriangleVertex v[4];
  MemImgQuadVertices(p, source->Width, source->Height, v);
  MemImgRasterTriangle(dest, source, v, trans, blendImage, 0);
  MemImgRasterTriangle(dest, source, v + 1, trans, blendImage, 0);
}

}  // namespace VaDed
