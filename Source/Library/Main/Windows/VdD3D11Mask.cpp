/*
 * Sends drawing into an off-screen texture while masking is on and merges it into the real target
 * through a mask image. The begin step copies the target's pixels into the mask screen and binds
 * it; the end step flushes pending drawing and transfers the mask screen to the real target with a
 * shader that also gets the mask image. A resize takes three calls in order: keep the old
 * textures, create new ones, then finish by carrying the old picture over and releasing the old
 * set. The textures are shared through Graphics_D3D11_Mask and the mask bytes come from MaskState.
 * The real target is looked up afresh at each step, not read back from the record.
 */
#include "VdD3D11Mask.h"

#include <algorithm>

#include "VdD3D11Depth.h"
#include "VdD3D11Device.h"
#include "VdD3D11Platform.h"
#include "VdD3D11Shader.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphics.h"
#include "VdLog.h"
#include "VdMask.h"
#include "VdModel.h"

namespace VaDed {

// Starts all null, and null is what the code below reads as "not made".
D3D11MaskRecord Graphics_D3D11_Mask{};

namespace {

// The pointers are borrowed from the graph, sub back buffer or window that holds them, so nothing
// here releases them. An all-null value stands for "no usable target".
struct MaskTarget {
  ID3D11Texture2D* texture;
  ID3D11ShaderResourceView* view;
  ID3D11RenderTargetView* targetView;
  ID3D11DepthStencilView* depthView;  // a graph's own depth buffer
  int face, level;                    // of a graph's texture; the resource view shows face 0, level 0
};


// The target drawing goes to when masking is off: the draw-target graph's face and level that
// slot 0 names, else the sub back buffer once it exists, else the main window's back buffer.
MaskTarget RealTargetD3D11() {
  const RenderTargetSlot& slot0 = GraphicsState.draw.slots[0];
  const int handle = slot0.target;
  if (!IsScreenHandle(handle) && Gfx_IsGraphValid(handle)) {
    const GraphEntry* entry = Gfx_FindGraphEntry(handle, 1);
    const OrigImage* orig = entry != nullptr ? entry->origImage : nullptr;
    // Callers have to test `view` or `targetView` before use, because a graph without a usable
    // first tile ends here with everything null.
    if (orig == nullptr || orig->tileCount < 1 || orig->tiles[0].backend == nullptr) return {};
    const TextureTile* tile = &orig->tiles[0];
    const Graphics_D3D11_TextureRecord* objects = D3D11Tile(tile);
    return {objects->texture, objects->resourceView, Graphics_D3D11_TileTargetView(orig, tile, slot0.surface, slot0.mip),
            Graphics_D3D11_TileDepthView(orig, tile, slot0.mip), slot0.surface, slot0.mip};
  }
  const D3D11SubBackBuffer& sub = D3D11SubBackBufferState;
  // Screen targets bring no depth view. BindRealTarget then passes null, and the depth buffer is
  // picked by fit, as for the mask screen.
  if (sub.texture != nullptr) return {sub.texture, sub.resourceView, sub.targetView, nullptr, 0, 0};
  const D3D11OutputWindow& main = D3D11OutputWindows[D3D11MainOutputWindow];
  return {main.backBuffer, main.backBufferResourceView, main.backBufferTargetView, nullptr, 0, 0};
}

// The begin step's copy of a face or level other than the first, which has no resource view of its
// own: the rectangle of that one subresource goes through a work texture of its format.
void CopySubresourceIntoMaskScreen(const MaskTarget& real, const RECT& r) {
  D3D11_TEXTURE2D_DESC desc{};
  D3D11Api_Texture2D_GetDesc(real.texture, &desc);
  // Each level halves the size, down to 1 at the least: a 256x64 texture is 32x8 at level 3 and
  // 2x1 at level 7.
  const int width = std::max(1, static_cast<int>(desc.Width) >> real.level);
  const int height = std::max(1, static_cast<int>(desc.Height) >> real.level);
  // The copy box has to lie inside the source subresource, so the rectangle is cut to the level's
  // size; an empty remainder ends the copy before a texture is made.
  const RECT area{std::max(0L, r.left), std::max(0L, r.top), std::min<LONG>(r.right, width), std::min<LONG>(r.bottom, height)};
  if (area.left >= area.right || area.top >= area.bottom) return;
  D3D11_TEXTURE2D_DESC workDesc{};
  workDesc.Width = static_cast<UINT>(width);
  workDesc.Height = static_cast<UINT>(height);
  workDesc.MipLevels = workDesc.ArraySize = 1;
  workDesc.Format = desc.Format;
  workDesc.SampleDesc = {1, 0};
  workDesc.Usage = D3D11_USAGE_DEFAULT;
  // The work texture is only copied into and then sampled, so it needs no render-target binding.
  workDesc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  ID3D11Texture2D* work = nullptr;
  ID3D11ShaderResourceView* view = nullptr;
  if (D3D11Api_Device_CreateTexture2D_OnMainThread(&workDesc, nullptr, &work, 0) != S_OK) return;
  if (D3D11Api_Device_CreateShaderResourceView_OnMainThread(work, nullptr, &view, 0) == S_OK) {
    const D3D11_BOX box{static_cast<UINT>(area.left), static_cast<UINT>(area.top), 0, static_cast<UINT>(area.right),
                        static_cast<UINT>(area.bottom), 1};
    // Subresources are numbered face by face with all levels of a face together: face 2, level 1
    // of a texture with 5 levels is 2 * 5 + 1 = 11.
    const UINT source = static_cast<UINT>(real.face) * desc.MipLevels + static_cast<UINT>(real.level);
    // The pixels land at the same coordinates in the work texture, which lets `area` serve as both
    // source and destination of the transfer below.
    D3D11Api_Context_CopySubresourceRegion(work, 0, box.left, box.top, 0, real.texture, source, &box);
    Graphics_D3D11_TransferRect(view, area, Graphics_D3D11_Mask.screenTargetView, area, 0);
    Graphics_D3D11_ReleaseShaderResourceView(view);
  }
  // Reached whether or not the view could be made, so the work texture never outlives the call.
  D3D11Api_ReleaseAndClear(work, D3D11Api_Texture2D_Release);
}

// Masking works only with both textures: without the image no pixel could be let through, and
// drawing then goes straight to the target.
bool Ready() { return Graphics_D3D11_Mask.screenTargetView != nullptr && Graphics_D3D11_Mask.imageView != nullptr; }

// Stores the pointers without adding a reference; they stay valid only as long as their owner
// keeps the target.
void Remember(const MaskTarget& t) {
  Graphics_D3D11_Mask.realTexture = t.texture;
  Graphics_D3D11_Mask.realView = t.view;
  Graphics_D3D11_Mask.realTargetView = t.targetView;
}

// Slot 0 takes the mask screen, or the real target back. The mask screen only grows, so it can
// be larger than the screen's depth buffer: the depth buffer that fits goes with it, or none.
void BindMaskScreen() {
  Graphics_D3D11_StateCache_SetRenderTarget(Graphics_D3D11_Mask.screenTexture, Graphics_D3D11_Mask.screenTargetView, 0);
  Graphics_D3D11_BindDrawTargetDepth(nullptr);
}
void BindRealTarget(const MaskTarget& t) {
  Graphics_D3D11_StateCache_SetRenderTarget(t.texture, t.targetView, 0);
  Graphics_D3D11_BindDrawTargetDepth(t.depthView);
}

// Every bit in `needed` must be reported, not just one of them. `failName` lets a test make the
// format count as unusable.
bool FormatUsable(DXGI_FORMAT format, UINT needed, const char* failName) {
  UINT support = 0;
  return !D3D11Api_FailsForTesting(failName) && D3D11Api_Device_CheckFormatSupport(format, &support) >= 0 &&
         (support & needed) == needed;
}

// Uploads [left, right) x [top, bottom) of the mask memory into the image texture.
void UploadMask(int left, int top, int right, int bottom) {
  // Right and bottom are cut to both the mask memory and the texture, whose sizes can differ: with
  // memory 640 wide and a texture 1024 wide, nothing past 640 is read. Left and top are used as
  // passed, so they must not be negative.
  right = std::min({right, MaskState.width, Graphics_D3D11_Mask.width});
  bottom = std::min({bottom, MaskState.height, Graphics_D3D11_Mask.height});
  if (Graphics_D3D11_Mask.imageTexture == nullptr || MaskState.memory == nullptr || left >= right || top >= bottom) return;
  const D3D11_BOX box{static_cast<UINT>(left), static_cast<UINT>(top), 0, static_cast<UINT>(right),
                      static_cast<UINT>(bottom), 1};
  // The source pointer has to address the box's first pixel, not the start of the memory. At one
  // byte per pixel, left 8 and top 2 with a pitch of 640 start at byte 2 * 640 + 8 = 1288.
  D3D11Api_Context_UpdateSubresource_OnMainThread(Graphics_D3D11_Mask.imageTexture, 0, &box,
                                                  MaskState.memory + top * MaskState.pitch + left,
                                                  static_cast<UINT>(MaskState.pitch), 0, 0);
}

D3D11_TEXTURE2D_DESC TextureDesc(int width, int height, DXGI_FORMAT format, UINT bind) {
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = static_cast<UINT>(width);
  desc.Height = static_cast<UINT>(height);
  desc.MipLevels = desc.ArraySize = 1;
  desc.Format = format;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = bind;
  return desc;
}

// Takes the pointers by reference so that it serves the current set, the old set and a half-made
// one alike. The views go before the texture they look into.
void ReleaseScreen(ID3D11Texture2D*& texture, ID3D11ShaderResourceView*& view, ID3D11RenderTargetView*& target) {
  D3D11Api_ReleaseAndClear(target, D3D11Api_RenderTargetView_Release);
  Graphics_D3D11_ReleaseShaderResourceView(view);
  D3D11Api_ReleaseAndClear(texture, D3D11Api_Texture2D_Release);
}

// The image can be dropped at any time without losing the mask, since its bytes are still in
// MaskState.memory and MakeImage uploads them again.
void ReleaseMaskImage() {
  Graphics_D3D11_ReleaseShaderResourceView(Graphics_D3D11_Mask.imageView);
  D3D11Api_ReleaseAndClear(Graphics_D3D11_Mask.imageTexture, D3D11Api_Texture2D_Release);
}

// A render-target slot still holding a view about to be released gets `view` instead (slot 0 the
// real target when there is none), so the cache never binds a released view.
void ReplaceInSlots(ID3D11RenderTargetView* old, ID3D11Texture2D* texture, ID3D11RenderTargetView* view) {
  if (old == nullptr) return;
  for (int slot = 0; slot < kD3D11RenderTargetSlots; ++slot) {
    if (Graphics_D3D11_StateCache.renderTargetViews[slot] != old) continue;
    // With no replacement view, slot 0 goes back to the real target so that drawing still has
    // somewhere to go, while the other slots are simply emptied.
    if (slot == 0 && view == nullptr) {
      BindRealTarget(RealTargetD3D11());
    } else {
      Graphics_D3D11_StateCache_SetRenderTarget(texture, view, slot);
      // The new target may differ in size from the old one, so the depth buffer is chosen again;
      // only slot 0 has this effect.
      if (slot == 0) Graphics_D3D11_BindDrawTargetDepth(nullptr);
    }
  }
}

// On failure both image pointers end up null, so Ready() answers false and a later
// MaskCreateTextures tries again.
bool MakeImage() {
  const D3D11_TEXTURE2D_DESC desc =
      TextureDesc(Graphics_D3D11_Mask.width, Graphics_D3D11_Mask.height, kD3D11MaskImageFormat, D3D11_BIND_SHADER_RESOURCE);
  if (D3D11Api_FailsForTesting("Mask:ImageTexture") ||
      D3D11Api_Device_CreateTexture2D_OnMainThread(&desc, nullptr, &Graphics_D3D11_Mask.imageTexture, 0) != S_OK) {
    Graphics_D3D11_Mask.imageTexture = nullptr;
    LogAddLineUtf16(u"マスクイメージ用テクスチャの作成に失敗しました");
    return false;
  }
  if (D3D11Api_Device_CreateShaderResourceView_OnMainThread(Graphics_D3D11_Mask.imageTexture, nullptr, &Graphics_D3D11_Mask.imageView, 0) != S_OK) {
    Graphics_D3D11_Mask.imageView = nullptr;
    LogAddLineUtf16(u"マスクイメージテクスチャ用シェーダーリソースビューの作成に失敗しました");
    // A texture without its view must not stay behind: MaskCreateTextures tests only the texture
    // and would take the image as made.
    ReleaseMaskImage();
    return false;
  }
  // The texture was created without initial data, so its contents are undefined until this upload.
  UploadMask(0, 0, Graphics_D3D11_Mask.width, Graphics_D3D11_Mask.height);
  return true;
}

// Returns 0 or -1. Each failure releases what was made before it, so screenTexture is null again
// and the next create call starts over.
int MakeScreen() {
  const D3D11_TEXTURE2D_DESC desc = TextureDesc(Graphics_D3D11_Mask.width, Graphics_D3D11_Mask.height, kD3D11MaskScreenFormat,
                                                D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
  if (D3D11Api_FailsForTesting("Mask:ScreenTexture") ||
      D3D11Api_Device_CreateTexture2D_OnMainThread(&desc, nullptr, &Graphics_D3D11_Mask.screenTexture, 0) != S_OK) {
    Graphics_D3D11_Mask.screenTexture = nullptr;
    LogAddLineUtf16(u"マスク用スクリーンテクスチャの作成に失敗しました\n");
    return -1;
  }
  if (D3D11Api_Device_CreateShaderResourceView_OnMainThread(Graphics_D3D11_Mask.screenTexture, nullptr, &Graphics_D3D11_Mask.screenView, 0) != S_OK) {
    Graphics_D3D11_Mask.screenView = nullptr;
    LogAddLineUtf16(u"マスクスクリーンテクスチャ用シェーダーリソースビューの作成に失敗しました");
    ReleaseScreen(Graphics_D3D11_Mask.screenTexture, Graphics_D3D11_Mask.screenView, Graphics_D3D11_Mask.screenTargetView);
    return -1;
  }
  if (D3D11Api_Device_CreateRenderTargetView_OnMainThread(Graphics_D3D11_Mask.screenTexture, nullptr, &Graphics_D3D11_Mask.screenTargetView, 0) !=
      S_OK) {
    Graphics_D3D11_Mask.screenTargetView = nullptr;
    LogAddLineUtf16(u"マスクスクリーンテクスチャ用レンダーターゲットビューの作成に失敗しました");
    ReleaseScreen(Graphics_D3D11_Mask.screenTexture, Graphics_D3D11_Mask.screenView, Graphics_D3D11_Mask.screenTargetView);
    return -1;
  }
  // A new texture's contents are undefined, so it starts as zero in all four channels;
  // MaskFinishCreate may then copy the old picture over part of it.
  const FLOAT black[4] = {0, 0, 0, 0};
  D3D11Api_Context_ClearRenderTargetView_OnMainThread(Graphics_D3D11_Mask.screenTargetView, black, 0);
  return 0;
}

}  // namespace

// Sets the screen textures aside instead of releasing them, because a render-target slot may still
// hold the old view and MaskFinishCreate copies its pixels. The image needs no such care and goes
// at once. The old fields are overwritten, so a previous set must have been finished or released
// first.
int Graphics_D3D11_MaskKeepOldTextures() {
  Graphics_D3D11_Mask.oldScreenTexture = Graphics_D3D11_Mask.screenTexture;
  Graphics_D3D11_Mask.oldScreenView = Graphics_D3D11_Mask.screenView;
  Graphics_D3D11_Mask.oldScreenTargetView = Graphics_D3D11_Mask.screenTargetView;
  Graphics_D3D11_Mask.screenTexture = nullptr;
  Graphics_D3D11_Mask.screenView = nullptr;
  Graphics_D3D11_Mask.screenTargetView = nullptr;
  ReleaseMaskImage();
  return 0;
}

int Graphics_D3D11_MaskCreateTextures(int width, int height) {
  if (D3D11Api.device == nullptr) return -1;
  // A missing format is logged but returns 0, not -1: the textures stay unmade, Ready() stays
  // false and drawing goes on unmasked.
  if (!FormatUsable(kD3D11MaskScreenFormat,
                    D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET |
                        D3D11_FORMAT_SUPPORT_SHADER_SAMPLE,
                    "Format:MaskScreen")) {
    LogAddLineUtf16(u"マスク描画用カラーバッファで使用できるテクスチャフォーマットがありませんでした");
    return 0;
  }
  if (!FormatUsable(kD3D11MaskImageFormat, D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_SHADER_SAMPLE,
                    "Format:MaskImage")) {
    LogAddLineUtf16(u"マスク描画用アルファチャンネルバッファで使用できるテクスチャフォーマットがありませんでした");
    return 0;
  }
  // The size is stored first because MakeImage and MakeScreen read it from the record.
  Graphics_D3D11_Mask.width = width;
  Graphics_D3D11_Mask.height = height;
  // Textures that exist are kept at their old size, so a resize must go through
  // MaskKeepOldTextures first. A failed image is not reported to the caller, whereas a failed
  // screen gives -1.
  if (Graphics_D3D11_Mask.imageTexture == nullptr) MakeImage();
  if (Graphics_D3D11_Mask.screenTexture == nullptr && MakeScreen() != 0) return -1;
  return 0;
}

int Graphics_D3D11_MaskFinishCreate(int oldWidth, int oldHeight) {
  UploadMask(0, 0, oldWidth, oldHeight);
  if (Graphics_D3D11_Mask.oldScreenView != nullptr && Graphics_D3D11_Mask.screenTargetView != nullptr) {
    // Only the part common to both sizes is carried over: going from 640x480 to 800x400 copies
    // 640x400.
    const RECT area{0, 0, std::min(oldWidth, Graphics_D3D11_Mask.width), std::min(oldHeight, Graphics_D3D11_Mask.height)};
    Graphics_D3D11_TransferRect(Graphics_D3D11_Mask.oldScreenView, area, Graphics_D3D11_Mask.screenTargetView, area, 0);
  }
  // Has to come after the copy and before the release, so that no slot is left with the old view.
  // If no new screen was made, slot 0 falls back to the real target.
  ReplaceInSlots(Graphics_D3D11_Mask.oldScreenTargetView, Graphics_D3D11_Mask.screenTexture, Graphics_D3D11_Mask.screenTargetView);
  ReleaseScreen(Graphics_D3D11_Mask.oldScreenTexture, Graphics_D3D11_Mask.oldScreenView, Graphics_D3D11_Mask.oldScreenTargetView);
  return 0;
}

int Graphics_D3D11_MaskBeginDraw(int left, int top, int right, int bottom) {
  if (!MaskState.active || !Ready() || D3D11Api.device == nullptr) return 0;
  const MaskTarget real = RealTargetD3D11();
  Remember(real);
  // The target's pixels are read through this view; without one, drawing stays on the target it
  // has.
  if (real.view == nullptr) return 0;
  FlushVertexBatch(0);
  // What a multisampled graph drew so far is read from its resolved texture.
  const int handle = GraphicsState.draw.slots[0].target;
  if (!IsScreenHandle(handle) && Gfx_IsGraphValid(handle)) Graphics_D3D11_ResolveGraph(Gfx_FindGraphEntry(handle, 1));
  // Drawing goes to the mask screen from here to the end step, starting from the target's pixels.
  BindMaskScreen();
  const RECT r{left, top, right, bottom};
  // The resource view covers only face 0, level 0, so any other subresource takes the detour
  // through a work texture.
  if (real.face != 0 || real.level != 0) {
    CopySubresourceIntoMaskScreen(real, r);
  } else {
    // Source and destination rectangles are the same, so a pixel keeps its coordinates on the mask
    // screen and drawing needs no offset.
    Graphics_D3D11_TransferRect(real.view, r, Graphics_D3D11_Mask.screenTargetView, r, 0);
  }
  return 0;
}

int Graphics_D3D11_MaskEndDraw(int left, int top, int right, int bottom) {
  if (!MaskState.active || !Ready() || D3D11Api.device == nullptr) return 0;
  const MaskTarget real = RealTargetD3D11();
  Remember(real);
  // Here the real target is written, so its render-target view counts, where the begin step needs
  // the resource view.
  if (real.targetView == nullptr) return 0;
  // Queued vertices and model draws belong on the mask screen and must reach it before it is read
  // below.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  const RECT r{left, top, right, bottom};
  D3D11TransferExtras extras{};
  extras.pixelShader = D3D11BaseShaders.mask[D3D11MaskShaderIndex(0)];
  extras.second = Graphics_D3D11_Mask.imageView;
  // The mask image is read at the same rectangle as the screen, so each pixel meets its own mask
  // byte.
  extras.secondRect = r;
  if (extras.pixelShader == nullptr) return 0;
  Graphics_D3D11_TransferRectEx(Graphics_D3D11_Mask.screenView, &r, real.targetView, &r, 0, extras);
  // Drawing keeps going to the mask screen while masking is on.
  BindMaskScreen();
  return 0;
}

int Graphics_D3D11_MaskFill(int flag) {
  (void)flag;  // the mask memory is already filled
  UploadMask(0, 0, Graphics_D3D11_Mask.width, Graphics_D3D11_Mask.height);
  return 0;
}

int Graphics_D3D11_MaskReleaseTextures() {
  if (D3D11Api.device != nullptr) {
    // Slots are emptied of these views before the release; slot 0 returns to the real target.
    // Binding needs the device, hence the test above.
    ReplaceInSlots(Graphics_D3D11_Mask.screenTargetView, nullptr, nullptr);
    ReplaceInSlots(Graphics_D3D11_Mask.oldScreenTargetView, nullptr, nullptr);
  }
  ReleaseScreen(Graphics_D3D11_Mask.screenTexture, Graphics_D3D11_Mask.screenView, Graphics_D3D11_Mask.screenTargetView);
  ReleaseScreen(Graphics_D3D11_Mask.oldScreenTexture, Graphics_D3D11_Mask.oldScreenView, Graphics_D3D11_Mask.oldScreenTargetView);
  ReleaseMaskImage();
  // Forgets the borrowed target pointers too, so the record doesn't keep them past their owners.
  Remember(MaskTarget{});
  return 0;
}

// Follows MaskState.active, so the flag must already have its new value when this is called.
int Graphics_D3D11_MaskSetEnable() {
  if (D3D11Api.device == nullptr) return 0;
  // What is queued was meant for the target bound so far and must be drawn before the switch.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  const MaskTarget real = RealTargetD3D11();
  Remember(real);
  if (MaskState.active && Ready()) {
    BindMaskScreen();
  } else if (real.targetView != nullptr) {
    BindRealTarget(real);
  }
  const PixelRect& a = GraphicsState.draw.drawArea;
  // An empty draw area leaves the viewport alone. An area from (10, 20) to (110, 70) gives a
  // 100x50 viewport at (10, 20).
  if (a.right > a.left && a.bottom > a.top) {
    Graphics_D3D11_StateCache_SetViewport({static_cast<float>(a.left), static_cast<float>(a.top),
                                           static_cast<float>(a.right - a.left),
                                           static_cast<float>(a.bottom - a.top), 0.0f, 1.0f});
  }
  return 0;
}

int Graphics_D3D11_MaskUpdateTexture(int left, int top, int right, int bottom) {
  PixelRect r{left, top, right, bottom};
  // Only the part inside the draw area is uploaded: (-5, 0, 50, 40) against (0, 0, 640, 480)
  // becomes (0, 0, 50, 40).
  Gfx_IntersectRect(&r, &GraphicsState.draw.drawArea);
  if (r.left >= r.right || r.top >= r.bottom) return 0;
  UploadMask(r.left, r.top, r.right, r.bottom);
  return 0;
}

}  // namespace VaDed
