// The destination copy of the packed adding and subtracting draws.
#include "VdD3D11PackedBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "VdD3D11Shader.h"
#include "VdD3D11StateCache.h"

namespace VaDed {

namespace {

// One texture of the render target's format, as large as the largest target it has copied from;
// each draw copies its rectangle to the same place in it.
struct DestinationCopy {
  // Texture and view are both owned here, and are made and released together.
  ID3D11Texture2D* texture;
  ID3D11ShaderResourceView* view;
  // The size of the texture, which may exceed that of the present target.
  UINT width, height;
  DXGI_FORMAT format;
};
DestinationCopy Copy;

bool CopyableFormat(DXGI_FORMAT format) {
  return format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM ||
         format == DXGI_FORMAT_B8G8R8X8_UNORM;
}

bool CopyableTarget() {
  const D3D11_TEXTURE2D_DESC& d = D3D11StateCache.renderTargetDescs[0];
  return D3D11StateCache.renderTargets[0] != nullptr && d.SampleDesc.Count == 1 && d.MipLevels == 1 &&
         d.ArraySize == 1 && CopyableFormat(d.Format);
}

// Keeps the present copy if its format matches and it is large enough, else replaces it. Returns 0
// with a usable copy, -1 with none.
int MakeCopy(const D3D11_TEXTURE2D_DESC& target) {
  if (Copy.texture != nullptr && Copy.format == target.Format && Copy.width >= target.Width &&
      Copy.height >= target.Height) {
    return 0;
  }
  // Each side keeps the larger value, so targets of differing shapes do not force a new copy every
  // time: 640x480 followed by a 320x1024 target gives 640x1024. Worked out before the release,
  // which zeroes Copy.
  const UINT width = std::max(target.Width, Copy.format == target.Format ? Copy.width : 0u);
  const UINT height = std::max(target.Height, Copy.format == target.Format ? Copy.height : 0u);
  Graphics_D3D11_PackedBlend_Release();
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = width;
  desc.Height = height;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = target.Format;
  desc.SampleDesc.Count = 1;
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  if (D3D11Api_Device_CreateTexture2D(&desc, nullptr, &Copy.texture) != S_OK) {
    Copy.texture = nullptr;
    return -1;
  }
  if (D3D11Api_Device_CreateShaderResourceView(Copy.texture, nullptr, &Copy.view) != S_OK) {
    Copy.view = nullptr;
    // Drops the texture too, so that no copy without a view is left behind.
    Graphics_D3D11_PackedBlend_Release();
    return -1;
  }
  Copy.width = width;
  Copy.height = height;
  Copy.format = target.Format;
  return 0;
}

bool IsWipeShader(const ID3D11PixelShader* shader) {
  return std::find(std::begin(D3D11BaseShaders.wipe), std::end(D3D11BaseShaders.wipe), shader) !=
         std::end(D3D11BaseShaders.wipe);
}

}  // namespace

ID3D11PixelShader* Graphics_D3D11_PackedBlendShader(int mode, bool textured) {
  if ((mode != 2 && mode != 16) || !CopyableTarget()) return nullptr;
  // Entries 0 and 1 add, 2 and 3 subtract; the odd ones are textured.
  return D3D11BaseShaders.packed[(mode == 16 ? 2 : 0) + (textured ? 1 : 0)];
}

ID3D11PixelShader* Graphics_D3D11_WipeBlendShader(int mode, int ignoreColor, int ignoreAlpha, bool skipsClear,
                                                  bool wholeAlpha) {
  const int kind =
      mode == 1 ? 0 : mode == 10 ? 1 : mode == 11 ? 2 : mode == 2 ? 3 : mode == 16 ? 4 : mode == 4 ? 5 : -1;
  if (kind < 0 || !CopyableTarget()) return nullptr;
  // The first 28 entries are seven groups of four; behind them come pairs for whole alpha. Mode 16
  // is kind 4, so with the colour ignored it gives 28 + 8 + 1 = 37 here and 4 * 4 + 2 = 18 below
  // when alpha counts.
  if (wholeAlpha) return D3D11BaseShaders.wipe[28 + kind * 2 + (ignoreColor ? 1 : 0)];
  const int shader = kind == 5 && skipsClear ? 6 : kind;
  return D3D11BaseShaders.wipe[shader * 4 + (ignoreColor ? 2 : 0) + (ignoreAlpha ? 1 : 0)];
}

bool Graphics_D3D11_IsPackedBlendShader(const ID3D11PixelShader* shader) {
  // Null is refused first, since it would match a table slot that holds no shader.
  return shader != nullptr && (IsWipeShader(shader) || std::find(std::begin(D3D11BaseShaders.packed),
                                                                  std::end(D3D11BaseShaders.packed),
                                                                  shader) != std::end(D3D11BaseShaders.packed));
}

// The draw's pixel shader must be bound already, as it decides the texture slot. Returns -1 when
// there is nothing to draw or no copy can be had.
int Graphics_D3D11_PackedBlend_CopyDestination(const uint8_t* vertices, int count, int stride) {
  if (count <= 0 || !CopyableTarget()) return -1;
  const D3D11_TEXTURE2D_DESC& target = D3D11StateCache.renderTargetDescs[0];
  if (MakeCopy(target) != 0) return -1;
  // Inverted limits, so that the first vertex replaces all four.
  float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
  for (int i = 0; i < count; ++i) {
    float xy[2];
    std::memcpy(xy, vertices + static_cast<size_t>(i) * stride, sizeof xy);
    left = std::min(left, xy[0]);
    right = std::max(right, xy[0]);
    top = std::min(top, xy[1]);
    bottom = std::max(bottom, xy[1]);
  }
  // A pixel is drawn where its centre lies inside: one pixel more on every side covers any rounding.
  const auto clampTo = [](float v, UINT size) {
    // The negated test sends NaN to 0, where converting it to an integer would be undefined.
    if (!(v > 0.0f)) return 0u;  // NaN too
    return v >= static_cast<float>(size) ? size : static_cast<UINT>(v);
  };
  // Right and bottom are exclusive. On a 640-wide target, x from 10.5 to 20.2 gives left 9 and
  // right 22.
  D3D11_BOX box{};
  box.left = clampTo(std::floor(left) - 1.0f, target.Width);
  box.top = clampTo(std::floor(top) - 1.0f, target.Height);
  box.right = clampTo(std::ceil(right) + 1.0f, target.Width);
  box.bottom = clampTo(std::ceil(bottom) + 1.0f, target.Height);
  box.back = 1;
  // A shape wholly off the target clamps to an empty box: x from -20 to -5 gives 0 and 0. Nothing
  // is copied then, but the view is still bound.
  if (box.left < box.right && box.top < box.bottom) {
    D3D11Api_Context_CopySubresourceRegion(Copy.texture, 0, box.left, box.top, 0, D3D11StateCache.renderTargets[0],
                                           0, &box);
  }
  return Graphics_D3D11_StateCache_SetPSShaderResources(IsWipeShader(D3D11StateCache.pixelShader) ? 2 : 1, 1, &Copy.view);
}

int Graphics_D3D11_PackedBlend_Release() {
  // Unbound without a flush: a new copy is made inside the flush of the draw that needs it.
  for (int slot = 0; slot < 16 && Copy.view != nullptr; ++slot) {
    ID3D11ShaderResourceView* const none = nullptr;
    // Goes through the setter so that device and cache both let go of the view before it is
    // released.
    if (D3D11StateCache.psResources[slot] == Copy.view) Graphics_D3D11_StateCache_SetPSShaderResources(slot, 1, &none);
  }
  D3D11Api_ReleaseAndClear(Copy.view, D3D11Api_ShaderResourceView_Release);
  D3D11Api_ReleaseAndClear(Copy.texture, D3D11Api_Texture2D_Release);
  // The zeroed size and format make the next MakeCopy build a new texture.
  Copy = {};
  return 0;
}

}  // namespace VaDed
