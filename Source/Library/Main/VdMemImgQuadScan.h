// What the software renderer's four-corner draw covers and reads, for the renderers that take its
// pixels and texels.
#pragma once
#include <vector>

#include "VdMemImgRotate.h"
#include "VdMemImgTriangle.h"
#include "VdPixelConvert.h"

namespace VaDed {

// Pixels left .. right - 1 of row y.
struct MemImgQuadScanSpan {
  int64_t y, left, right;
};

// One triangle of the draw: the rows it draws, each cut to the pixels that read inside the source,
// and what each pixel reads, as the rotated scan gives it over the triangle's box (with no limit on
// how far past that box a renderer reads the plane), with how far a renderer may read past those
// positions and keep every texel (MemImgRotateScanLean).
struct MemImgQuadTriangleScan {
  std::vector<MemImgQuadScanSpan> spans;
  MemImgRotateScan plane;
  double lean[2];
};

// The two triangles of the draw of a width x height source onto points under clip; false where
// the rasteriser takes no source that large. A triangle it draws nothing of has no spans.
bool MemImgQuadScanOf(const MemImgQuadPoint* points, int width, int height, const PixelRect& clip,
                      MemImgQuadTriangleScan (&scan)[2]);

// The rows the rotated blit draws of a width x height source by `scan`: each row's pixels that read
// inside the source.
void MemImgRotateScanSpans(const MemImgRotateScan& scan, int width, int height, std::vector<MemImgQuadScanSpan>& spans);

// The pixels of `span` whose reads by `plane` fall in the source's columns x0 .. x1 - 1 and rows
// y0 .. y1 - 1, as one span (the reads are affine along a row); false where there are none.
bool MemImgSpanPartIn(const MemImgRotateScan& plane, const MemImgQuadScanSpan& span, int64_t x0, int64_t y0,
                      int64_t x1, int64_t y1, MemImgQuadScanSpan& part);

}  // namespace VaDed
