// Memory images of the software renderer: views onto shared, reference-counted pixel stores, the
// global software draw state with its blend tables, and the plain and stretched blits.
#pragma once
#include <cstdint>

#include "RiZovuVuruz.h"
#include "VdColorFormat.h"
#include "VdPixelConvert.h"

namespace VaDed {

constexpr uint32_t kMemImgInitMarker = 0x12345678u;

// The pixel store shared by the views cut from it.
struct MemImgBase {
  int32_t RefCount;
  int32_t Width;
  int32_t Height;
  int32_t Pitch;
  const ColorFormat* Format;
  uint32_t UseTransColor;
  uint32_t TransColor;  // raw pixel value: 5:6:5 word, 32-bit pixel or palette index
  uint32_t ColorType;   // 0: 16-bit 5:6:5, 1: 32-bit, 2: 8-bit single channel
  uint32_t UsePalette;
  int32_t PaletteCount;
  uint32_t UseAlpha;
  void* Palette;  // 256 entries: 5:6:5 words (colour type 0) or 0x00RRGGBB (colour type 1)
  uint8_t* PixelBuffer;
};

// A view: a rectangle of a store. Held by value by its owner and cleared with zero bytes.
struct MEMIMG {
  uint32_t InitMarker;
  int32_t Width;
  int32_t Height;
  uint8_t* Pixels;
  MemImgBase* Base;
};

struct MemImgDrawStateRecord {
  PixelRect ClipRect;
  int32_t BlendMode;
  int32_t BlendParam;
  uint32_t BrightColor;  // 0x00RRGGBB; low 24 bits all ones means no modulation
};

extern MemImgDrawStateRecord MemImgDrawState;
// floor(x * p / 255), row p, entry x.
extern int32_t MemImgMulTable[256][256];
// Row p, entry k (1..511): (k - 256) * p / 255 rounded toward zero; entry 0 unused.
extern int32_t MemImgDiffMulTable[256][512];
// Blend-image value to blend factor.
extern uint8_t MemImgBorderTable[256];
extern int32_t MemImgDefaultColorType;

int MemImgInit(MEMIMG* view, int width, int height, uint32_t transColor, int colorType, int usePalette,
               int useAlpha);
int MemImgInitDefault(MEMIMG* view, int width, int height, int colorType);
void MemImgMakeSubImage(MEMIMG* subView, const MEMIMG* sourceView, int x, int y, int width, int height);
int MemImgIsValid(const MEMIMG* view);
void MemImgRelease(MEMIMG* view);
const ColorFormat* MemImgColorFormat(int colorType, int alphaFlag, int paletteFlag);
int MemImgSetDefaultColorType(int colorType);

int MemImgSetClipRect(const PixelRect* rect);
int MemImgSetBlendMode(int mode, int param);
int MemImgSetBrightColor(uint32_t color);
int MemImgInitTables();
// The border table's entry for blend value v is clamp(floor(256 v / (range + 1)) + shift, 0, 255),
// with the shift the border gives; the devices weigh their wipes by the same sum.
int MemImgBlendGraphShift(int border, int range);
void MemImgSetBlendGraphTable(int border, int range);

int MemImgLoadBaseImage(const BASEIMAGE* colorImage, const BASEIMAGE* alphaImage, MEMIMG* view, int sourceX,
                        int sourceY, int width, int height, int destX, int destY, int transparentFlag);
int MemImgCopyRect(MEMIMG* destView, const MEMIMG* sourceView, const PixelRect* sourceRect, int destX, int destY);
void MemImgFillColor(MEMIMG* view, const PixelRect* rect, uint32_t value);

void MemImgBlit(MEMIMG* dest, const MEMIMG* source, int x, int y, int transparentFlag, const MEMIMG* blendImage);
void MemImgBlitStretched(MEMIMG* dest, const MEMIMG* source, int x1, int y1, int x2, int y2, int transparentFlag,
                         const MEMIMG* blendImage);

// Turns the vector kernels off (0) or on (1, the default where the processor has them); the
// scalar kernels give the same pixels and are the yardstick the tests measure the others by.
int MemImgSetUseSimd(int flag);

}  // namespace VaDed
