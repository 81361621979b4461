// Clears and fills on Direct3D 11: the draw target to the background colour (its whole area, or
// only a rectangle of it, as the other renderers clear), and graphs that are draw targets.
#include <algorithm>
#include <vector>

#include "VdGraphicsBackend.h"
#include "VdD3D11Device.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdShadowMap.h"

namespace VaDed {

int Graphics_D3D11_ClearDrawTarget(const PixelRect* rect) {
  if (D3D11Api.device == nullptr) return -1;
  FlushVertexBatch(0);
  const ShadowMapEntry* shadowMap = Gfx_DrawTargetShadowMap();
  ID3D11RenderTargetView* view = shadowMap ? shadowMap->d3d11.targetView : D3D11StateCache.renderTargetViews[0];
  if (view == nullptr) view = Graphics_D3D11_CurrentScreenTarget();
  if (view == nullptr) return -1;
  // The depth that goes with the target starts over with its colour.
  if (D3D11StateCache.depthView != nullptr)
    D3D11Api_Context_ClearDepthStencilView(D3D11StateCache.depthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
  const int* c = GraphicsState.clearColor;
  const FLOAT color[4] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
  const D3D11_TEXTURE2D_DESC& desc = D3D11StateCache.renderTargetDescs[0];
  // A shadow map holds one depth value per texel: only the whole of it is ever cleared.
  const bool whole = rect == nullptr || shadowMap != nullptr || (rect->left <= 0 && rect->top <= 0 && rect->right >= static_cast<int>(desc.Width) &&
                                         rect->bottom >= static_cast<int>(desc.Height));
  if (whole) {
    D3D11Api_Context_ClearRenderTargetView(view, color);
    return 0;
  }
  // Only the rectangle: its texels are written with the colour in the target's own byte order.
  ID3D11Resource* resource = nullptr;
  D3D11Api_View_GetResource(view, &resource);
  D3D11_TEXTURE2D_DESC target{};
  D3D11Api_Texture2D_GetDesc(static_cast<ID3D11Texture2D*>(resource), &target);
  const LONG left = std::max<LONG>(rect->left, 0), top = std::max<LONG>(rect->top, 0);
  const LONG right = std::min<LONG>(rect->right, target.Width), bottom = std::min<LONG>(rect->bottom, target.Height);
  const bool bgra = target.Format == DXGI_FORMAT_B8G8R8A8_UNORM;
  if (right <= left || bottom <= top || target.SampleDesc.Count > 1 ||
      (!bgra && target.Format != DXGI_FORMAT_R8G8B8A8_UNORM)) {
    GraphicsApi_ReleaseObject(resource);
    return right <= left || bottom <= top ? 0 : -1;
  }
  const uint32_t r = static_cast<uint32_t>(c[0] & 0xFF), g = static_cast<uint32_t>(c[1] & 0xFF);
  const uint32_t b = static_cast<uint32_t>(c[2] & 0xFF), a = static_cast<uint32_t>(c[3] & 0xFF);
  const uint32_t texel = bgra ? (a << 24 | r << 16 | g << 8 | b) : (a << 24 | b << 16 | g << 8 | r);
  const std::vector<uint32_t> texels(static_cast<size_t>(right - left) * (bottom - top), texel);
  const D3D11_BOX box{static_cast<UINT>(left), static_cast<UINT>(top), 0, static_cast<UINT>(right),
                      static_cast<UINT>(bottom), 1};
  D3D11Api_Context_UpdateSubresource(resource, 0, &box, texels.data(), static_cast<UINT>((right - left) * 4), 0);
  GraphicsApi_ReleaseObject(resource);
  return 0;
}

int Graphics_D3D11_FillGraph(OrigImage* orig, int red, int green, int blue, int alpha) {
  if (D3D11Api.device == nullptr) return -1;
  if (!orig->format.drawable) return 2;
  FlushVertexBatch(0);
  const FLOAT color[4] = {red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f};
  for (int i = 0; i < orig->tileCount; ++i) {
    const D3D11TileObjects* objects = orig->tiles[i].backend != nullptr ? D3D11Tile(&orig->tiles[i]) : nullptr;
    if (objects != nullptr && objects->targetView != nullptr) {
      D3D11Api_Context_ClearRenderTargetView(objects->targetView, color);
      Graphics_D3D11_ResolveTileTexture(&orig->tiles[i], 0, kD3D11GraphFormat);
    }
  }
  return 0;
}

}  // namespace VaDed
