// The draw pipeline and the graph draw calls: every call checks the draw area, validates its
// graph, settles the blend graph and the projection, and then draws through the back end or the
// software path, with the subtractive emulation around it where the device needs one.
#include <algorithm>
#include <cmath>

#include "VdBase.h"
#include "VdGraphicsBackend.h"
#include "VdGraphics.h"
#include "VdGraphicsInternal.h"
#include "VdModel.h"
#include "VdWindow.h"

namespace VaDed {

using namespace GfxInternal;

namespace {

// What BeginGraphDraw settles for one draw. The entry pointers are good for that call only, since
// loading a graph or moving a movie frame can move entries. `blend` stays null when no blend graph
// is set, and `emulate` is true only together with `hardware`.
struct GraphDraw {
  GraphEntry* entry = nullptr;
  GraphEntry* blend = nullptr;
  bool hardware = false;
  bool emulate = false;
};

// Steps up to the path choice. False when the call ends here with `result`.
bool BeginGraphDraw(int graph, bool libraryCheck, bool areaCheck, GraphDraw& d, int& result) {
  // Callers that pass false for `libraryCheck` are not stopped here when the library has not
  // started; they go on to the graph lookup.
  if (libraryCheck && !GraphicsState.started) {
    result = -1;
    return false;
  }
  // An empty draw area counts as success, and it is tested before the graph is looked up, so a bad
  // handle also returns 0 while the area is empty.
  if (areaCheck && GraphicsState.draw.drawAreaEmpty) {
    result = 0;
    return false;
  }
  // A model still waiting was asked for before this graph, so it has to reach the screen first to
  // keep the draw order.
  FlushPendingModelDrawIfAny();
  ActiveWait();
  d.entry = Gfx_FindGraphEntry(graph, 0);
  if (!d.entry || !d.entry->origImage) {
    result = -1;
    return false;
  }
  const int blendGraph = GraphicsState.draw.blendGraph;
  if (blendGraph >= 1) {
    d.blend = Gfx_FindGraphEntry(blendGraph, 0);
    // Running the blend graph's load may have moved the drawn graph's entry.
    d.entry = Gfx_FindGraphEntry(graph, 1);
    if (!d.entry || !d.blend) {
      result = -1;
      return false;
    }
    // The software renderer takes a blend graph only when all three placement values are zero and
    // it is at least as large as the drawn graph. A 64x64 graph with a 64x32 blend graph fails
    // here with -1, before anything is painted.
    if (!GraphicsState.hardware) {
      const int* placement = GraphicsState.draw.blendGraphPlacement;
      if (placement[0] || placement[1] || placement[2] || d.blend->width < d.entry->width ||
          d.blend->height < d.entry->height) {
        result = -1;
        return false;
      }
    }
  }
  // A movie graph gets its current frame before the path is chosen, because both the entry and its
  // image have to be looked up again afterwards.
  if (d.entry->origImage->movie >= 0) {
    Gfx_UpdateGraphMovie(d.entry);
    // The frame transfer may have moved the entry.
    d.entry = Gfx_FindGraphEntry(graph, 1);
    if (!d.entry || !d.entry->origImage) {
      result = -1;
      return false;
    }
  }
  if (!GraphicsState.draw.projection2DInPlace && GraphicsState.hardware) Gfx_Ensure2DProjection();
  // The path follows the drawn graph's own image: one that is not held in textures takes the
  // software operation.
  d.hardware = d.entry->origImage->format.inTextures != 0;
  // Blend mode 3 is the subtractive one. Emulation is needed only when the device cannot subtract
  // by itself and the graph is drawn by the device.
  d.emulate = GraphicsState.draw.blendMode == 3 && !GraphicsState.blendOpSupport && d.hardware;
  return true;
}

// The steps from the fast exit on: the draw rectangle, the subtractive emulation around the
// operation, and its result.
template <class Op>
int RunDraw(const GraphDraw& d, PixelRect rect, Op op) {
  // The same operation fills both operation arguments, so the callers' lambdas must pick between
  // device and software themselves. They capture the draw by reference and so must run before the
  // caller returns.
  return RunDrawSteps(d.emulate, rect, op, op);
}

// The white box that inverts the destination on a device without a subtracting blend unit.
void InvertRect(int left, int top, int right, int bottom) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  // Blend mode and parameter are left at 3 and 255 on return, so the caller has to save its own
  // parameter first. When both are already in force, the whole switch is skipped. With them set, a
  // white box turns a channel value of 40 into 215, and a second box turns it back into 40.
  if (d.blendMode != 3 || d.blendParam != 255) {
    ActiveWait();
    if (d.blendMode != 3) GraphicsState.settingsChanged = 1;
    d.blendMode = 3;
    d.blendParam = 255;
    MemImgSetBlendMode(3, 255);
    if (GraphicsState.hardware) GfxBackend_UpdateDrawColor(3);
  }
  GfxBackend_DrawFilledBox(left, top, right, bottom, 0xFFFFFFu);
}

// Inverts at full brightness whatever the draw brightness is, then sets the blend mode with the
// parameter that was in force.
void InvertRectThenBlend(int left, int top, int right, int bottom, int blendMode) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  // Parameter and brightness are copied before the box is drawn, because InvertRect overwrites the
  // parameter with 255. A caller that set 128 gets 128 back with the new mode.
  const int param = d.blendParam;
  const uint8_t bright[3] = {d.brightRed, d.brightGreen, d.brightBlue};
  const bool notWhite = bright[0] != 255 || bright[1] != 255 || bright[2] != 255;
  // The draw brightness would darken the white box, and a box that is not white does not invert
  // fully.
  if (notWhite) Gfx_SetDrawBrightness(255, 255, 255);
  InvertRect(left, top, right, bottom);
  if (notWhite) Gfx_SetDrawBrightness(bright[0], bright[1], bright[2]);
  Gfx_SetBlendMode(blendMode, param);
}

}  // namespace

// Puts the screen projection on the device for 2D draws. It returns 0 at once when that projection
// is already there or when no device is used, so it can be called before every draw. The order
// inside matters: everything queued must be drawn before the projection changes.
int Gfx_Ensure2DProjection() {
  GraphicsDrawSettings& d = GraphicsState.draw;
  if (d.projection2DInPlace || !GraphicsState.hardware) return 0;
  // Vertices already in the batch were queued under the projection now in force, so they have to
  // go out before it is replaced.
  FlushVertexBatch(0);
  // A model still waiting to be drawn goes under its own camera now: drawn later, from inside the
  // projection's change, it would leave the camera counted as sent while the device holds the
  // screen's projection, and the next model would be drawn through that.
  FlushPendingModelDrawIfAny();
  // Clearing the camera and projection flags marks both as no longer on the device, so a later 3D
  // draw knows it has to send them again.
  d.projection2DInPlace = 1;
  d.cameraApplied = 0;
  d.projectionSet = 0;
  return GfxBackend_SetProjectionMatrix(d.projection2D);
}

// First half of the subtractive emulation: inverts the destination and leaves blend mode 5 in
// force with the caller's parameter, ready for the graph. Gfx_SubBlendPost must follow with the
// same rectangle, otherwise pixels covered by one call and not the other stay inverted.
void Gfx_SubBlendPre(int left, int top, int right, int bottom) {
  InvertRectThenBlend(left, top, right, bottom, 5);
}

// Second half: inverts the rectangle back and returns to blend mode 3, which is the mode the draw
// began with, since emulation is chosen only in that mode. Pixels the graph left alone come back
// to their old value: 40 became 215 in the first half and is 40 again here.
void Gfx_SubBlendPost(int left, int top, int right, int bottom) {
  InvertRectThenBlend(left, top, right, bottom, 3);
}

// ---- draws at a point and stretched -----------------------------------------------------------

int Gfx_DrawGraphAt(int x, int y, int graph, int trans) {
  GraphDraw d;
  int result = 0;
  if (!BeginGraphDraw(graph, true, true, d, result)) return result;
  // Right and bottom lie one past the last pixel: a 32x16 graph at (10, 20) gives 10, 20, 42, 36.
  const PixelRect rect{x, y, x + d.entry->width, y + d.entry->height};
  return RunDraw(d, rect, [&] {
    return d.hardware ? GfxBackend_DrawGraph(x, y, static_cast<float>(x), static_cast<float>(y), d.entry, d.blend,
                                             trans, 1)
                      : Gfx_SoftDrawGraph(x, y, d.entry, trans);
  });
}

int Gfx_DrawGraphAtF(float xf, float yf, int graph, int trans) {
  GraphDraw d;
  int result = 0;
  if (!BeginGraphDraw(graph, false, true, d, result)) return result;
  // The cast cuts toward zero, so 10.9 becomes 10 and -0.5 becomes 0. The software path draws at
  // this whole point, while the device also receives the fraction.
  const int x = static_cast<int>(xf), y = static_cast<int>(yf);
  const PixelRect rect{x, y, x + d.entry->width, y + d.entry->height};
  return RunDraw(d, rect, [&] {
    return d.hardware ? GfxBackend_DrawGraph(x, y, xf, yf, d.entry, d.blend, trans, 0)
                      : Gfx_SoftDrawGraph(x, y, d.entry, trans);
  });
}

int Gfx_DrawGraphStretched(int x1, int y1, int x2, int y2, int graph, int trans) {
  GraphDraw d;
  int result = 0;
  if (!BeginGraphDraw(graph, true, true, d, result)) return result;
  // Only the rectangle is put in order. The draw itself gets the corners as passed, because
  // swapped corners are how Gfx_DrawGraphFlip asks for a mirrored image.
  return RunDraw(d, OrderedRect(x1, y1, x2, y2), [&] {
    return d.hardware ? GfxBackend_DrawGraphStretched(x1, y1, x2, y2, static_cast<float>(x1), static_cast<float>(y1),
                                                      static_cast<float>(x2), static_cast<float>(y2), d.entry,
                                                      d.blend, trans, 1)
                      : Gfx_SoftDrawGraphStretched(x1, y1, x2, y2, d.entry, trans);
  });
}

int Gfx_DrawGraphStretchedF(float x1f, float y1f, float x2f, float y2f, int graph, int trans) {
  GraphDraw d;
  int result = 0;
  if (!BeginGraphDraw(graph, true, true, d, result)) return result;
  const int x1 = static_cast<int>(x1f), y1 = static_cast<int>(y1f);
  const int x2 = static_cast<int>(x2f), y2 = static_cast<int>(y2f);
  return RunDraw(d, OrderedRect(x1, y1, x2, y2), [&] {
    return d.hardware ? GfxBackend_DrawGraphStretched(x1, y1, x2, y2, x1f, y1f, x2f, y2f, d.entry, d.blend, trans, 0)
                      : Gfx_SoftDrawGraphStretched(x1, y1, x2, y2, d.entry, trans);
  });
}

// ---- four corners -------------------------------------------------------------------------------

int Gfx_DrawGraphQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                      int trans) {
  // The started check is made here because the quad core passes false for it to BeginGraphDraw.
  if (!GraphicsState.started) return -1;
  return Gfx_DrawGraphQuadCore(x1, y1, x2, y2, x3, y3, x4, y4, graph, trans, 0);
}

int Gfx_DrawGraphQuadCore(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                          int trans, int adjusted) {
  GraphDraw d;
  int result = 0;
  if (!BeginGraphDraw(graph, false, true, d, result)) return result;
  // The rectangle is the box around the four truncated corners, as a quad may be turned or skewed
  // and no single corner is sure to be its top-left. The draw itself uses the exact float corners.
  const int xs[4] = {static_cast<int>(x1), static_cast<int>(x2), static_cast<int>(x3), static_cast<int>(x4)};
  const int ys[4] = {static_cast<int>(y1), static_cast<int>(y2), static_cast<int>(y3), static_cast<int>(y4)};
  const PixelRect rect{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                       *std::max_element(ys, ys + 4)};
  // The corners arrive clockwise; the operations take top-left, top-right, bottom-left, bottom-right.
  return RunDraw(d, rect, [&] {
    if (!d.hardware) return Gfx_SoftDrawGraphQuadF(x1, y1, x2, y2, x4, y4, x3, y3, d.entry, trans);
    return GfxBackend_DrawGraphQuad(x1, y1, x2, y2, x4, y4, x3, y3, d.entry, d.blend, trans, adjusted);
  });
}

// ---- flips and parts ----------------------------------------------------------------------------

int Gfx_DrawGraphFlip(int x, int y, int graph, int trans, int turnX, int turnY) {
  if (!turnX && !turnY) return Gfx_DrawGraphAt(x, y, graph, trans);
  int w = 0, h = 0;
  if (Gfx_GetGraphSize(graph, &w, &h) < 0) return -1;
  // Mirroring is a stretched draw with the edges exchanged. A graph 32 wide at x = 10 runs from 42
  // to 10 when turned in x, so it still covers the same pixels.
  const int x1 = turnX ? x + w : x, x2 = turnX ? x : x + w;
  const int y1 = turnY ? y + h : y, y2 = turnY ? y : y + h;
  return Gfx_DrawGraphStretched(x1, y1, x2, y2, graph, trans);
}

int Gfx_DrawGraphFlipF(float x, float y, int graph, int trans, int turnX, int turnY) {
  if (!turnX && !turnY) return Gfx_DrawGraphAtF(x, y, graph, trans);
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  if (!entry) return -1;
  // The float sizes are used here, where Gfx_DrawGraphFlip takes whole ones, so a graph with a
  // fractional size keeps it when turned.
  const float w = entry->widthF, h = entry->heightF;
  const float x1 = turnX ? x + w : x, x2 = turnX ? x : x + w;
  const float y1 = turnY ? y + h : y, y2 = turnY ? y : y + h;
  return Gfx_DrawGraphStretchedF(x1, y1, x2, y2, graph, trans);
}

int Gfx_DrawGraphPart(int x, int y, int sourceX, int sourceY, int width, int height, int graph, int trans, int turnX,
                      int turnY) {
  if (width <= 0 || height <= 0) return -1;
  GraphicsDrawSettings& d = GraphicsState.draw;
  // The whole graph is drawn, shifted so that the wanted part falls on (x, y), and the draw area
  // cuts off the rest. With x = 100 and sourceX = 16 the graph starts at 84, so its column 16
  // lands on 100.
  int drawX = x - sourceX, drawY = y - sourceY;
  if (turnX || turnY) {
    int w = 0, h = 0;
    if (Gfx_GetGraphSize(graph, &w, &h) < 0) return -1;
    // Turning moves the part to the other side of the graph, so the shift is counted from the far
    // edge. With x = 100, sourceX = 16, width = 8 and a graph 64 wide, drawX is 60: source column
    // 16 lands on 107, the part's last column, and column 23 on 100.
    if (turnX) drawX = x + sourceX + width - w;
    if (turnY) drawY = y + sourceY + height - h;
  }
  const PixelRect saved = d.drawArea;
  const float savedF[4] = {d.drawAreaF[0], d.drawAreaF[1], d.drawAreaF[2], d.drawAreaF[3]};
  PixelRect part{x, y, x + width, y + height};
  // The part is cut to the caller's draw area, so that narrowing it for this draw cannot let
  // pixels appear outside it.
  Gfx_IntersectRect(&part, &saved);
  d.drawArea = part;
  d.drawAreaF[0] = static_cast<float>(part.left);
  d.drawAreaF[1] = static_cast<float>(part.top);
  d.drawAreaF[2] = static_cast<float>(part.right);
  d.drawAreaF[3] = static_cast<float>(part.bottom);
  // The software renderer keeps a clip rectangle of its own, which has to follow the direct change
  // of the draw area fields here and again when they are restored.
  if (!GraphicsState.hardware) MemImgSetClipRect(&part);
  const int result = (turnX || turnY) ? Gfx_DrawGraphFlip(drawX, drawY, graph, trans, turnX, turnY)
                                      : Gfx_DrawGraphAt(drawX, drawY, graph, trans);
  if (MaskingActive()) {
    Gfx_SetDrawArea(saved.left, saved.top, saved.right, saved.bottom);
  } else {
    d.drawArea = saved;
    // The float edges come back from their own copy, since rebuilding them from the whole numbers
    // would lose any fraction.
    for (int i = 0; i < 4; ++i) d.drawAreaF[i] = savedF[i];
    if (!GraphicsState.hardware) MemImgSetClipRect(&saved);
  }
  return result;
}

int Gfx_DrawGraphPartF(float x, float y, int sourceX, int sourceY, int width, int height, int graph, int trans,
                       int turnX, int turnY) {
  // A part of negative size would show what lies beside it, so it is refused on every renderer.
  if (width < 0 || height < 0) return -1;
  // The graph is looked up before the empty size is accepted, so a bad handle reports -1 even for
  // a part of zero width, which otherwise returns 0.
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  if (!entry) return -1;
  if (width == 0 || height == 0) return 0;
  // The quad list places a blend graph by the corners of the whole graph's texture unless it is
  // placed by screen position: the blend graph would be squeezed onto the part. Through a blend
  // graph placed by the graph the part is a graph of its own, as in software mode, so that the
  // blend graph starts at the part's corner.
  const bool blendByGraph = GraphicsState.draw.blendGraph >= 1 && GraphicsState.draw.blendGraphPlacement[0] != 1;
  // One quad can sample only one texture, so the direct way needs a graph held in a single tile.
  // Other graphs go through a derived graph below.
  if (entry->origImage && entry->origImage->format.inTextures && entry->drawTileCount == 1 && !blendByGraph) {
    const GraphDrawTile& tile = entry->drawTiles[0];
    const float tw = static_cast<float>(tile.tile->textureWidth), th = static_cast<float>(tile.tile->textureHeight);
    // Texture coordinates are fractions of the full texture, which may be larger than the graph,
    // and they include the tile's offset in it. With sourceX = 16, width = 32, offset 0 and a
    // texture 256 wide, u runs from 0.0625 to 0.1875.
    const float u0 = (sourceX + tile.srcXF) / tw, u1 = (sourceX + width + tile.srcXF) / tw;
    const float v0 = (sourceY + tile.srcYF) / th, v1 = (sourceY + height + tile.srcYF) / th;
    float left = x, right = x + width, top = y, bottom = y + height;
    // Exchanging the positions while the texture coordinates stay put mirrors the image within the
    // same rectangle.
    if (turnX) std::swap(left, right);
    if (turnY) std::swap(top, bottom);
    GfxPrimitiveQuad quad{{{left, top, u0, v0}, {right, top, u1, v0}, {left, bottom, u0, v1}, {right, bottom, u1, v1}}};
    const GfxPrimitiveRecord record{1, &quad, trans};
    return Gfx_DrawPolygonIndexed(&record, graph);
  }
  // The derived graph lives for this call only and is deleted whether or not the draw succeeds.
  // `entry` is not used past this point, so it does not matter if creating a graph moves entries.
  const int part = Gfx_DeriveGraph(sourceX, sourceY, width, height, graph);
  if (part < 0) return -1;
  const int result = (turnX || turnY) ? Gfx_DrawGraphFlipF(x, y, part, trans, turnX, turnY)
                                      : Gfx_DrawGraphAtF(x, y, part, trans);
  Gfx_DeleteGraph(part);
  return result;
}

int Gfx_DrawGraphPartStretchedF(float x1, float y1, float x2, float y2, int sourceX, int sourceY, int width,
                                int height, int graph, int trans) {
  if (width <= 0 || height <= 0) return -1;
  // Stretching a part uses a temporary graph for the part, so the stretch edges apply to the part
  // alone. Swapped edges mirror it, as with a whole graph.
  const int part = Gfx_DeriveGraph(sourceX, sourceY, width, height, graph);
  if (part < 0) return -1;
  const int result = Gfx_DrawGraphStretchedF(x1, y1, x2, y2, part, trans);
  Gfx_DeleteGraph(part);
  return result;
}

// ---- rotated ------------------------------------------------------------------------------------

namespace {

// The bounding box of the graph's corners turned and scaled about (x, y).
PixelRect RotatedBounds(float x, float y, double w, double h, double scale, double sine, double cosine) {
  // The graph turns about its centre, so half sizes are enough. A 100x50 graph at scale 2 reaches
  // 100 and 50 from the centre; after a quarter turn the box reaches 50 across and 100 down.
  // Mirroring does not change the box, so the turn flags are not needed.
  const double hx = w * scale / 2.0, hy = h * scale / 2.0;
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  const double cx[4] = {-hx, hx, -hx, hx}, cy[4] = {-hy, -hy, hy, hy};
  for (int i = 0; i < 4; ++i) {
    const double px = x + cx[i] * cosine - cy[i] * sine;
    const double py = y + cx[i] * sine + cy[i] * cosine;
    minX = std::min(minX, px);
    maxX = std::max(maxX, px);
    minY = std::min(minY, py);
    maxY = std::max(maxY, py);
  }
  // Rounding outward keeps pixels that the turned edge only touches inside the box; truncating
  // would lose some of them.
  return {static_cast<int>(std::floor(minX)), static_cast<int>(std::floor(minY)), static_cast<int>(std::ceil(maxX)),
          static_cast<int>(std::ceil(maxY))};
}

}  // namespace

int Gfx_DrawGraphRotatedF(float x, float y, double scale, double angle, int graph, int trans, int turnX, int turnY) {
  GraphDraw d;
  int result = 0;
  if (!BeginGraphDraw(graph, true, true, d, result)) return result;
  // (x, y) is the centre of the drawn graph and the angle is in radians.
  const PixelRect rect =
      RotatedBounds(x, y, d.entry->widthF, d.entry->heightF, scale, std::sin(angle), std::cos(angle));
  return RunDraw(d, rect, [&] {
    return d.hardware ? GfxBackend_DrawGraphRotated(static_cast<int>(x), static_cast<int>(y), x, y, scale, angle,
                                                    d.entry, d.blend, trans, turnX, turnY, 0)
                      : Gfx_SoftDrawGraphRotated(x, y, scale, angle, d.entry, trans, turnX, turnY);
  });
}

int Gfx_DrawGraphRotatedFastF(float x, float y, float scale, float angle, int graph, int trans, int turnX, int turnY) {
  GraphDraw d;
  int result = 0;
  if (!BeginGraphDraw(graph, true, true, d, result)) return result;
  float sine = 0.0f, cosine = 1.0f;
  // The bounds take their sine and cosine from the table lookup in place of the exact functions
  // used by Gfx_DrawGraphRotatedF.
  Gfx_TableSinCos(angle, &sine, &cosine);
  const PixelRect rect = RotatedBounds(x, y, d.entry->widthF, d.entry->heightF, scale, sine, cosine);
  return RunDraw(d, rect, [&] {
    return d.hardware ? GfxBackend_DrawGraphRotatedFast(static_cast<int>(x), static_cast<int>(y), x, y, scale, angle,
                                                        d.entry, d.blend, trans, turnX, turnY, 0)
                      : Gfx_SoftDrawGraphRotatedFast(x, y, scale, angle, d.entry, trans, turnX, turnY);
  });
}

int Gfx_DrawGraphRotatedPivot(float x, float y, float pivotX, float pivotY, double scaleX, double scaleY, double angle,
                              int graph, int trans, int turnX, int turnY) {
  // Without turn or scale the draw becomes a plain flip at whole pixels: x = 10.5 with pivot 4
  // draws at 6. The comparison is exact, so a scale of 1.0001 takes the general path.
  if (angle == 0.0 && scaleX == 1.0 && scaleY == 1.0)
    return Gfx_DrawGraphFlip(static_cast<int>(x - pivotX), static_cast<int>(y - pivotY), graph, trans, turnX, turnY);
  return Gfx_DrawGraphPivotCore(x, y, pivotX, pivotY, scaleX, scaleY, angle, graph, trans, turnX, turnY, 1, 0);
}

int Gfx_DrawGraphRotatedPivotFast(float x, float y, float pivotX, float pivotY, float scaleX, float scaleY,
                                  float angle, int graph, int trans, int turnX, int turnY) {
  if (angle == 0.0f && scaleX == 1.0f && scaleY == 1.0f)
    return Gfx_DrawGraphFlip(static_cast<int>(x - pivotX), static_cast<int>(y - pivotY), graph, trans, turnX, turnY);
  return Gfx_DrawGraphPivotCore(x, y, pivotX, pivotY, scaleX, scaleY, angle, graph, trans, turnX, turnY, 1, 1);
}

// Draws a graph so that its pivot point lands on (x, y), choosing the simplest draw that can show
// the transform: a quad for turn with scale, the rotated draw for turn alone, the stretched draw
// for scale alone, and a flip for neither. `fast` selects the table sine and the fast rotated
// draw; `adjust` affects the quad case only.
int Gfx_DrawGraphPivotCore(float x, float y, float pivotX, float pivotY, double scaleX, double scaleY, double angle,
                           int graph, int trans, int turnX, int turnY, int adjust, int fast) {
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  if (!entry) return -1;
  const double w = entry->widthF, h = entry->heightF;
  double sine, cosine;
  if (fast) {
    float s = 0.0f, c = 1.0f;
    Gfx_TableSinCos(static_cast<float>(angle), &s, &c);
    sine = s;
    cosine = c;
  } else {
    sine = std::sin(angle);
    cosine = std::cos(angle);
  }
  if (angle != 0.0 && (scaleX != 1.0 || scaleY != 1.0)) {
    // Corners relative to the pivot: top-left, top-right, bottom-left, bottom-right.
    double cx[4] = {-pivotX, w - pivotX, -pivotX, w - pivotX};
    double cy[4] = {-pivotY, -pivotY, h - pivotY, h - pivotY};
    float px[4], py[4];
    for (int i = 0; i < 4; ++i) {
      // Scaling comes before turning, so the two scales act along the graph's own axes. For a
      // 100x50 graph with its pivot in the middle and scaleX = 2, the top-left corner (-50, -25)
      // becomes (-100, -25), and a quarter turn puts it at (x + 25, y - 100).
      const double sx = cx[i] * scaleX, sy = cy[i] * scaleY;
      px[i] = static_cast<float>(x + sx * cosine - sy * sine);
      py[i] = static_cast<float>(y + sx * sine + sy * cosine);
    }
    // Turning exchanges corner positions after the transform, so the quad covers the same area
    // about the pivot and only the image in it is mirrored.
    if (turnX) {
      std::swap(px[0], px[1]);
      std::swap(py[0], py[1]);
      std::swap(px[2], px[3]);
      std::swap(py[2], py[3]);
    }
    if (turnY) {
      std::swap(px[0], px[2]);
      std::swap(py[0], py[2]);
      std::swap(px[1], px[3]);
      std::swap(py[1], py[3]);
    }
    // The half-pixel shift is made once, here; the quad core is then told through its last
    // argument that the corners are already adjusted.
    if (adjust && !Gfx_NoHalfPixelShift()) {
      for (int i = 0; i < 4; ++i) {
        px[i] -= 0.5f;
        py[i] -= 0.5f;
      }
    }
    // Clockwise from top-left for the quad core.
    return Gfx_DrawGraphQuadCore(px[0], py[0], px[1], py[1], px[3], py[3], px[2], py[2], graph, trans, 1);
  }
  if (angle != 0.0) {
    // The rotated draws turn about the graph's centre, so the centre itself is first turned about
    // the pivot. For a 100x50 graph with its pivot at the top-left corner, a quarter turn moves
    // the centre from (x + 50, y + 25) to (x - 25, y + 50).
    const double rx = w / 2.0 - pivotX, ry = h / 2.0 - pivotY;
    const float centerX = static_cast<float>(x + rx * cosine - ry * sine);
    const float centerY = static_cast<float>(y + rx * sine + ry * cosine);
    if (fast)
      return Gfx_DrawGraphRotatedFastF(centerX, centerY, 1.0f, static_cast<float>(angle), graph, trans, turnX, turnY);
    return Gfx_DrawGraphRotatedF(centerX, centerY, 1.0, angle, graph, trans, turnX, turnY);
  }
  if (scaleX != 1.0 || scaleY != 1.0) {
    // The pivot stays on (x, y) while the graph grows around it: with x = 100, pivotX = 10 and
    // scaleX = 2 the left edge is 80. Turning exchanges the edges in the call below.
    const float left = static_cast<float>(x - scaleX * pivotX), top = static_cast<float>(y - scaleY * pivotY);
    const float right = static_cast<float>(left + w * scaleX), bottom = static_cast<float>(top + h * scaleY);
    return Gfx_DrawGraphStretchedF(turnX ? right : left, turnY ? bottom : top, turnX ? left : right,
                                   turnY ? top : bottom, graph, trans);
  }
  return Gfx_DrawGraphFlipF(x - pivotX, y - pivotY, graph, trans, turnX, turnY);
}

// ---- tiled --------------------------------------------------------------------------------------

TiledDrawGrid GfxInternal::TiledDrawDeviceLayout(const PixelRect& r, int width, int height, int n, int offsetX,
                                                 int offsetY, double scale, double angle) {
  // Lays out an n by n grid of tiles, turned as a whole about the middle of the rectangle. The
  // result is the grid's first corner and two step vectors, one along a row and one down a column.
  const double s = std::sin(angle), c = std::cos(angle);
  const double cx = (r.left + r.right) * 0.5, cy = (r.top + r.bottom) * 0.5;
  // Half the grid is taken back from the centre, along with the offset, which is in graph pixels
  // and so is scaled too. With n = 4, width 32, offset 8 and scale 1 the grid starts 72 left of
  // the centre and ends 56 right of it.
  const double px = (-offsetX - n * width / 2.0) * scale, py = (-offsetY - n * height / 2.0) * scale;
  TiledDrawGrid g;
  g.startX = cx + px * c - py * s;
  g.startY = cy + px * s + py * c;
  g.acrossX = width * scale * c;
  g.acrossY = width * scale * s;
  g.downX = -height * scale * s;
  g.downY = height * scale * c;
  return g;
}

int Gfx_DrawTiledCore(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                      GraphEntry* entry, GraphEntry* blendEntry, int trans) {
  const int w = entry->width, h = entry->height;
  if (w <= 0 || h <= 0) return 0;
  const PixelRect r = OrderedRect(x1, y1, x2, y2);
  // A negative count ends the call before the draw area is touched, so there is nothing to
  // restore.
  const int n = TiledDrawTilesPerSide(r, w, h, scale);
  if (n < 0) return -1;
  // The pattern repeats every tile, so only the remainder matters: 70 on a 32-wide tile becomes 6.
  // The remainder keeps the sign, so -5 stays -5, and the shift stays under one tile either way,
  // whatever offset was passed.
  offsetX %= w;
  offsetY %= h;
  const PixelRect saved = GraphicsState.draw.drawArea;
  // The grid reaches past the rectangle, and a turned one crosses its edges at a slant, so the
  // draw area does the trimming. The old area is set again after the last tile, even when some
  // tiles were refused.
  Gfx_SetDrawArea(r.left, r.top, r.right, r.bottom);
  Gfx_Ensure2DProjection();
  const TiledDrawGrid g = TiledDrawDeviceLayout(r, w, h, n, offsetX, offsetY, scale, angle);
  // A tile the device refuses (one that shrinks to no whole pixel under a blend graph) leaves
  // its place empty; the tiles after it are still drawn, and the call reports the refusal.
  int result = 0;
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      // Each corner is computed from its row and column, not added up from tile to tile, so
      // rounding errors do not build up across the grid and neighbours meet at the same edge.
      const double ox = g.startX + col * g.acrossX + row * g.downX, oy = g.startY + col * g.acrossY + row * g.downY;
      const int tile = GfxBackend_DrawGraphQuad(
          static_cast<float>(ox), static_cast<float>(oy), static_cast<float>(ox + g.acrossX),
          static_cast<float>(oy + g.acrossY), static_cast<float>(ox + g.downX), static_cast<float>(oy + g.downY),
          static_cast<float>(ox + g.acrossX + g.downX), static_cast<float>(oy + g.acrossY + g.downY), entry,
          blendEntry, trans, 1);
      if (tile < 0) result = -1;
    }
  }
  Gfx_SetDrawArea(saved.left, saved.top, saved.right, saved.bottom);
  Gfx_Ensure2DProjection();
  return result;
}

int Gfx_DrawGraphTiled(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle, int graph,
                       int trans) {
  GraphDraw d;
  int result = 0;
  // The empty-area check is off because the device path sets the draw area to the tiled rectangle
  // itself.
  if (!BeginGraphDraw(graph, true, false, d, result)) return result;
  return RunDraw(d, OrderedRect(x1, y1, x2, y2), [&] {
    return d.hardware ? Gfx_DrawTiledCore(x1, y1, x2, y2, offsetX, offsetY, scale, angle, d.entry, d.blend, trans)
                      : Gfx_SoftDrawGraphTiled(x1, y1, x2, y2, offsetX, offsetY, scale, angle, d.entry, trans);
  });
}

// ---- blend graph and base image ----------------------------------------------------------------

int Gfx_DrawGraphWithBlendGraph(int x, int y, int graph, int trans, int blendGraph, int borderParam,
                                int borderRange) {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  // `d` refers to the live settings, so the old blend graph and its parameters must be copied
  // before the next call replaces them.
  const int previous = d.blendGraph;
  const int previousParams[2] = {d.blendGraphParams[0], d.blendGraphParams[1]};
  Gfx_SetBlendGraphTyped(blendGraph, 1, borderParam, borderRange);
  Gfx_DrawGraphAt(x, y, graph, trans);
  Gfx_SetBlendGraphTyped(previous, 1, previousParams[0], previousParams[1]);
  return 0;
}

int Gfx_DrawBaseImage(int x, int y, const BASEIMAGE* image) {
  // The image is copied into a temporary graph that is deleted after the draw. `image` must not be
  // null, since its colour format is read below.
  const int graph = Gfx_CreateGraphFromImages(image, nullptr, 0, nullptr);
  if (graph < 0) return -1;
  const ColorFormat& f = image->colorFormat;
  // Either an alpha mask or an alpha bit count marks a format with transparency; without both, the
  // graph is drawn opaque.
  const int hasAlpha = f.alphaMask != 0 || f.alphaBits != 0 ? 1 : 0;
  Gfx_DrawGraphAt(x, y, graph, hasAlpha);
  Gfx_DeleteGraph(graph);
  return 0;
}

}  // namespace VaDed
