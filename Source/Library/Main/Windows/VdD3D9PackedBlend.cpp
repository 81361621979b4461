// The destination copy of the packed adding and subtracting draws, and of the wipes that mix on it,
// on Direct3D 9.
#include "VdD3D9PackedBlend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Shader.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsApiObject.h"

namespace VaDed {

namespace {

// One render-target texture per target format, its sides powers of two at least as large as the
// largest target it has copied from; each draw copies its rectangle to the same place in it. With
// sides of powers of two the shader's coordinate of a pixel's centre is exact, so the copy reads
// back unfiltered whatever filter the stage has.
struct DestinationCopy {
  IDirect3DTexture9* texture;
  IDirect3DSurface9* surface;
  UINT width, height;
  D3DFORMAT format;
};
DestinationCopy Copies[2];

int FormatSlot(D3DFORMAT format) {
  return format == D3DFMT_A8R8G8B8 ? 0 : format == D3DFMT_X8R8G8B8 ? 1 : -1;
}

UINT PowerOfTwo(UINT n) {
  UINT p = 1;
  while (p < n) p <<= 1;
  return p;
}

// The bound render target when the copy can take it.
IDirect3DSurface9* CopyableTarget(D3DSURFACE_DESC* desc) {
  IDirect3DSurface9* target = Graphics_D3D9_StateCache.renderTargets[0];
  if (!target || !D3D9Backend.stretchFromTextures || D3D9Api_Surface_GetDesc(target, desc) != D3D_OK) return nullptr;
  return desc->MultiSampleType == D3DMULTISAMPLE_NONE && FormatSlot(desc->Format) >= 0 ? target : nullptr;
}

void ReleaseCopy(DestinationCopy& copy) {
  for (const int stage : {kD3D9PackedCopyStage, kD3D9WipeCopyStage}) {
    D3D9StageRecord& bound = Graphics_D3D9_StateCache.applied.stages[stage];
    if (copy.texture && bound.texture == reinterpret_cast<intptr_t>(copy.texture)) {
      if (D3D9Api.device) D3D9Api_Device_SetTexture(stage, nullptr);
      bound.texture = 0;
    }
  }
  ReleaseGraphicsObject(copy.surface);
  ReleaseGraphicsObject(copy.texture);
  copy = {};
}

DestinationCopy* MakeCopy(const D3DSURFACE_DESC& target) {
  DestinationCopy& copy = Copies[FormatSlot(target.Format)];
  if (copy.texture && copy.width >= target.Width && copy.height >= target.Height) return &copy;
  const UINT width = std::max(PowerOfTwo(target.Width), copy.width);
  const UINT height = std::max(PowerOfTwo(target.Height), copy.height);
  ReleaseCopy(copy);
  if (D3D9Api_Device_CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, target.Format, D3DPOOL_DEFAULT,
                                   &copy.texture, nullptr) != D3D_OK) {
    copy.texture = nullptr;
    return nullptr;
  }
  if (D3D9Api_Texture_GetSurfaceLevel(copy.texture, 0, &copy.surface) != D3D_OK) {
    copy.surface = nullptr;
    ReleaseCopy(copy);
    return nullptr;
  }
  copy.width = width;
  copy.height = height;
  copy.format = target.Format;
  return &copy;
}

// The stage record keeps what the device holds, so the next derived program unbinds the copy.
void BindCopy(const DestinationCopy& copy, int stage) {
  D3D9StageRecord& bound = Graphics_D3D9_StateCache.applied.stages[stage];
  if (bound.texture != reinterpret_cast<intptr_t>(copy.texture) || Graphics_D3D9_DrawState.force) {
    D3D9Api_Device_SetTexture(stage, copy.texture);
    bound.texture = reinterpret_cast<intptr_t>(copy.texture);
  }
  const float inverse[4] = {1.0f / static_cast<float>(copy.width), 1.0f / static_cast<float>(copy.height), 0.0f,
                            0.0f};
  Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, 3, 0, kD3D9PackedCopyConstant, inverse, 1,
                                   1);
}

bool IsWipeShader(const IDirect3DPixelShader9* shader) {
  for (const IDirect3DPixelShader9* wipe : D3D9BaseShaders.wipe)
    if (wipe == shader) return true;
  return false;
}

}  // namespace

IDirect3DPixelShader9* Graphics_D3D9_PackedBlendShader(int mode, int textured, int ignoreColor,
                                                       int ignoreTextureAlpha) {
  // The shader writes the colour alone; the alpha keeps the mode's blending apart from it.
  if ((mode != 2 && mode != 16) || !GraphicsState.separateAlphaBlend) return nullptr;
  D3DSURFACE_DESC desc{};
  if (!CopyableTarget(&desc)) return nullptr;
  return Graphics_D3D9_SelectPackedPixelShader(mode == 16, textured, ignoreColor, ignoreTextureAlpha);
}

IDirect3DPixelShader9* Graphics_D3D9_WipeBlendShader(int mode, int ignoreColor, int ignoreTextureAlpha) {
  if (!GraphicsState.separateAlphaBlend) return nullptr;
  IDirect3DPixelShader9* shader = Graphics_D3D9_SelectWipeMixPixelShader(mode, ignoreColor, ignoreTextureAlpha);
  D3DSURFACE_DESC desc{};
  return shader && CopyableTarget(&desc) ? shader : nullptr;
}

bool Graphics_D3D9_IsPackedBlendShader(const IDirect3DPixelShader9* shader) {
  if (shader == nullptr) return false;
  for (const IDirect3DPixelShader9* packed : D3D9BaseShaders.packed)
    if (packed == shader) return true;
  return IsWipeShader(shader);
}

bool Graphics_D3D9_PackedBlendBound() {
  return Graphics_D3D9_StateCache.pixelShaderByLibrary &&
         Graphics_D3D9_IsPackedBlendShader(Graphics_D3D9_StateCache.pixelShader);
}

int Graphics_D3D9_PackedBlend_CopyDestination(const void* vertices, int count, int stride) {
  D3DSURFACE_DESC target{};
  IDirect3DSurface9* surface = count > 0 && vertices ? CopyableTarget(&target) : nullptr;
  DestinationCopy* copy = surface ? MakeCopy(target) : nullptr;
  if (!copy) return -1;
  float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
  for (int i = 0; i < count; ++i) {
    float xy[2];
    std::memcpy(xy, static_cast<const uint8_t*>(vertices) + static_cast<size_t>(i) * stride, sizeof xy);
    left = std::min(left, xy[0]);
    right = std::max(right, xy[0]);
    top = std::min(top, xy[1]);
    bottom = std::max(bottom, xy[1]);
  }
  // A pixel is drawn where its centre lies inside: one pixel more on every side covers any rounding.
  const auto clampTo = [](float v, UINT size) {
    if (!(v > 0.0f)) return 0L;  // NaN too
    return v >= static_cast<float>(size) ? static_cast<LONG>(size) : static_cast<LONG>(v);
  };
  const RECT area{clampTo(std::floor(left) - 1.0f, target.Width), clampTo(std::floor(top) - 1.0f, target.Height),
                  clampTo(std::ceil(right) + 2.0f, target.Width), clampTo(std::ceil(bottom) + 2.0f, target.Height)};
  if (area.left < area.right && area.top < area.bottom) {
    // Surfaces are copied outside a scene, as everywhere in this back end.
    const bool scene = D3D9Backend.sceneOpen != 0;
    Graphics_D3D9_EnsureSceneEnded();
    D3D9Api_Device_StretchRect(surface, &area, copy->surface, &area, D3DTEXF_NONE);
    if (scene) Graphics_D3D9_EnsureSceneBegun();
  }
  BindCopy(*copy, IsWipeShader(Graphics_D3D9_StateCache.pixelShader) ? kD3D9WipeCopyStage : kD3D9PackedCopyStage);
  return 0;
}

void Graphics_D3D9_PackedBlend_Release() {
  for (DestinationCopy& copy : Copies) ReleaseCopy(copy);
}

}  // namespace VaDed
