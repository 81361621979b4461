// The library's software image: a pixel format, a size, a row pitch and an owned pixel buffer,
// and the base-image module with the lookup tables that the converters and filters share.
#pragma once
#include <cstdint>

#include "VdColorFormat.h"

namespace VaDed {

struct BASEIMAGE {
  ColorFormat colorFormat;
  int32_t width;
  int32_t height;
  int32_t pitch;
  void* pixels;
  int32_t mipmapCount;
  int32_t faceCount;
};

int BaseImage_CreateArgb8(int width, int height, BASEIMAGE* image);
int BaseImage_CreateXrgb8(int width, int height, BASEIMAGE* image);
int BaseImage_CreateRgb8(int width, int height, BASEIMAGE* image);
int BaseImage_CreatePal8(int width, int height, BASEIMAGE* image, int alphaFlag);
int BaseImage_CreateArgbF32(int width, int height, BASEIMAGE* image);
int BaseImage_CreateWithFormat(int width, int height, const ColorFormat* format, BASEIMAGE* image);
int BaseImage_Release(BASEIMAGE* image);

// Bytes of one face with its mip chain; -1 for a kind above 7 (and, for DataSize, a size past 2 GB).
int BaseImage_DataSize(const BASEIMAGE* image);
int64_t BaseImage_FaceBytes(const BASEIMAGE* image);
// Where one level of one face starts in an image's pixels (faces hold all their levels back to
// back; a level's rows follow each other at `pitch`), with the level's size.
struct BaseImageLevel {
  const uint8_t* pixels;
  int pitch;
  int width, height;
};
BaseImageLevel BaseImage_LevelOf(const BASEIMAGE* image, int face, int level);
int BaseImage_MaxPaletteIndex(const BASEIMAGE* image);
uint32_t BaseImage_GetPixelArgb8(const BASEIMAGE* image, int x, int y);
int BaseImage_GetPixelRgba(BASEIMAGE* image, int x, int y, int* red, int* green, int* blue, int* alpha);
int BaseImage_SetPixelRgba(BASEIMAGE* image, int x, int y, int red, int green, int blue, int alpha);
int BaseImage_Fill(BASEIMAGE* image, int red, int green, int blue, int alpha);
int BaseImage_FillRect(BASEIMAGE* image, int x, int y, int w, int h, int red, int green, int blue,
                       int alpha);
int BaseImage_MirrorX(BASEIMAGE* image);
int BaseImage_MirrorY(BASEIMAGE* image);
int BaseImage_MakeSubImage(const BASEIMAGE* source, int x1, int y1, int x2, int y2, BASEIMAGE* result);
int BaseImage_DrawCircle(BASEIMAGE* image, int cx, int cy, int radius, int red, int green, int blue,
                         int alpha, int fillFlag);

// Block-compressed images become A8R8G8B8 in place before any pixel access. Returns 0 when the
// image is (now) plain, -1 when its kind cannot be decompressed.
int BaseImage_EnsurePlain(BASEIMAGE* image);

int InitBaseImageModule();
int TerminateBaseImageModule();

// Tables built once by InitBaseImageModule.
// ClampTable[i + 512] for i from -512 to 767: i clamped to 0..255.
extern uint8_t ClampTable[1280];
// Red from V, green from U, green from V, blue from U, luma; 14 fraction bits.
extern int32_t YuvToRgbTables[5][256];
// [0] product a * b / 255; [1] quotient min(255, 255 * a / b), 0 in column 0.
extern uint8_t MulDiv255Tables[2][256][256];

}  // namespace VaDed
