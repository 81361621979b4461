// Clears, fills and copies that change pixels without drawing a graph, the screen read into a base
// image, and the two small internal graphs (all white, and noise) the back ends and filters use.
#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdMask.h"
#include "VdMemImgShape.h"
#include "VdModel.h"
#include "VdGraphicsStart.h"
#include "VdPixelConvert.h"

namespace VaDed {

namespace {

// Changes pixels either in memory images or through the hardware back end, choosing by the
// hardware flag for clears and by whether a graph's image is in textures for fills and copies. The
// two fill functions hand over to each other: a graph covering its whole shared image is filled
// whole, a part of one as a rectangle. Where the device cannot fill directly, a temporary image of
// the colour is transferred instead. The white and noise graphs are made on first request and kept
// in the global graphics state until a device reset deletes them.
constexpr float kNoiseTable[16] = {-0.572440565f, 0.197598547f, 0.575092912f, -0.518322647f,
                                   -0.26719141f,  0.373371482f, 0.570049047f, 0.168796256f,
                                   -0.40046382f,  -0.727752805f, -0.899124384f, -0.234357566f,
                                   -0.282206804f, 0.222607225f, 0.469521672f, 0.743825138f};

int ClampClear255(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

// The colour code of drawing operations: the pixel in the screen's format.
uint32_t ScreenColorCode(int red, int green, int blue) {
  // Without a valid screen image there is no format to read, so one is chosen from the colour
  // depth: 16 bits gives 5-6-5, anything else the 32-bit format without alpha.
  const MEMIMG& screen = GraphicsState.screenImage;
  if (MemImgIsValid(&screen)) return ColorFormat_MakePixel(screen.Base->Format, red, green, blue, 0);
  ColorFormat format;
  if (GraphicsState.colorBits == 16) {
    ColorFormat_SetR5G6B5(&format);
  } else {
    ColorFormat_SetXrgb8(&format);
  }
  return ColorFormat_MakePixel(&format, red, green, blue, 0);
}

bool InTextures(const GraphEntry* entry) { return entry->origImage && entry->origImage->format.inTextures; }

// False for a graph that is a smaller part of a shared image, such as one cell of a division.
// Filling the whole texture for such a graph would overwrite its neighbours.
bool CoversSharedImage(const GraphEntry* entry) {
  return entry->origImage && entry->width >= entry->origImage->width && entry->height >= entry->origImage->height;
}

int TransferFilledImage(int graph, int x, int y, int width, int height, int red, int green, int blue, int alpha) {
  BASEIMAGE image{};
  // The temporary image is exactly as large as the filled area, so its source rectangle starts at
  // 0,0 and only the destination carries x and y.
  if (BaseImage_CreateArgb8(width, height, &image) != 0) return -1;
  BaseImage_Fill(&image, red, green, blue, alpha);
  // The transfer records where its image sits in the graph, but this image is no source a restore
  // can read again: the graph keeps the place of the picture its reload source holds, or a device
  // restore would put that picture at the fill's corner.
  const GraphEntry* before = Gfx_FindGraphEntry(graph, 0);
  const int sourceX = before ? before->sourceX : 0, sourceY = before ? before->sourceY : 0;
  const float sourceXF = before ? before->sourceXF : 0.0f, sourceYF = before ? before->sourceYF : 0.0f;
  const PixelRect source{0, 0, width, height};
  const int result = Gfx_TransferImageToGraphRect(&image, nullptr, &source, x, y, graph);
  if (GraphEntry* after = Gfx_FindGraphEntry(graph, 0)) {
    after->sourceX = sourceX;
    after->sourceY = sourceY;
    after->sourceXF = sourceXF;
    after->sourceYF = sourceYF;
  }
  BaseImage_Release(&image);
  return result < 0 ? -1 : 0;
}

// Makes one of the internal graphs from an image: synchronously, and deleted rather than restored
// after a device reset, so the next request makes it again.
int LoadInternalGraph(int* stored, const BASEIMAGE* image, int colorBits, int alphaChannel, int channelCount,
                      int channelBits, int isFloat) {
  // The creation parameters come from the arguments instead of the user's defaults, so a default
  // such as a reserved handle or a drawable flag cannot leak into an internal graph. On failure -1
  // is stored, which the callers' test for a positive handle treats as not made yet, so the next
  // request tries again.
  GraphLoadRequest request{};
  Gfx_InitGraphLoadParams(&request.params);
  Gfx_InitGraphCreateParams(&request.params.create, colorBits, alphaChannel, 0);
  request.params.create.transparentColor = 0xFF00FF;
  request.params.create.channelCount = channelCount;
  request.params.create.channelBits = channelBits;
  request.params.create.isFloat = isFloat;
  request.baseImage = image;
  const int handle = Gfx_LoadGraphRequest(&request, 0);
  *stored = handle > 0 ? handle : -1;
  if (*stored > 0) {
    // The stored variable is registered with the handle, so it must outlive the graph; both
    // callers pass a field of the global graphics state.
    SetHandleLostFlag(*stored, stored);
    Gfx_SetDeleteOnDeviceReset(*stored, 1);
  }
  return *stored;
}

}  // namespace

// A null rectangle, or one with a negative left or top, clears the whole target. In software mode
// the target is slot 0's graph, or the screen image when that slot holds no valid graph.
int Gfx_ClearDrawTarget(const PixelRect* rect) {
  GraphicsStateRecord& g = GraphicsState;
  Mask_CompleteDeferredEnd();
  if (rect && (rect->left < 0 || rect->top < 0)) rect = nullptr;
  if (g.hardware) {
    // A model still waiting to be drawn belongs under what is cleared now.
    FlushPendingModelDrawIfAny();
    GfxBackend_ClearDrawTarget(rect);
    return 0;
  }
  MEMIMG* image = &g.screenImage;
  const int target = g.draw.slots[0].target;
  if (target > 0) {
    if (GraphEntry* entry = Gfx_FindGraphEntry(target, 0)) image = &entry->memImg;
  }
  if (!MemImgIsValid(image)) return 0;
  const uint32_t pixel =
      ColorFormat_MakePixel(image->Base->Format, g.clearColor[0], g.clearColor[1], g.clearColor[2], g.clearColor[3]);
  MemImgFillColor(image, rect, pixel);
  return 0;
}

int Gfx_ClearDrawTargetAll() { return Gfx_ClearDrawTarget(nullptr); }

int Gfx_FillGraph(int graph, int red, int green, int blue, int alpha) {
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  if (!entry) return -1;
  // No endless exchange with Gfx_FillGraphRect is possible: this branch needs a graph that does
  // not cover its shared image, while the rectangle version calls back only for one that does.
  if (!CoversSharedImage(entry))
    return Gfx_FillGraphRect(graph, 0, 0, entry->width, entry->height, red, green, blue, alpha);
  red = ClampClear255(red);
  green = ClampClear255(green);
  blue = ClampClear255(blue);
  alpha = ClampClear255(alpha);
  if (InTextures(entry)) {
    const int result = GfxBackend_FillGraph(entry, red, green, blue, alpha);
    // A result of 2 from the back end selects the transfer of a filled image; a negative result is
    // a failure.
    if (result == 2) return TransferFilledImage(graph, 0, 0, entry->width, entry->height, red, green, blue, alpha);
    return result < 0 ? -1 : 0;
  }
  const PixelRect whole{0, 0, entry->width, entry->height};
  // In memory images alpha is dropped, as ScreenColorCode makes its pixel with alpha 0.
  MemImgFillRect(&entry->memImg, &whole, ScreenColorCode(red, green, blue));
  return 0;
}

int Gfx_FillGraphRect(int graph, int x, int y, int width, int height, int red, int green, int blue, int alpha) {
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  if (!entry) return -1;
  // The rectangle must lie wholly inside the graph. It is refused, not clipped: x 60 with width 10
  // fails on a graph 64 wide.
  if (x < 0 || y < 0 || x + width > entry->width || y + height > entry->height) return -1;
  red = ClampClear255(red);
  green = ClampClear255(green);
  blue = ClampClear255(blue);
  alpha = ClampClear255(alpha);
  if (x == 0 && y == 0 && width == entry->width && height == entry->height && CoversSharedImage(entry))
    return Gfx_FillGraph(graph, red, green, blue, alpha);
  if (!InTextures(entry)) {
    const PixelRect rect{x, y, x + width, y + height};
    MemImgFillRect(&entry->memImg, &rect, ScreenColorCode(red, green, blue));
    return 0;
  }
  // A drawable texture is filled by drawing a box into it, with the caller's draw settings saved
  // first and restored after. The graph must cover its shared image, because the draw target is
  // the whole image.
  if (entry->origImage->format.drawable && CoversSharedImage(entry)) {
    DrawSettingsSnapshot saved;
    Gfx_SaveDrawSettings(&saved);
    Gfx_SetDrawTarget(graph);
    Gfx_SetDrawArea(0, 0, entry->width, entry->height);
    // Row 14 of the blend table is source times one plus destination times zero, so the box
    // replaces the old pixels instead of mixing with them.
    Gfx_SetBlendMode(14, alpha);
    // A draw call like any other: masking and the rest of the draw steps apply to it.
    Gfx_DrawFilledBox(x, y, x + width, y + height, ScreenColorCode(red, green, blue));
    Gfx_RestoreDrawSettings(&saved);
    return 0;
  }
  TransferFilledImage(graph, x, y, width, height, red, green, blue, alpha);
  return 0;
}

// Copies without scaling. A source that is not a valid graph stands for the current draw target,
// whose size then bounds the rectangle. Empty rectangles and any part outside source or
// destination give -1; nothing is clipped.
int Gfx_BlitGraphToGraph(int source, int sourceSurface, int sourceMip, int x1, int y1, int x2, int y2, int destX,
                         int destY, int destGraph) {
  GraphicsStateRecord& g = GraphicsState;
  GraphEntry* dest = Gfx_FindGraphEntry(destGraph, 0);
  if (!dest) return -1;
  GraphEntry* sourceEntry = Gfx_IsGraphValid(source) ? Gfx_FindGraphEntry(source, 0) : nullptr;
  int sourceWidth, sourceHeight;
  if (sourceEntry) {
    sourceWidth = sourceEntry->width;
    sourceHeight = sourceEntry->height;
  } else {
    sourceWidth = g.draw.targetWidth;
    sourceHeight = g.draw.targetHeight;
  }
  if (x1 < 0 || x1 >= x2 || y1 < 0 || y1 >= y2 || sourceWidth < x2 || sourceHeight < y2 ||
      dest->width < x2 - x1 + destX || dest->height < y2 - y1 + destY)
    return -1;
  const PixelRect rect{x1, y1, x2, y2};
  if (!InTextures(dest)) {
    const MEMIMG* from = sourceEntry ? &sourceEntry->memImg : &g.screenImage;
    MemImgCopyRect(&dest->memImg, from, &rect, destX, destY);
    return 0;
  }
  return GfxBackend_BltGraphToGraph(sourceEntry, dest, &rect, destX, destY, source, sourceSurface, sourceMip) >= 0
             ? 0
             : -1;
}

int Gfx_CopyScreenToGraph(int x1, int y1, int x2, int y2, int graph) {
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  // The graph must match the rectangle exactly: 0 to 320 needs a graph 320 wide, not a larger one.
  if (!entry || entry->width != x2 - x1 || entry->height != y2 - y1) return -1;
  const RenderTargetSlot& slot = GraphicsState.draw.slots[0];
  return Gfx_BlitGraphToGraph(slot.target, slot.surface, slot.mip, x1, y1, x2, y2, 0, 0, graph);
}

int Gfx_ReadScreenToImage(int x1, int y1, int x2, int y2, BASEIMAGE* image, int destX, int destY) {
  // Bounds are checked against the image here, before the lock, so a failure leaves nothing to
  // unlock.
  if (x1 < 0 || x1 >= x2 || y1 < 0 || y1 >= y2 || image->width < x2 + destX - x1 || image->height < y2 + destY - y1)
    return -1;
  const PixelRect rect{x1, y1, x2, y2};
  BASEIMAGE locked{};
  if (Gfx_LockScreenForRead(&rect, &locked, -1, -1, -1, 0, 0) != 0) return -1;
  BaseImage_BltWhole(destX, destY, &locked, image);
  Gfx_UnlockScreenForRead();
  return 0;
}

int Gfx_ReadScreenToImageAt0(int x1, int y1, int x2, int y2, BASEIMAGE* image) {
  return Gfx_ReadScreenToImage(x1, y1, x2, y2, image, 0, 0);
}

int Gfx_GetWhiteGraph() {
  GraphicsStateRecord& g = GraphicsState;
  if (g.whiteGraph > 0) return g.whiteGraph;
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(8, 8, &image) != 0) return -1;
  // Every byte becomes 255, so colour and alpha are both full; the pitch is used so that row
  // padding is covered too.
  std::memset(image.pixels, 255, static_cast<size_t>(image.pitch) * image.height);
  LoadInternalGraph(&g.whiteGraph, &image, 16, 1, 0, 0, 0);
  BaseImage_Release(&image);
  return g.whiteGraph;
}

int Gfx_GetNoiseGraph() {
  GraphicsStateRecord& g = GraphicsState;
  if (g.noiseGraph > 0) return g.noiseGraph;
  BASEIMAGE image{};
  if (BaseImage_CreateArgbF32(4, 4, &image) != 0) return -1;
  for (int k = 0; k < 16; ++k) {
    // Rows are found through the pitch in bytes, then pixels in steps of four floats. Entry 6 of
    // the table lands in row 1, column 2.
    auto* row = reinterpret_cast<float*>(static_cast<uint8_t*>(image.pixels) + (k / 4) * image.pitch);
    float* pixel = row + (k % 4) * 4;
    // One noise value goes into all three colour channels, negative values included, which is why
    // the image and the graph made from it are 32-bit float.
    pixel[0] = pixel[1] = pixel[2] = kNoiseTable[k];
    pixel[3] = 1.0f;
  }
  LoadInternalGraph(&g.noiseGraph, &image, 32, 0, 4, 32, 1);
  BaseImage_Release(&image);
  return g.noiseGraph;
}

}  // namespace VaDed
