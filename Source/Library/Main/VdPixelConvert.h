// Pixel conversion between any two ColorFormats, and the whole-image helpers built on it.
#pragma once
#include <cstdint>

#include "RiZovuVuruz.h"
#include "VdColorFormat.h"

namespace VaDed {

// Left, top, right, bottom; right and bottom exclusive.
struct PixelRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Copies sourceRect of the source to (destX, destY), converting every pixel. No clipping: both
// rectangles must lie inside their buffers. alphaPixels may be null (no alpha image). keyColor is
// 0xRRGGBB. Returns 0, -1 for an empty rectangle or a pair it cannot convert, or, when indices are
// copied between two 8-bit formats, the largest index copied.
int ConvertPixelRect(void* destPixels, int destPitch, const ColorFormat* destFormat, const void* sourcePixels,
                     int sourcePitch, const ColorFormat* sourceFormat, const void* alphaPixels, int alphaPitch,
                     const ColorFormat* alphaFormat, int destX, int destY, const PixelRect* sourceRect,
                     int alphaFromKey, uint32_t keyColor, int colorOff, int alphaFromRed, int paletteRemap);

int BaseImage_BltWhole(int destX, int destY, BASEIMAGE* source, BASEIMAGE* dest);
int BaseImage_BltRect(int sourceX, int sourceY, int width, int height, int destX, int destY, BASEIMAGE* source,
                      BASEIMAGE* dest);
// Clips x, y, w, h to the image: -1 when it starts past the image or is empty, 0 when nothing is
// left, 1 with the clipped rectangle.
int ClipRectToImage(const BASEIMAGE* image, int x, int y, int w, int h, PixelRect* clipped);
int BaseImage_ClearRect(BASEIMAGE* image, int x, int y, int w, int h);
int BaseImage_PremultiplyAlpha(BASEIMAGE* image);

// The index a palette picture keys out: the first entry whose colour is the key (0xRRGGBB, compared
// as 5:6:5 when sixteenBit is set), or -1 when none is.
int PaletteKeyIndex(const ColorPaletteEntry* palette, uint32_t key, int sixteenBit);

// A pixel value of 1 to 4 bytes, lowest byte first; other sizes read as 0 and write nothing.
uint32_t LoadPixelValue(const uint8_t* p, int bytes);
void StorePixelValue(uint8_t* p, int bytes, uint32_t v);

float HalfToFloat(uint16_t half);
uint16_t FloatToHalf(float value);

int DownsampleHalf(const ColorFormat* format, void* destPixels, int destPitch, const void* sourcePixels,
                   int sourcePitch, int destX, int destY, int sourceX, int sourceY, int sourceWidth,
                   int sourceHeight);

}  // namespace VaDed
