// The front end's half of a device restore: what the back ends' restore sequences call between
// re-creating their device and re-applying their state.
#include <cstring>

#include "VdFont.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"
#include "VdMask.h"

namespace VaDed {

int Gfx_RestoreAllGraphs() {
  if (GraphicsState.restoreCallback) GraphicsState.restoreCallback();
  else Gfx_RestoreGraphsFromSources();
  Font_RestoreAll();
  return 0;
}

int Gfx_RestoreDeviceContents() {
  GraphicsDrawSettings& d = GraphicsState.draw;
  // Re-binding the target sets up its default camera: the area and matrices are kept first.
  const PixelRect area = d.drawArea;
  double world[16], view[16], camera[16], projection[16];
  std::memcpy(world, d.worldMatrix, sizeof(world));
  std::memcpy(view, d.viewMatrix, sizeof(view));
  std::memcpy(camera, d.userProjection, sizeof(camera));
  std::memcpy(projection, d.projectionMatrix, sizeof(projection));
  const int mode = d.projectionMode;
  Mask_RecreateSurfaces();
  const RenderTargetSlot slot0 = d.slots[0];
  Gfx_SetRenderTargetSlot(0, slot0.target, slot0.surface, slot0.mip);
  Gfx_DeleteInvalidatedGraphs();
  Gfx_RestoreAllGraphs();
  Gfx_SetDrawArea(area.left, area.top, area.right, area.bottom);
  Gfx_SetWorldMatrix(world);
  Gfx_SetViewMatrix(view);
  if (mode == 2) Gfx_SetCameraMatrixDirect(camera);
  Gfx_SetProjectionMatrix(projection);
  Gfx_SetRenderTargetSlot(0, slot0.target, slot0.surface, slot0.mip);
  return 0;
}

}  // namespace VaDed
