// The screen depth buffer and the max-brightness volume texture on Direct3D 11.
#include "VdD3D11Depth.h"

#include "VdGraphicsBackend.h"
#include "VdD3D11Formats.h"
#include "VdD3D11Mask.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsMaxBrightness.h"
#include "VdLog.h"
#include "VdMemory.h"
#include "VdModel.h"
#include "VdShadowMap.h"

namespace VaDed {

// Width and height outlive a release of the buffer. A size match then yields a null texture and
// view, which binds no depth at all.
D3D11ScreenDepthBuffer D3D11ScreenDepth;
D3D11MaxBrightnessVolumeRecord Graphics_D3D11_MaxBrightnessVolume;

namespace {

// Four bytes per texel give rows of 512 bytes, slices of 65,536 and a whole volume of 8 MiB.
constexpr int kVolumeSide = 128;
constexpr UINT kVolumeRowPitch = kVolumeSide * 4;
constexpr UINT kVolumeDepthPitch = kVolumeRowPitch * kVolumeSide;

}  // namespace

namespace {

// The formats of each depth kind, chosen when the device is set up; before that every kind is
// the 16-bit one that every device has.
constexpr D3D11DepthFormats kDepth16{DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_D16_UNORM};
D3D11DepthFormats g_DepthFormats[3] = {kDepth16, kDepth16, kDepth16};

}  // namespace

// A kind outside 0 to 2 is answered with the formats of kind 0.
D3D11DepthFormats Graphics_D3D11_DepthFormatsOfKind(int kind) { return g_DepthFormats[kind < 0 || kind > 2 ? 0 : kind]; }

// Runs from the shallowest kind to the deepest, with `choice` carrying the last supported formats
// forward. With 24 bits supported and 32 not, kind 2 gets the 24-bit formats; with 32 supported
// and 24 not, kind 1 stays at 16 bits and kind 2 still gets 32.
void Graphics_D3D11_ChooseDepthFormats() {
  struct Choice {
    D3D11DepthFormats formats;
    const char* name;
  };
  // A format counts only if the query succeeds and reports depth-stencil use; a forced test
  // failure is asked first and skips the query.
  const auto supports = [](DXGI_FORMAT format) {
    UINT support = 0;
    return !D3D11Api_FailsForTesting(format == DXGI_FORMAT_D32_FLOAT ? "Format:Depth32" : "Format:Depth24") &&
           D3D11Api_Device_CheckFormatSupport(format, &support) >= 0 &&
           (support & D3D11_FORMAT_SUPPORT_DEPTH_STENCIL) != 0;
  };
  // Each deeper kind falls back to the kind below it.
  Choice choice{kDepth16, "DXGI_FORMAT_D16_UNORM"};
  g_DepthFormats[0] = choice.formats;
  Graphics_D3D11_LogDepthFormat(16, choice.name);
  if (supports(DXGI_FORMAT_D24_UNORM_S8_UINT)) {
    // The texture is typeless because the depth view and the shader's view read the same bits
    // under two different formats.
    choice = {{DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_R24_UNORM_X8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT},
              "DXGI_FORMAT_D24_UNORM_S8_UINT"};
  }
  g_DepthFormats[1] = choice.formats;
  Graphics_D3D11_LogDepthFormat(24, choice.name);
  if (supports(DXGI_FORMAT_D32_FLOAT)) {
    choice = {{DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_D32_FLOAT}, "DXGI_FORMAT_D32_FLOAT"};
  }
  g_DepthFormats[2] = choice.formats;
  Graphics_D3D11_LogDepthFormat(32, choice.name);
}

// Returns early when the pair is already the cached one, unless a refresh is forced. The cache
// stores bare pointers and takes no reference, so whoever releases a depth texture or view must
// also clear it here.
int Graphics_D3D11_StateCache_SetDepthStencil(ID3D11Texture2D* texture, ID3D11DepthStencilView* view) {
  D3D11StateCacheRecord& c = Graphics_D3D11_StateCache;
  if (D3D11Api.device == nullptr) return -1;
  if (texture == c.depthTexture && view == c.depthView && !c.forceRefresh) return 0;
  // Draws still queued were meant for the old depth buffer, so they go out before the cache
  // changes.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  c.depthTexture = texture;
  c.depthView = view;
  // Zeroed first, so that with no texture the size of the previous one does not linger.
  c.depthTextureDesc = {};
  if (texture != nullptr) D3D11Api_Texture2D_GetDesc(texture, &c.depthTextureDesc);
  // A depth buffer of another size than the targets is stored and waits for targets of its size:
  // that is no failure of this call.
  Graphics_D3D11_StateCache_ApplyRenderTargets();
  return 0;
}

namespace {

// A valid graph of the draw-target record, its pending load completed; none for screens.
const GraphEntry* RecordGraph(int handle) {
  // An entry that comes back has an image with at least one tile, and callers read tiles[0]
  // without checking again.
  if (handle == 0 || IsScreenHandle(handle) || !Gfx_IsGraphValid(handle)) return nullptr;
  const GraphEntry* entry = Gfx_FindGraphEntry(handle, 0);
  return entry != nullptr && entry->origImage != nullptr && entry->origImage->tileCount > 0 ? entry : nullptr;
}

const Graphics_D3D11_TextureRecord* FirstTileObjects(const GraphEntry* entry) {
  const TextureTile& tile = entry->origImage->tiles[0];
  return tile.backend != nullptr ? D3D11Tile(&tile) : nullptr;
}

// Without a depth view for this level both arguments become null, which unbinds depth rather than
// keeping the previous buffer.
int BindGraphDepth(const GraphEntry* entry, int level) {
  const Graphics_D3D11_TextureRecord* objects = FirstTileObjects(entry);
  ID3D11DepthStencilView* view =
      Graphics_D3D11_TileDepthView(entry->origImage, &entry->origImage->tiles[0], level);
  return Graphics_D3D11_StateCache_SetDepthStencil(objects != nullptr && view != nullptr ? objects->depthTexture : nullptr,
                                                   view);
}

}  // namespace

// Both sides must match exactly: beside a 1024x1024 target, a 1920x1080 screen buffer is not
// bound. With no target in slot 0 there is nothing to clash with, and the screen's buffer is
// taken.
int Graphics_D3D11_BindScreenDepthWhereItFits() {
  const D3D11StateCacheRecord& c = Graphics_D3D11_StateCache;
  const D3D11_TEXTURE2D_DESC& target = c.renderTargetDescs[0];
  const D3D11ScreenDepthBuffer& d = D3D11ScreenDepth;
  const bool fits = c.renderTargets[0] == nullptr ||
                    (static_cast<int>(target.Width) == d.width && static_cast<int>(target.Height) == d.height);
  return fits ? Graphics_D3D11_StateCache_SetDepthStencil(d.texture, d.view)
              : Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
}

// The first match decides: a shadow map being drawn comes before everything, then a foreign
// texture in slot 0 is dealt with, then screens, and last the chain for a graph target. Each path
// ends in SetDepthStencil, so a target that nothing fits gets no depth instead of a stale one.
int Graphics_D3D11_BindTargetGraphDepth(const GraphEntry* target, int level) {
  if (D3D11Api.device == nullptr) return -1;
  if (const ShadowMapEntry* shadowMap = Gfx_DrawTargetShadowMap())
    return Graphics_D3D11_StateCache_SetDepthStencil(shadowMap->d3d11.depthTexture, shadowMap->d3d11.depthView);
  // Slot 0 may hold another texture than the target's: the mask screen, while drawing goes through
  // a mask (it only grows), or a filter's work texture. The target's depth buffer serves it only
  // when it is of the same size (the device binds no pair of two sizes); otherwise the screen's,
  // where that fits.
  const D3D11StateCacheRecord& c = Graphics_D3D11_StateCache;
  const Graphics_D3D11_TextureRecord* targetObjects = target != nullptr ? FirstTileObjects(target) : nullptr;
  // The mask test applies to screens as well as graphs; the second test needs a graph, and one
  // whose first tile has no device objects counts as not bound.
  const bool otherTexture =
      (c.renderTargetViews[0] != nullptr && c.renderTargetViews[0] == Graphics_D3D11_Mask.screenTargetView) ||
      (target != nullptr && (targetObjects == nullptr || c.renderTargets[0] != targetObjects->texture));
  if (otherTexture) {
    const D3D11_TEXTURE2D_DESC& bound = c.renderTargetDescs[0];
    // Only level 0 of a graph can match. A 512x512 graph drawn through a 1024x1024 mask screen
    // goes to the screen's buffer if that fits, while a 512x512 work texture passes on to the
    // chain below.
    const bool sameSize = target != nullptr && targetObjects != nullptr && level == 0 &&
                          target->origImage->tiles[0].textureWidth == static_cast<int>(bound.Width) &&
                          target->origImage->tiles[0].textureHeight == static_cast<int>(bound.Height);
    if (!sameSize) return Graphics_D3D11_BindScreenDepthWhereItFits();
  }
  const GraphicsDrawSettings& record = GraphicsState.draw;
  const GraphEntry* depthGraph = RecordGraph(record.depthGraph);
  const TextureTile* depthTile = depthGraph != nullptr ? &depthGraph->origImage->tiles[0] : nullptr;
  const D3D11ScreenDepthBuffer& d = D3D11ScreenDepth;
  if (target == nullptr) {
    const D3D11_TEXTURE2D_DESC& bound = c.renderTargetDescs[0];
    // The depth graph has to agree with the recorded target size and with the texture really
    // bound, since the two can differ. For a 1280x720 target all three must be 1280x720; otherwise
    // the screen's buffer is tried.
    if (depthTile != nullptr && depthTile->textureWidth == record.targetWidth &&
        depthTile->textureHeight == record.targetHeight && static_cast<int>(bound.Width) == record.targetWidth &&
        static_cast<int>(bound.Height) == record.targetHeight)
      return BindGraphDepth(depthGraph, 0);
    return Graphics_D3D11_BindScreenDepthWhereItFits();
  }
  // The depth graph serves a target of its own size only: the device binds no depth buffer of
  // another size than the target, a larger one included.
  const TextureTile& tile = target->origImage->tiles[0];
  if (depthTile != nullptr && depthTile->textureWidth == tile.textureWidth &&
      depthTile->textureHeight == tile.textureHeight)
    return BindGraphDepth(depthGraph, level);
  // The graph's own depth comes only after the depth graph, so a depth graph of the right size
  // overrides it.
  if (Graphics_D3D11_TileDepthView(target->origImage, &tile, level) != nullptr) return BindGraphDepth(target, level);
  // A graph without depth of its own can borrow the screen's: a 640x480 graph does so on a 640x480
  // screen, but a 640x400 one ends with none.
  if (tile.textureWidth == d.width && tile.textureHeight == d.height)
    return Graphics_D3D11_StateCache_SetDepthStencil(d.texture, d.view);
  return Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
}

// A shadow map target outranks the given view. That view must belong to a 2-D texture, because its
// resource is cast to one unchecked.
int Graphics_D3D11_BindDrawTargetDepth(ID3D11DepthStencilView* overrideView) {
  if (D3D11Api.device == nullptr) return -1;
  if (Gfx_DrawTargetShadowMap() == nullptr && overrideView != nullptr) {
    ID3D11Resource* resource = nullptr;
    overrideView->GetResource(&resource);
    ID3D11Texture2D* texture = static_cast<ID3D11Texture2D*>(resource);
    const int result = Graphics_D3D11_StateCache_SetDepthStencil(texture, overrideView);
    // GetResource added a reference, which is given back here; the view itself keeps the texture
    // alive.
    if (resource != nullptr) resource->Release();
    return result;
  }
  const RenderTargetSlot& slot0 = GraphicsState.draw.slots[0];
  const GraphEntry* target = RecordGraph(slot0.target);
  // A graph that cannot be drawn to is passed on as null and so handled like a screen.
  return Graphics_D3D11_BindTargetGraphDepth(target != nullptr && target->origImage->format.drawable ? target : nullptr,
                                             slot0.mip);
}

// The cache is cleared directly, without flushing or rebinding, so that a later view at the same
// address is not taken for the bound one. Queued draws that need this buffer must be flushed
// beforehand, as MakeDepthBuffer does.
int Graphics_D3D11_ReleaseDepthBuffer() {
  D3D11ScreenDepthBuffer& d = D3D11ScreenDepth;
  if (Graphics_D3D11_StateCache.depthView == d.view && d.view != nullptr) {
    Graphics_D3D11_StateCache.depthView = nullptr;
    Graphics_D3D11_StateCache.depthTexture = nullptr;
  }
  D3D11Api_ReleaseAndClear(d.view, D3D11Api_DepthStencilView_Release);
  D3D11Api_ReleaseAndClear(d.texture, D3D11Api_Texture2D_Release);
  return 0;
}

int Graphics_D3D11_MakeDepthBuffer() {
  if (D3D11Api.device == nullptr) return -1;
  // Unbinding through the cache flushes the draws queued against the old buffer while it still
  // exists.
  if (Graphics_D3D11_StateCache.depthView == D3D11ScreenDepth.view) Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
  Graphics_D3D11_ReleaseDepthBuffer();
  LogAddLineUtf16(u"深度バッファを作成します.... ");
  D3D11ScreenDepthBuffer& d = D3D11ScreenDepth;
  d.width = GraphicsState.screenWidth;
  d.height = GraphicsState.screenHeight;
  // Kind 0 is the 16-bit kind whatever the device supports, so this number and the formats below
  // must change together.
  d.bitDepth = 16;
  const D3D11DepthFormats formats = Graphics_D3D11_DepthFormatsOfKind(0);
  // The depth buffer takes the screen's samples, which the swap chain has written back.
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = static_cast<UINT>(d.width);
  desc.Height = static_cast<UINT>(d.height);
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = formats.texture;
  desc.SampleDesc = {1, 0};
  // Direct3D binds depth and colour together only when sample count and quality agree, so both are
  // copied from the screen.
  if (GraphicsState.screenSampleCount > 1) {
    desc.SampleDesc = {static_cast<UINT>(GraphicsState.screenSampleCount),
                       static_cast<UINT>(GraphicsState.screenSampleQuality)};
  }
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
  if (D3D11Api_FailsForTesting("DepthBuffer") || D3D11Api_Device_CreateTexture2D(&desc, nullptr, &d.texture) != S_OK) {
    d.texture = nullptr;
    LogAddLineUtf16(u"深度バッファ用 Texture2D の作成に失敗しました\n");
    return -1;
  }
  D3D11_DEPTH_STENCIL_VIEW_DESC view{};
  view.Format = formats.depthView;
  // The view's dimension has to follow the texture's samples: a count of 4 needs the multisampled
  // kind, a count of 1 the plain one.
  view.ViewDimension = desc.SampleDesc.Count >= 2 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
  view.Texture2D.MipSlice = 0;
  if (D3D11Api_Device_CreateDepthStencilView(d.texture, &view, &d.view) != S_OK) {
    d.view = nullptr;
    LogAddLineUtf16(u"深度バッファ用 DepthStencilView の作成に失敗しました\n");
    return -1;
  }
  Graphics_D3D11_StateCache_SetDepthStencil(d.texture, d.view);
  // 1.0 is the far end of the depth range. Only depth is cleared, as the 16-bit format has no
  // stencil.
  D3D11Api_Context_ClearDepthStencilView(d.view, D3D11_CLEAR_DEPTH, 1.0f, 0);
  LogAddLineUtf16(u"成功\n");
  return 0;
}

// Also the clean-up of a failed MakeMaxBrightnessVolume, so it can run with the view, or both
// objects, still null.
int Graphics_D3D11_ReleaseMaxBrightnessVolume() {
  D3D11MaxBrightnessVolumeRecord& v = Graphics_D3D11_MaxBrightnessVolume;
  Graphics_D3D11_ReleaseShaderResourceView(v.view);
  D3D11Api_ReleaseAndClear(v.texture, D3D11Api_Texture3D_Release);
  return 0;
}

// Makes the texture and view first and fills them afterwards from a temporary block in system
// memory. A failure at any step goes through `fail`, which logs, releases what was made and gives
// -1.
int Graphics_D3D11_MakeMaxBrightnessVolume() {
  if (D3D11Api.device == nullptr) return -1;
  D3D11MaxBrightnessVolumeRecord& v = Graphics_D3D11_MaxBrightnessVolume;
  auto fail = [](const char16_t* message) {
    LogAddLineUtf16(message);
    Graphics_D3D11_ReleaseMaxBrightnessVolume();
    return -1;
  };
  D3D11_TEXTURE3D_DESC desc{};
  desc.Width = desc.Height = desc.Depth = kVolumeSide;
  desc.MipLevels = 1;
  desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  if (D3D11Api_FailsForTesting("MaxBrightnessVolume") ||
      D3D11Api_Device_CreateTexture3D_OnMainThread(&desc, nullptr, &v.texture, 0) != S_OK) {
    v.texture = nullptr;
    return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
  }
  D3D11_SHADER_RESOURCE_VIEW_DESC view{};
  view.Format = desc.Format;
  view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
  view.Texture3D.MostDetailedMip = 0;
  view.Texture3D.MipLevels = 1;
  if (D3D11Api_Device_CreateShaderResourceView(v.texture, &view, &v.view) != S_OK) {
    v.view = nullptr;
    return fail(
        u"RGBカラーを輝度を最大にしたRGB値に変換する為のボリュームテクスチャ用シェーダーリソースビューの作成に失敗しました");
  }
  auto* texels = static_cast<uint8_t*>(TrackedAlloc(kVolumeDepthPitch * kVolumeSide, __FILE__, __LINE__));
  if (texels == nullptr) {
    return fail(u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用メモリの確保に失敗しました\n");
  }
  // The pitches tell the filler where texels lie: texel (1, 2, 3) starts at 3 * 65,536 + 2 * 512 +
  // 1 * 4 = byte 197,636. The upload must be given the same pitches.
  Gfx_FillMaxBrightnessVolume(texels, kVolumeRowPitch, kVolumeDepthPitch);
  const D3D11_BOX box{0, 0, 0, kVolumeSide, kVolumeSide, kVolumeSide};
  D3D11Api_Context_UpdateSubresource(v.texture, 0, &box, texels, kVolumeRowPitch, kVolumeDepthPitch);
  // UpdateSubresource has copied the texels by the time it returns, so the block can go at once.
  TrackedFree(texels);
  return 0;
}

}  // namespace VaDed
