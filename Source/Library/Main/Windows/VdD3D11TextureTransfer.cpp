// Images into Direct3D 11 graph textures: block-compressed data and images that bring their own
// levels uploaded as they are, plain images converted into the texture's format with a mip chain
// made by halving, and level 0 with the used area's edge repeated.
#include <algorithm>
#include <cstring>
#include <vector>

#include "VdASyncLoad.h"
#include "VdD3D11Formats.h"
#include "VdD3D11Platform.h"
#include "VdD3D11Texture.h"
#include "VdD3D11TextureKinds.h"
#include "VdGraphicsBackend.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdModel.h"
#include "VdPixelConvert.h"

namespace VaDed {

D3D11TextureCommonBufferRecord Graphics_D3D11_TextureCommonBuffer;

namespace {

bool IsBlockImage(int kind) { return kind == 1 || kind == 3 || kind == 5 || kind == 6 || kind == 7; }

int Halved(int side, int level) { return std::max(side >> level, 1); }

int UpToFour(int v) { return (v + 3) & ~3; }

bool IsWholeTexture(const RECT& r, int width, int height) {
  return r.left == 0 && r.top == 0 && r.right == width && r.bottom == height;
}

void LogBlockRefusal() {
  LogAddLineUtf16(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
}

bool HasAlphaChannels(const ColorFormat& f) { return f.channelCount != 0 ? f.channelCount >= 4 : f.alphaMask != 0; }

// Plain images with the same pixel layout as the texture can be copied byte for byte.
bool SameLayout(const ColorFormat& a, const ColorFormat& b) {
  return a.kind == 0 && b.kind == 0 && a.bytesPerPixel == b.bytesPerPixel && a.channelCount == b.channelCount &&
         a.channelBits == b.channelBits && a.isFloat == b.isFloat && a.redMask == b.redMask &&
         a.greenMask == b.greenMask && a.blueMask == b.blueMask && a.alphaMask == b.alphaMask;
}

// Work memory of one transfer: the common buffer on the main thread, a block of its own for a
// loading thread.
class WorkMemory {
 public:
  WorkMemory() = default;
  WorkMemory(const WorkMemory&) = delete;
  WorkMemory& operator=(const WorkMemory&) = delete;
  ~WorkMemory() {
    if (owned_) TrackedFree(data);
  }
  int Take(size_t bytes, int asyncThread, const char16_t* asyncFailure) {
    if (asyncThread) {
      data = static_cast<uint8_t*>(TrackedAlloc(bytes, __FILE__, __LINE__));
      if (data == nullptr) {
        LogAddLineUtf16(asyncFailure);
        return -1;
      }
      owned_ = true;
      return 0;
    }
    if (Graphics_D3D11_Texture_SetupCommonBuffer(bytes) < 0) return -1;
    data = static_cast<uint8_t*>(Graphics_D3D11_TextureCommonBuffer.pointer);
    return 0;
  }
  uint8_t* data = nullptr;

 private:
  bool owned_ = false;
};

struct Converter {
  const BASEIMAGE* image;
  const BASEIMAGE* alphaImage;  // null without pixels
  const ColorFormat* dest;
  int key;
  uint32_t keyColor;  // 0xRRGGBB
  int alphaFromRed;   // the caller's conversion mode
  // The source rectangle of face `face` converted into `out` at its start.
  void operator()(uint8_t* out, int pitch, int face, const PixelRect& source) const {
    const auto* pixels = static_cast<const uint8_t*>(image->pixels) + static_cast<size_t>(face) * image->height * image->pitch;
    const uint8_t* alpha = nullptr;
    if (alphaImage != nullptr) {
      alpha = static_cast<const uint8_t*>(alphaImage->pixels) +
              static_cast<size_t>(face) * alphaImage->height * alphaImage->pitch;
    }
    ConvertPixelRect(out, pitch, dest, pixels, image->pitch, &image->colorFormat, alpha,
                     alphaImage != nullptr ? alphaImage->pitch : 0,
                     alphaImage != nullptr ? &alphaImage->colorFormat : nullptr, 0, 0, &source, key, keyColor, 0,
                     alphaFromRed, 0);
  }
  // Level `level` of face `face`, whole (width x height), converted into `out` at its start.
  void Level(uint8_t* out, int pitch, int face, int level, int width, int height) const {
    const BaseImageLevel from = BaseImage_LevelOf(image, face, level);
    BaseImageLevel alpha{};
    if (alphaImage != nullptr) alpha = BaseImage_LevelOf(alphaImage, face, level);
    const PixelRect whole{0, 0, width, height};
    ConvertPixelRect(out, pitch, dest, from.pixels, from.pitch, &image->colorFormat, alpha.pixels, alpha.pitch,
                     alphaImage != nullptr ? &alphaImage->colorFormat : nullptr, 0, 0, &whole, key, keyColor, 0,
                     alphaFromRed, 0);
  }
};

// Halves a level of a channel-form format (the float, 16-bit and one- or two-channel textures),
// which DownsampleHalf leaves alone: every channel averaged over the two-by-two square (a side of
// one pixel stays one pixel).
void HalveChannels(const ColorFormat& f, uint8_t* dest, int destPitch, const uint8_t* source, int sourcePitch,
                   int width, int height) {
  const int stepX = width == 1 ? 1 : 2, stepY = height == 1 ? 1 : 2;
  const int size = f.channelBits / 8, bpp = f.bytesPerPixel;
  const auto read = [&](const uint8_t* p) -> double {
    if (f.isFloat && size == 2) {
      uint16_t h = 0;
      std::memcpy(&h, p, 2);
      return HalfToFloat(h);
    }
    if (f.isFloat) {
      float v = 0;
      std::memcpy(&v, p, 4);
      return v;
    }
    if (size == 2) {
      uint16_t v = 0;
      std::memcpy(&v, p, 2);
      return v;
    }
    return *p;
  };
  const auto write = [&](uint8_t* p, double v) {
    if (f.isFloat && size == 2) {
      const uint16_t h = FloatToHalf(static_cast<float>(v));
      std::memcpy(p, &h, 2);
    } else if (f.isFloat) {
      const float x = static_cast<float>(v);
      std::memcpy(p, &x, 4);
    } else if (size == 2) {
      const uint16_t x = static_cast<uint16_t>(v);
      std::memcpy(p, &x, 2);
    } else {
      *p = static_cast<uint8_t>(v);
    }
  };
  for (int y = 0; y < height / stepY; ++y) {
    for (int x = 0; x < width / stepX; ++x) {
      for (int c = 0; c < f.channelCount; ++c) {
        double sum = 0;
        for (int j = 0; j < stepY; ++j) {
          for (int i = 0; i < stepX; ++i) {
            sum += read(source + static_cast<size_t>(y * stepY + j) * sourcePitch + (x * stepX + i) * bpp + c * size);
          }
        }
        const double mean = sum / (stepX * stepY);
        write(dest + static_cast<size_t>(y) * destPitch + x * bpp + c * size, f.isFloat ? mean : static_cast<double>(static_cast<uint32_t>(mean)));
      }
    }
  }
}

Converter MakeConverter(const BASEIMAGE* image, const BASEIMAGE* alphaImage, const ColorFormat* dest,
                        int conversionMode, int keying, uint32_t keyColor) {
  const BASEIMAGE* alpha = alphaImage != nullptr && alphaImage->pixels != nullptr ? alphaImage : nullptr;
  // Keying makes the key colour transparent, which needs an alpha channel and no alpha image.
  const int key = keying && dest != nullptr && HasAlphaChannels(*dest) && alpha == nullptr ? 1 : 0;
  return {image, alpha, dest, key, keyColor, conversionMode};
}

}  // namespace

int Graphics_D3D11_Texture_SetupCommonBuffer(size_t bytes) {
  D3D11TextureCommonBufferRecord& b = Graphics_D3D11_TextureCommonBuffer;
  if (b.size >= bytes && b.pointer != nullptr) return 0;
  Graphics_D3D11_Texture_ReleaseCommonBuffer();
  b.pointer = TrackedAlloc(bytes, __FILE__, __LINE__);
  if (b.pointer == nullptr) {
    LogAddLineUtf16(u"テクスチャに画像を転送するためのメモリの確保に失敗しました[Graphics_D3D11_Texture_SetupCommonBuffer]\n");
    return -1;
  }
  b.size = bytes;
  return 0;
}

void Graphics_D3D11_Texture_ReleaseCommonBuffer() {
  D3D11TextureCommonBufferRecord& b = Graphics_D3D11_TextureCommonBuffer;
  if (b.pointer != nullptr) TrackedFree(b.pointer);
  b.pointer = nullptr;
  b.size = 0;
}

int Graphics_D3D11_BltBmpOrBaseImageToGraph3_AllLevels(const OrigImage* orig, const RECT& sourceRect,
                                                       const RECT& destRect, ID3D11Texture2D* texture,
                                                       int textureWidth, int textureHeight, const BASEIMAGE* image,
                                                       const BASEIMAGE* alphaImage, const ColorFormat* destFormat,
                                                       int conversionMode, int keying, int asyncThread) {
  const int faces = Graphics_D3D11_ImageFaces(orig), levels = Graphics_D3D11_ImageLevels(orig);
  const bool block = IsBlockImage(image->colorFormat.kind);
  const bool whole = IsWholeTexture(destRect, textureWidth, textureHeight);
  // An image with levels enough of the texture's own layout goes in as it is, level by level.
  const bool ownLayout = block ? Graphics_D3D11_BlockFormatOfImageKind(image->colorFormat.kind) ==
                                     Graphics_D3D11_ImageFormat(orig)
                               : destFormat != nullptr && SameLayout(image->colorFormat, *destFormat);
  const bool ownLevels = whole && std::max(image->mipmapCount, 1) >= levels;
  if (ownLevels && ownLayout) {
    for (int face = 0; face < faces; ++face) {
      for (int level = 0; level < levels; ++level) {
        const BaseImageLevel from = BaseImage_LevelOf(image, face, level);
        const int w = Halved(textureWidth, level), h = Halved(textureHeight, level);
        const D3D11_BOX box{0, 0, 0, static_cast<UINT>(block ? UpToFour(w) : w),
                            static_cast<UINT>(block ? UpToFour(h) : h), 1};
        D3D11Api_Context_UpdateSubresource_OnMainThread(texture, Graphics_D3D11_Subresource(orig, face, level), &box,
                                                        from.pixels, static_cast<UINT>(from.pitch), 0, asyncThread);
      }
    }
    return 0;
  }
  // Plain levels of another layout than the texture's keep their own pictures: each is converted
  // on its own (bytes sent as they are would swap or misread the channels).
  if (ownLevels && !block && destFormat != nullptr) {
    const int pitch = destFormat->bytesPerPixel * textureWidth;
    WorkMemory work;
    if (work.Take(static_cast<size_t>(pitch) * textureHeight, asyncThread,
                  u"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n") < 0) {
      return -1;
    }
    const Converter convert = MakeConverter(image, alphaImage, destFormat, conversionMode, keying, orig->transparentColor);
    for (int face = 0; face < faces; ++face) {
      for (int level = 0; level < levels; ++level) {
        const int w = Halved(textureWidth, level), h = Halved(textureHeight, level);
        convert.Level(work.data, pitch, face, level, w, h);
        const D3D11_BOX box{0, 0, 0, static_cast<UINT>(w), static_cast<UINT>(h), 1};
        D3D11Api_Context_UpdateSubresource_OnMainThread(texture, Graphics_D3D11_Subresource(orig, face, level), &box,
                                                        work.data, static_cast<UINT>(pitch), 0, asyncThread);
      }
    }
    return 0;
  }
  if (block || destFormat == nullptr) {
    LogBlockRefusal();
    return 0;
  }
  // Level 0 converted into the first of two areas of the power-of-two size, each further level
  // halved from the area of the level before into the other one.
  const int destWidth = destRect.right - destRect.left, destHeight = destRect.bottom - destRect.top;
  int pw = 1, ph = 1;
  while (pw < destWidth) pw <<= 1;
  while (ph < destHeight) ph <<= 1;
  const int pitch = destFormat->bytesPerPixel * pw;
  const size_t areaBytes = static_cast<size_t>(pitch) * ph;
  WorkMemory work;
  if (work.Take(areaBytes * 2, asyncThread,
                u"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n") < 0) {
    return -1;
  }
  uint8_t* const areas[2] = {work.data, work.data + areaBytes};
  const Converter convert = MakeConverter(image, alphaImage, destFormat, conversionMode, keying, orig->transparentColor);
  const PixelRect source{sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom};
  for (int face = 0; face < faces; ++face) {
    int width = pw, height = ph;
    for (int level = 0; level < levels; ++level) {
      if (level == 0) {
        // Halving reads the area beyond the image where the destination is no power of two: it
        // must hold nothing left from an earlier transfer.
        if (destWidth < pw || destHeight < ph) std::memset(areas[0], 0, areaBytes);
        convert(areas[0], pitch, face, source);
      } else if (destFormat->channelCount != 0) {
        HalveChannels(*destFormat, areas[level % 2], pitch, areas[(level - 1) % 2], pitch, width, height);
      } else {
        DownsampleHalf(destFormat, areas[level % 2], pitch, areas[(level - 1) % 2], pitch, 0, 0, 0, 0, width, height);
      }
      if (level > 0) {
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
      }
      D3D11_BOX box{static_cast<UINT>(destRect.left >> level), static_cast<UINT>(destRect.top >> level), 0,
                    static_cast<UINT>(destRect.right >> level), static_cast<UINT>(destRect.bottom >> level), 1};
      if (box.right == box.left) box.right = box.left + 1;
      if (box.bottom == box.top) box.bottom = box.top + 1;
      D3D11Api_Context_UpdateSubresource_OnMainThread(texture, Graphics_D3D11_Subresource(orig, face, level), &box,
                                                      areas[level % 2], static_cast<UINT>(pitch), 0, asyncThread);
    }
  }
  return 0;
}

int Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(const OrigImage* orig, const RECT& sourceRect,
                                                         const RECT& destRect, ID3D11Texture2D* texture,
                                                         int textureWidth, int textureHeight, int usedWidth,
                                                         int usedHeight, const BASEIMAGE* image,
                                                         const BASEIMAGE* alphaImage, const ColorFormat* destFormat,
                                                         int conversionMode, int keying, int asyncThread) {
  const int faces = Graphics_D3D11_ImageFaces(orig);
  const bool block = IsBlockImage(image->colorFormat.kind);
  const bool whole = IsWholeTexture(destRect, textureWidth, textureHeight);
  // Filtering at the used area's edge of a larger texture must not reach beyond the graph: the
  // last column and row written there are repeated once more.
  const int edgeX = !block && destRect.right == usedWidth && usedWidth < textureWidth ? 1 : 0;
  const int edgeY = !block && destRect.bottom == usedHeight && usedHeight < textureHeight ? 1 : 0;
  const int width = destRect.right - destRect.left, height = destRect.bottom - destRect.top;
  const int bpp = destFormat != nullptr ? destFormat->bytesPerPixel : 0;
  // The work memory spans the tile's used area and its repeated edge; a destination reaching past
  // the used area (a caller's own tile list) widens it so that no converted row runs over.
  const int pitch = (std::max(usedWidth, width) + edgeX) * bpp;
  const int rowsHeld = std::max(usedHeight, height) + edgeY;
  WorkMemory work;
  if (!block && destFormat != nullptr &&
      work.Take(static_cast<size_t>(pitch) * rowsHeld, asyncThread,
                u"テクスチャに画像を転送するためのメモリの確保に失敗しました[Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt]\n") <
          0) {
    return -1;
  }
  const Converter convert = MakeConverter(image, alphaImage, destFormat, conversionMode, keying, orig->transparentColor);
  const PixelRect source{sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom};
  for (int face = 0; face < faces; ++face) {
    if (block) {
      if (!whole || Graphics_D3D11_BlockFormatOfImageKind(image->colorFormat.kind) != Graphics_D3D11_ImageFormat(orig)) {
        LogBlockRefusal();
        continue;
      }
      const BaseImageLevel from = BaseImage_LevelOf(image, face, 0);
      const D3D11_BOX box{0, 0, 0, static_cast<UINT>(textureWidth), static_cast<UINT>(textureHeight), 1};
      D3D11Api_Context_UpdateSubresource_OnMainThread(texture, Graphics_D3D11_Subresource(orig, face, 0), &box,
                                                      from.pixels, static_cast<UINT>(from.pitch), 0, asyncThread);
      continue;
    }
    if (destFormat == nullptr) {
      LogBlockRefusal();
      continue;
    }
    if (height <= 0 || width <= 0) continue;
    convert(work.data, pitch, face, source);
    if (edgeX) {
      for (int y = 0; y < height; ++y) {
        uint8_t* row = work.data + static_cast<size_t>(y) * pitch;
        std::memcpy(row + width * bpp, row + (width - 1) * bpp, static_cast<size_t>(bpp));
      }
    }
    // The repeated row takes the repeated column's pixel with it, so the corner repeats the
    // pixel diagonally above and left of it.
    if (edgeY)
      std::memcpy(work.data + static_cast<size_t>(height) * pitch, work.data + static_cast<size_t>(height - 1) * pitch,
                  static_cast<size_t>(width + edgeX) * bpp);
    const D3D11_BOX box{static_cast<UINT>(destRect.left), static_cast<UINT>(destRect.top), 0,
                        static_cast<UINT>(destRect.right + edgeX), static_cast<UINT>(destRect.bottom + edgeY), 1};
    D3D11Api_Context_UpdateSubresource_OnMainThread(texture, Graphics_D3D11_Subresource(orig, face, 0), &box, work.data,
                                                    static_cast<UINT>(pitch), 0, asyncThread);
  }
  return 0;
}

namespace {

// Copies each tile's share of an image into the tile's texture.
int TransferParts(OrigImage* orig, const ImageTransferPart* parts, int count, const BASEIMAGE* image,
                  const BASEIMAGE* alphaImage, int conversionMode, int keying, int asyncThread) {
  const ColorFormat* destFormat = Graphics_D3D11_ColorFormatOfDxgi(Graphics_D3D11_ImageFormat(orig));
  const bool block = image->colorFormat.kind >= 1 && image->colorFormat.kind <= 7;
  const int levels = Graphics_D3D11_ImageLevels(orig);
  for (int i = 0; i < count; ++i) {
    const ImageTransferPart& p = parts[i];
    const TextureTile& tile = orig->tiles[p.tile];
    const Graphics_D3D11_TextureRecord* objects = tile.backend != nullptr ? D3D11Tile(&tile) : nullptr;
    if (objects == nullptr || objects->texture == nullptr) continue;
    RECT source{p.source.left, p.source.top, p.source.right, p.source.bottom};
    RECT dest{p.toX, p.toY, p.toX + (p.source.right - p.source.left), p.toY + (p.source.bottom - p.source.top)};
    // Blocks are whole 4 x 4 squares: a block image's rectangles cover the blocks they touch.
    if (block) {
      for (LONG* edge : {&source.left, &source.top, &source.right, &source.bottom, &dest.left, &dest.top, &dest.right,
                         &dest.bottom}) {
        *edge = UpToFour(*edge);
      }
    }
    const int result =
        levels < 2 ? Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(
                         orig, source, dest, objects->texture, tile.textureWidth, tile.textureHeight, tile.usedWidth,
                         tile.usedHeight, image, alphaImage, destFormat, conversionMode, keying, asyncThread)
                   : Graphics_D3D11_BltBmpOrBaseImageToGraph3_AllLevels(orig, source, dest, objects->texture,
                                                                        tile.textureWidth, tile.textureHeight, image,
                                                                        alphaImage, destFormat, conversionMode, keying,
                                                                        asyncThread);
    if (result < 0) return -1;
  }
  return 0;
}

bool StartTransfer(const OrigImage* orig, const PixelRect& sourceRect) {
  if (D3D11Api.device == nullptr || D3D11Api_FailsForTesting("ImageTransfer")) return false;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  return orig != nullptr;
}

}  // namespace

int Graphics_D3D11_BltImageToGraph(const PixelRect& sourceRect, int destX, int destY, int graph,
                                   const BASEIMAGE* image, const BASEIMAGE* alphaImage, int conversionMode, int keying,
                                   int wholeImage, int async) {
  if (D3D11Api.device == nullptr) return -1;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  if (sourceRect.right - sourceRect.left <= 0 || sourceRect.bottom - sourceRect.top <= 0) return 0;
  // An asynchronous load's own graph is still pending: neither the loading thread nor the main
  // thread running the load may wait for it. The device calls go to the main thread only from a
  // loading thread.
  GraphEntry* entry = Gfx_FindGraphEntry(graph, async);
  if (entry == nullptr || entry->origImage == nullptr) return -1;
  return Graphics_D3D11_BltImageToGraphEntry(entry, sourceRect, destX, destY, image, alphaImage, conversionMode, keying,
                                             wholeImage,
                                             IsAsyncLoadThread());
}

int Graphics_D3D11_BltImageToGraphEntry(GraphEntry* entry, const PixelRect& sourceRect, int destX, int destY,
                                        const BASEIMAGE* image, const BASEIMAGE* alphaImage, int conversionMode,
                                        int keying, int wholeImage, int asyncThread) {
  OrigImage* orig = entry->origImage;
  if (!StartTransfer(orig, sourceRect)) return -1;
  if (sourceRect.right - sourceRect.left <= 0 || sourceRect.bottom - sourceRect.top <= 0) return 0;
  std::vector<ImageTransferPart> parts(static_cast<size_t>(std::max(orig->tileCount, 1)));
  const int count = Gfx_ImageTransferParts(entry, sourceRect, destX, destY, wholeImage, parts.data(),
                                           static_cast<int>(parts.size()));
  return TransferParts(orig, parts.data(), count, image, alphaImage, conversionMode, keying, asyncThread);
}

int Graphics_D3D11_BltImageToTiles(OrigImage* orig, const PixelRect& sourceRect, int baseX, int baseY,
                                   const BASEIMAGE* image, const BASEIMAGE* alphaImage, int keying, int asyncThread) {
  if (!StartTransfer(orig, sourceRect)) return -1;
  if (sourceRect.right - sourceRect.left <= 0 || sourceRect.bottom - sourceRect.top <= 0) return 0;
  std::vector<ImageTransferPart> parts;
  for (int i = 0; i < orig->tileCount; ++i) {
    ImageTransferPart p{};
    if (Gfx_ClipPartRectF(&sourceRect, baseX, baseY, &orig->tiles[i], &p.source, &p.toX, &p.toY) < 0) continue;
    p.tile = i;
    parts.push_back(p);
  }
  return TransferParts(orig, parts.data(), static_cast<int>(parts.size()), image, alphaImage, 0, keying, asyncThread);
}

}  // namespace VaDed
