// The software draw path: the screen-sized memory images of software mode and the wrappers that
// turn the front end's draws into memory-image kernel calls on the current software draw image.
#include <cmath>
#include <cstring>
#include <utility>

#include "VdBase.h"
#include "VdGraphics.h"
#include "VdMemImgRotate.h"
#include "VdMemImgShape.h"
#include "VdMemImgTriangle.h"
#include "VdGraphicsInternal.h"
#include "VdLog.h"

namespace VaDed {

using namespace GfxInternal;

namespace {

// Gives the image the wrappers draw on, or null when none is set or MemImgIsValid rejects it. On
// null a wrapper skips its kernel call and still returns 0, so a missing target does not show in
// the result.
MEMIMG* Target() {
  MEMIMG* image = GraphicsState.softDrawImage;
  return image && MemImgIsValid(image) ? image : nullptr;
}
// The blend image handed to the graph kernels; null means the draw goes without one. The shape
// wrappers do not pass it.
const MEMIMG* BlendImage() {
  const MEMIMG* image = GraphicsState.softBlendImage;
  return image && MemImgIsValid(image) ? image : nullptr;
}
// Read by the outline draws, which copy it into each line record; the filled shapes here pass no
// blend parameter to their kernels.
int BlendParam() { return GraphicsState.draw.blendParam; }

}  // namespace

// ---- screen images ----------------------------------------------------------------------------

int Gfx_SetupSoftwareScreen() {
  const int width = GraphicsState.screenWidth, height = GraphicsState.screenHeight;
  // 16 bits give colour type 0 and any other depth gives 1, for all four images alike.
  const int colorType = GraphicsState.colorBits == 16 ? 0 : 1;
  MEMIMG* images[4] = {&GraphicsState.screenImage, &GraphicsState.auxImage, &GraphicsState.workImage,
                       &GraphicsState.workAlphaImage};
  // Zeroed before the first MemImgInit, so that an early return leaves the images not yet reached
  // as empty records. Whatever the records held is dropped without a release, so
  // Gfx_ReleaseSoftwareScreen has to come before a second set-up.
  for (MEMIMG* image : images) std::memset(image, 0, sizeof(*image));
  if (MemImgInit(&GraphicsState.screenImage, width, height, 0, colorType, 0, 0) < 0) {
    LogAddLineUtf16(u"仮画面用の MEMIMG の作成に失敗しました\n");
    return -1;
  }
  // On failure the screen image made above stays allocated until Gfx_ReleaseSoftwareScreen, and
  // the draw target is not yet moved to it.
  if (MemImgInit(&GraphicsState.auxImage, width, height, 0, colorType, 0, 0) < 0) {
    LogAddLineUtf16(u"補助用の MEMIMG の作成に失敗しました\n");
    return -1;
  }
  MemImgInit(&GraphicsState.workImage, width, height, 0, colorType, 0, 0);
  MemImgInit(&GraphicsState.workAlphaImage, width, height, 0, colorType, 0, 1);
  const int* c = GraphicsState.clearColor;
  // The pixel is built from the screen image's own format, because the same colour has different
  // bits at 16 and 32 bits; Base can be read only after the MemImgInit above has succeeded.
  const uint32_t background = ColorFormat_MakePixel(GraphicsState.screenImage.Base->Format, c[0], c[1], c[2], c[3]);
  MemImgFillColor(&GraphicsState.screenImage, nullptr, background);
  GraphicsState.softDrawImage = &GraphicsState.screenImage;
  return 0;
}

int Gfx_ReleaseSoftwareScreen() {
  MEMIMG* images[4] = {&GraphicsState.screenImage, &GraphicsState.auxImage, &GraphicsState.workImage,
                       &GraphicsState.workAlphaImage};
  for (MEMIMG* image : images) {
    // The draw target is cleared before its image is released, so that Target() cannot hand out a
    // released record. A target that is none of these four images is left as it is.
    if (GraphicsState.softDrawImage == image) GraphicsState.softDrawImage = nullptr;
    MemImgRelease(image);
    std::memset(image, 0, sizeof(*image));
  }
  return 0;
}

// ---- shapes -----------------------------------------------------------------------------------

int Gfx_SoftDrawCircle(int x, int y, int radius, uint32_t color, int fill, int flagX, int flagY) {
  if (MEMIMG* dest = Target()) MemImgCircle(dest, x, y, radius, color, fill, flagX, flagY);
  return 0;
}

int Gfx_SoftDrawOval(int x, int y, int radiusX, int radiusY, uint32_t color, int fill, int flagX, int flagY) {
  if (MEMIMG* dest = Target()) MemImgEllipse(dest, x, y, radiusX, radiusY, color, fill, flagX, flagY);
  return 0;
}

int Gfx_SoftDrawFilledBox(int x1, int y1, int x2, int y2, uint32_t color) {
  const PixelRect rect{x1, y1, x2, y2};
  if (MEMIMG* dest = Target()) MemImgFillRect(dest, &rect, color);
  return 0;
}

int Gfx_SoftDrawLine(int x1, int y1, int x2, int y2, uint32_t color) {
  if (MEMIMG* dest = Target()) MemImgLine(dest, x1, y1, x2, y2, color);
  return 0;
}

int Gfx_SoftDrawBoxOutline(int x1, int y1, int x2, int y2, uint32_t color) {
  // x2 and y2 are exclusive, so the far lines lie one pixel inside them: a box from (10, 10) to
  // (20, 15) gets columns 10 and 19 and rows 10 and 14.
  const int right = x2 - 1, bottom = y2 - 1, p = BlendParam();
  // The lines run head to tail round the box, each starting at the corner where the one before it
  // ends.
  const MemImgLineRecord lines[4] = {{x1, y1, right, y1, color, p},
                                     {right, y1, right, bottom, color, p},
                                     {right, bottom, x1, bottom, color, p},
                                     {x1, bottom, x1, y1, color, p}};
  if (MEMIMG* dest = Target()) MemImgLineList(dest, lines, 4);
  return 0;
}

int Gfx_SoftDrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, uint32_t color, int fill) {
  MEMIMG* dest = Target();
  if (!dest) return 0;
  // Only a fill of exactly 1 fills; any other value, 2 or -1 included, draws the outline.
  if (fill == 1) {
    const MemImgTriangleVertex v[3] = {{x1, y1, 0, 0}, {x2, y2, 0, 0}, {x3, y3, 0, 0}};
    MemImgRasterTriangle(dest, nullptr, v, 0, nullptr, color);
  } else {
    const int p = BlendParam();
    const MemImgLineRecord lines[3] = {{x1, y1, x2, y2, color, p}, {x2, y2, x3, y3, color, p}, {x3, y3, x1, y1, color, p}};
    MemImgLineList(dest, lines, 3);
  }
  return 0;
}

int Gfx_SoftDrawQuadrangle(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, uint32_t color, int fill) {
  MEMIMG* dest = Target();
  if (!dest) return 0;
  if (fill == 1) {
    // The shape is cut along the diagonal from corner 2 to corner 4, so the corners must be given
    // in order round it. The square (0, 0), (10, 0), (10, 10), (0, 10) becomes (0, 0), (10, 0),
    // (0, 10) and (10, 10), (0, 10), (10, 0), both wound the same way.
    const MemImgTriangleVertex a[3] = {{x1, y1, 0, 0}, {x2, y2, 0, 0}, {x4, y4, 0, 0}};
    const MemImgTriangleVertex b[3] = {{x3, y3, 0, 0}, {x4, y4, 0, 0}, {x2, y2, 0, 0}};
    MemImgRasterTriangle(dest, nullptr, a, 0, nullptr, color);
    MemImgRasterTriangle(dest, nullptr, b, 0, nullptr, color);
  } else {
    const int p = BlendParam();
    const MemImgLineRecord lines[4] = {{x1, y1, x2, y2, color, p},
                                       {x2, y2, x3, y3, color, p},
                                       {x3, y3, x4, y4, color, p},
                                       {x4, y4, x1, y1, color, p}};
    MemImgLineList(dest, lines, 4);
  }
  return 0;
}

// ---- graphs -----------------------------------------------------------------------------------

int Gfx_SoftDrawGraph(int x, int y, GraphEntry* entry, int trans) {
  if (MEMIMG* dest = Target()) MemImgBlit(dest, &entry->memImg, x, y, trans, BlendImage());
  return 0;
}

int Gfx_SoftDrawGraphStretched(int x1, int y1, int x2, int y2, GraphEntry* entry, int trans) {
  if (MEMIMG* dest = Target()) MemImgBlitStretched(dest, &entry->memImg, x1, y1, x2, y2, trans, BlendImage());
  return 0;
}

int Gfx_SoftDrawGraphRotated(float x, float y, double scale, double angle, GraphEntry* entry, int trans, int turn,
                             int further) {
  // The position is cut toward zero, 10.7 to 10 and -0.5 to 0, and angle and scale narrow to
  // float. The one scale serves both axes.
  if (MEMIMG* dest = Target())
    MemImgBlitRotated(dest, &entry->memImg, static_cast<int>(x), static_cast<int>(y), static_cast<float>(angle),
                      static_cast<float>(scale), static_cast<float>(scale), trans, turn, further, BlendImage());
  return 0;
}

int Gfx_SoftDrawGraphRotatedFast(float x, float y, float scale, float angle, GraphEntry* entry, int trans, int turn,
                                 int further) {
  if (MEMIMG* dest = Target())
    MemImgBlitRotated(dest, &entry->memImg, static_cast<int>(x), static_cast<int>(y), angle, scale, scale, trans, turn,
                      further, BlendImage());
  return 0;
}

int Gfx_SoftDrawGraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GraphEntry* entry,
                          int trans) {
  const MemImgQuadPoint corners[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  if (MEMIMG* dest = Target()) MemImgDrawQuad(dest, &entry->memImg, corners, trans, BlendImage());
  return 0;
}

int Gfx_SoftDrawGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                           GraphEntry* entry, int trans) {
  // Truncated toward zero; a corner beyond the integer range lands outside the rasteriser's.
  return Gfx_SoftDrawGraphQuad(DoubleToInt(x1), DoubleToInt(y1), DoubleToInt(x2), DoubleToInt(y2), DoubleToInt(x3),
                               DoubleToInt(y3), DoubleToInt(x4), DoubleToInt(y4), entry, trans);
}

// Lays an n by n grid centred on the rectangle, shifted by the offset and turned about the
// rectangle's centre, and returns the first tile's origin with the steps to the next column and
// row. For a rectangle of 0 to 100, tiles 50 wide, n 3, scale 1, no offset and no angle, startX is
// 50 - 75 = -25 and the columns start at -25, 25 and 75.
TiledDrawGrid GfxInternal::TiledDrawLayout(const PixelRect& r, int width, int height, int n, int offsetX,
                                           int offsetY, double scale, double angle) {
  // (c0, s0) is the direction along a row and (c1, s1) the one down a column, a quarter turn
  // further on.
  float s0 = 0.0f, c0 = 1.0f, s1 = 1.0f, c1 = 0.0f;
  // Unturned tiles keep exact axes, so that whole-pixel tiles meet without a seam.
  if (angle != 0.0) {
    SineCosineF(static_cast<float>(angle), &s0, &c0);
    SineCosineF(static_cast<float>(angle + 1.5707963705062866), &s1, &c1);
  }
  const double cx = (r.left + r.right) * 0.5, cy = (r.top + r.bottom) * 0.5;
  // The origin relative to the centre, before turning. The offset counts in unscaled image pixels
  // and a positive one moves the pattern left and up: with n 3, width 64, offset 10 and scale 2,
  // px is (-10 - 96) * 2 = -212.
  const double px = (-offsetX - n * width / 2.0) * scale, py = (-offsetY - n * height / 2.0) * scale;
  TiledDrawGrid g;
  g.startX = cx + px * c0 - py * s0;
  g.startY = cy + px * s0 + py * c0;
  g.acrossX = c0 * width * scale;
  g.acrossY = s0 * width * scale;
  g.downX = c1 * height * scale;
  g.downY = s1 * height * scale;
  return g;
}

int Gfx_SoftDrawGraphTiled(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                           GraphEntry* entry, int trans) {
  const int w = entry->width, h = entry->height;
  // An image without area draws nothing and counts as success; the check also keeps the remainders
  // by w and h below from dividing by zero.
  if (w <= 0 || h <= 0) return 0;
  scale = TiledDrawCountScale(scale);
  // The corners are ordered before the rectangle is built, since the tile count, the centre and
  // the draw area all come from it.
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  const PixelRect r{x1, y1, x2, y2};
  // A negative count ends the draw before the draw area is touched, so there is nothing to put
  // back.
  const int n = TiledDrawTilesPerSide(r, w, h, scale);
  if (n < 0) return -1;
  // The pattern repeats with every tile, so only the remainder of the offset matters, and the grid
  // is never shifted by a whole tile. The remainder keeps its sign: with w 64, 130 becomes 2 and
  // -70 becomes -6.
  const TiledDrawGrid g = TiledDrawLayout(r, w, h, n, offsetX % w, offsetY % h, scale, angle);

  // A copy, as Gfx_SetDrawArea changes the draw area. The outer tiles can reach past the
  // rectangle, so it serves as the draw area while they are drawn.
  const PixelRect saved = GraphicsState.draw.drawArea;
  Gfx_SetDrawArea(x1, y1, x2, y2);
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      // Each origin is worked out from the grid's start instead of being summed from tile to tile,
      // so rounding errors do not pile up across the grid.
      const double ox = g.startX + col * g.acrossX + row * g.downX;
      const double oy = g.startY + col * g.acrossY + row * g.downY;
      if (angle != 0.0) {
        Gfx_SoftDrawGraphQuadF(static_cast<float>(ox), static_cast<float>(oy), static_cast<float>(ox + g.acrossX),
                               static_cast<float>(oy + g.acrossY), static_cast<float>(ox + g.downX),
                               static_cast<float>(oy + g.downY), static_cast<float>(ox + g.acrossX + g.downX),
                               static_cast<float>(oy + g.acrossY + g.downY), entry, trans);
      } else {
        // Both edges are floored, so that a tile's right edge falls on its neighbour's left one.
        // With startX -0.5 and a step of 64 the first tile covers -1 to 63 and the next starts at
        // 63; a plain cast would start the first at 0 and make it a pixel narrower.
        const int left = static_cast<int>(std::floor(ox)), top = static_cast<int>(std::floor(oy));
        Gfx_SoftDrawGraphStretched(left, top, static_cast<int>(std::floor(ox + g.acrossX)),
                                   static_cast<int>(std::floor(oy + g.downY)), entry, trans);
      }
    }
  }
  // There is no return inside the loops, so the caller's draw area comes back whenever it was
  // changed.
  Gfx_SetDrawArea(saved.left, saved.top, saved.right, saved.bottom);
  return 0;
}

}  // namespace VaDed
