// Clears and fills on Direct3D 11: the draw targets to the background colour, and graphs that are
// draw targets.
#include <algorithm>

#include "VdGraphicsBackend.h"
#include "VdD3D11Device.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdModel.h"
#include "VdShadowMap.h"

namespace VaDed {

// The rectangle is not used: every bound target is cleared whole, then the depth that goes with
// them.
int Graphics_D3D11_ClearDrawTarget(const PixelRect*) {
  if (D3D11Api.device == nullptr) return -1;
  const int* c = GraphicsState.clearColor;
  const FLOAT color[4] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
  // A renderTargetCount of 0 still visits slot 0, and a count above kRenderTargetSlots is cut so
  // the loop stays inside the slots array.
  const int slots = std::min(std::max(GraphicsState.renderTargetCount, 1), kRenderTargetSlots);
  for (int s = 0; s < slots; ++s) {
    const RenderTargetSlot& slot = GraphicsState.draw.slots[s];
    if (slot.target == 0) continue;
    // No graph entry is fine only in slot 0, which may hold a shadow map, -6 or the screen; in
    // later slots it means there is nothing to clear.
    const GraphEntry* entry = Gfx_IsGraphValid(slot.target) ? Gfx_FindGraphEntry(slot.target, 0) : nullptr;
    if (entry == nullptr && s != 0) continue;
    // Drawing queued before the clear has to reach the target first, or it would appear on top of
    // the cleared surface.
    FlushVertexBatch(0);
    FlushPendingModelDrawIfAny();
    ID3D11RenderTargetView* view = nullptr;
    if (const ShadowMapEntry* shadowMap = Gfx_FindShadowMap(slot.target)) {
      view = shadowMap->d3d11.targetView;
    } else if (entry != nullptr) {
      const OrigImage* orig = entry->origImage;
      if (orig != nullptr && orig->tileCount > 0) {
        view = Graphics_D3D11_TileTargetView(orig, &orig->tiles[0], slot.surface, slot.mip);
      }
    } else if (slot.target == -6) {
      // For -6 the view is whatever the state cache has bound in slot 0.
      view = Graphics_D3D11_StateCache.renderTargetViews[0];
    } else if (D3D11SubBackBufferState.targetView != nullptr) {
      view = D3D11SubBackBufferState.targetView;
    } else {
      view = D3D11OutputWindows[D3D11MainOutputWindow].backBufferTargetView;
    }
    if (view != nullptr) D3D11Api_Context_ClearRenderTargetView(view, color);
  }
  // Cleared once after the loop, as one depth view serves all slots. 1.0 is the far end of the
  // depth range; the stencil stays as it is.
  if (Graphics_D3D11_StateCache.depthView != nullptr)
    D3D11Api_Context_ClearDepthStencilView(Graphics_D3D11_StateCache.depthView, D3D11_CLEAR_DEPTH, 1.0f, 0);
  return 0;
}

// Clears each tile that has a target view. Gives 2 for a graph that cannot be drawn into and 0
// even when no tile had a view. Channels map from 0-255 to 0-1, so 51 becomes 0.2.
int Graphics_D3D11_FillGraph(OrigImage* orig, int red, int green, int blue, int alpha) {
  if (D3D11Api.device == nullptr) return -1;
  if (!orig->format.drawable) return 2;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  const FLOAT color[4] = {red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f};
  for (int i = 0; i < orig->tileCount; ++i) {
    const Graphics_D3D11_TextureRecord* objects = orig->tiles[i].backend != nullptr ? D3D11Tile(&orig->tiles[i]) : nullptr;
    if (objects != nullptr && objects->targetView != nullptr) {
      D3D11Api_Context_ClearRenderTargetView(objects->targetView, color);
      // Must follow the clear, so that the resolve works from the new contents.
      Graphics_D3D11_ResolveTileTexture(&orig->tiles[i], 0, Graphics_D3D11_ImageFormat(orig));
    }
  }
  return 0;
}

}  // namespace VaDed
