// Direct3D 9 textures of graph tiles: creation, release, re-creation after a restore, image
// transfer through pooled system-memory surfaces, fills and single-pixel read-back.
#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Format.h"
#include "VdD3D9Pool.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdHandle.h"
#include "VdLog.h"
#include "VdPixelConvert.h"
#include "VdSystem.h"
#include "VdSystemWin.h"
#include "VdThread.h"

namespace VaDed {

namespace {

constexpr int kTextureSlot = 0;
constexpr int kSurfaceSlot = 1;  // level-0 surfaces of faces 0..5 in slots 1..6

template <typename T>
void Release(void*& slot) {
  if (slot) GraphicsApi_ReleaseObject(static_cast<T*>(slot));
  slot = nullptr;
}

int TileFormat(const OrigImage* image) {
  const int index = image->textureColorFormat;
  return index >= 0 && index < kD3D9TextureFormatCount ? D3D9Backend.textureFormats[index] : 0;
}

// Lends a system-memory surface, servicing the window while none is free. Mend: the wait is
// bounded (a key whose surfaces cannot be made at all would otherwise wait for ever); -1 with a
// log line after it, or at once when the library ends.
constexpr int kLendWaitMs = 2000;

}  // namespace

int Graphics_D3D9_LendSysMemSurface(int width, int height, int format) {
  for (int waited = 0;; ++waited) {
    const int index = Graphics_D3D9_SysMemSurfacePool_Get(width, height, format, 0);
    if (index >= 0) return index;
    if (waited >= kLendWaitMs) {
      LogFormatUtf16(u"転送用システムメモリサーフェスを確保できませんでした SizeX:%d SizeY:%d Format:%d", width, height,
                     format);
      return -1;
    }
    if (PumpMessagesCore() < 0) return -1;
    SleepMs(1);
  }
}

IDirect3DTexture9* Graphics_D3D9_TileTexture(const TextureTile* tile) {
  return tile && tile->backend ? static_cast<IDirect3DTexture9*>(tile->backend->slots[kTextureSlot]) : nullptr;
}

IDirect3DSurface9* Graphics_D3D9_TileSurface(const TextureTile* tile) {
  return tile && tile->backend ? static_cast<IDirect3DSurface9*>(tile->backend->slots[kSurfaceSlot]) : nullptr;
}

IDirect3DSurface9* Graphics_D3D9_TileFaceSurface(const TextureTile* tile, int face) {
  if (!tile || !tile->backend || face < 0 || face > 5) return nullptr;
  return static_cast<IDirect3DSurface9*>(tile->backend->slots[kSurfaceSlot + face]);
}

int Graphics_D3D9_CreateOrigTexture(OrigImage* image) {
  if (!D3D9Api.device) return -1;
  if (!image->format.inTextures) return 0;
  const int format = TileFormat(image);
  if (format == 0) {
    LogAddLineUtf16(u"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  const bool target = image->format.drawable != 0;
  const int levels = image->format.mipCount ? image->format.mipCount : 1;
  for (int i = 0; i < image->tileCount; ++i) {
    TextureTile& tile = image->tiles[i];
    TextureTileBackend& record = *tile.backend;
    if (!record.slots[kTextureSlot]) {
      IDirect3DTexture9* texture = nullptr;
      if (D3D9Api_Device_CreateTexture(tile.textureWidth, tile.textureHeight, levels,
                                       target ? D3DUSAGE_RENDERTARGET : 0, static_cast<D3DFORMAT>(format),
                                       D3DPOOL_DEFAULT, &texture, nullptr) != D3D_OK) {
        LogAddLineUtf16(u"テクスチャの作成に失敗しました\n");
        return -1;
      }
      record.slots[kTextureSlot] = texture;
    }
    if (!record.slots[kSurfaceSlot]) {
      IDirect3DSurface9* surface = nullptr;
      if (D3D9Api_Texture_GetSurfaceLevel(static_cast<IDirect3DTexture9*>(record.slots[kTextureSlot]), 0,
                                          &surface) != D3D_OK) {
        LogAddLineUtf16(u"テクスチャのサーフェスアドレスの取得に失敗しました\n");
        return -1;
      }
      record.slots[kSurfaceSlot] = surface;
    }
    if (target) D3D9Api_Device_ColorFill(static_cast<IDirect3DSurface9*>(record.slots[kSurfaceSlot]), nullptr, 0);
  }
  return 0;
}

int Graphics_D3D9_ReleaseOrigTexture(OrigImage* image) {
  if (!image) return 0;
  for (int i = 0; i < image->tileCount; ++i) {
    TextureTileBackend* record = image->tiles[i].backend;
    if (!record) continue;
    if (Graphics_D3D9_DrawState.texture == record->slots[kTextureSlot]) Graphics_D3D9_DrawState_SetTexture(nullptr);
    for (int s = kSurfaceSlot; s < 8; ++s) Release<IDirect3DSurface9>(record->slots[s]);
    Release<IDirect3DTexture9>(record->slots[kTextureSlot]);
  }
  return 0;
}

int Graphics_D3D9_RecreateGraphTextures() {
  HandleTypeTable& graphs = HandleTables[HandleType_Graph];
  if (!graphs.registered || !graphs.entries) return 0;
  for (int i = graphs.lowestIndex; i <= graphs.highestIndex && i < graphs.maxCount; ++i) {
    auto* entry = reinterpret_cast<GraphEntry*>(graphs.entries[i]);
    if (entry && entry->origImage && entry->origImage->format.inTextures)
      Graphics_D3D9_CreateOrigTexture(entry->origImage);
  }
  return 0;
}

// Writes the image rectangle into every tile it touches, one pooled surface per tile, with the
// tile's last used column and row repeated into the texture's edge so that filtering near the
// border of a partly used texture reads the graph's own pixels.
int Graphics_D3D9_BltImageToGraph(const PixelRect* sourceRect, int destX, int destY, int graph,
                                  const BASEIMAGE* image, const BASEIMAGE* alphaImage, int keying) {
  if (!D3D9Api.device) return -1;
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 0);
  if (!entry || !entry->origImage) return -1;
  FlushVertexBatch(0);
  OrigImage* orig = entry->origImage;
  const int format = TileFormat(orig);
  const ColorFormat* destFormat = Graphics_D3D9_ColorFormatOfD3DFormat(format);
  if (!destFormat) return -1;
  Graphics_D3D9_EnsureSceneEnded();
  // Destination rectangle in the shared image.
  const int baseX = entry->useX + destX;
  const int baseY = entry->useY + destY;
  const int width = sourceRect->right - sourceRect->left;
  const int height = sourceRect->bottom - sourceRect->top;
  for (int t = 0; t < orig->tileCount; ++t) {
    TextureTile& tile = orig->tiles[t];
    IDirect3DSurface9* level0 = Graphics_D3D9_TileSurface(&tile);
    if (!level0) continue;
    int left = baseX > tile.x ? baseX : tile.x;
    int top = baseY > tile.y ? baseY : tile.y;
    int right = baseX + width < tile.x + tile.usedWidth ? baseX + width : tile.x + tile.usedWidth;
    int bottom = baseY + height < tile.y + tile.usedHeight ? baseY + height : tile.y + tile.usedHeight;
    if (left >= right || top >= bottom) continue;
    // The edge column and row: repeated when the write reaches the tile's used edge.
    const bool edgeX = right == tile.x + tile.usedWidth && tile.usedWidth < tile.textureWidth;
    const bool edgeY = bottom == tile.y + tile.usedHeight && tile.usedHeight < tile.textureHeight;
    const RECT lockRect{left - tile.x, top - tile.y, right - tile.x + (edgeX ? 1 : 0),
                        bottom - tile.y + (edgeY ? 1 : 0)};
    const int pooled = Graphics_D3D9_LendSysMemSurface(tile.textureWidth, tile.textureHeight, format);
    if (pooled < 0) {
      LogAddLineUtf16(u"テクスチャのロックに失敗しました\n");
      return -1;
    }
    auto* surface = static_cast<IDirect3DSurface9*>(Graphics_D3D9_SysMemSurfacePool.entries[pooled].object);
    D3DLOCKED_RECT locked{};
    if (D3D9Api_Surface_LockRect(surface, &locked, &lockRect, 0) != D3D_OK) {
      Graphics_D3D9_SysMemSurfacePool_GiveBack(pooled, 0);
      LogAddLineUtf16(u"テクスチャのロックに失敗しました\n");
      return -1;
    }
    const PixelRect src{sourceRect->left + (left - baseX), sourceRect->top + (top - baseY),
                        sourceRect->left + (right - baseX), sourceRect->top + (bottom - baseY)};
    ConvertPixelRect(locked.pBits, locked.Pitch, destFormat, image->pixels, image->pitch, &image->colorFormat,
                     alphaImage ? alphaImage->pixels : nullptr, alphaImage ? alphaImage->pitch : 0,
                     alphaImage ? &alphaImage->colorFormat : nullptr, 0, 0, &src, keying,
                     GraphicsState.defaults.transparentColor & 0xFFFFFFu, 0, 0, 0);
    const int bpp = destFormat->bytesPerPixel;
    auto* bytes = static_cast<uint8_t*>(locked.pBits);
    const int rows = bottom - top;
    const int cols = right - left;
    if (edgeX) {
      for (int y = 0; y < rows; ++y) {
        uint8_t* row = bytes + y * locked.Pitch;
        std::memcpy(row + cols * bpp, row + (cols - 1) * bpp, bpp);
      }
    }
    if (edgeY) {
      std::memcpy(bytes + rows * locked.Pitch, bytes + (rows - 1) * locked.Pitch, (cols + (edgeX ? 1 : 0)) * bpp);
    }
    D3D9Api_Surface_UnlockRect(surface);
    const POINT at{lockRect.left, lockRect.top};
    D3D9Api_Device_UpdateSurface_OnMainThread(surface, &lockRect, level0, &at, 0);
    Graphics_D3D9_SysMemSurfacePool_GiveBack(pooled, 0);
  }
  return 0;
}

int Graphics_D3D9_FillGraph(GraphEntry* entry, int red, int green, int blue, int alpha) {
  if (!D3D9Api.device) return -1;
  OrigImage* orig = entry->origImage;
  if (!orig || !orig->format.drawable) return 2;
  FlushVertexBatch(0);
  Graphics_D3D9_EnsureSceneEnded();
  for (int t = 0; t < orig->tileCount; ++t) {
    if (IDirect3DSurface9* surface = Graphics_D3D9_TileSurface(&orig->tiles[t]))
      D3D9Api_Device_ColorFill(surface, nullptr, D3DCOLOR_ARGB(alpha, red, green, blue));
  }
  return 0;
}

}  // namespace VaDed
