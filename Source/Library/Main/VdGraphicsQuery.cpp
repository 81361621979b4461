// Graphics queries: readers of the graphics state, graph sizes, pixel reads, the shader model and
// the table of texture colour formats; and the small shared routines (work buffers, rectangle
// clipping, table sine and cosine).
#include <windows.h>

#include <cstring>

#include "VdShadowMap.h"
#include "VdGraphicsBackend.h"
#include "VdBase.h"
#include "VdGraphics.h"
#include "VdGraphicsInternal.h"
#include "VdMemory.h"
#include "VdSystemWin.h"
#include "VdWindow.h"

namespace VaDed {

using namespace GfxInternal;

// ---- readers of the state --------------------------------------------------------------------

int Gfx_GetDrawTarget() { return GraphicsState.draw.slots[0].target; }
int Gfx_GetColorBitDepth() { return GraphicsState.colorBits != 0 ? GraphicsState.colorBits : 16; }

// Reads the reported size, which is stored apart from the screenWidth and screenHeight that
// Gfx_GetScreenState and Gfx_GetGraphSize read, so the answers need not agree.
int Gfx_GetScreenSize(int* width, int* height) {
  if (width) *width = GraphicsState.reportedWidth != 0 ? GraphicsState.reportedWidth : 640;
  if (height) *height = GraphicsState.reportedHeight != 0 ? GraphicsState.reportedHeight : 480;
  return 0;
}

int Gfx_GetScreenState(int* width, int* height, int* colorBits) {
  // As stored: before the screen is set up, 0 (the queries of the screen size and the bit depth
  // are the ones that give the defaults).
  if (width) *width = GraphicsState.screenWidth;
  if (height) *height = GraphicsState.screenHeight;
  if (colorBits) *colorBits = GraphicsState.colorBits;
  return 0;
}

int Gfx_GetDrawAddColor(int* red, int* green, int* blue) {
  if (red) *red = GraphicsState.draw.addColorGiven[0];
  if (green) *green = GraphicsState.draw.addColorGiven[1];
  if (blue) *blue = GraphicsState.draw.addColorGiven[2];
  return 0;
}

int Gfx_GetDrawArea(PixelRect* rect) {
  if (rect) *rect = GraphicsState.draw.drawArea;
  return 0;
}

int Gfx_GetBlendMode(int* mode, int* param) {
  if (mode) *mode = GraphicsState.draw.blendMode;
  if (param) *param = GraphicsState.draw.blendParam;
  return 0;
}

int Gfx_NoHalfPixelShift() { return GraphicsState.noHalfPixelShift; }

// The colour is stored as 0xRRGGBB: 0xFF8000 gives 255, 128 and 0. With 8-bit colour the answer is
// -1 and the outputs are not written.
int Gfx_GetTransparentColor(int* red, int* green, int* blue) {
  if (GraphicsState.colorBits == 8) return -1;
  const uint32_t c = GraphicsState.defaults.transparentColor;
  if (red) *red = static_cast<int>((c >> 16) & 0xFF);
  if (green) *green = static_cast<int>((c >> 8) & 0xFF);
  if (blue) *blue = static_cast<int>(c & 0xFF);
  return 0;
}

int Gfx_GetNewGraphsDeletable() { return GraphicsState.defaults.keepUntilShutdown ? 0 : 1; }

int Gfx_IsHardwareRendering() {
  // Before the system is started the answer comes from what was asked for; afterwards it is the
  // mode in use.
  if (!System.started) return GraphicsState.softwareOnlyRequest ? 0 : 1;
  return GraphicsState.hardware;
}

int Gfx_IsSoftwareOnly() { return Gfx_IsHardwareRendering() ? 0 : 1; }

int Gfx_IsScaledFullScreen() {
  return !Win_IsWindowMode() && GraphicsState.fullScreenResolutionModeInUse != 0 ? 1 : 0;
}

int Gfx_GetFullScreenResolutionMode() { return GraphicsState.fullScreenResolutionModeInUse; }
int Gfx_HasRestoreCallback() { return GraphicsState.restoreCallback ? 1 : 0; }
int Gfx_GetWaitVSync() { return GraphicsState.noVSync ? 0 : 1; }

int Gfx_GetGraphHandleCount() {
  const HandleTypeTable& table = HandleTables[HandleType_Graph];
  return table.registered ? table.liveCount : 0;
}

int Gfx_GetRefreshRate() {
  HWND window = WindowState.mainWindow;
  // A null window would give the whole screen's context, which is no window's display.
  if (!window) return -1;
  HDC dc = GetDC(window);
  if (!dc) return -1;
  const int rate = GetDeviceCaps(dc, VREFRESH);
  ReleaseDC(window, dc);
  // GetDeviceCaps may give 0 or 1 for the display's default rate, which is no real frequency, so
  // rates below 20 count as unknown. The context is released before this test, so both outcomes
  // give it back.
  return rate < 20 ? -1 : rate;
}

// ---- graphs ------------------------------------------------------------------------------------

int Gfx_GetGraphSize(int handle, int* width, int* height) {
  int w = 0, h = 0;
  // The two screen handles are tested before any handle lookup, then graphs, then shadow maps.
  // When none matches, the outputs are not written.
  if (handle == kDrawTargetFront || handle == kDrawTargetBack) {
    w = GraphicsState.screenWidth;
    h = GraphicsState.screenHeight;
  } else if (GraphEntry* entry = Gfx_FindGraphEntry(handle, 0)) {
    w = entry->width;
    h = entry->height;
  } else if (const ShadowMapEntry* map = Gfx_FindShadowMap(handle)) {
    w = map->width;
    h = map->height;
  } else {
    return -1;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int Gfx_QueryGraphTexSize(int handle, int* width, int* height) {
  GraphEntry* entry = Gfx_FindGraphEntry(handle, 0);
  // A shadow map is one texture of its own size.
  if (!entry) return Gfx_FindShadowMap(handle) ? Gfx_GetGraphSize(handle, width, height) : -1;
  int w = entry->width, h = entry->height;
  const OrigImage* orig = entry->origImage;
  // A graph held in textures answers with the texture size of its first tile, which can exceed the
  // picture: a 100 x 60 graph whose tile uses a 128 x 64 texture gives 128 x 64. Other graphs give
  // their own size.
  if (orig && orig->format.inTextures && orig->tileCount > 0) {
    w = orig->tiles[0].textureWidth;
    h = orig->tiles[0].textureHeight;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int Gfx_ReadPixel(int x, int y) {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  // Coordinates are tested against the target here and, in software mode, against the chosen image
  // again below, because that image may be the screen in place of the target.
  if (x < 0 || y < 0 || x >= d.targetWidth || y >= d.targetHeight) return -1;
  if (GraphicsState.hardware) return GfxBackend_ReadPixel(x, y);
  const MEMIMG* image = &GraphicsState.screenImage;
  // Only a graph target replaces the screen image; if its entry is gone or its image is not valid,
  // the pixel is read from the screen.
  if (d.slots[0].target >= 0) {
    GraphEntry* entry = Gfx_FindGraphEntry(d.slots[0].target, 0);
    if (entry && MemImgIsValid(&entry->memImg)) image = &entry->memImg;
  }
  if (!MemImgIsValid(image) || x >= image->Width || y >= image->Height) return -1;
  const uint8_t* p = image->Pixels + static_cast<ptrdiff_t>(y) * image->Base->Pitch +
                     static_cast<ptrdiff_t>(x) * image->Base->Format->bytesPerPixel;
  // The width of the read follows the screen's colour depth, while the address above used the
  // image's own bytes per pixel, so the two have to agree. The value is the raw pixel in the
  // image's format, not separate channels.
  if (GraphicsState.colorBits == 16) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  if (GraphicsState.colorBits == 32) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  return -1;
}

int Gfx_QueryShaderModel() { return GraphicsState.hardware ? GfxBackend_QueryShaderModel() : 0; }

// ---- texture colour formats --------------------------------------------------------------------

namespace {

// The formats by the numbers that Gfx_TextureFormatIndex gives, filled at the first request. The
// two must change together: an entry moved here needs the same move in the index arithmetic there.
struct TextureFormatTable {
  bool built = false;
  ColorFormat formats[49];
};
TextureFormatTable FormatTable;

void BuildFormatTable() {
  if (FormatTable.built) return;
  ColorFormat* f = FormatTable.formats;
  // Entries 0 to 5 and 23 get no set-up below, so they stay all zero.
  std::memset(f, 0, sizeof(FormatTable.formats));
  ColorFormat_Setup(&f[6], 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0);
  ColorFormat_Setup(&f[7], 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0);
  ColorFormat_Setup(&f[8], 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0);
  ColorFormat_Setup(&f[9], 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, 0, 0);
  ColorFormat_Setup(&f[10], 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0);
  // Entry 11 is a plain 32-bit format. Entries 12 to 22 stand for format kinds 1 to 11, the
  // inverse of the 11 + kind in Gfx_TextureFormatIndex; their kind and bit count are written over
  // the 32-bit set-up.
  for (int i = 11; i <= 22; ++i) {
    ColorFormat_Setup(&f[i], 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, 0, 0);
    if (i >= 12) {
      f[i].kind = static_cast<uint8_t>(i - 11);
      f[i].bitsPerPixel = static_cast<uint8_t>(i == 12 ? 4 : 8);
    }
  }
  ColorFormat_Setup(&f[24], 0, 0, 0, 0, 0, 4, 16, 0);
  ColorFormat_Setup(&f[25], 0, 0, 0, 0, 0, 4, 16, 1);
  ColorFormat_Setup(&f[26], 0, 0, 0, 0, 0, 4, 32, 1);
  // The order of k (8-bit, 16-bit, 16-bit float, 32-bit float) is the `offset` that
  // Gfx_TextureFormatIndex computes. Entries 27 to 34 are for one and two channels, and 41 to 48
  // are their drawable twins, 14 higher.
  const int channelBits[4] = {8, 16, 16, 32};
  const int channelFloat[4] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k) {
    ColorFormat_Setup(&f[27 + k], 0, 0, 0, 0, 0, 1, channelBits[k], channelFloat[k]);
    ColorFormat_Setup(&f[31 + k], 0, 0, 0, 0, 0, 2, channelBits[k], channelFloat[k]);
    ColorFormat_Setup(&f[41 + k], 0, 0, 0, 0, 0, 1, channelBits[k], channelFloat[k]);
    ColorFormat_Setup(&f[45 + k], 0, 0, 0, 0, 0, 2, channelBits[k], channelFloat[k]);
  }
  // Entries 35 to 40 are the drawable counterparts of 6, 7, 9, 24, 25 and 26, with the same
  // layouts.
  ColorFormat_Setup(&f[35], 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0);
  ColorFormat_Setup(&f[36], 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0);
  ColorFormat_Setup(&f[37], 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, 0, 0);
  ColorFormat_Setup(&f[38], 0, 0, 0, 0, 0, 4, 16, 0);
  ColorFormat_Setup(&f[39], 0, 0, 0, 0, 0, 4, 16, 1);
  ColorFormat_Setup(&f[40], 0, 0, 0, 0, 0, 4, 32, 1);
  FormatTable.built = true;
}

}  // namespace

// The tests run by precedence: a format kind decides alone, then one or two channels, then 4 or 8
// bits, and only then the drawable and float choices. So `drawable` has no effect on a format kind
// or on 4-bit and 8-bit formats. Each result lies in 0 to 48, the range of the format table.
int Gfx_TextureFormatIndex(const TextureFormatDesc* desc) {
  const int kind = desc->formatKind;
  if (kind >= 1 && kind <= 11) return 11 + kind;
  const int bits = desc->colorBits;
  const int perChannel = desc->channelBits;
  const bool drawable = desc->drawable != 0;
  if (desc->channelCount == 1 || desc->channelCount == 2) {
    const int base = desc->channelCount == 1 ? 27 : 31;
    // Without a channel size the colour bits are shared out among the channels.
    const int effective = perChannel != 0 ? perChannel : bits / desc->channelCount;
    // Two channels with 32 colour bits and no channel size give 16 bits each, so offset 1 and
    // index 32, or 46 when drawable.
    const int offset = desc->isFloat ? (effective < 32 ? 2 : 3) : (effective < 16 ? 0 : 1);
    return base + offset + (drawable ? 14 : 0);
  }
  if (bits == 4) return desc->alphaChannel ? 2 : desc->alphaTest ? 4 : 0;
  if (bits == 8) return desc->alphaChannel ? 3 : desc->alphaTest ? 5 : 1;
  if (drawable) {
    if (desc->isFloat) return perChannel != 0 ? (perChannel < 32 ? 39 : 40) : (bits < 128 ? 39 : 40);
    if (perChannel > 8) return 38;
    // A drawable format with alpha is 32-bit even when 16 bits were asked for.
    if (desc->alphaChannel || desc->alphaTest) return 37;
    return bits == 16 ? 35 : 36;
  }
  if (desc->isFloat) return perChannel != 0 ? (perChannel < 32 ? 25 : 26) : (bits < 128 ? 25 : 26);
  if (perChannel > 8) return 24;
  // Alpha channel wins over alpha test. 32 bits with an alpha channel give 6 + 2 + 1 = 9; 16 bits
  // with alpha test give 10.
  return 6 + (desc->alphaChannel ? 2 : desc->alphaTest ? 4 : 0) + (bits == 32 ? 1 : 0);
}

// The pointer is into a static table that is filled once, so it stays valid and callers do not
// free it.
const ColorFormat* Gfx_GetTextureColorFormatByIndex(int index) {
  if (index < 0 || index > 48) return nullptr;
  BuildFormatTable();
  return &FormatTable.formats[index];
}

const ColorFormat* Gfx_GetTextureColorFormat(int alphaChannel, int alphaTest, int bits32, int drawable) {
  // The fields left at zero (format kind, channel count, channel bits and float) steer the index
  // to 6 to 11, or to 35 to 37 when drawable.
  TextureFormatDesc desc{};
  desc.alphaChannel = static_cast<uint8_t>(alphaChannel != 0);
  desc.alphaTest = static_cast<uint8_t>(alphaTest != 0);
  desc.colorBits = static_cast<uint8_t>(bits32 ? 32 : 16);
  desc.drawable = static_cast<uint8_t>(drawable != 0);
  return Gfx_GetTextureColorFormatByIndex(Gfx_TextureFormatIndex(&desc));
}

// ---- utility routines --------------------------------------------------------------------------

namespace {
struct WorkBuffer {
  void* data;
  int capacity;
};
// Three scratch buffers shared by index. Each only grows until Gfx_FreeWorkBuffers, so callers
// that use the same index overwrite each other's data.
WorkBuffer WorkBuffers[3];
}  // namespace

int Gfx_GrowWorkBuffer(int index, int size) {
  if (index < 0 || index > 2) return -1;
  WorkBuffer& b = WorkBuffers[index];
  // A size of 0 or less succeeds without allocating, so the buffer may still be null afterwards.
  if (b.capacity >= size) return 0;
  // Growing may move the buffer: a pointer taken earlier from Gfx_GetWorkBuffer must be fetched
  // again. On failure the recorded pointer and capacity stay as they were.
  void* grown = TrackedRealloc(b.data, static_cast<size_t>(size), "VdGraphics", __LINE__);
  if (!grown) return -1;
  b.data = grown;
  b.capacity = size;
  return 0;
}

void* Gfx_GetWorkBuffer(int index) { return index >= 0 && index <= 2 ? WorkBuffers[index].data : nullptr; }

int Gfx_FreeWorkBuffers() {
  for (WorkBuffer& b : WorkBuffers) {
    if (b.data) TrackedFree(b.data);
    // Clearing the record lets a later Gfx_GrowWorkBuffer start afresh and makes a second call
    // harmless.
    b = {nullptr, 0};
  }
  return 0;
}

// Cuts `rect` to `clip` in place. An inverted rectangle first becomes empty at its left or top
// edge. One wholly outside collapses onto the nearest clip edge: 700 to 800 against 0 to 640
// becomes 640 to 640. The answer is 0 even then, so callers must compare the edges to find an
// empty result. `clip` itself must be ordered.
int Gfx_IntersectRect(PixelRect* rect, const PixelRect* clip) {
  if (rect->right < rect->left) rect->right = rect->left;
  if (rect->bottom < rect->top) rect->bottom = rect->top;
  auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v > hi ? hi : v < lo ? lo : v; };
  rect->bottom = clamp(rect->bottom, clip->top, clip->bottom);
  rect->top = clamp(rect->top, clip->top, clip->bottom);
  rect->right = clamp(rect->right, clip->left, clip->right);
  rect->left = clamp(rect->left, clip->left, clip->right);
  return 0;
}

void Gfx_TableSinCos(float angle, float* sine, float* cosine) {
  if (angle >= -10.0f && angle <= 10.0f) {
    // The factor is 65536 steps per turn. Near 12582912 (1.5 * 2^23) neighbouring floats are 1
    // apart, so the addition rounds the step count to a whole number and leaves it in the low
    // mantissa bits. The mask wraps it into one turn, negative angles included: -1 step becomes
    // 65535. Angles up to 10 are about 104304 steps, well inside the span where this spacing
    // holds.
    const float shifted = angle * 10430.3779296875f + 12582912.0f;
    uint32_t bits;
    std::memcpy(&bits, &shifted, 4);
    // A quarter turn gives step 16384; the cosine is the sine 16384 steps further on, here entry
    // 32768, wrapped by the mask.
    const uint32_t i = bits & 0xFFFFu;
    *sine = SineTable[i];
    *cosine = SineTable[(i + 16384u) & 0xFFFFu];
    return;
  }
  // Larger angles, and NaN, which fails both comparisons, are computed without the table.
  SineCosineF(angle, sine, cosine);
}

// Counts 16-bit units before the terminating zero, so a surrogate pair counts as 2. The text must
// not be null.
int Gfx_WideStrLen(const char16_t* text) {
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace VaDed
