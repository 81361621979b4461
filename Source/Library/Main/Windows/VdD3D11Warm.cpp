// Warming the device's read-back path. Some drivers (Wine's among them) build what copying a
// render target into a readable texture needs the first time it happens, on their own command
// thread, and the first frame that reads its screen then waits for that build. A copy between two
// private one-pixel textures, issued while the main thread still loads the game's images and
// never waited for, lets the build run meanwhile. Nothing on screen and no binding is touched.
#include "VdD3D11Device.h"
#include "VdD3D11Platform.h"
#include "VdD3D11StateCache.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"

namespace VaDed {

int Graphics_D3D11_WarmReadBack() {
  const D3D11StateCacheRecord& cache = Graphics_D3D11_StateCache;
  if (D3D11Api.device == nullptr || cache.renderTargets[0] == nullptr) return -1;
  // A texture like the screen's target (a render target too), and one the read-back copies into.
  D3D11_TEXTURE2D_DESC desc = Graphics_D3D11_ReadCopyDesc(cache.renderTargetDescs[0], 1, 1, 0);
  desc.BindFlags = cache.renderTargetDescs[0].BindFlags;
  const D3D11_TEXTURE2D_DESC readable = Graphics_D3D11_ReadCopyDesc(cache.renderTargetDescs[0], 1, 1, 1);
  ID3D11Texture2D* source = nullptr;
  ID3D11Texture2D* copy = nullptr;
  const bool made = D3D11Api_Device_CreateTexture2D(&desc, nullptr, &source) == S_OK &&
                    D3D11Api_Device_CreateTexture2D(&readable, nullptr, &copy) == S_OK;
  if (made) D3D11Api_Context_CopySubresourceRegion(copy, 0, 0, 0, 0, source, 0, nullptr);
  D3D11Api_ReleaseAndClear(copy, D3D11Api_Texture2D_Release);
  D3D11Api_ReleaseAndClear(source, D3D11Api_Texture2D_Release);
  return made ? 0 : -1;
}

int Gfx_WarmUpDevice() {
  if (!GraphicsState.hardware || GraphicsBackendKind != kBackendD3D11) return 0;
  return Graphics_D3D11_WarmReadBack();
}

}  // namespace VaDed
