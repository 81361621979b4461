// Pixel formats of the library's software images: one record describes a mask format (channels
// cut from a little-endian integer), an 8-bit palette format, or a channel form (a run of 8-, 16- or
// 32-bit channels, integer or float). Every image reader, writer and converter speaks it.
#pragma once
#include <cstdint>

namespace VaDed {

// One palette entry as it lies in memory; read as a little-endian word it is 0xAARRGGBB.
struct ColorPaletteEntry {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t alpha;
};

struct ColorFormat {
  uint8_t kind;          // 0 plain; 1-5 DXT1-DXT5; 6 BC7; 7 BC7 sRGB
  uint8_t channelCount;  // channel form only
  uint8_t channelBits;   // channel form only: 8, 16 or 32
  uint8_t isFloat;       // channel form only
  uint8_t bytesPerPixel;
  uint8_t bitsPerPixel;  // mask form; 0 in a channel form
  uint8_t xShift;
  uint8_t xBits;
  uint8_t redBits, greenBits, blueBits, alphaBits;
  uint8_t redShift, greenShift, blueShift, alphaShift;
  uint32_t redMask, greenMask, blueMask, alphaMask;
  uint32_t xMask;
  uint32_t maxPaletteIndex;
  ColorPaletteEntry palette[256];
};

struct ColorF {
  float red;
  float green;
  float blue;
  float alpha;
};

int ColorFormat_Setup(ColorFormat* format, int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                      uint32_t blueMask, uint32_t alphaMask, int channelCount, int channelBits,
                      int isFloat);

int ColorFormat_SetArgb8(ColorFormat* format);
int ColorFormat_SetXrgb8(ColorFormat* format);
int ColorFormat_SetAbgr8(ColorFormat* format);
int ColorFormat_SetRgb8(ColorFormat* format);
int ColorFormat_SetBgr8(ColorFormat* format);
int ColorFormat_SetR5G6B5(ColorFormat* format);
int ColorFormat_SetX1R5G5B5(ColorFormat* format);
int ColorFormat_SetPal8(ColorFormat* format, int alphaFlag);
int ColorFormat_SetPal8Plain(ColorFormat* format);
int ColorFormat_SetGray8(ColorFormat* format);

int ColorFormat_UpdateXMask(ColorFormat* format);

uint32_t ColorFormat_MakePixel(const ColorFormat* format, int red, int green, int blue, int alpha);
int ColorFormat_SplitPixel(const ColorFormat* format, uint32_t pixel, int* red, int* green,
                           int* blue, int* alpha);

uint32_t PackArgb(int red, int green, int blue, int alpha);

// A colour value of the screen format from 0-255 channels, and the channels of such a value.
uint32_t MakeColorCode(int red, int green, int blue);
int SplitColorCode(uint32_t color, int* red, int* green, int* blue);
ColorF MakeColorF(float red, float green, float blue, float alpha);

}  // namespace VaDed
