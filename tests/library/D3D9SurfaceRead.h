// Reading a Direct3D 9 render target back on the processor.
#pragma once
#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "VdD3D9Api.h"

namespace vdtest {

// The first 16-bit channel of every texel of a render-target surface.
inline std::vector<uint16_t> ReadFirstChannel16(IDirect3DSurface9* surface) {
  std::vector<uint16_t> out;
  D3DSURFACE_DESC desc{};
  // Failure here, at the creation or at the readback gives an empty vector; success gives Width *
  // Height values, row by row.
  if (surface->GetDesc(&desc) != D3D_OK) return out;
  // GetRenderTargetData needs a system-memory destination of the surface's own size and format.
  IDirect3DSurface9* copy = nullptr;
  if (VaDed::D3D9Api.device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                  nullptr) != D3D_OK)
    return out;
  D3DLOCKED_RECT locked{};
  if (VaDed::D3D9Api.device->GetRenderTargetData(surface, copy) == D3D_OK && copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    // Bytes from one texel to the next; a format not listed steps by 2, as a single 16-bit channel
    // does.
    const UINT texelBytes = desc.Format == D3DFMT_A16B16G16R16F || desc.Format == D3DFMT_A16B16G16R16 ? 8
                            : desc.Format == D3DFMT_G16R16F || desc.Format == D3DFMT_G16R16     ? 4
                            : desc.Format == D3DFMT_A32B32G32R32F                               ? 16
                                                                                                : 2;
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x) {
        uint16_t v = 0;
        // Rows start Pitch bytes apart, which may exceed Width * texelBytes: with Pitch 64 and
        // 8-byte texels, (3, 2) lies at 2 * 64 + 3 * 8 = 152.
        std::memcpy(&v, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * texelBytes, 2);
        out.push_back(v);
      }
    copy->UnlockRect();
  }
  // Also reached when the readback or lock failed, so the copy is not leaked.
  copy->Release();
  return out;
}

}  // namespace vdtest
