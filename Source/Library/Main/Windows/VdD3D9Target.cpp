// Draw targets on Direct3D 9: the screen (the sub back buffer once it exists, else the back
// buffer) or a render graph bound as the draw screen, the further render-target slots, the depth
// surface that goes with the target, the sub back buffer itself, read locks of a target and
// copies from one graph or the screen into another graph.
#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Format.h"
#include "VdD3D9Mask.h"
#include "VdD3D9Ops.h"
#include "VdD3D9Pool.h"
#include "VdD3D9Settings.h"
#include "VdD3D9ShadowMap.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsInternal.h"
#include "VdGraphicsStart.h"
#include "VdLog.h"
#include "VdModel.h"
#include "VdWindow.h"

namespace VaDed {

namespace {

// The read lock in progress: a directly locked surface, or a pooled copy of the rectangle.
struct ReadLock {
  IDirect3DSurface9* direct;
  int pooled;
  bool active;
};
ReadLock Lock{nullptr, -1, false};

template <typename T>
void ReleaseTargetObject(T*& object) {
  if (object) GraphicsApi_ReleaseObject(object);
  object = nullptr;
}

void FlushAndEndScene() {
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  Graphics_D3D9_EnsureSceneEnded();
}


bool IsRenderGraph(const GraphEntry* entry) {
  return entry && entry->origImage && entry->origImage->format.inTextures && entry->origImage->format.drawable &&
         entry->origImage->tileCount > 0;
}

// What draws into a graph and what reads of it see: its samples when it is multisampled.
IDirect3DSurface9* DrawnTileSurface(const TextureTile* tile, int face) {
  if (IDirect3DSurface9* samples = Graphics_D3D9_TileMultisampleSurface(tile)) return samples;
  return Graphics_D3D9_TileFaceSurface(tile, face);
}

// A graph whose image is cut into several textures, which one surface copy cannot reach.
bool InSeveralTextures(const GraphEntry* entry) {
  return entry && entry->origImage && entry->origImage->tileCount > 1;
}

IDirect3DSurface9* DrawnSurface(const GraphEntry* entry, int face) {
  if (!entry || !entry->origImage || entry->origImage->tileCount < 1) return nullptr;
  return DrawnTileSurface(&entry->origImage->tiles[0], face);
}

// Binds a graph to a slot; a multisampled one is remembered, to be resolved into its texture
// once the slot is given something else.
void BindGraph(const GraphEntry* entry, int face, int slot) {
  const TextureTile* tile = &entry->origImage->tiles[0];
  Graphics_D3D9_StateCache_SetRenderTarget(DrawnSurface(entry, face), slot);
  Graphics_D3D9_NoteBoundSamples(slot, Graphics_D3D9_TileMultisampleSurface(tile) ? tile : nullptr, face);
}

IDirect3DSurface9* ScreenSurface() {
  return D3D9Backend.subBackBufferSurface ? D3D9Backend.subBackBufferSurface : D3D9Backend.backBuffer;
}

// A graph bound as a target can no longer be sampled by the draws into it.
void DropDrawTextureD3D9() {
  if (!Graphics_D3D9_DrawState.texture && !Graphics_D3D9_DrawState.force) return;
  if (!Graphics_D3D9_DrawState.force) FlushVertexBatch(0);
  Graphics_D3D9_DrawState.textureChanged = 1;
  if (Graphics_D3D9_DrawState.texture) Graphics_D3D9_DrawState.reselect = 1;
  Graphics_D3D9_DrawState.texture = nullptr;
  Graphics_D3D9_DrawState.changed = 1;
}

GraphEntry* SlotGraph(int slot) {
  const int handle = GraphicsState.draw.slots[slot].target;
  if (handle == 0 || IsScreenHandle(handle) || !Gfx_IsGraphValid(handle)) return nullptr;
  return Gfx_FindGraphEntry(handle, 0);
}

// Moves a rectangle pair so that `from` lies inside (0, 0, width, height), cutting `to` alike.
void ClipPair(RECT& from, RECT& to, LONG width, LONG height) {
  if (from.left < 0) to.left -= from.left, from.left = 0;
  if (from.top < 0) to.top -= from.top, from.top = 0;
  if (from.right > width) to.right -= from.right - width, from.right = width;
  if (from.bottom > height) to.bottom -= from.bottom - height, from.bottom = height;
}

bool SurfaceSize(IDirect3DSurface9* surface, LONG* width, LONG* height, D3DFORMAT* format) {
  D3DSURFACE_DESC desc{};
  if (!surface || D3D9Api_Surface_GetDesc(surface, &desc) != D3D_OK) return false;
  *width = static_cast<LONG>(desc.Width);
  *height = static_cast<LONG>(desc.Height);
  if (format) *format = desc.Format;
  return true;
}

}  // namespace

int Graphics_D3D9_SetDrawScreen(GraphEntry* target, int face, const ShadowMapEntry* shadowMap) {
  if (!D3D9Api.device) return -1;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  DropDrawTextureD3D9();
  Graphics_D3D9_ResolveBoundSamples(0);
  IDirect3DSurface9* surface = shadowMap ? shadowMap->d3d9.surface : target ? DrawnSurface(target, face) : ScreenSurface();
  if (!surface) return -1;
  if (GfxInternal::MaskingActive() && Graphics_D3D9_Mask.screenSurface) {
    // Drawing goes on into the mask screen; the new target is where the mask's combine puts it.
    Graphics_D3D9_Mask.realTarget = surface;
    if (target && !shadowMap) {
      const TextureTile* tile = &target->origImage->tiles[0];
      Graphics_D3D9_NoteBoundSamples(0, Graphics_D3D9_TileMultisampleSurface(tile) ? tile : nullptr, face);
    }
    Graphics_D3D9_StateCache_SetRenderTarget(Graphics_D3D9_Mask.screenSurface, 0);
    return Graphics_D3D9_BindDrawTargetDepth();
  }
  if (shadowMap) Graphics_D3D9_StateCache_SetRenderTarget(surface, 0);
  else if (target) BindGraph(target, face, 0);
  else Graphics_D3D9_StateCache_SetRenderTarget(surface, 0);
  return Graphics_D3D9_BindDrawTargetDepth();
}

int Graphics_D3D9_SetRenderTarget(int slot, int handle, int face) {
  if (!D3D9Api.device || !GraphicsState.shadersAvailable || slot < 0 || slot > 7) return -1;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  DropDrawTextureD3D9();
  Graphics_D3D9_ResolveBoundSamples(slot);
  if (Gfx_IsGraphValid(handle)) {
    GraphEntry* entry = Gfx_FindGraphEntry(handle, 0);
    if (!IsRenderGraph(entry)) return -1;
    if (!DrawnSurface(entry, face)) return -1;
    BindGraph(entry, face, slot);
    if (slot == 0) Graphics_D3D9_BindDrawTargetDepth();
    return 0;
  }
  GraphicsState.draw.slots[slot] = {0, 0, 0};
  // Slot 0 always holds a target: without a graph it is the screen.
  Graphics_D3D9_StateCache_SetRenderTarget(slot == 0 ? ScreenSurface() : nullptr, slot);
  return 0;
}

// The depth graph of the draw-target record serves every target it covers; else the target's own
// depth surface, or the screen's where it covers the target; a larger graph draws without one.
IDirect3DSurface9* Graphics_D3D9_DrawTargetDepthSurface() {
  if (const ShadowMapEntry* shadowMap = Gfx_DrawTargetShadowMap()) return shadowMap->d3d9.depthSurface;
  const int depthHandle = GraphicsState.draw.depthGraph;
  const GraphEntry* depthGraph =
      depthHandle > 0 && Gfx_IsGraphValid(depthHandle) ? Gfx_FindGraphEntry(depthHandle, 1) : nullptr;
  const TextureTile* depthTile =
      depthGraph && depthGraph->origImage && depthGraph->origImage->tileCount > 0 ? &depthGraph->origImage->tiles[0]
                                                                                 : nullptr;
  IDirect3DSurface9* depth = D3D9Backend.zBuffer;
  if (const GraphEntry* target = SlotGraph(0)) {
    const TextureTile& tile = target->origImage->tiles[0];
    if (depthTile && depthTile->textureWidth >= tile.textureWidth && depthTile->textureHeight >= tile.textureHeight)
      depth = Graphics_D3D9_TileDepthSurface(depthTile);
    else if (IDirect3DSurface9* own = Graphics_D3D9_TileDepthSurface(&tile))
      depth = own;
    else if (tile.textureWidth > D3D9Backend.zBufferWidth || tile.textureHeight > D3D9Backend.zBufferHeight)
      depth = nullptr;
  } else if (depthTile && depthTile->textureWidth >= GraphicsState.draw.targetWidth &&
             depthTile->textureHeight >= GraphicsState.draw.targetHeight) {
    depth = Graphics_D3D9_TileDepthSurface(depthTile);
  }
  return depth;
}

// Drawing through the mask tests against the screen's depth, whatever the target behind the mask.
int Graphics_D3D9_BindDrawTargetDepth() {
  if (!D3D9Api.device) return -1;
  const bool masked = !Gfx_DrawTargetShadowMap() && GfxInternal::MaskingActive() && Graphics_D3D9_Mask.screenSurface;
  D3D9Api_Device_SetDepthStencilSurface(masked ? Graphics_D3D9_MaskScreenDepth() : Graphics_D3D9_DrawTargetDepthSurface());
  return 0;
}

int Graphics_D3D9_SetupSubBackBuffer() {
  if (D3D9Backend.subBackBufferSurface) return 0;
  if (!D3D9Api.device) return -1;
  FlushAndEndScene();
  const GraphicsStateRecord& g = GraphicsState;
  const D3DFORMAT format = static_cast<D3DFORMAT>(D3D9Backend.screenFormat);
  const bool multisample = GraphicsState.screenSampleCount != 0 || GraphicsState.screenSampleQuality != 0;
  if (!multisample) {
    UINT width = g.screenWidth, height = g.screenHeight;
    D3DCAPS9 caps{};
    if (D3D9Api_Device_GetDeviceCaps(&caps) == D3D_OK && (caps.TextureCaps & D3DPTEXTURECAPS_POW2) &&
        !(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL)) {
      width = height = 1;
      while (width < static_cast<UINT>(g.screenWidth)) width <<= 1;
      while (height < static_cast<UINT>(g.screenHeight)) height <<= 1;
    }
    if (D3D9Api_Device_CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                     &D3D9Backend.subBackBufferTexture, nullptr) != D3D_OK) {
      D3D9Backend.subBackBufferTexture = nullptr;
      LogFormatUtf16(u"サブバックバッファ用テクスチャの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                     static_cast<int>(format), static_cast<int>(width), static_cast<int>(height));
    } else if (D3D9Api_Texture_GetSurfaceLevel(D3D9Backend.subBackBufferTexture, 0,
                                               &D3D9Backend.subBackBufferSurface) != D3D_OK) {
      D3D9Backend.subBackBufferSurface = nullptr;
      LogAddLineUtf16(u"サブバックバッファ用テクスチャのサーフェスアドレスの取得に失敗しました\n");
      return -1;
    }
  }
  if (!D3D9Backend.subBackBufferSurface) {
    const auto type = static_cast<D3DMULTISAMPLE_TYPE>(GraphicsState.screenSampleCount);
    const auto quality = static_cast<DWORD>(GraphicsState.screenSampleQuality);
    if (D3D9Api_Device_CreateRenderTarget(g.screenWidth, g.screenHeight, format, type, quality, FALSE,
                                          &D3D9Backend.subBackBufferSurface, nullptr) != D3D_OK) {
      D3D9Backend.subBackBufferSurface = nullptr;
      LogAddLineUtf16(u"サブバックバッファの作成に失敗しました\n");
      return -1;
    }
  }
  const RECT screen{0, 0, g.screenWidth, g.screenHeight};
  D3D9Api_Device_StretchRect(D3D9Backend.backBuffer, &screen, D3D9Backend.subBackBufferSurface, &screen,
                             D3DTEXF_NONE);
  D3D9Api_Device_ColorFill(D3D9Backend.backBuffer, nullptr, 0);
  // The screen drawn so far moves to the sub back buffer; a graph bound as the target stays.
  if (Graphics_D3D9_StateCache.renderTargets[0] == D3D9Backend.backBuffer || !SlotGraph(0)) {
    const int force = Graphics_D3D9_DrawState.force;
    Graphics_D3D9_DrawState.force = 1;
    Graphics_D3D9_StateCache_SetRenderTarget(D3D9Backend.subBackBufferSurface, 0);
    Graphics_D3D9_DrawState.force = force;
    Graphics_D3D9_SetDrawArea();
  }
  return 0;
}

int Graphics_D3D9_LockDrawTarget(const PixelRect* rect, BASEIMAGE* out, GraphEntry* entry, int face, int readOnly,
                                 int tile) {
  if (!D3D9Api.device || Lock.active) return -1;
  FlushAndEndScene();
  IDirect3DSurface9* source = ScreenSurface();
  RECT area{rect->left, rect->top, rect->right, rect->bottom};
  if (entry) {
    int dx = 0, dy = 0;
    const TextureTile* read = Gfx_ReadLockTile(entry, tile, &dx, &dy);
    source = read ? DrawnTileSurface(read, face) : nullptr;
    area = {area.left + dx, area.top + dy, area.right + dx, area.bottom + dy};
  }
  LONG width = 0, height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  if (!SurfaceSize(source, &width, &height, &format)) return -1;
  const ColorFormat* colorFormat = Graphics_D3D9_ColorFormatOfD3DFormat(format);
  if (!colorFormat) return -1;
  D3DLOCKED_RECT locked{};
  Lock = {nullptr, -1, false};
  // Graphs live in the device's memory; only a back buffer made lockable can be read in place.
  const bool lockable = !entry && D3D9Backend.useBackBufferLock;
  if (lockable && D3D9Api_Surface_LockRect(source, &locked, &area, readOnly ? D3DLOCK_READONLY : 0) == D3D_OK) {
    Lock.direct = source;
  } else {
    const int w = area.right - area.left, h = area.bottom - area.top;
    IDirect3DSurface9* copy = nullptr;
    if (D3D9Api_Device_CreateRenderTarget(w, h, format, D3DMULTISAMPLE_NONE, 0, FALSE, &copy, nullptr) != D3D_OK) {
      LogAddLineUtf16(u"バックバッファロック用描画可能サーフェスの作成に失敗しました\n");
      return -1;
    }
    const int pooled = Graphics_D3D9_LendSysMemSurface(w, h, format);
    if (pooled < 0) {
      LogAddLineUtf16(u"バックバッファロック用システムメモリサーフェスの作成に失敗しました\n");
      ReleaseTargetObject(copy);
      return -1;
    }
    auto* memory = static_cast<IDirect3DSurface9*>(Graphics_D3D9_SysMemSurfacePool.entries[pooled].object);
    const bool read = D3D9Api_Device_StretchRect(source, &area, copy, nullptr, D3DTEXF_NONE) == D3D_OK &&
                      D3D9Api_Device_GetRenderTargetData(copy, memory) == D3D_OK &&
                      D3D9Api_Surface_LockRect(memory, &locked, nullptr, D3DLOCK_READONLY) == D3D_OK;
    ReleaseTargetObject(copy);
    if (!read) {
      Graphics_D3D9_SysMemSurfacePool_Return(pooled, 0);
      return -1;
    }
    Lock.pooled = pooled;
  }
  Lock.active = true;
  *out = {};
  out->colorFormat = *colorFormat;
  out->pixels = locked.pBits;
  out->pitch = locked.Pitch;
  out->width = rect->right - rect->left;
  out->height = rect->bottom - rect->top;
  return 0;
}

int Graphics_D3D9_UnlockDrawTarget() {
  if (!Lock.active) return 0;
  if (Lock.direct) {
    D3D9Api_Surface_UnlockRect(Lock.direct);
  } else if (Lock.pooled >= 0) {
    D3D9Api_Surface_UnlockRect(
        static_cast<IDirect3DSurface9*>(Graphics_D3D9_SysMemSurfacePool.entries[Lock.pooled].object));
    Graphics_D3D9_SysMemSurfacePool_Return(Lock.pooled, 0);
  }
  Lock = {nullptr, -1, false};
  return 0;
}

// Mend: the rectangles are cut to both surfaces, and a copy the device refuses answers -1
// instead of success.
int Graphics_D3D9_BltGraphToGraph(GraphEntry* dest, GraphEntry* source, int sourceHandle, int face, int mip,
                                  const PixelRect& sourceRect, int destX, int destY) {
  if (!D3D9Api.device) return -1;
  FlushAndEndScene();
  if (!IsRenderGraph(dest) || InSeveralTextures(dest) || InSeveralTextures(source)) {
    // No one render target to copy into, or no one surface to copy from: the pixels come back
    // through a read lock, which reads every texture the rectangle crosses.
    BASEIMAGE locked{};
    if (Gfx_LockScreenForRead(&sourceRect, &locked, source ? sourceHandle : -1, face, mip, 1, 0) < 0) return -1;
    const PixelRect all{0, 0, locked.width, locked.height};
    const int result = Gfx_BuildGraphFromImage(&all, destX, destY, dest->header.handle, &locked, nullptr, 0, 0, 0,
                                               nullptr);
    Gfx_UnlockScreenForRead();
    return result < 0 ? -1 : 0;
  }
  IDirect3DSurface9* from = source ? DrawnSurface(source, face) : ScreenSurface();
  IDirect3DSurface9* to = DrawnSurface(dest, 0);
  LONG fromWidth = 0, fromHeight = 0, toWidth = 0, toHeight = 0;
  if (!SurfaceSize(from, &fromWidth, &fromHeight, nullptr) || !SurfaceSize(to, &toWidth, &toHeight, nullptr)) return -1;
  const int w = sourceRect.right - sourceRect.left, h = sourceRect.bottom - sourceRect.top;
  RECT fromRect{sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom};
  if (source) {
    fromRect = {fromRect.left + source->useX, fromRect.top + source->useY, fromRect.right + source->useX,
                fromRect.bottom + source->useY};
  }
  RECT toRect{dest->useX + destX, dest->useY + destY, dest->useX + destX + w, dest->useY + destY + h};
  ClipPair(fromRect, toRect, fromWidth, fromHeight);
  ClipPair(toRect, fromRect, toWidth, toHeight);
  if (fromRect.left >= fromRect.right || fromRect.top >= fromRect.bottom) return 0;
  if (D3D9Api_Device_StretchRect(from, &fromRect, to, &toRect, D3DTEXF_NONE) != D3D_OK) return -1;
  // Copied into a multisampled graph's samples: its texture shows the copy as well.
  Graphics_D3D9_Texture_ResolveMultiSample(&dest->origImage->tiles[0], 0);
  return 0;
}

}  // namespace VaDed
