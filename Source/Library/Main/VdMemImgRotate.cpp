// The rotated and scaled blit: transform set-up, the four-corner path of mirrored and flipped
// draws, the scan box and the choice of the scan loop.
#include "VdMemImgRotate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "VdBase.h"
#include "VdMemImgClip.h"
#include "VdMemImgRotateKernels.h"

namespace VaDed {

MemImgQuadDrawFn MemImgBlitRotatedQuadDraw = &MemImgDrawQuad;

namespace {

using namespace MemImgOps;

constexpr float kRotateOne = 262144.0f;  // one pixel in fixed point
// Sources this large or larger draw nothing: their fixed-point sizes no longer fit the inside
// test's 32 bits. A blend image is only read at the source's column and row, so its size does not
// count.
constexpr int kMaxSourceSide = 8192;
// Any set-up value beyond this many fixed-point units lies millions of pixels away; refusing it
// keeps every later sum and product inside 64 bits.
constexpr float kSetupLimit = 17592186044416.0f;  // 2^44

// Truncation toward zero; false when the value is not finite or beyond kSetupLimit.
bool ToFixed(float v, int64_t& out) {
  if (!(std::fabs(v) < kSetupLimit)) return false;
  out = static_cast<int64_t>(v);
  return true;
}

// Process-wide row tables, refilled by every draw and sized from the images drawn.
std::vector<const uint8_t*> SourceRows, BlendRows;

void FillSourceRows(std::vector<const uint8_t*>& rows, const MEMIMG* image) {
  rows.resize(static_cast<size_t>(image->Height));
  for (int r = 0; r < image->Height; ++r) rows[static_cast<size_t>(r)] = image->Pixels + int64_t{r} * image->Base->Pitch;
}

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The turn in fixed point (the inverse turn's sine and cosine, and the turn's) and where the
// source's corners land, in fixed point: top-left, bottom-left, bottom-right, top-right.
struct RotateSetup {
  int64_t S1, C1, C, S;
  int64_t px[4], py[4];
};

bool SetUp(int x, int y, float angle, float scaleX, float scaleY, int width, int height, RotateSetup& r) {
  float s1 = 0.0f, c1 = 1.0f, sn = 0.0f, cs = 1.0f;
  SineCosineF(-angle, &s1, &c1);
  SineCosineF(angle, &sn, &cs);
  r.S1 = static_cast<int64_t>(s1 * kRotateOne);
  r.C1 = static_cast<int64_t>(c1 * kRotateOne);
  r.C = static_cast<int64_t>(cs * kRotateOne);
  r.S = static_cast<int64_t>(sn * kRotateOne);
  const float hw = static_cast<float>(static_cast<uint32_t>(width)) * scaleX * 0.5f;
  const float hh = static_cast<float>(static_cast<uint32_t>(height)) * scaleY * 0.5f;
  const float Cf = static_cast<float>(r.C), Sf = static_cast<float>(r.S);
  int64_t A, B, D, E;
  if (!ToFixed(Cf * hw - Sf * hh, A) || !ToFixed(Cf * hh + Sf * hw, B) || !ToFixed(Cf * hw + Sf * hh, D) ||
      !ToFixed(Cf * hh - Sf * hw, E))
    return false;
  const int64_t X = int64_t{x} * 262144, Y = int64_t{y} * 262144;
  const int64_t px[4] = {X - A, X - D, X + A, X + D};
  const int64_t py[4] = {Y - B, Y + E, Y + B, Y - E};
  std::copy(px, px + 4, r.px);
  std::copy(py, py + 4, r.py);
  return true;
}

// The four-corner blit takes where the source's top-left, top-right, bottom-left and bottom-right
// corners go.
void QuadPointsOf(const RotateSetup& r, int mirror, int flip, MemImgQuadPoint (&points)[4]) {
  static constexpr int kOrder[3][4] = {{3, 0, 2, 1}, {1, 2, 0, 3}, {2, 1, 3, 0}};
  const int* order = kOrder[mirror != 0 && flip != 0 ? 2 : mirror != 0 ? 0 : 1];
  for (int i = 0; i < 4; ++i) points[i] = {ClampToInt(r.px[order[i]] / 262144), ClampToInt(r.py[order[i]] / 262144)};
}

}  // namespace

bool MemImgRotateScanOf(int x, int y, float angle, float scaleX, float scaleY, int width, int height,
                        const Rect64& clip, MemImgRotateScan& scan) {
  if (!std::isfinite(angle) || !std::isfinite(scaleX) || !std::isfinite(scaleY) || scaleX == 0.0f ||
      scaleY == 0.0f)
    return false;
  RotateSetup r;
  if (!SetUp(x, y, angle, scaleX, scaleY, width, height, r)) return false;
  const int64_t* px = r.px;
  const int64_t* py = r.py;
  Rect64 box{*std::min_element(px, px + 4) / 262144 - 2, *std::min_element(py, py + 4) / 262144 - 2,
             *std::max_element(px, px + 4) / 262144 + 4, *std::max_element(py, py + 4) / 262144 + 4};
  IntersectRect(box, clip);
  if (box.left == box.right || box.top == box.bottom) return false;
  const int64_t H = box.bottom - box.top;

  const int64_t hw18 = int64_t{width / 2} * 262144, hh18 = int64_t{height / 2} * 262144;
  const int64_t dx0 = box.left - x, dy0 = box.top - y, dy1 = box.bottom - y;
  int64_t uStart, vStart, uEnd, vEnd, du, dv;
  if (!ToFixed(static_cast<float>(dx0 * r.C1 - dy0 * r.S1) / scaleX, uStart) ||
      !ToFixed(static_cast<float>(dy0 * r.C1 + dx0 * r.S1) / scaleY, vStart) ||
      !ToFixed(static_cast<float>(dx0 * r.C1 - dy1 * r.S1) / scaleX, uEnd) ||
      !ToFixed(static_cast<float>(dy1 * r.C1 + dx0 * r.S1) / scaleY, vEnd) ||
      !ToFixed(static_cast<float>(r.C) / scaleX, du) || !ToFixed(static_cast<float>(r.S1) / scaleY, dv))
    return false;
  scan.left = box.left;
  scan.top = box.top;
  scan.right = box.right;
  scan.bottom = box.bottom;
  scan.u = uStart + hw18;
  scan.v = vStart + hh18;
  scan.du = du;
  scan.dv = dv;
  scan.duRow = (uEnd - uStart) / H;
  scan.dvRow = (vEnd - vStart) / H;
  return true;
}

void MemImgBlitRotated(MEMIMG* dest, const MEMIMG* source, int x, int y, float angle, float scaleX, float scaleY,
                       int trans, int mirror, int flip, const MEMIMG* blendImage) {
  if (!IsInitialisedView(dest) || !IsInitialisedView(source)) return;
  const MemImgBase* src = source->Base;
  const MemImgBase* dst = dest->Base;
  if (src->ColorType != dst->ColorType || dst->UsePalette == 1 || dst->UseAlpha == 1) return;
  // A scale of 0 would divide by zero in the mapping, and nothing finite follows from a
  // non-finite angle or scale.
  if (!std::isfinite(angle) || !std::isfinite(scaleX) || !std::isfinite(scaleY) || scaleX == 0.0f ||
      scaleY == 0.0f)
    return;
  // The blend image is read at the source's column and row without a test of its own.
  if (blendImage && (!IsInitialisedView(blendImage) || blendImage->Width < source->Width ||
                     blendImage->Height < source->Height))
    return;
  const bool key = trans != 0 && src->UseTransColor != 0;

  RotateSetup r;
  if (!SetUp(x, y, angle, scaleX, scaleY, source->Width, source->Height, r)) return;

  if (mirror != 0 || flip != 0) {
    MemImgQuadPoint points[4];
    QuadPointsOf(r, mirror, flip, points);
    MemImgBlitRotatedQuadDraw(dest, source, points, key ? 1 : 0, blendImage);
    return;
  }

  if (src->ColorType != 0 && src->ColorType != 1) return;
  const bool palette = src->UsePalette == 1;
  if (palette && !src->Palette) return;
  if (source->Width <= 0 || source->Height <= 0) return;
  if (source->Width >= kMaxSourceSide || source->Height >= kMaxSourceSide) return;
  const int p = std::clamp(MemImgDrawState.BlendParam, 0, 255);
  const int modeIndex = BlitModeIndex(MemImgDrawState.BlendMode, p, palette);
  if (modeIndex < 0) return;

  MemImgRotateScan scan;
  if (!MemImgRotateScanOf(x, y, angle, scaleX, scaleY, source->Width, source->Height, EffectiveClip(dest), scan)) return;
  const int64_t W = scan.right - scan.left, H = scan.bottom - scan.top;

  const uint32_t bright = MemImgDrawState.BrightColor;
  const bool white = (bright & 0xFFFFFFu) == 0xFFFFFFu;
  const SourceKind kind = palette ? SourceKind::Palette : src->UseAlpha == 1 ? SourceKind::Alpha : SourceKind::Direct;
  KernelContext c;
  InitContext(c, static_cast<uint32_t>(p), bright);
  c.palette = static_cast<const uint8_t*>(src->Palette);
  c.trans = src->TransColor;
  const int index = KernelIndex(modeIndex, blendImage != nullptr, white, kind, key);
  const RotateKernelFn kernel = src->ColorType == 0 ? GetRotateKernel16(index) : GetRotateKernel32(index);

  FillSourceRows(SourceRows, source);
  if (blendImage) FillSourceRows(BlendRows, blendImage);
  RotateJob job{};
  job.srcRows = SourceRows.data();
  job.blendRows = blendImage ? BlendRows.data() : nullptr;
  job.dst = dest->Pixels + scan.top * dst->Pitch + scan.left * dst->Format->bytesPerPixel;
  job.dstPitch = dst->Pitch;
  job.width = W;
  job.height = H;
  job.u = scan.u;
  job.v = scan.v;
  job.du = scan.du;
  job.dv = scan.dv;
  job.duRow = scan.duRow;
  job.dvRow = scan.dvRow;
  job.limitU = int64_t{source->Width} * 262144;
  job.limitV = int64_t{source->Height} * 262144;
  // Four pixels are read before any is written; a draw within one store keeps the one-by-one order.
  job.vector = UseVectorKernels() && src != dst;
  kernel(c, job);
}

}  // namespace VaDed
