/*
 * Answers a device restore while the Direct3D 11 device still exists: movie surfaces go first,
 * then the screen settings change, then the main window's buffers are refitted, and the contents
 * come back last.
 */
#include "VdD3D11DeviceRestore.h"

#include "VdD3D11Api.h"
#include "VdD3D11Device.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdMovie.h"

namespace VaDed {

int Graphics_D3D11_ReleaseDeviceResources() {
  // A movie shown on a graph writes its next frame into the texture whole rather than trusting
  // what the texture held before the release.
  ReleaseAllMovieSurfaces();
  return 0;
}

int Graphics_D3D11_RestoreBackEnd(int mode, int width, int height, int colorBits, int refreshRate) {
  // Fails before anything is released or any setting changed.
  if (!D3D11Api_IsDeviceCreated()) return -1;
  GfxBackend_ReleaseDeviceResources();
  GraphicsStateRecord& g = GraphicsState;
  // Any other mode keeps the recorded size, colour depth and refresh rate.
  if (mode == 1) {
    Gfx_SetScreenSizeRaw(width, height);
    g.colorBits = colorBits;
    g.refreshRate = refreshRate;
  }
  g.fullScreenResolutionModeInUse = g.fullScreenResolutionModeRequested;
  D3D11OutputWindow& main = D3D11OutputWindows[D3D11MainOutputWindow];
  if (main.inUse && main.window != nullptr && IsWindow(main.window)) {
    RECT client{};
    GetClientRect(main.window, &client);
    const int clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
    // A minimised window has an empty client area, so its buffers keep their last size; a matching
    // size skips the resize too.
    if (clientWidth != 0 && clientHeight != 0 &&
        (static_cast<UINT>(clientWidth) != main.backBufferDescription.Width ||
         static_cast<UINT>(clientHeight) != main.backBufferDescription.Height))
      Graphics_D3D11_ResizeOutputBuffers(D3D11MainOutputWindow, clientWidth, clientHeight);
  }
  return Gfx_RestoreDeviceContents();
}

}  // namespace VaDed
