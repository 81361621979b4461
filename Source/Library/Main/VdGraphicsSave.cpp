// Saving the screen or a graph: the rectangle is locked for reading, which gives a base image
// pointing into the pixels, and handed to the image writer of the type asked for.
#include "VdGraphicsSave.h"

#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdChar.h"
#include "VdWideName.h"
#include "VdGraphicsStart.h"
#include "VdImageWriter.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdPixelConvert.h"

namespace VaDed {

namespace {

constexpr const char* kGraphicsSaveSource = "VdGraphicsSave";

// The writer's result: 0 written, -1 when the file could not be written; an unknown type writes
// nothing and is no failure.
int WriteByType(BASEIMAGE* image, const wchar_t* fileName, int type, int jpegQuality, int jpegFlag,
                int pngCompression) {
  switch (type) {
    case 0: return BaseImage_SaveBmp(fileName, image) == 0 ? 0 : -1;
    case 1: return BaseImage_SaveJpeg(fileName, image, jpegQuality, jpegFlag) == 0 ? 0 : -1;
    case 2: return BaseImage_SavePng(fileName, image, pngCompression) == 0 ? 0 : -1;
    case 3: return BaseImage_SaveDds(fileName, image, 0, 0) == 0 ? 0 : -1;
    default: return 0;
  }
}

// The screen and graphs made without an alpha channel have no alpha to save, but a device may
// keep them in a format with one (Direct3D 11 keeps every graph and the back buffer as RGBA, with
// whatever alpha the draws left there): their files are written without it, as the software and
// Direct3D 9 renderers' formats write them.
void DropAlphaUnlessKept(BASEIMAGE* image, const GraphEntry* entry) {
  ColorFormat& f = image->colorFormat;
  if (f.alphaBits == 0 || f.kind != 0 || f.channelCount != 0) return;
  if (entry != nullptr && (entry->origImage == nullptr || entry->origImage->format.alphaChannel)) return;
  ColorFormat_Setup(&f, f.bitsPerPixel, f.redMask, f.greenMask, f.blueMask, 0, 0, 0, 0);
}

bool RectInside(int left, int top, int right, int bottom, int width, int height) {
  return left >= 0 && left < right && right <= width && top >= 0 && top < bottom && bottom <= height;
}

void FreeImages(BASEIMAGE* images, int count) {
  for (int i = 0; i < count; ++i) BaseImage_Release(&images[i]);
  TrackedFree(images);
}

// Every face and mip level of a graph held in textures, written as one DDS file.
int SaveWholeGraphAsDds(int graph, const GraphEntry* entry, const wchar_t* fileName) {
  const TextureFormatDesc& format = entry->origImage->format;
  const int faces = format.cubeMap ? 6 : 1;
  const int levels = format.mipCount > 1 ? format.mipCount : 1;
  const int count = faces * levels;
  auto* images = static_cast<BASEIMAGE*>(TrackedAllocZeroed(sizeof(BASEIMAGE) * count, kGraphicsSaveSource, __LINE__));
  if (!images) {
    LogAddLineUtf16(
        u"描画対象にできるグラフィックハンドル保存処理で使用する BASEIMAGE 構造体配列を保存するためのメモリの確保に失敗しました\n");
    return -1;
  }
  for (int face = 0; face < faces; ++face) {
    for (int level = 0; level < levels; ++level) {
      const int index = face * levels + level;
      int width = 0, height = 0;
      Gfx_CalcMipSize(entry->width, entry->height, level, &width, &height);
      const PixelRect rect{0, 0, width, height};
      BASEIMAGE locked{};
      if (Gfx_LockScreenForRead(&rect, &locked, graph, face, level, 0, 0) != 0) {
        FreeImages(images, index);
        return -1;
      }
      if (BaseImage_CreateWithFormat(width, height, &locked.colorFormat, &images[index]) != 0) {
        Gfx_UnlockScreenForRead();
        LogAddLineUtf16(u"描画対象にできるグラフィックハンドル保存処理で使用するメモリの確保に失敗しました\n");
        FreeImages(images, index + 1);
        return -1;
      }
      BaseImage_BltWhole(0, 0, &locked, &images[index]);
      Gfx_UnlockScreenForRead();
    }
  }
  const int result = BaseImage_SaveDds(fileName, images, format.cubeMap, levels);
  FreeImages(images, count);
  return result;
}

}  // namespace

int Gfx_SaveScreenRectW(int left, int top, int right, int bottom, const wchar_t* fileName, int type, int jpegQuality,
                        int jpegFlag, int pngCompression) {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  if (!fileName || !RectInside(left, top, right, bottom, d.targetWidth, d.targetHeight)) return -1;
  const PixelRect rect{left, top, right, bottom};
  BASEIMAGE locked{};
  if (Gfx_LockScreenForRead(&rect, &locked, -1, -1, -1, 0, 0) != 0) return -1;
  const int target = d.slots[0].target;
  DropAlphaUnlessKept(&locked, target > 0 ? Gfx_FindGraphEntry(target, 0) : nullptr);
  const int written = WriteByType(&locked, fileName, type, jpegQuality, jpegFlag, pngCompression);
  Gfx_UnlockScreenForRead();
  return written;
}

int Gfx_SaveScreenRect(int left, int top, int right, int bottom, const char* fileName, int type, int jpegQuality,
                       int jpegFlag, int pngCompression) {
  const WideFileName name(fileName, kGraphicsSaveSource);
  if (!name.Get()) return -1;
  return Gfx_SaveScreenRectW(left, top, right, bottom, name.Get(), type, jpegQuality, jpegFlag, pngCompression);
}

int Gfx_SaveScreenToFileA(int left, int top, int right, int bottom, const char* fileName, int jpegQuality,
                          int jpegFlag) {
  return Gfx_SaveScreenRect(left, top, right, bottom, fileName, 1, jpegQuality, jpegFlag, -1);
}

int Gfx_SaveGraphRectW(int graph, int left, int top, int right, int bottom, const wchar_t* fileName, int type,
                       int jpegQuality, int jpegFlag, int pngCompression) {
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  if (!entry || !fileName) return -1;
  const bool inTextures = entry->origImage && entry->origImage->format.inTextures;
  if (type == 3 && inTextures && left == 0 && top == 0 && right == entry->width && bottom == entry->height)
    return SaveWholeGraphAsDds(graph, entry, fileName);
  if (!RectInside(left, top, right, bottom, entry->width, entry->height)) return -1;
  const PixelRect rect{left, top, right, bottom};
  BASEIMAGE locked{};
  if (Gfx_LockScreenForRead(&rect, &locked, graph, 0, 0, 0, 0) != 0) return -1;
  DropAlphaUnlessKept(&locked, entry);
  const int written = WriteByType(&locked, fileName, type, jpegQuality, jpegFlag, pngCompression);
  Gfx_UnlockScreenForRead();
  return written;
}

int Gfx_SaveGraphRect(int graph, int left, int top, int right, int bottom, const char* fileName, int type,
                      int jpegQuality, int jpegFlag, int pngCompression) {
  const WideFileName name(fileName, kGraphicsSaveSource);
  if (!name.Get()) return -1;
  return Gfx_SaveGraphRectW(graph, left, top, right, bottom, name.Get(), type, jpegQuality, jpegFlag, pngCompression);
}

int Gfx_SaveScreenToFileB(int graph, int left, int top, int right, int bottom, const char* fileName,
                          int pngCompression) {
  return Gfx_SaveGraphRect(graph, left, top, right, bottom, fileName, 2, 80, 1, pngCompression);
}

}  // namespace VaDed
