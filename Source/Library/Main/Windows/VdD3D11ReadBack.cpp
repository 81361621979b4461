// Reading the device's pixels back on Direct3D 11: a subresource copied into a staging texture and
// mapped, the read lock of the draw target and single pixels.
#include <cstring>

#include "VdD3D11Platform.h"

#include "VdColorFormat.h"
#include "VdD3D11Device.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphicsStart.h"
#include "VdLog.h"
#include "VdModel.h"
#include "VdPixelConvert.h"

namespace VaDed {

namespace {

// The staging copy of the current read lock.
ID3D11Texture2D* LockStaging = nullptr;

// The pointer comes in by reference so that it can be cleared along with the release. LockStaging
// depends on that, as its being null is what marks the draw target as unlocked.
void ReleaseTexture(ID3D11Texture2D*& texture) { D3D11Api_ReleaseAndClear(texture, D3D11Api_Texture2D_Release); }

}  // namespace

// Looks a DXGI format up in a fixed table and returns a pointer into static storage, so callers
// must not free it. A format without a row gives nullptr, which the read path below turns into a
// refusal.
const ColorFormat* Graphics_D3D11_ColorFormatOfDxgi(DXGI_FORMAT format) {
  struct Record {
    DXGI_FORMAT format;
    int bits;
    uint32_t red, green, blue, alpha;
    // A row describes its format in one of two ways: total bits with colour masks, or channel
    // count with bits per channel and a float flag. The half that does not apply stays 0.
    int channels, channelBits, isFloat;
  };
  static const Record kRecords[] = {
      {DXGI_FORMAT_B5G6R5_UNORM, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0},
      {DXGI_FORMAT_B5G5R5A1_UNORM, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0},
      {DXGI_FORMAT_B4G4R4A4_UNORM, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0},
      {DXGI_FORMAT_R8G8B8A8_UNORM, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000u, 0, 0, 0},
      {DXGI_FORMAT_B8G8R8X8_UNORM, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0, 0, 0},
      {DXGI_FORMAT_B8G8R8A8_UNORM, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000u, 0, 0, 0},
      {DXGI_FORMAT_R16G16B16A16_UNORM, 0, 0, 0, 0, 0, 4, 16, 0},
      {DXGI_FORMAT_R16G16B16A16_FLOAT, 0, 0, 0, 0, 0, 4, 16, 1},
      {DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, 0, 0, 0, 4, 32, 1},
      {DXGI_FORMAT_R8_UNORM, 0, 0, 0, 0, 0, 1, 8, 0},
      {DXGI_FORMAT_R16_UNORM, 0, 0, 0, 0, 0, 1, 16, 0},
      {DXGI_FORMAT_R16_FLOAT, 0, 0, 0, 0, 0, 1, 16, 1},
      {DXGI_FORMAT_R32_FLOAT, 0, 0, 0, 0, 0, 1, 32, 1},
      {DXGI_FORMAT_R8G8_UNORM, 0, 0, 0, 0, 0, 2, 8, 0},
      {DXGI_FORMAT_R16G16_UNORM, 0, 0, 0, 0, 0, 2, 16, 0},
      {DXGI_FORMAT_R16G16_FLOAT, 0, 0, 0, 0, 0, 2, 16, 1},
      {DXGI_FORMAT_R32G32_FLOAT, 0, 0, 0, 0, 0, 2, 32, 1},
  };
  constexpr size_t kCount = sizeof(kRecords) / sizeof(kRecords[0]);
  // Runs parallel to kRecords: entry i is set up from row i, so the index found by the search
  // below fits both arrays. The setup is done on the first call only.
  static ColorFormat formats[kCount];
  static bool built = false;
  if (!built) {
    for (size_t i = 0; i < kCount; ++i) {
      const Record& r = kRecords[i];
      ColorFormat_Setup(&formats[i], r.bits, r.red, r.green, r.blue, r.alpha, r.channels, r.channelBits, r.isFloat);
    }
    built = true;
  }
  for (size_t i = 0; i < kCount; ++i) {
    if (kRecords[i].format == format) return &formats[i];
  }
  return nullptr;
}

// Describes a one-level, one-slice, single-sample texture that keeps the source's format, as
// copies and resolves need matching formats. With staging set the CPU can read it; otherwise it
// has default usage, which a resolve destination needs. Bind flags are cleared because a staging
// texture may not have any.
D3D11_TEXTURE2D_DESC Graphics_D3D11_ReadCopyDesc(const D3D11_TEXTURE2D_DESC& desc, int width, int height, int staging) {
  D3D11_TEXTURE2D_DESC copy = desc;
  copy.Width = static_cast<UINT>(width);
  copy.Height = static_cast<UINT>(height);
  copy.MipLevels = 1;
  copy.ArraySize = 1;
  copy.SampleDesc = {1, 0};
  copy.Usage = staging ? D3D11_USAGE_STAGING : D3D11_USAGE_DEFAULT;
  copy.BindFlags = 0;
  copy.CPUAccessFlags = staging ? D3D11_CPU_ACCESS_READ : 0;
  copy.MiscFlags = 0;
  return copy;
}

// Copies one subresource into a new staging texture, maps it and describes the wanted rectangle in
// out. On 0 the caller owns *staging, still mapped, and must unmap and release it; out->pixels
// points into that mapping. On -1 *staging is null and *out has not been touched.
int Graphics_D3D11_MapTextureForRead(ID3D11Texture2D* texture, int slice, int level, const PixelRect* rect,
                                     BASEIMAGE* out, ID3D11Texture2D** staging) {
  *staging = nullptr;
  if (D3D11Api.device == nullptr || texture == nullptr) return -1;
  // Draws still waiting in the batches must reach the context before the copy is queued, or their
  // pixels would be missing from it.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  D3D11_TEXTURE2D_DESC desc{};
  D3D11Api_Texture2D_GetDesc(texture, &desc);
  const ColorFormat* format = Graphics_D3D11_ColorFormatOfDxgi(desc.Format);
  if (format == nullptr) return -1;
  int width = static_cast<int>(desc.Width), height = static_cast<int>(desc.Height);
  if (level > 0) Gfx_CalcMipSize(width, height, level, &width, &height);
  // A null rectangle stands for the whole level. The bounds are those of the chosen level, not of
  // the top one.
  const PixelRect area = rect != nullptr ? *rect : PixelRect{0, 0, width, height};
  // An empty rectangle inside the level reads as an image of no pixels; a turned-round one is refused.
  if (area.left < 0 || area.top < 0 || area.right > width || area.bottom > height || area.right < area.left ||
      area.bottom < area.top)
    return -1;
  // Direct3D numbers all levels of one slice before those of the next: with 4 levels, slice 2 and
  // level 1 give 2 * 4 + 1 = 9.
  const UINT subresource = static_cast<UINT>(slice) * desc.MipLevels + static_cast<UINT>(level);
  const D3D11_TEXTURE2D_DESC copyDesc = Graphics_D3D11_ReadCopyDesc(desc, width, height, 0);
  // A multisampled target is resolved first; any other subresource is copied on its own.
  ID3D11Texture2D* resolved = nullptr;
  // A staging texture cannot be the target of a resolve, so a multisampled source passes through a
  // default-usage texture first.
  if (desc.SampleDesc.Count > 1) {
    if (D3D11Api_Device_CreateTexture2D(&copyDesc, nullptr, &resolved) != S_OK) {
      resolved = nullptr;
      LogAddLineUtf16(u"ダウンサンプリング用テクスチャの作成に失敗しました\n");
      return -1;
    }
    D3D11Api_Context_ResolveSubresource(resolved, 0, texture, subresource, desc.Format);
  }
  const D3D11_TEXTURE2D_DESC stagingDesc = Graphics_D3D11_ReadCopyDesc(desc, width, height, 1);
  ID3D11Texture2D* copy = nullptr;
  if (D3D11Api_Device_CreateTexture2D(&stagingDesc, nullptr, &copy) != S_OK) {
    copy = nullptr;
    ReleaseTexture(resolved);
    LogAddLineUtf16(u"描画対象バッファ読み取り用のテクスチャの作成に失敗しました\n");
    return -1;
  }
  // Both paths copy the whole level; the rectangle is applied later, through the pixel pointer.
  // CopyResource needs equal sizes and formats, which holds because both descriptions come from
  // the same source and level size.
  if (resolved != nullptr) {
    D3D11Api_Context_CopyResource(copy, resolved);
  } else {
    D3D11Api_Context_CopySubresourceRegion(copy, 0, 0, 0, 0, texture, subresource, nullptr);
  }
  ReleaseTexture(resolved);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // Without a do-not-wait flag this read map blocks until the GPU has finished the copy, so the
  // caller sees complete pixels.
  if (D3D11Api_Context_Map(copy, 0, D3D11_MAP_READ, 0, &mapped) != S_OK) {
    ReleaseTexture(copy);
    LogAddLineUtf16(u"描画対象バッファ読み取り用のテクスチャのマッピングに失敗しました\n");
    return -1;
  }
  *out = {};
  out->colorFormat = *format;
  out->width = area.right - area.left;
  out->height = area.bottom - area.top;
  // The pitch is that of the full level and may include padding, so rows must be stepped by it and
  // not by width times bytes per pixel.
  out->pitch = static_cast<int>(mapped.RowPitch);
  // Moves to the rectangle's first pixel: with a pitch of 1024, 4 bytes per pixel, top 5 and left
  // 10, the offset is 5120 + 40 = 5160 bytes.
  out->pixels = static_cast<uint8_t*>(mapped.pData) + static_cast<size_t>(mapped.RowPitch) * area.top +
                static_cast<size_t>(format->bytesPerPixel) * area.left;
  out->mipmapCount = 0;
  out->faceCount = 0;
  *staging = copy;
  return 0;
}

// Picks the texture to read: the given graph, else the sub back buffer if there is one, else the
// main output window's back buffer. Only one lock can be held, so a second call before the unlock
// returns -1. The rectangle is read at once and must not be null.
int Graphics_D3D11_LockDrawTarget(const PixelRect* rect, BASEIMAGE* out, GraphEntry* entry, int face, int mip,
                                  int tile) {
  if (D3D11Api.device == nullptr || LockStaging != nullptr) return -1;
  // The batches are emptied here as well as in the mapping, because the resolves below must
  // already contain those draws.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  ID3D11Texture2D* texture = nullptr;
  PixelRect area = *rect;
  if (entry != nullptr) {
    // A multisampled graph may still be the target: what it drew is resolved before it is read.
    Graphics_D3D11_ResolveGraph(entry);
    int dx = 0, dy = 0;
    const TextureTile* read = Gfx_ReadLockTile(entry, tile, &dx, &dy);
    if (read != nullptr && read->backend != nullptr) texture = D3D11Tile(read)->texture;
    // Shifts the rectangle by the offset found for the tile: left 3 with dx 2 reads from column 5
    // of the tile's texture. If no tile or backend is found, texture stays null and the lock fails
    // below.
    area = {rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy};
  } else if (D3D11SubBackBufferState.texture != nullptr) {
    Graphics_D3D11_ResolveSubBackBuffer();
    texture = D3D11SubBackBufferState.texture;
  } else {
    texture = D3D11OutputWindows[D3D11MainOutputWindow].backBuffer;
  }
  // Handing over LockStaging itself is what takes the lock. A failed mapping leaves it null, so
  // the next attempt is not blocked.
  if (texture == nullptr ||
      Graphics_D3D11_MapTextureForRead(texture, face, mip, &area, out, &LockStaging) < 0) {
    LogAddLineUtf16(u"描画対象バッファのロックに失敗しました\n");
    return -1;
  }
  return 0;
}

// Ends the lock; pixels handed out by it must not be used afterwards. Without a lock it does
// nothing and still returns 0.
int Graphics_D3D11_UnlockDrawTarget() {
  if (LockStaging == nullptr) return 0;
  // The unmap comes first because it needs the texture that the release gives up.
  D3D11Api_Context_Unmap_OnMainThread(LockStaging, 0, 0);
  ReleaseTexture(LockStaging);
  return 0;
}

// Submits batched vertices first so that they count in the pixel read; the reading itself is left
// to the shared code.
int Graphics_D3D11_ReadPixel(int x, int y) {
  if (D3D11Api.device == nullptr) return -1;
  FlushVertexBatch(0);
  return Gfx_ReadLockedPixel(x, y);
}

}  // namespace VaDed
