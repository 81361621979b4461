// Shadow-map device objects on Direct3D 11.
#include "VdD3D11ShadowMap.h"

#include "VdD3D11Api.h"
#include "VdD3D11Depth.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11StateCache.h"
#include "VdGraphicsBackend.h"
#include "VdLog.h"

namespace VaDed {

namespace {

// Creates, binds and releases the GPU objects of a shadow map, all kept in the entry's `d3d11`
// part. Creation picks a colour format from a FormatRole, then fills in the depth pair and the
// colour texture with its two views, stopping at the first failure. Draw preparation later hands
// the colour views to the shader resource table, and release first takes the map's views out of
// the state cache. A change of slots reaches the draws only through the flags set in D3D11Draw.
struct FormatRole {
  const char* failName;
  // Tried from first to last, so the narrowest format comes first. DXGI_FORMAT_UNKNOWN fills an
  // unused place and is skipped.
  DXGI_FORMAT candidates[4];
};

// The colour part only ever holds one channel; the first candidate the device can both sample
// and draw into is taken.
const FormatRole kIntegerRole{"ShadowMapFormat", {DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16G16_UNORM,
                                                  DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_UNKNOWN}};
const FormatRole kFloatRole{"ShadowMapFormat", {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16G16_FLOAT,
                                                DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT}};

// Returns DXGI_FORMAT_UNKNOWN when no candidate fits or the test hook forces a failure; the caller
// must treat that as an error.
DXGI_FORMAT ChooseColorFormat(const FormatRole& role) {
  if (D3D11Api_FailsForTesting(role.failName)) return DXGI_FORMAT_UNKNOWN;
  constexpr UINT kNeeded = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET;
  for (DXGI_FORMAT format : role.candidates) {
    UINT support = 0;
    // Both bits must be set: a format that can be sampled but not rendered to leaves one bit of
    // kNeeded missing, and the loop goes on to the next.
    if (format != DXGI_FORMAT_UNKNOWN && D3D11Api_Device_CheckFormatSupport(format, &support) >= 0 &&
        (support & kNeeded) == kNeeded)
      return format;
  }
  return DXGI_FORMAT_UNKNOWN;
}


}  // namespace

// Can be called again on a partly built entry. Each texture comes before its views, because a view
// is created from its texture, and a failure returns at once with the later objects still missing.
int Graphics_D3D11_CreateShadowMapTextures(ShadowMapEntry* entry, int asyncThread) {
  if (D3D11Api.device == nullptr || entry == nullptr) return -1;
  ShadowMapD3D11Objects& o = entry->d3d11;
  entry->colorFormatIndex = entry->formatFlag ? kShadowMapFloatFormat : kShadowMapIntegerFormat;
  const DXGI_FORMAT colorFormat = ChooseColorFormat(entry->formatFlag ? kFloatRole : kIntegerRole);
  if (colorFormat == DXGI_FORMAT_UNKNOWN) {
    LogAddLineUtf16(u"シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  // Shared by both textures, so depth and colour get the same size and sample count, as a target
  // and depth buffer bound together need. Only Format and BindFlags change between them.
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = static_cast<UINT>(entry->width);
  desc.Height = static_cast<UINT>(entry->height);
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  // Each object is made when it is missing, views included: after a failed view the texture is
  // kept, and the next call must still make the view rather than take the map as complete.
  const D3D11DepthFormats depth = Graphics_D3D11_DepthFormatsOfKind(entry->depthFormatIndex);
  if (o.depthTexture == nullptr) {
    desc.Format = depth.texture;
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    if (D3D11Api_FailsForTesting("ShadowMapDepth") ||
        D3D11Api_Device_CreateTexture2D_OnMainThread(&desc, nullptr, &o.depthTexture, asyncThread) != S_OK) {
      // Null marks the object as missing, which is what the next call tests before trying again.
      o.depthTexture = nullptr;
      LogAddLineUtf16(u"シャドウマップ用深度バッファテクスチャの作成に失敗しました\n");
      return -1;
    }
  }
  if (o.depthView == nullptr) {
    D3D11_DEPTH_STENCIL_VIEW_DESC view{};
    view.Format = depth.depthView;
    view.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    if (D3D11Api_FailsForTesting("ShadowMapDepthView") ||
        D3D11Api_Device_CreateDepthStencilView_OnMainThread(o.depthTexture, &view, &o.depthView, asyncThread) != S_OK) {
      o.depthView = nullptr;
      LogAddLineUtf16(u"シャドウマップ用深度ステンシルビューの作成に失敗しました\n");
      return -1;
    }
  }
  if (o.texture == nullptr) {
    desc.Format = colorFormat;
    // Each flag serves one of the two views below; creating a view fails if its texture lacks the
    // matching flag.
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    if (D3D11Api_FailsForTesting("ShadowMapTexture") ||
        D3D11Api_Device_CreateTexture2D_OnMainThread(&desc, nullptr, &o.texture, asyncThread) != S_OK) {
      o.texture = nullptr;
      LogAddLineUtf16(u"シャドウマップ用テクスチャの作成に失敗しました\n");
      return -1;
    }
  }
  if (o.targetView == nullptr) {
    D3D11_RENDER_TARGET_VIEW_DESC target{};
    target.Format = colorFormat;
    target.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    if (D3D11Api_FailsForTesting("ShadowMapTargetView") ||
        D3D11Api_Device_CreateRenderTargetView_OnMainThread(o.texture, &target, &o.targetView, asyncThread) != S_OK) {
      o.targetView = nullptr;
      LogFormatUtf16(u"シャドウマップ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                     static_cast<int>(colorFormat), entry->width, entry->height);
      return -1;
    }
  }
  if (o.view == nullptr) {
    D3D11_SHADER_RESOURCE_VIEW_DESC resource{};
    resource.Format = colorFormat;
    resource.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    resource.Texture2D.MipLevels = 1;
    if (D3D11Api_FailsForTesting("ShadowMapResourceView") ||
        D3D11Api_Device_CreateShaderResourceView_OnMainThread(o.texture, &resource, &o.view, asyncThread) != S_OK) {
      o.view = nullptr;
      LogFormatUtf16(u"シャドウマップ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                     static_cast<int>(colorFormat), entry->width, entry->height);
      return -1;
    }
  }
  return 0;
}

int Graphics_D3D11_ReleaseShadowMap(ShadowMapEntry* entry) {
  if (entry == nullptr) return 0;
  ShadowMapD3D11Objects& o = entry->d3d11;
  // A shadow map deleted while it is the target leaves the cache naming nothing of it.
  if (D3D11Api.device != nullptr) {
    // The null test matters: a map without a target view would otherwise match an empty cache
    // slot.
    if (o.targetView != nullptr && Graphics_D3D11_StateCache.renderTargetViews[0] == o.targetView)
      Graphics_D3D11_StateCache_SetRenderTarget(nullptr, nullptr, 0);
    if (o.depthView != nullptr && Graphics_D3D11_StateCache.depthView == o.depthView)
      Graphics_D3D11_StateCache_SetDepthStencil(nullptr, nullptr);
  }
  // Textures can go before their views, since a Direct3D 11 view holds its own reference to its
  // resource.
  D3D11Api_ReleaseAndClear(o.texture, D3D11Api_Texture2D_Release);
  Graphics_D3D11_ReleaseShaderResourceView(o.view);
  D3D11Api_ReleaseAndClear(o.targetView, D3D11Api_RenderTargetView_Release);
  D3D11Api_ReleaseAndClear(o.depthTexture, D3D11Api_Texture2D_Release);
  D3D11Api_ReleaseAndClear(o.depthView, D3D11Api_DepthStencilView_Release);
  return 0;
}

// Slots without a map or view are passed over, leaving their resources as the caller set them. As
// k rises, the count ends one past the highest valid slot: with only k = 1 valid, the view goes
// into resources[9] and the count becomes 10. With none valid it is unchanged.
void Graphics_D3D11_AddShadowMapResources(ID3D11ShaderResourceView* resources[kD3D11DrawResourceSlots], int* count) {
  if (ShadowMapUse.useCount <= 0) return;
  for (int k = 0; k < kShadowMapSlots; ++k) {
    const ShadowMapEntry* entry = Gfx_ShadowMapOfSlot(k);
    if (entry == nullptr || entry->d3d11.view == nullptr) continue;
    const int slot = kD3D11ShadowMapFirstResource + k;
    resources[slot] = entry->d3d11.view;
    if (Graphics_D3D11_StateCache_SetTextureAddressUVW(D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
                                                       D3D11_TEXTURE_ADDRESS_CLAMP, slot) == 0)
      Graphics_D3D11_StateCache_SetSamplerFilter(D3D11_FILTER_MIN_MAG_MIP_LINEAR, slot);
    *count = slot + 1;
  }
}

// Touches no device state itself; `changed` makes the next draw that tests it prepare again, even
// if its own flags equal the last ones.
int Graphics_D3D11_RefreshShadowMapUse() {
  D3D11Draw.reselect = 1;
  D3D11Draw.changed = 1;
  return 0;
}

}  // namespace VaDed
