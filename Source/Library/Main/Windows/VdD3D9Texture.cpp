// Direct3D 9 textures of graph tiles: creation (plain, mipmapped and cube textures, the
// multisample and depth surfaces of draw targets), release, re-creation after a restore, fills,
// the resolve of multisample surfaces and the pooled system-memory twin of a tile.
#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Pool.h"
#include "VdD3D9Settings.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdHandle.h"
#include "VdLog.h"
#include "VdModel.h"
#include "VdSystem.h"
#include "VdSystemWin.h"

namespace VaDed {

namespace {

template <typename T>
void ReleaseTextureSlot(void*& slot) {
  if (slot) GraphicsApi_ReleaseObject(static_cast<T*>(slot));
  slot = nullptr;
}

// Lends a system-memory surface, servicing the window while none is free. Mend: the wait is
// bounded (a key whose surfaces cannot be made at all would otherwise wait for ever); -1 with a
// log line after it, or at once when the library ends.
constexpr int kLendWaitMs = 2000;

// Asks for a pool loan until one comes, servicing the window in 1 ms steps; -1 when the library
// ends or the bound passes.
template <typename Get>
int WaitForLoan(Get get) {
  for (int waited = 0;; ++waited) {
    const int index = get();
    if (index >= 0) return index;
    if (waited >= kLendWaitMs || PumpMessagesCore() < 0) return -1;
    SleepMs(1);
  }
}

struct BoundSamples {
  const TextureTile* tile;
  IDirect3DSurface9* samples;  // what the tile held when bound: a tile made again is not resolved
  int face;
};
BoundSamples Bound[8];

void* Slot(const TextureTile* tile, int slot) { return tile && tile->backend ? tile->backend->slots[slot] : nullptr; }

// The samples a draw target asks for, lowered to what the device has for the format; none for a
// cube map or a request of none (type 1, one sample, is the non-maskable multisample type).
void PickSamples(const OrigImage* image, int format, D3DMULTISAMPLE_TYPE* type, DWORD* quality) {
  *type = D3DMULTISAMPLE_NONE;
  *quality = 0;
  if (!image->format.drawable || image->format.cubeMap || image->multisampleCount <= 0) return;
  *type = static_cast<D3DMULTISAMPLE_TYPE>(image->multisampleCount);
  *quality = image->multisampleQuality;
  D3D9Api_Direct3D_PickMultiSample(static_cast<D3DFORMAT>(format), type, quality, 0);
}

// A draw target's multisample surface and its own depth surface, which it needs when it asks for
// one or when its samples differ from the screen's (the device takes no depth surface of other
// samples with it).
int MakeTargetSurfaces(const OrigImage* image, const TextureTile& tile, int format, D3DMULTISAMPLE_TYPE type,
                       DWORD quality) {
  TextureTileBackend& record = *tile.backend;
  if (type != D3DMULTISAMPLE_NONE && !record.slots[kD3D9TileMultisampleSlot]) {
    IDirect3DSurface9* surface = nullptr;
    if (D3D9Api_Device_CreateRenderTarget(tile.textureWidth, tile.textureHeight, static_cast<D3DFORMAT>(format), type,
                                          quality, FALSE, &surface, nullptr) != D3D_OK) {
      LogAddLineUtf16(u"書き込み専用サーフェスの作成に失敗しました\n");
      return -1;
    }
    record.slots[kD3D9TileMultisampleSlot] = surface;
  }
  const bool screenSamples = GraphicsState.screenSampleCount != 0;
  const bool ownDepth = image->drawableDepthFlag || (!screenSamples && type != D3DMULTISAMPLE_NONE) ||
                        (screenSamples && type == D3DMULTISAMPLE_NONE);
  ReleaseTextureSlot<IDirect3DSurface9>(record.slots[kD3D9TileDepthSlot]);
  if (!ownDepth) return 0;
  const int kind = image->drawableDepthKind >= 0 && image->drawableDepthKind <= 2 ? image->drawableDepthKind : 0;
  IDirect3DSurface9* depth = nullptr;
  if (D3D9Api_Device_CreateDepthStencilSurface(tile.textureWidth, tile.textureHeight,
                                               static_cast<D3DFORMAT>(D3D9Backend.depthFormats[kind]), type, quality,
                                               FALSE, &depth, nullptr) != D3D_OK) {
    LogAddLineUtf16(u"書き込み専用マルチサンプル深度サーフェスの作成に失敗しました\n");
    return -1;
  }
  record.slots[kD3D9TileDepthSlot] = depth;
  return 0;
}

}  // namespace

int Graphics_D3D9_LendSysMemSurface(int width, int height, int format) {
  const int index = WaitForLoan([&] { return Graphics_D3D9_SysMemSurfacePool_Get(width, height, format, 0); });
  if (index < 0 && GetEndRequest() == 0) {
    LogFormatUtf16(u"転送用システムメモリサーフェスを確保できませんでした SizeX:%d SizeY:%d Format:%d", width, height,
                   format);
  }
  return index;
}

int Graphics_D3D9_LendSysMemTextureOfOrig(const OrigImage* image, int tile) {
  return WaitForLoan([&] { return Graphics_D3D9_SysMemTextureOfOrig(image, tile, 0); });
}

const int Graphics_D3D9_ExplicitFormatTable[kD3D9ExplicitFormatCount] = {
    /*  0 */ 0, D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,
    /*  4 */ D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
    /*  8 */ D3DFMT_R3G3B2, D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4, D3DFMT_A2B10G10R10,
    /* 12 */ D3DFMT_G16R16, D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8, D3DFMT_A2R10G10B10,
    /* 16 */ D3DFMT_A16B16G16R16, D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F,
    /* 20 */ D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F,
};

int Graphics_D3D9_OrigKindFormat(const OrigImage* image) {
  const int index = image->textureColorFormat;
  return index >= 0 && index < kD3D9TextureFormatCount ? D3D9Backend.textureFormats[index] : 0;
}

// Mend: a number past the table names no format (it would read beyond it); the kind's format
// serves. The transfers and pool loans ask this too, so every write and lent surface has the
// layout of the texture it reaches.
int Graphics_D3D9_OrigTextureFormat(const OrigImage* image) {
  const int number = image->explicitD3D9Format;
  if (number > 0 && number < kD3D9ExplicitFormatCount) return Graphics_D3D9_ExplicitFormatTable[number];
  return Graphics_D3D9_OrigKindFormat(image);
}

D3DPOOL Graphics_D3D9_OrigTexturePool(const OrigImage* image) {
  return image->managedCopy && !image->format.drawable ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
}

int Graphics_D3D9_OrigLevels(const OrigImage* image) { return image->format.mipCount > 1 ? image->format.mipCount : 1; }

int Graphics_D3D9_SysMemTextureOfOrig(const OrigImage* image, int tile, int async) {
  if (!image || tile < 0 || tile >= image->tileCount) return -1;
  const TextureTile& t = image->tiles[tile];
  return Graphics_D3D9_SysMemTexturePool_Get(image->format.cubeMap ? 1 : 0, t.textureWidth, t.textureHeight,
                                             Graphics_D3D9_OrigLevels(image), Graphics_D3D9_OrigTextureFormat(image),
                                             async);
}

IDirect3DTexture9* Graphics_D3D9_TileTexture(const TextureTile* tile) {
  return static_cast<IDirect3DTexture9*>(Slot(tile, kD3D9TileTextureSlot));
}

IDirect3DBaseTexture9* Graphics_D3D9_TileBaseTexture(const TextureTile* tile) {
  return static_cast<IDirect3DBaseTexture9*>(Slot(tile, kD3D9TileTextureSlot));
}

IDirect3DSurface9* Graphics_D3D9_TileSurface(const TextureTile* tile) {
  return static_cast<IDirect3DSurface9*>(Slot(tile, kD3D9TileFaceSlot));
}

IDirect3DSurface9* Graphics_D3D9_TileFaceSurface(const TextureTile* tile, int face) {
  if (face < 0 || face > 5) return nullptr;
  return static_cast<IDirect3DSurface9*>(Slot(tile, kD3D9TileFaceSlot + face));
}

IDirect3DSurface9* Graphics_D3D9_TileMultisampleSurface(const TextureTile* tile) {
  return static_cast<IDirect3DSurface9*>(Slot(tile, kD3D9TileMultisampleSlot));
}

IDirect3DSurface9* Graphics_D3D9_TileDepthSurface(const TextureTile* tile) {
  return static_cast<IDirect3DSurface9*>(Slot(tile, kD3D9TileDepthSlot));
}

int Graphics_D3D9_CreateOrigTexture(OrigImage* image) {
  if (!D3D9Api.device) return -1;
  if (!image->format.inTextures) return 0;
  if (Graphics_D3D9_OrigKindFormat(image) == 0) {
    LogAddLineUtf16(u"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  const int format = Graphics_D3D9_OrigTextureFormat(image);
  // An Ex device has no managed pool.
  if (D3D9Api_IsDirect3DExCreated()) image->managedCopy = 0;
  const D3DPOOL pool = Graphics_D3D9_OrigTexturePool(image);
  const bool target = image->format.drawable != 0;
  const bool cube = image->format.cubeMap != 0;
  const UINT levels = static_cast<UINT>(Graphics_D3D9_OrigLevels(image));
  D3DMULTISAMPLE_TYPE type = D3DMULTISAMPLE_NONE;
  DWORD quality = 0;
  PickSamples(image, format, &type, &quality);
  for (int i = 0; i < image->tileCount; ++i) {
    TextureTile& tile = image->tiles[i];
    if (!tile.backend) tile.backend = &image->backendBlocks[i];
    TextureTileBackend& record = *tile.backend;
    if (target && !cube && MakeTargetSurfaces(image, tile, format, type, quality) < 0) return -1;
    if (!record.slots[kD3D9TileTextureSlot]) {
      if (cube) {
        IDirect3DCubeTexture9* texture = nullptr;
        if (D3D9Api_Device_CreateCubeTexture(tile.textureWidth, levels, target ? D3DUSAGE_RENDERTARGET : 0, static_cast<D3DFORMAT>(format),
                                             pool, &texture, nullptr) != D3D_OK) {
          LogAddLineUtf16(u"キューブマップテクスチャの作成に失敗しました\n");
          return -1;
        }
        record.slots[kD3D9TileTextureSlot] = texture;
      } else {
        IDirect3DTexture9* texture = nullptr;
        const DWORD usage = target ? D3DUSAGE_RENDERTARGET : 0;
        if (D3D9Api_Device_CreateTexture(tile.textureWidth, tile.textureHeight, levels, usage,
                                         static_cast<D3DFORMAT>(format), pool, &texture, nullptr) != D3D_OK) {
          LogAddLineUtf16(u"テクスチャの作成に失敗しました\n");
          return -1;
        }
        record.slots[kD3D9TileTextureSlot] = texture;
      }
    }
    const int faces = cube ? 6 : 1;
    for (int face = 0; face < faces; ++face) {
      void*& slot = record.slots[kD3D9TileFaceSlot + face];
      if (slot) continue;
      IDirect3DSurface9* surface = nullptr;
      if (cube) {
        if (D3D9Api_CubeTexture_GetCubeMapSurface_OnMainThread(
                static_cast<IDirect3DCubeTexture9*>(record.slots[kD3D9TileTextureSlot]),
                static_cast<D3DCUBEMAP_FACES>(face), 0, &surface, 0) != D3D_OK) {
          LogAddLineUtf16(u"キューブテクスチャのサーフェスアドレスの取得に失敗しました\n");
          return -1;
        }
      } else if (D3D9Api_Texture_GetSurfaceLevel(static_cast<IDirect3DTexture9*>(record.slots[kD3D9TileTextureSlot]),
                                                 0, &surface) != D3D_OK) {
        LogAddLineUtf16(u"テクスチャのサーフェスアドレスの取得に失敗しました\n");
        return -1;
      }
      slot = surface;
    }
    if (target) {
      for (int face = 0; face < faces; ++face)
        D3D9Api_Device_ColorFill(static_cast<IDirect3DSurface9*>(record.slots[kD3D9TileFaceSlot + face]), nullptr, 0);
      // What a multisampled target draws into starts as cleared as the texture read in its place.
      if (IDirect3DSurface9* samples = Graphics_D3D9_TileMultisampleSurface(&tile))
        D3D9Api_Device_ColorFill(samples, nullptr, 0);
    }
  }
  return 0;
}

int Graphics_D3D9_ReleaseOrigTexture(OrigImage* image) {
  if (!image) return 0;
  for (int i = 0; i < image->tileCount; ++i) {
    TextureTileBackend* record = image->tiles[i].backend;
    if (!record) continue;
    for (BoundSamples& bound : Bound)
      if (bound.tile == &image->tiles[i]) bound = {};
    if (Graphics_D3D9_DrawState.texture == record->slots[kD3D9TileTextureSlot])
      Graphics_D3D9_DrawState_SetTexture(nullptr);
    for (int s = kD3D9TileFaceSlot; s <= kD3D9TileDepthSlot; ++s) ReleaseTextureSlot<IDirect3DSurface9>(record->slots[s]);
    ReleaseTextureSlot<IDirect3DBaseTexture9>(record->slots[kD3D9TileTextureSlot]);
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

int Graphics_D3D9_CheckImageTextureFormat(const OrigImage* image, int kind, int* mustConvert, int alphaKind,
                                          int* alphaMustConvert) {
  const bool textures = image && image->format.inTextures;
  const int format = textures ? Graphics_D3D9_OrigTextureFormat(image) : 0;
  const auto convert = [&](int k) {
    if (k < 1 || k > 7) return 0;
    if (!textures || k > 5) return 1;
    return format == static_cast<int>(MAKEFOURCC('D', 'X', 'T', '0' + k)) ? 0 : 1;
  };
  if (mustConvert) *mustConvert = convert(kind);
  if (alphaMustConvert) *alphaMustConvert = alphaKind < 0 ? 0 : convert(alphaKind);
  return 0;
}

void Graphics_D3D9_NoteBoundSamples(int slot, const TextureTile* tile, int face) {
  if (slot < 0 || slot > 7) return;
  Bound[slot] = {tile, tile ? Graphics_D3D9_TileMultisampleSurface(tile) : nullptr, face};
}

void Graphics_D3D9_ResolveBoundSamples(int slot) {
  if (slot < 0 || slot > 7) return;
  const BoundSamples bound = Bound[slot];
  Bound[slot] = {};
  if (bound.tile && bound.samples && Graphics_D3D9_TileMultisampleSurface(bound.tile) == bound.samples)
    Graphics_D3D9_Texture_ResolveMultiSample(bound.tile, bound.face);
}

int Graphics_D3D9_Texture_ResolveMultiSample(const TextureTile* tile, int face) {
  IDirect3DSurface9* samples = Graphics_D3D9_TileMultisampleSurface(tile);
  IDirect3DSurface9* surface = Graphics_D3D9_TileFaceSurface(tile, face);
  if (!samples || !surface || !D3D9Api.device) return 0;
  D3D9Api_Device_StretchRect(samples, nullptr, surface, nullptr, D3DTEXF_NONE);
  return 0;
}

int Graphics_D3D9_FillGraph(GraphEntry* entry, int red, int green, int blue, int alpha) {
  if (!D3D9Api.device) return -1;
  OrigImage* orig = entry->origImage;
  if (!orig || !orig->format.drawable) return 2;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  Graphics_D3D9_EnsureSceneEnded();
  const D3DCOLOR color = D3DCOLOR_ARGB(alpha, red, green, blue);
  for (int t = 0; t < orig->tileCount; ++t) {
    const TextureTile& tile = orig->tiles[t];
    const RECT used{0, 0, tile.usedWidth, tile.usedHeight};
    if (IDirect3DSurface9* surface = Graphics_D3D9_TileSurface(&tile)) D3D9Api_Device_ColorFill(surface, &used, color);
    // A multisampled target is drawn and read through its samples: they take the colour too.
    if (IDirect3DSurface9* samples = Graphics_D3D9_TileMultisampleSurface(&tile))
      D3D9Api_Device_ColorFill(samples, &used, color);
  }
  return 0;
}

}  // namespace VaDed
