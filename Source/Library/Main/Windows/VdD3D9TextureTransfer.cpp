// Images into Direct3D 9 graph textures: every level and face of a tile (block-compressed data
// copied as it is, plain images converted and halved into a mip chain), level 0 with the used
// area's edge repeated, and the image-to-graph transfer that picks the way for each tile.
#include <algorithm>
#include <cstring>
#include <vector>

#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Format.h"
#include "VdD3D9Pool.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdMipBands.h"
#include "VdModel.h"
#include "VdPixelConvert.h"

namespace VaDed {

namespace {

// A mip chain made by halving takes a band of rows at a time, within this many bytes of work.
constexpr size_t kMipBandBytes = size_t{16} << 20;

bool IsBlockKind(int kind) { return kind >= 1 && kind <= 5; }

int BlockCodeOfKind(int kind) { return static_cast<int>(MAKEFOURCC('D', 'X', 'T', '0' + kind)); }

bool IsBlockFormat(int format) {
  for (int kind = 1; kind <= 5; ++kind)
    if (format == BlockCodeOfKind(kind)) return true;
  return false;
}

int HalvedD3D9(int side, int level) { return std::max(side >> level, 1); }

using ImageLevel = BaseImageLevel;

ImageLevel LevelOf(const BASEIMAGE* image, int face, int level) { return BaseImage_LevelOf(image, face, level); }

// One level of one face opened for writing: the texture locked in place, or a lent
// system-memory surface of the level's size that is moved into the level when closed.
class LevelWrite {
 public:
  LevelWrite(IDirect3DBaseTexture9* texture, bool cube, int face, int level, const RECT* rect, bool throughSurface,
             int levelWidth, int levelHeight, int format)
      : texture_(texture), cube_(cube), face_(face), level_(level) {
    if (rect) rect_ = *rect;
    else rect_ = {0, 0, levelWidth, levelHeight};
    D3DLOCKED_RECT locked{};
    if (throughSurface) {
      pooled_ = Graphics_D3D9_LendSysMemSurface(levelWidth, levelHeight, format);
      if (pooled_ < 0) {
        notLent = true;
        return;
      }
      surface_ = static_cast<IDirect3DSurface9*>(Graphics_D3D9_SysMemSurfacePool.entries[pooled_].object);
      // The surface's old contents are of no use: only the rectangle moves on.
      if (D3D9Api_Surface_LockRect(surface_, &locked, &rect_, D3DLOCK_DISCARD) != D3D_OK &&
          D3D9Api_Surface_LockRect(surface_, &locked, &rect_, 0) != D3D_OK) {
        Graphics_D3D9_SysMemSurfacePool_Return(pooled_, 0);
        pooled_ = -1;
        return;
      }
    } else if (cube_) {
      if (D3D9Api_CubeTexture_LockRect_OnMainThread(static_cast<IDirect3DCubeTexture9*>(texture_),
                                                    static_cast<D3DCUBEMAP_FACES>(face_), level_, &locked, rect, 0,
                                                    0) != D3D_OK)
        return;
    } else if (D3D9Api_Texture_LockRect_OnMainThread(static_cast<IDirect3DTexture9*>(texture_), level_, &locked, rect,
                                                     0, 0) != D3D_OK) {
      return;
    }
    bits = static_cast<uint8_t*>(locked.pBits);
    pitch = locked.Pitch;
  }
  ~LevelWrite() {
    if (!bits) return;
    if (pooled_ < 0) {
      if (cube_) D3D9Api_CubeTexture_UnlockRect_OnMainThread(static_cast<IDirect3DCubeTexture9*>(texture_),
                                                             static_cast<D3DCUBEMAP_FACES>(face_), level_, 0);
      else D3D9Api_Texture_UnlockRect_OnMainThread(static_cast<IDirect3DTexture9*>(texture_), level_, 0);
      return;
    }
    D3D9Api_Surface_UnlockRect(surface_);
    IDirect3DSurface9* levelSurface = nullptr;
    const HRESULT got =
        cube_ ? D3D9Api_CubeTexture_GetCubeMapSurface_OnMainThread(static_cast<IDirect3DCubeTexture9*>(texture_),
                                                                   static_cast<D3DCUBEMAP_FACES>(face_), level_,
                                                                   &levelSurface, 0)
              : D3D9Api_Texture_GetSurfaceLevel(static_cast<IDirect3DTexture9*>(texture_), level_, &levelSurface);
    if (got == D3D_OK && levelSurface) {
      const POINT at{rect_.left, rect_.top};
      D3D9Api_Device_UpdateSurface_OnMainThread(surface_, &rect_, levelSurface, &at, 0);
      GraphicsApi_ReleaseObject(levelSurface);
    }
    Graphics_D3D9_SysMemSurfacePool_Return(pooled_, 0);
  }
  LevelWrite(const LevelWrite&) = delete;
  LevelWrite& operator=(const LevelWrite&) = delete;

  uint8_t* bits = nullptr;
  int pitch = 0;
  bool notLent = false;  // no system-memory surface came, as against one that would not lock

 private:
  IDirect3DBaseTexture9* texture_;
  bool cube_;
  int face_, level_;
  RECT rect_{};
  int pooled_ = -1;
  IDirect3DSurface9* surface_ = nullptr;
};

// Block rows of a block-compressed level copied as they are, whatever the locked pitch.
void CopyBlockRows(uint8_t* dest, int destPitch, const ImageLevel& from) {
  const int rows = (from.height + 3) / 4;
  const int bytes = std::min(from.pitch, destPitch);
  for (int y = 0; y < rows; ++y) std::memcpy(dest + y * destPitch, from.pixels + y * from.pitch, bytes);
}

// The key turns pixels transparent only where the texture keeps alpha and no alpha image does.
int KeyFlag(int keying, const ColorFormat* destFormat, const BASEIMAGE* alphaImage) {
  return keying && destFormat->alphaBits != 0 && !(alphaImage && alphaImage->pixels) ? 1 : 0;
}

// `conversionMode` is the caller's, handed to the converter as its alpha-from-red flag.
int ConvertPixels(void* dest, int destPitch, const ColorFormat* destFormat, const void* source, int sourcePitch,
            const ColorFormat* sourceFormat, const void* alpha, int alphaPitch, const ColorFormat* alphaFormat,
            const PixelRect& from, int key, uint32_t keyColor = 0, int conversionMode = 0) {
  return ConvertPixelRect(dest, destPitch, destFormat, source, sourcePitch, sourceFormat, alpha, alphaPitch,
                          alphaFormat, 0, 0, &from, key, keyColor, 0, conversionMode, 0);
}

void LogBlockRefusalD3D9() {
  LogAddLineUtf16(u"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
}

RECT Shifted(const RECT& r, int level) {
  RECT s{r.left >> level, r.top >> level, r.right >> level, r.bottom >> level};
  if (s.right == s.left) s.right = s.left + 1;
  if (s.bottom == s.top) s.bottom = s.top + 1;
  return s;
}

}  // namespace

int Graphics_D3D9_BltBmpOrBaseImageToGraph3_AllLevels(const OrigImage* orig, const RECT& sourceRect,
                                                      const RECT& destRect, int throughSurface,
                                                      IDirect3DBaseTexture9* texture, int textureWidth,
                                                      int textureHeight, const BASEIMAGE* image,
                                                      const BASEIMAGE* alphaImage, const ColorFormat* destFormat,
                                                      int conversionMode, int keying) {
  const bool cube = orig->format.cubeMap != 0;
  const int faces = cube ? 6 : 1;
  const int levels = Graphics_D3D9_OrigLevels(orig);
  const int format = Graphics_D3D9_OrigTextureFormat(orig);
  const int kind = image->colorFormat.kind;
  const bool whole = destRect.left == 0 && destRect.top == 0 && destRect.right == textureWidth &&
                     destRect.bottom == textureHeight;
  const int imageLevels = std::max(image->mipmapCount, 1);
  const char16_t* lockFailure =
      cube ? u"キューブマップミップマップテクスチャのロックに失敗しました\n" : u"ミップマップテクスチャのロックに失敗しました\n";
  if (IsBlockKind(kind) && whole && imageLevels >= levels && format == BlockCodeOfKind(kind)) {
    for (int face = 0; face < faces; ++face) {
      for (int level = 0; level < levels; ++level) {
        LevelWrite write(texture, cube, face, level, nullptr, throughSurface != 0, HalvedD3D9(textureWidth, level),
                         HalvedD3D9(textureHeight, level), format);
        if (!write.bits) {
          LogAddLineUtf16(lockFailure);
          return -1;
        }
        CopyBlockRows(write.bits, write.pitch, LevelOf(image, face, level));
      }
    }
    return 0;
  }
  if (IsBlockFormat(format) || IsBlockKind(kind) || !destFormat) {
    LogBlockRefusalD3D9();
    return 0;
  }
  const bool withAlpha = alphaImage && alphaImage->pixels;
  const int key = KeyFlag(keying, destFormat, alphaImage);
  const int destWidth = destRect.right - destRect.left, destHeight = destRect.bottom - destRect.top;
  if (imageLevels >= levels) {
    // The image brings its own levels: each level's rectangle is converted to its level at the
    // halved place. Bytes sent as they are would misread another layout's channels, shear the
    // rows of another size, land outside a part, and drop an alpha image or a blend image's
    // alpha from red.
    const bool alphaLevels = withAlpha && std::max(alphaImage->mipmapCount, 1) >= levels;
    for (int face = 0; face < faces; ++face) {
      for (int level = 0; level < levels; ++level) {
        const ImageLevel from = LevelOf(image, face, level);
        const int lw = HalvedD3D9(textureWidth, level), lh = HalvedD3D9(textureHeight, level);
        RECT to = Shifted(destRect, level);
        const PixelRect source{sourceRect.left >> level, sourceRect.top >> level,
                               (sourceRect.left >> level) + std::min<int>(to.right - to.left, from.width),
                               (sourceRect.top >> level) + std::min<int>(to.bottom - to.top, from.height)};
        to.right = std::min<LONG>(to.left + (source.right - source.left), lw);
        to.bottom = std::min<LONG>(to.top + (source.bottom - source.top), lh);
        if (to.right <= to.left || to.bottom <= to.top) continue;
        LevelWrite write(texture, cube, face, level, &to, throughSurface != 0, lw, lh, format);
        if (!write.bits) {
          LogAddLineUtf16(lockFailure);
          return -1;
        }
        // An alpha image without levels of its own serves level 0 only.
        ImageLevel alpha{};
        if (alphaLevels || (withAlpha && level == 0)) alpha = LevelOf(alphaImage, face, alphaLevels ? level : 0);
        ConvertPixels(write.bits, write.pitch, destFormat, from.pixels, from.pitch, &image->colorFormat, alpha.pixels,
                alpha.pitch, alpha.pixels ? &alphaImage->colorFormat : nullptr, source, key, orig->transparentColor,
                conversionMode);
      }
    }
    return 0;
  }
  // Fewer levels than the texture: level 0 converted, each further one halved from the one before,
  // band by band through a bounded work area.
  int pw = 1, ph = 1;
  while (pw < destWidth) pw <<= 1;
  while (ph < destHeight) ph <<= 1;
  const MipBandPlan plan = PlanMipBands(pw, ph, destFormat->bytesPerPixel, levels, kMipBandBytes);
  struct Work {
    uint8_t* data;
    ~Work() { TrackedFree(data); }
  } work{static_cast<uint8_t*>(TrackedAlloc(plan.WorkBytes(), __FILE__, __LINE__))};
  if (work.data == nullptr) {
    LogAddLineUtf16(u"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n");
    return -1;
  }
  const PixelRect source{sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom};
  const auto halve = [&](uint8_t* to, int toPitch, const uint8_t* from, int fromPitch, int w, int h) {
    DownsampleHalf(destFormat, to, toPitch, from, fromPitch, 0, 0, 0, 0, w, h);
  };
  for (int face = 0; face < faces; ++face) {
    const auto* pixels = static_cast<const uint8_t*>(image->pixels) + static_cast<size_t>(face) * image->height * image->pitch;
    const auto* alpha = withAlpha ? static_cast<const uint8_t*>(alphaImage->pixels) +
                                        static_cast<size_t>(face) * alphaImage->height * alphaImage->pitch
                                  : nullptr;
    const auto convertRows = [&](uint8_t* rows, int pitch, int top, int count) {
      ConvertPixels(rows, pitch, destFormat, pixels, image->pitch, &image->colorFormat, alpha,
                    withAlpha ? alphaImage->pitch : 0, withAlpha ? &alphaImage->colorFormat : nullptr,
                    {source.left, source.top + top, source.right, source.top + top + count}, key,
                    orig->transparentColor, conversionMode);
    };
    // Rows [first, end) of the level's area, clipped to the level's rectangle.
    const auto put = [&](int level, int first, int end, const uint8_t* rows, int rowPitch) {
      RECT to = Shifted(destRect, level);
      to.right = std::min<LONG>(to.right, HalvedD3D9(textureWidth, level));
      to.bottom = std::min<LONG>(to.bottom, HalvedD3D9(textureHeight, level));
      const int last = std::min<int>(end, to.bottom - to.top);
      if (first >= last) return true;
      to.bottom = to.top + last;
      to.top += first;
      LevelWrite write(texture, cube, face, level, &to, throughSurface != 0, HalvedD3D9(textureWidth, level),
                       HalvedD3D9(textureHeight, level), format);
      if (!write.bits) {
        LogAddLineUtf16(write.notLent ? u"ミップマップテクスチャ用のメモリサーフェスの取得に失敗しました\n" : lockFailure);
        return false;
      }
      const PixelRect part{0, 0, to.right - to.left, to.bottom - to.top};
      ConvertPixels(write.bits, write.pitch, destFormat, rows, rowPitch, destFormat, nullptr, 0, nullptr, part, 0);
      return true;
    };
    if (!MakeMipChainInBands(plan, work.data, pw, ph, levels, destHeight, convertRows, halve, put)) return -1;
  }
  return 0;
}

int Graphics_D3D9_BltBmpOrBaseImageToGraph3_NoMipMapBlt(const OrigImage* orig, const RECT& sourceRect,
                                                        const RECT& destRect, int throughSurface,
                                                        IDirect3DBaseTexture9* texture, int textureWidth,
                                                        int textureHeight, int usedWidth, int usedHeight,
                                                        const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                                        const ColorFormat* destFormat, int conversionMode, int keying) {
  const bool cube = orig->format.cubeMap != 0;
  const int faces = cube ? 6 : 1;
  const int format = Graphics_D3D9_OrigTextureFormat(orig);
  const int kind = image->colorFormat.kind;
  const bool whole = destRect.left == 0 && destRect.top == 0 && destRect.right == textureWidth &&
                     destRect.bottom == textureHeight;
  const bool withAlpha = alphaImage && alphaImage->pixels;
  // Filtering at the used area's edge of a larger texture must not reach beyond the graph: the
  // last column and row written there are repeated once more.
  const int edgeX = destRect.right == usedWidth && usedWidth < textureWidth ? 1 : 0;
  const int edgeY = destRect.bottom == usedHeight && usedHeight < textureHeight ? 1 : 0;
  for (int face = 0; face < faces; ++face) {
    if (IsBlockKind(kind)) {
      if (!whole || format != BlockCodeOfKind(kind)) {
        LogBlockRefusalD3D9();
        continue;
      }
      LevelWrite write(texture, cube, face, 0, nullptr, throughSurface != 0, textureWidth, textureHeight, format);
      if (!write.bits) {
        LogAddLineUtf16(u"テクスチャのロックに失敗しました\n");
        return -1;
      }
      CopyBlockRows(write.bits, write.pitch, LevelOf(image, face, 0));
      continue;
    }
    if (IsBlockFormat(format) || !destFormat) {
      LogBlockRefusalD3D9();
      continue;
    }
    const RECT lock{destRect.left, destRect.top, destRect.right + edgeX, destRect.bottom + edgeY};
    LevelWrite write(texture, cube, face, 0, &lock, throughSurface != 0, textureWidth, textureHeight, format);
    if (!write.bits) {
      LogAddLineUtf16(u"テクスチャのロックに失敗しました\n");
      return -1;
    }
    const auto* pixels =
        static_cast<const uint8_t*>(image->pixels) + static_cast<size_t>(face) * image->height * image->pitch;
    const auto* alpha = withAlpha ? static_cast<const uint8_t*>(alphaImage->pixels) +
                                        static_cast<size_t>(face) * alphaImage->height * alphaImage->pitch
                                  : nullptr;
    const PixelRect source{sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom};
    ConvertPixels(write.bits, write.pitch, destFormat, pixels, image->pitch, &image->colorFormat, alpha,
            withAlpha ? alphaImage->pitch : 0, withAlpha ? &alphaImage->colorFormat : nullptr, source,
            KeyFlag(keying, destFormat, alphaImage), orig->transparentColor, conversionMode);
    const int bpp = destFormat->bytesPerPixel;
    const int cols = destRect.right - destRect.left, rows = destRect.bottom - destRect.top;
    if (edgeX) {
      for (int y = 0; y < rows; ++y) {
        uint8_t* row = write.bits + y * write.pitch;
        std::memcpy(row + cols * bpp, row + (cols - 1) * bpp, bpp);
      }
    }
    if (edgeY) {
      std::memcpy(write.bits + rows * write.pitch, write.bits + (rows - 1) * write.pitch,
                  static_cast<size_t>(cols + edgeX) * bpp);
    }
  }
  return 0;
}

namespace {

// A render graph of one face and one level whose transfer got no system-memory surface: each tile's
// share goes into a system-memory texture of the tile's size, which one update moves to the device.
int RenderGraphTransferThroughTextures(OrigImage* orig, const ImageTransferPart* parts, int count,
                                       const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                       const ColorFormat* destFormat, int format, int keying) {
  const bool withAlpha = alphaImage && alphaImage->pixels;
  for (int i = 0; i < count; ++i) {
    const ImageTransferPart& p = parts[i];
    const TextureTile& tile = orig->tiles[p.tile];
    auto* texture = static_cast<IDirect3DTexture9*>(Graphics_D3D9_TileBaseTexture(&tile));
    if (!texture) continue;
    IDirect3DTexture9* memory = nullptr;
    if (D3D9Api_Device_CreateTexture(tile.textureWidth, tile.textureHeight, 1, 0, static_cast<D3DFORMAT>(format),
                                     D3DPOOL_SYSTEMMEM, &memory, nullptr) != D3D_OK) {
      LogAddLineUtf16(u"画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
      return -1;
    }
    const RECT at{p.toX, p.toY, p.toX + (p.source.right - p.source.left), p.toY + (p.source.bottom - p.source.top)};
    D3DLOCKED_RECT locked{};
    HRESULT result = D3D9Api_Texture_LockRect_OnMainThread(memory, 0, &locked, &at, 0, 0);
    if (result == D3D_OK) {
      ConvertPixels(locked.pBits, locked.Pitch, destFormat, image->pixels, image->pitch, &image->colorFormat,
                    withAlpha ? alphaImage->pixels : nullptr, withAlpha ? alphaImage->pitch : 0,
                    withAlpha ? &alphaImage->colorFormat : nullptr, p.source, KeyFlag(keying, destFormat, alphaImage),
                    orig->transparentColor);
      D3D9Api_Texture_UnlockRect_OnMainThread(memory, 0, 0);
      // The lock marked only the written rectangle dirty: the update moves no other texel.
      result = D3D9Api_Device_UpdateTexture(memory, texture);
    }
    GraphicsApi_ReleaseObject(memory);
    if (result != D3D_OK) {
      LogAddLineUtf16(u"描画可能テクスチャへの画像の転送に失敗しました\n");
      return -1;
    }
    if (IDirect3DSurface9* samples = Graphics_D3D9_TileMultisampleSurface(&tile))
      D3D9Api_Device_StretchRect(Graphics_D3D9_TileFaceSurface(&tile, 0), nullptr, samples, nullptr, D3DTEXF_NONE);
  }
  return 0;
}

// A system-memory surface of its own for one face of a render-graph transfer, or null. It is made
// the way the pool makes its surfaces, so the pool's stand-ins for the device make it too.
IDirect3DSurface9* MakeFaceSurface(int width, int height, int format) {
  if (Graphics_D3D9_PoolHooksForTesting) {
    D3D9SurfacePoolEntry made{};
    made.width = static_cast<int16_t>(width);
    made.height = static_cast<int16_t>(height);
    made.format = format;
    return Graphics_D3D9_PoolHooksForTesting->createSurface(&made) == 0
               ? static_cast<IDirect3DSurface9*>(made.object)
               : nullptr;
  }
  IDirect3DSurface9* surface = nullptr;
  if (D3D9Api_Device_CreateOffscreenPlainSurface(width, height, static_cast<D3DFORMAT>(format), D3DPOOL_SYSTEMMEM,
                                                 &surface, nullptr) != D3D_OK)
    return nullptr;
  return surface;
}

// A render graph takes the rectangle through one system-memory surface per face, made for this
// transfer and released at its end, moved into the level-0 surface of each face of every tile it
// touches (and into a multisampled tile's samples, which are what its draws and reads see).
int RenderGraphTransfer(OrigImage* orig, const PixelRect& sourceRect, const ImageTransferPart* parts, int count,
                        const BASEIMAGE* image, const BASEIMAGE* alphaImage, const ColorFormat* destFormat, int format,
                        int keying) {
  const int width = sourceRect.right - sourceRect.left, height = sourceRect.bottom - sourceRect.top;
  const int faces = image->faceCount == 6 && orig->format.cubeMap ? 6 : 1;
  const bool withAlpha = alphaImage && alphaImage->pixels;
  IDirect3DSurface9* surfaces[6] = {};
  const auto giveBack = [&] {
    for (IDirect3DSurface9*& surface : surfaces) {
      if (surface) GraphicsApi_ReleaseObject(surface);
      surface = nullptr;
    }
  };
  for (int face = 0; face < faces; ++face) {
    surfaces[face] = MakeFaceSurface(width, height, format);
    if (!surfaces[face]) {
      giveBack();
      if (faces == 1 && Graphics_D3D9_OrigLevels(orig) == 1)
        return RenderGraphTransferThroughTextures(orig, parts, count, image, alphaImage, destFormat, format, keying);
      LogAddLineUtf16(u"画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
      return -1;
    }
    IDirect3DSurface9* surface = surfaces[face];
    D3DLOCKED_RECT locked{};
    if (D3D9Api_Surface_LockRect(surface, &locked, nullptr, 0) != D3D_OK) {
      giveBack();
      return -1;
    }
    const auto* pixels =
        static_cast<const uint8_t*>(image->pixels) + static_cast<size_t>(face) * image->height * image->pitch;
    const auto* alpha = withAlpha ? static_cast<const uint8_t*>(alphaImage->pixels) +
                                        static_cast<size_t>(face) * alphaImage->height * alphaImage->pitch
                                  : nullptr;
    ConvertPixels(locked.pBits, locked.Pitch, destFormat, pixels, image->pitch, &image->colorFormat, alpha,
            withAlpha ? alphaImage->pitch : 0, withAlpha ? &alphaImage->colorFormat : nullptr, sourceRect,
            KeyFlag(keying, destFormat, alphaImage), orig->transparentColor);
    D3D9Api_Surface_UnlockRect(surface);
  }
  for (int i = 0; i < count; ++i) {
    const ImageTransferPart& p = parts[i];
    const TextureTile& tile = orig->tiles[p.tile];
    // The surfaces hold the source rectangle from their top-left corner.
    const RECT part{p.source.left - sourceRect.left, p.source.top - sourceRect.top, p.source.right - sourceRect.left,
                    p.source.bottom - sourceRect.top};
    const POINT at{p.toX, p.toY};
    for (int face = 0; face < faces; ++face) {
      IDirect3DSurface9* surface = surfaces[face];
      IDirect3DSurface9* targets[2] = {Graphics_D3D9_TileFaceSurface(&tile, face),
                                       face == 0 ? Graphics_D3D9_TileMultisampleSurface(&tile) : nullptr};
      for (IDirect3DSurface9* target : targets) {
        if (target && D3D9Api_Device_UpdateSurface_OnMainThread(surface, &part, target, &at, 0) != D3D_OK) {
          // The device takes no system-memory update into samples: the level-0 surface, already
          // written, is copied over them instead.
          if (target == targets[1] &&
              D3D9Api_Device_StretchRect(targets[0], nullptr, target, nullptr, D3DTEXF_NONE) == D3D_OK)
            continue;
          giveBack();
          LogAddLineUtf16(u"描画可能テクスチャへの画像の転送に失敗しました\n");
          return -1;
        }
      }
    }
  }
  giveBack();
  return 0;
}

}  // namespace

int Graphics_D3D9_BltImageToGraph(GraphEntry* entry, const PixelRect* sourceRect, int destX, int destY,
                                  const BASEIMAGE* image, const BASEIMAGE* alphaImage, int keying, int wholeImage) {
  if (!D3D9Api.device) return -1;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  Graphics_D3D9_EnsureSceneEnded();
  const int width = sourceRect->right - sourceRect->left;
  const int height = sourceRect->bottom - sourceRect->top;
  if (width <= 0 || height <= 0) return 0;
  if (!entry || !entry->origImage) return -1;
  OrigImage* orig = entry->origImage;
  const int format = Graphics_D3D9_OrigTextureFormat(orig);
  const ColorFormat* destFormat = Graphics_D3D9_ColorFormatOfD3DFormat(format);
  std::vector<ImageTransferPart> parts(static_cast<size_t>(std::max(orig->tileCount, 1)));
  const int count =
      Gfx_ImageTransferParts(entry, *sourceRect, destX, destY, wholeImage, parts.data(), static_cast<int>(parts.size()));
  if (orig->format.drawable) {
    if (!destFormat) return -1;
    return RenderGraphTransfer(orig, *sourceRect, parts.data(), count, image, alphaImage, destFormat, format, keying);
  }
  const int levels = Graphics_D3D9_OrigLevels(orig);
  for (int i = 0; i < count; ++i) {
    const ImageTransferPart& p = parts[i];
    const int t = p.tile;
    const TextureTile& tile = orig->tiles[t];
    IDirect3DBaseTexture9* texture = Graphics_D3D9_TileBaseTexture(&tile);
    if (!texture) continue;
    const RECT source{p.source.left, p.source.top, p.source.right, p.source.bottom};
    const RECT dest{p.toX, p.toY, p.toX + (p.source.right - p.source.left), p.toY + (p.source.bottom - p.source.top)};
    // A write over the tile's whole used area goes to a lent system-memory twin of the texture
    // and moves to the device in one update; a part is written through lent surfaces. A managed
    // texture is locked and written in place: the device takes no update into it.
    const bool managed = Graphics_D3D9_OrigTexturePool(orig) == D3DPOOL_MANAGED;
    const bool whole = dest.left == 0 && dest.top == 0 && dest.right == tile.usedWidth && dest.bottom == tile.usedHeight;
    int pooled = -1;
    IDirect3DBaseTexture9* writeTo = texture;
    if (whole && !managed) {
      pooled = Graphics_D3D9_LendSysMemTextureOfOrig(orig, t);
      if (pooled < 0) return -1;
      writeTo = static_cast<IDirect3DBaseTexture9*>(Graphics_D3D9_SysMemTexturePool.entries[pooled].object);
    }
    const int through = whole || managed ? 0 : 1;
    const int result =
        levels < 2 ? Graphics_D3D9_BltBmpOrBaseImageToGraph3_NoMipMapBlt(
                         orig, source, dest, through, writeTo, tile.textureWidth, tile.textureHeight, tile.usedWidth,
                         tile.usedHeight, image, alphaImage, destFormat, 0, keying)
                   : Graphics_D3D9_BltBmpOrBaseImageToGraph3_AllLevels(orig, source, dest, through, writeTo,
                                                                       tile.textureWidth, tile.textureHeight, image,
                                                                       alphaImage, destFormat, 0, keying);
    if (pooled >= 0) {
      if (result == 0) D3D9Api_Device_UpdateTexture_OnMainThread(writeTo, texture, 0);
      Graphics_D3D9_SysMemTexturePool_Return(pooled, 0);
    }
    if (result < 0) return -1;
  }
  return 0;
}

}  // namespace VaDed
