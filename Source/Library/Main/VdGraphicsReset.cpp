// The front end's half of a device restore: what the back ends' restore sequences call between
// re-creating their device and re-applying their state.
#include <cstring>

#include "VdFont.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdMask.h"
#include "VdModel.h"
#include "VdSystem.h"

namespace VaDed {

int Gfx_RestoreAllGraphs() {
  // The graphs are whole again when this returns: nothing the restore loads is left to a worker.
  const int async = GetLoadAsync();
  SetLoadAsync(0);
  if (GraphicsState.restoreCallback) GraphicsState.restoreCallback();
  else Gfx_RestoreGraphsFromSources();
  Font_RestoreAll();
  SetLoadAsync(async);
  return 0;
}

KeptMatrices Gfx_KeepMatrices() {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  KeptMatrices kept{};
  std::memcpy(kept.world, d.worldMatrix, sizeof(kept.world));
  std::memcpy(kept.view, d.viewMatrix, sizeof(kept.view));
  std::memcpy(kept.camera, d.userProjection, sizeof(kept.camera));
  std::memcpy(kept.projection, d.projectionMatrix, sizeof(kept.projection));
  kept.projectionMode = d.projectionMode;
  return kept;
}

void Gfx_GiveMatricesAgain(const KeptMatrices& kept) {
  Gfx_SetWorldMatrix(kept.world);
  Gfx_SetViewMatrix(kept.view);
  if (kept.projectionMode == 2) Gfx_SetCameraMatrixDirect(kept.camera);
  Gfx_SetProjectionMatrix(kept.projection);
}

int Gfx_RestoreDeviceContents() {
  GraphicsDrawSettings& d = GraphicsState.draw;
  // Re-binding the target sets up its default camera: the area and matrices are kept first.
  const PixelRect area = d.drawArea;
  const KeptMatrices kept = Gfx_KeepMatrices();
  Mask_RecreateSurfaces();
  const RenderTargetSlot slot0 = d.slots[0];
  Gfx_SetRenderTargetSlot(0, slot0.target, slot0.surface, slot0.mip);
  Gfx_DeleteInvalidatedGraphs();
  Gfx_RestoreAllGraphs();
  GfxBackend_ReapplyDeviceState();
  RecreateModelVertexBuffers(0);
  Gfx_SetDrawArea(area.left, area.top, area.right, area.bottom);
  Gfx_GiveMatricesAgain(kept);
  // Slot 0 is bound already; binding it again would set up its default area and camera once more.
  for (int i = 1; i < GraphicsState.renderTargetCount && i < kRenderTargetSlots; ++i) {
    const RenderTargetSlot s = d.slots[i];
    if (s.target > 0) Gfx_SetRenderTargetSlot(i, s.target, s.surface, 0);
  }
  return 0;
}

}  // namespace VaDed
