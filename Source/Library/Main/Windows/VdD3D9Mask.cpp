#include "VdD3D9Mask.h"

#include <algorithm>
#include <cstring>

#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Ops.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsApiObject.h"
#include "VdGraphicsBackend.h"
#include "VdLog.h"
#include "VdMask.h"

namespace VaDed {

D3D9MaskRecord Graphics_D3D9_Mask{};

namespace {

int PowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// The alpha format of the back end's table for the screen depth: 32-bit or 16-bit with alpha.
int ImageFormat() {
  const int format = D3D9Backend.textureFormats[GraphicsState.colorBits == 16 ? 8 : 9];
  return format == D3DFMT_A8R8G8B8 || format == D3DFMT_A4R4G4B4 || format == D3DFMT_A1R5G5B5 ? format : 0;
}

int BytesOf(int format) { return format == D3DFMT_A8R8G8B8 ? 4 : 2; }

// The surface drawing goes to when masking is off: the one the draw target bound, unless that is
// the mask screen; else the draw-target graph's, else the back buffer.
IDirect3DSurface9* RealTargetD3D9() {
  IDirect3DSurface9* bound = Graphics_D3D9_StateCache.renderTargets[0];
  if (bound && bound != Graphics_D3D9_Mask.screenSurface) return bound;
  if (Graphics_D3D9_Mask.realTarget) return Graphics_D3D9_Mask.realTarget;
  const int target = GraphicsState.draw.slots[0].target;
  if (target > 0) {
    GraphEntry* entry = Gfx_FindGraphEntry(target, 1);
    if (entry && entry->origImage && entry->origImage->tileCount > 0) {
      // A multisampled graph is drawn through its samples.
      const TextureTile* tile = &entry->origImage->tiles[0];
      IDirect3DSurface9* samples = Graphics_D3D9_TileMultisampleSurface(tile);
      return samples ? samples : Graphics_D3D9_TileSurface(tile);
    }
    return nullptr;
  }
  return D3D9Backend.backBuffer;
}

// Drawing through the mask tests against the screen's depth surface, made at the powers of two at
// or above the screen as the mask screen is. Mend: a mask grown past it (by a larger draw target),
// or a screen depth of several samples beside the single-sample mask screen, is a pair the device
// draws nothing with; the mask screen then goes without a depth surface.
IDirect3DSurface9* MaskScreenDepthD3D9() {
  IDirect3DSurface9* depth = D3D9Backend.zBuffer;
  if (!depth || D3D9Backend.zBufferWidth < Graphics_D3D9_Mask.textureWidth ||
      D3D9Backend.zBufferHeight < Graphics_D3D9_Mask.textureHeight)
    return nullptr;
  D3DSURFACE_DESC desc{};
  if (D3D9Api_Surface_GetDesc(depth, &desc) != D3D_OK || desc.MultiSampleType != D3DMULTISAMPLE_NONE) return nullptr;
  return depth;
}

void BindMaskScreenD3D9() {
  Graphics_D3D9_StateCache_SetRenderTarget(Graphics_D3D9_Mask.screenSurface, 0);
  D3D9Api_Device_SetDepthStencilSurface(MaskScreenDepthD3D9());
}
// The real target gets its own depth surface back (a graph's, or the screen's).
void BindRealTargetD3D9(IDirect3DSurface9* target) {
  Graphics_D3D9_StateCache_SetRenderTarget(target, 0);
  D3D9Api_Device_SetDepthStencilSurface(Graphics_D3D9_DrawTargetDepthSurface());
}

// Runs a write over a rectangle of the locked image texture; false when the lock fails.
template <typename F>
bool WithImageLock(const RECT* rect, F&& write) {
  D3DLOCKED_RECT locked{};
  if (!Graphics_D3D9_Mask.imageTexture || D3D9Api_Texture_LockRect_OnMainThread(Graphics_D3D9_Mask.imageTexture, 0, &locked, rect, 0, 0) != D3D_OK)
    return false;
  write(static_cast<uint8_t*>(locked.pBits), locked.Pitch);
  D3D9Api_Texture_UnlockRect_OnMainThread(Graphics_D3D9_Mask.imageTexture, 0, 0);
  return true;
}

// Writes the mask bytes of [left, right) x [top, bottom) into the alpha bytes of the image.
bool UploadMaskD3D9(int left, int top, int right, int bottom) {
  if (!MaskState.memory || left >= right || top >= bottom) return true;
  const RECT r{left, top, right, bottom};
  const int bytes = BytesOf(Graphics_D3D9_Mask.imageFormat);
  return WithImageLock(&r, [&](uint8_t* rows, int pitch) {
    for (int y = top; y < bottom; ++y) {
      const uint8_t* mask = MaskState.memory + y * MaskState.pitch + left;
      uint8_t* out = rows + (y - top) * pitch + (bytes - 1);
      for (int x = left; x < right; ++x, out += bytes) *out = *mask++;
    }
  });
}

}  // namespace

IDirect3DSurface9* Graphics_D3D9_MaskRealTarget() { return RealTargetD3D9(); }
void Graphics_D3D9_MaskBindScreen() { BindMaskScreenD3D9(); }
void Graphics_D3D9_MaskBindRealTarget(IDirect3DSurface9* target) { BindRealTargetD3D9(target); }
IDirect3DSurface9* Graphics_D3D9_MaskScreenDepth() { return MaskScreenDepthD3D9(); }

int Graphics_D3D9_MaskKeepOldTextures() {
  Graphics_D3D9_Mask.oldImageTexture = Graphics_D3D9_Mask.imageTexture;
  Graphics_D3D9_Mask.oldScreenTexture = Graphics_D3D9_Mask.screenTexture;
  Graphics_D3D9_Mask.oldScreenSurface = Graphics_D3D9_Mask.screenSurface;
  Graphics_D3D9_Mask.imageTexture = nullptr;
  Graphics_D3D9_Mask.screenTexture = nullptr;
  Graphics_D3D9_Mask.screenSurface = nullptr;
  return 0;
}

int Graphics_D3D9_MaskCreateTextures(int width, int height) {
  const int screenFormat = D3D9Backend.screenFormat;
  const int imageFormat = ImageFormat();
  if (!screenFormat) {
    LogAddLineUtf16(u"マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした");
    return 0;
  }
  if (!imageFormat) {
    LogAddLineUtf16(u"マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした");
    return 0;
  }
  Graphics_D3D9_Mask.textureWidth = PowerOfTwo(width);
  Graphics_D3D9_Mask.textureHeight = PowerOfTwo(height);
  Graphics_D3D9_Mask.imageFormat = imageFormat;
  // A growth has its old textures set aside until the new ones exist: failing there answers -1, so
  // that the front end puts the old mask back instead of binding no surface where the old screen
  // surface was bound and releasing that. A first creation logs a failure and goes on.
  const bool growing = Graphics_D3D9_Mask.oldImageTexture || Graphics_D3D9_Mask.oldScreenTexture;
  bool imageMade = true;
  if (!Graphics_D3D9_Mask.imageTexture) {
    if (D3D9Api_Device_CreateTexture(Graphics_D3D9_Mask.textureWidth, Graphics_D3D9_Mask.textureHeight, 1, D3DUSAGE_DYNAMIC,
                                     static_cast<D3DFORMAT>(imageFormat), D3DPOOL_DEFAULT, &Graphics_D3D9_Mask.imageTexture,
                                     nullptr) != D3D_OK) {
      Graphics_D3D9_Mask.imageTexture = nullptr;
      LogAddLineUtf16(u"マスク用イメージテクスチャの作成に失敗しました");
      if (growing) return -1;
      imageMade = false;
    } else {
      const int rowBytes = Graphics_D3D9_Mask.textureWidth * BytesOf(imageFormat);
      WithImageLock(nullptr, [&](uint8_t* rows, int pitch) {
        for (int y = 0; y < Graphics_D3D9_Mask.textureHeight; ++y) std::memset(rows + y * pitch, 0, static_cast<size_t>(rowBytes));
      });
      // Made again after a device restart: the mask memory survived it.
      if (!Graphics_D3D9_Mask.oldImageTexture) UploadMaskD3D9(0, 0, std::min(width, MaskState.width), std::min(height, MaskState.height));
    }
  }
  if (!Graphics_D3D9_Mask.screenTexture) {
    if (D3D9Api_Device_CreateTexture(Graphics_D3D9_Mask.textureWidth, Graphics_D3D9_Mask.textureHeight, 1, D3DUSAGE_RENDERTARGET,
                                     static_cast<D3DFORMAT>(screenFormat), D3DPOOL_DEFAULT, &Graphics_D3D9_Mask.screenTexture,
                                     nullptr) != D3D_OK) {
      Graphics_D3D9_Mask.screenTexture = nullptr;
      LogAddLineUtf16(u"マスク用スクリーンテクスチャの作成に失敗しました");
      return growing ? -1 : 0;
    }
    D3D9Api_Texture_GetSurfaceLevel(Graphics_D3D9_Mask.screenTexture, 0, &Graphics_D3D9_Mask.screenSurface);
  }
  // Drawing into a mask screen that no mask image can combine back would be lost: without the
  // image texture the screen texture goes too, and drawing reaches the target unmasked.
  if (!imageMade) {
    ReleaseGraphicsObject(Graphics_D3D9_Mask.screenSurface);
    ReleaseGraphicsObject(Graphics_D3D9_Mask.screenTexture);
  }
  return 0;
}

int Graphics_D3D9_MaskFinishCreate(int oldWidth, int oldHeight) {
  UploadMaskD3D9(0, 0, std::min(oldWidth, MaskState.width), std::min(oldHeight, MaskState.height));
  ReleaseGraphicsObject(Graphics_D3D9_Mask.oldImageTexture);
  if (Graphics_D3D9_Mask.oldScreenSurface && Graphics_D3D9_Mask.screenSurface) {
    const RECT area{0, 0, oldWidth, oldHeight};
    FlushVertexBatch(0);
    Graphics_D3D9_EnsureSceneEnded();
    D3D9Api_Device_StretchRect(Graphics_D3D9_Mask.oldScreenSurface, &area, Graphics_D3D9_Mask.screenSurface, &area, D3DTEXF_NONE);
  }
  for (int slot = 0; slot < 8; ++slot)
    if (Graphics_D3D9_Mask.oldScreenSurface && Graphics_D3D9_StateCache.renderTargets[slot] == Graphics_D3D9_Mask.oldScreenSurface)
      Graphics_D3D9_StateCache_SetRenderTarget(Graphics_D3D9_Mask.screenSurface, slot);
  if (Graphics_D3D9_Mask.rememberedScreen == Graphics_D3D9_Mask.oldScreenSurface) Graphics_D3D9_Mask.rememberedScreen = Graphics_D3D9_Mask.screenSurface;
  ReleaseGraphicsObject(Graphics_D3D9_Mask.oldScreenSurface);
  ReleaseGraphicsObject(Graphics_D3D9_Mask.oldScreenTexture);
  return 0;
}

int Graphics_D3D9_MaskBeginDraw(int left, int top, int right, int bottom) {
  if (!MaskState.active || !Graphics_D3D9_Mask.screenSurface || !D3D9Api.device) return 0;
  Graphics_D3D9_Mask.realTarget = RealTargetD3D9();
  Graphics_D3D9_Mask.rememberedScreen = Graphics_D3D9_Mask.screenSurface;
  if (!Graphics_D3D9_Mask.realTarget) return 0;
  // Drawing goes to the mask screen from here to the end step.
  BindMaskScreenD3D9();
  FlushVertexBatch(0);
  Graphics_D3D9_EnsureSceneEnded();
  const RECT r{left, top, right, bottom};
  D3D9Api_Device_StretchRect(Graphics_D3D9_Mask.realTarget, &r, Graphics_D3D9_Mask.screenSurface, &r, D3DTEXF_NONE);
  return 0;
}

int Graphics_D3D9_MaskEndDraw(int left, int top, int right, int bottom) {
  if (!MaskState.active || !Graphics_D3D9_Mask.screenSurface || !D3D9Api.device) return 0;
  IDirect3DSurface9* target = RealTargetD3D9();
  if (!target) return 0;
  D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  FlushVertexBatch(0);
  BindRealTargetD3D9(target);
  Graphics_D3D9_EnsureSceneBegun();
  const int zEnable = C.zEnable;
  Graphics_D3D9_StateCache_SetZEnable(0);
  Graphics_D3D9_StateCache_ClearVertexShader(0);
  Graphics_D3D9_StateCache_ClearPixelShader(0);
  // Stage 0 gives the work colour, stage 1 the mask as alpha; only alpha 0 passes the test.
  D3D9BlendDesc d{};
  d.alphaTestEnable = 1;
  d.alphaRef = 0;
  d.alphaFunc = D3DCMP_EQUAL;
  d.alphaBlendEnable = 0;
  d.separateAlphaEnable = 0;
  d.textureFactor = 0xFFFFFFFF;
  d.srcBlend = d.destBlend = d.blendOp = -1;
  d.srcBlendAlpha = d.destBlendAlpha = d.blendOpAlpha = -1;
  d.stageCount = 3;
  using namespace d3d9ta;
  using namespace d3d9top;
  d.stages[0] = {reinterpret_cast<intptr_t>(Graphics_D3D9_Mask.screenTexture), 0, 0, Texture, -1, SelectArg1, Texture, -1, SelectArg1};
  d.stages[1] = {reinterpret_cast<intptr_t>(Graphics_D3D9_Mask.imageTexture), 1, 0, Texture, -1, SelectArg1, Current, -1, SelectArg1};
  d.stages[2] = {0, 2, -1, Diffuse, Diffuse, Disable, Diffuse, Diffuse, Disable};
  Graphics_D3D9_StateCache_SetUserBlend(&d, 0, 0, 0);
  Graphics_D3D9_StateCache_SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2);
  const float w = static_cast<float>(Graphics_D3D9_Mask.textureWidth), h = static_cast<float>(Graphics_D3D9_Mask.textureHeight);
  const float l = static_cast<float>(left), t = static_cast<float>(top), r = static_cast<float>(right),
              b = static_cast<float>(bottom);
  const D3D9VertexBlend2D quad[4] = {
      {l - 0.5f, t - 0.5f, 0.0f, 1.0f, 0xFFFFFFFF, 0, l / w, t / h, l / w, t / h},
      {r - 0.5f, t - 0.5f, 0.0f, 1.0f, 0xFFFFFFFF, 0, r / w, t / h, r / w, t / h},
      {l - 0.5f, b - 0.5f, 0.0f, 1.0f, 0xFFFFFFFF, 0, l / w, b / h, l / w, b / h},
      {r - 0.5f, b - 0.5f, 0.0f, 1.0f, 0xFFFFFFFF, 0, r / w, b / h, r / w, b / h},
  };
  D3D9Api_Device_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(D3D9VertexBlend2D));
  ++GraphicsState.drawnSincePresent;
  Graphics_D3D9_EnsureSceneEnded();
  Graphics_D3D9_EnsureSceneBegun();
  Graphics_D3D9_StateCache_SetZEnable(zEnable);
  BindMaskScreenD3D9();
  return 0;
}

int Graphics_D3D9_MaskFill(int flag) {
  if (!Graphics_D3D9_Mask.imageTexture) return 0;
  const int bytes = Graphics_D3D9_Mask.imageFormat == D3DFMT_A8R8G8B8 ? 4 : 2;
  const int rows = std::min(GraphicsState.screenHeight, Graphics_D3D9_Mask.textureHeight);
  WithImageLock(nullptr, [&](uint8_t* data, int pitch) {
    for (int y = 0; y < rows; ++y)
      std::memset(data + y * pitch, flag ? 0xFF : 0, static_cast<size_t>(Graphics_D3D9_Mask.textureWidth * bytes));
  });
  return 0;
}

int Graphics_D3D9_MaskReleaseTextures() {
  ReleaseGraphicsObject(Graphics_D3D9_Mask.imageTexture);
  ReleaseGraphicsObject(Graphics_D3D9_Mask.screenSurface);
  ReleaseGraphicsObject(Graphics_D3D9_Mask.screenTexture);
  ReleaseGraphicsObject(Graphics_D3D9_Mask.oldImageTexture);
  ReleaseGraphicsObject(Graphics_D3D9_Mask.oldScreenSurface);
  ReleaseGraphicsObject(Graphics_D3D9_Mask.oldScreenTexture);
  Graphics_D3D9_Mask.realTarget = Graphics_D3D9_Mask.rememberedScreen = nullptr;
  return 0;
}

int Graphics_D3D9_MaskSetEnable() {
  if (!D3D9Api.device) return 0;
  FlushVertexBatch(0);
  Graphics_D3D9_Mask.realTarget = RealTargetD3D9();
  if (MaskState.active && Graphics_D3D9_Mask.screenSurface) {
    BindMaskScreenD3D9();
  } else if (Graphics_D3D9_Mask.realTarget) {
    BindRealTargetD3D9(Graphics_D3D9_Mask.realTarget);
  }
  const PixelRect& a = GraphicsState.draw.drawArea;
  Graphics_D3D9_StateCache_SetViewportRect(a.left, a.top, a.right, a.bottom);
  return 0;
}

int Graphics_D3D9_MaskUpdateTexture(int left, int top, int right, int bottom) {
  PixelRect r{left, top, right, bottom};
  Gfx_IntersectRect(&r, &GraphicsState.draw.drawArea);
  if (r.left >= r.right || r.top >= r.bottom || !Graphics_D3D9_Mask.imageTexture) return 0;
  return UploadMaskD3D9(r.left, r.top, std::min(r.right, MaskState.width), std::min(r.bottom, MaskState.height)) ? 0 : -1;
}

}  // namespace VaDed
