// The Direct3D 11 device-state cache: setters that compare with the last value, flush the batch
// before a change that alters how queued vertices look, and store; the re-apply that sends the
// whole cache again after device creation and after every present.
#include "VdD3D11StateCache.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <iterator>

#include "VdD3D11Draw2D.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdLog.h"
#include "VdModel.h"

namespace VaDed {

D3D11StateCacheRecord D3D11StateCache;

namespace {

bool NoDevice() { return D3D11Api.device == nullptr; }

void FlushPending() {
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
}

// Rule A: -1 without a device, 0 when nothing changes, else flush and let the caller store.
template <typename Same>
int Begin(Same same) {
  if (NoDevice()) return -1;
  if (!D3D11StateCache.forceRefresh && same()) return 0;
  FlushPending();
  return 1;
}

// Rule A for a setting kept in a state-object group: store it and mark the group dirty.
template <typename Store>
int SetGroupValue(bool same, int& dirty, Store store) {
  if (NoDevice()) return -1;
  if (same && !D3D11StateCache.forceRefresh) return 0;
  FlushPending();
  store();
  dirty = 1;
  D3D11Draw.changed = 1;
  return 0;
}

template <typename Field, typename Value>
int SetSamplers(int sampler, Field field, Value value, bool flush = true) {
  if (NoDevice()) return -1;
  const int first = sampler < 0 ? 0 : sampler;
  const int last = sampler < 0 ? kD3D11SamplerSlots - 1 : sampler;
  bool all = true;
  for (int i = first; i <= last; ++i) all = all && field(D3D11StateCache.samplerDesc[i]) == value;
  if (all && !D3D11StateCache.forceRefresh) return 0;
  if (flush) FlushPending();
  for (int i = first; i <= last; ++i) {
    if (field(D3D11StateCache.samplerDesc[i]) != value || D3D11StateCache.forceRefresh) {
      field(D3D11StateCache.samplerDesc[i]) = value;
      D3D11StateCache.samplerDirty[i] = 1;
      D3D11StateCache.samplersDirty = 1;
    }
  }
  D3D11Draw.changed = 1;
  return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_SetBlendMode(int mode, const int custom[7], int keepDestAlpha) {
  const bool same = mode == D3D11StateCache.blendMode && memcmp(custom, D3D11StateCache.blendCustom, sizeof D3D11StateCache.blendCustom) == 0 &&
                    keepDestAlpha == D3D11StateCache.keepDestAlpha;
  return SetGroupValue(same, D3D11StateCache.blendDirty, [&] {
    D3D11StateCache.blendMode = mode;
    memcpy(D3D11StateCache.blendCustom, custom, sizeof D3D11StateCache.blendCustom);
    D3D11StateCache.keepDestAlpha = keepDestAlpha;
  });
}

int Graphics_D3D11_StateCache_SetCullMode(int mode) {
  const D3D11_CULL_MODE cull = mode == 1 ? D3D11_CULL_BACK : mode == 2 ? D3D11_CULL_FRONT : D3D11_CULL_NONE;
  return SetGroupValue(cull == D3D11StateCache.rasterizerDesc.CullMode, D3D11StateCache.rasterizerDirty,
                       [&] { D3D11StateCache.rasterizerDesc.CullMode = cull; });
}

int Graphics_D3D11_StateCache_SetFillMode(D3D11_FILL_MODE mode) {
  return SetGroupValue(mode == D3D11StateCache.rasterizerDesc.FillMode, D3D11StateCache.rasterizerDirty, [&] { D3D11StateCache.rasterizerDesc.FillMode = mode; });
}

int Graphics_D3D11_StateCache_SetZEnable(int enable) {
  return SetGroupValue((enable != 0) == (D3D11StateCache.depthDesc.DepthEnable != 0), D3D11StateCache.depthDirty,
                       [&] { D3D11StateCache.depthDesc.DepthEnable = enable != 0; });
}

int Graphics_D3D11_StateCache_SetZWriteEnable(int enable) {
  const D3D11_DEPTH_WRITE_MASK mask = enable ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
  return SetGroupValue(mask == D3D11StateCache.depthDesc.DepthWriteMask, D3D11StateCache.depthDirty,
                       [&] { D3D11StateCache.depthDesc.DepthWriteMask = mask; });
}

int Graphics_D3D11_StateCache_SetZFunc(D3D11_COMPARISON_FUNC func) {
  return SetGroupValue(func == D3D11StateCache.depthDesc.DepthFunc, D3D11StateCache.depthDirty, [&] { D3D11StateCache.depthDesc.DepthFunc = func; });
}

int Graphics_D3D11_StateCache_SetDrawMode(int mode) {
  static const D3D11_FILTER filters[3] = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                          D3D11_FILTER_ANISOTROPIC};
  if (NoDevice()) return -1;
  if (mode == D3D11StateCache.drawMode && !D3D11StateCache.forceRefresh) return 0;
  // A forced setting sends again what was drawn with already: nothing queued needs drawing first.
  if (!D3D11StateCache.forceRefresh) FlushPending();
  if (mode < 0 || mode > 2) return -1;
  const int result =
      SetSamplers(-1, [](D3D11_SAMPLER_DESC& d) -> D3D11_FILTER& { return d.Filter; }, filters[mode], false);
  D3D11StateCache.drawMode = mode;
  return result;
}

int Graphics_D3D11_StateCache_SetSamplerFilter(D3D11_FILTER filter, int sampler) {
  if (sampler >= kD3D11SamplerSlots) return 0;
  if (NoDevice()) return -1;
  if (sampler < 0) {
    if (filter == D3D11_FILTER_MIN_MAG_MIP_POINT || filter == D3D11_FILTER_MIN_MAG_MIP_LINEAR ||
        filter == D3D11_FILTER_ANISOTROPIC) {
      D3D11StateCache.drawMode = -1;
    }
  } else {
    D3D11StateCache.drawMode = -1;
  }
  return SetSamplers(sampler, [](D3D11_SAMPLER_DESC& d) -> D3D11_FILTER& { return d.Filter; }, filter);
}

int Graphics_D3D11_StateCache_SetMaxAnisotropy(int anisotropy, int sampler) {
  if (sampler >= kD3D11SamplerSlots) return 0;
  if (NoDevice()) return -1;
  UINT value = static_cast<UINT>(anisotropy < 1 ? 1 : anisotropy > 16 ? 16 : anisotropy);
  if (sampler < 0) {
    if (static_cast<int>(value) == D3D11StateCache.maxAnisotropyAll && !D3D11StateCache.forceRefresh) return 0;
    D3D11StateCache.maxAnisotropyAll = static_cast<int>(value);
  } else {
    D3D11StateCache.maxAnisotropyAll = -1;
  }
  return SetSamplers(sampler, [](D3D11_SAMPLER_DESC& d) -> UINT& { return d.MaxAnisotropy; }, value);
}

int Graphics_D3D11_StateCache_SetTextureAddress(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler) {
  if (sampler >= kD3D11SamplerSlots) return -1;
  const int first = SetSamplers(sampler, [](D3D11_SAMPLER_DESC& d) -> D3D11_TEXTURE_ADDRESS_MODE& { return d.AddressU; },
                                mode);
  if (first < 0) return first;
  SetSamplers(sampler, [](D3D11_SAMPLER_DESC& d) -> D3D11_TEXTURE_ADDRESS_MODE& { return d.AddressV; }, mode);
  return SetSamplers(sampler, [](D3D11_SAMPLER_DESC& d) -> D3D11_TEXTURE_ADDRESS_MODE& { return d.AddressW; }, mode);
}

int Graphics_D3D11_StateCache_SetTextureAddressU(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler) {
  if (sampler >= kD3D11SamplerSlots) return -1;
  return SetSamplers(sampler, [](D3D11_SAMPLER_DESC& d) -> D3D11_TEXTURE_ADDRESS_MODE& { return d.AddressU; }, mode);
}

int Graphics_D3D11_StateCache_SetTextureAddressV(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler) {
  if (sampler >= kD3D11SamplerSlots) return -1;
  return SetSamplers(sampler, [](D3D11_SAMPLER_DESC& d) -> D3D11_TEXTURE_ADDRESS_MODE& { return d.AddressV; }, mode);
}

int Graphics_D3D11_StateCache_SetTextureAddressW(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler) {
  if (sampler >= kD3D11SamplerSlots) return -1;
  return SetSamplers(sampler, [](D3D11_SAMPLER_DESC& d) -> D3D11_TEXTURE_ADDRESS_MODE& { return d.AddressW; }, mode);
}

int Graphics_D3D11_StateCache_SetTextureAddressUVW(D3D11_TEXTURE_ADDRESS_MODE u, D3D11_TEXTURE_ADDRESS_MODE v,
                                                   D3D11_TEXTURE_ADDRESS_MODE w, int sampler) {
  if (Graphics_D3D11_StateCache_SetTextureAddressU(u, sampler) < 0) return -1;
  if (Graphics_D3D11_StateCache_SetTextureAddressV(v, sampler) < 0) return -1;
  return Graphics_D3D11_StateCache_SetTextureAddressW(w, sampler);
}

int Graphics_D3D11_StateCache_SetFogColor(uint32_t color) {
  if (NoDevice()) return -1;
  const float rgb1[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                         1.0f};
  if (!D3D11StateCache.forceRefresh && D3D11BaseConstants[kD3D11CommonConstants] != nullptr &&
      memcmp(D3D11BaseConstants[kD3D11CommonConstants]->shadow + kD3D11FogColorOffset, rgb1, sizeof rgb1) == 0) {
    return 0;
  }
  FlushPending();
  Graphics_D3D11_WriteConstants(kD3D11CommonConstants, kD3D11FogColorOffset, rgb1, sizeof rgb1);
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetAlphaTestMode(int mode) {
  const int r = Begin([&] { return mode == D3D11StateCache.alphaTestMode; });
  if (r <= 0) return r;
  D3D11StateCache.alphaTestMode = mode;
  const int32_t value = mode;
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kD3D11AlphaModeOffset, &value, 4);
  return 0;
}

int Graphics_D3D11_StateCache_SetAlphaTestRef(int ref) {
  const int r = Begin([&] { return ref == D3D11StateCache.alphaTestRef; });
  if (r <= 0) return r;
  D3D11StateCache.alphaTestRef = ref;
  const float value = ref / 255.0f;
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kD3D11AlphaRefOffset, &value, 4);
  return 0;
}

int Graphics_D3D11_StateCache_SetFactorColor(const float color[4]) {
  D3D11ConstantBufferRecord* record = D3D11BaseConstants[kD3D11PixelBaseConstants];
  const int r = Begin([&] {
    return record != nullptr && memcmp(record->shadow + kD3D11FactorColorOffset, color, 16) == 0;
  });
  if (r <= 0) return r;
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kD3D11FactorColorOffset, color, 16);
  return 0;
}

int Graphics_D3D11_StateCache_SetDepthBias(int bias) {
  return SetGroupValue(bias == D3D11StateCache.rasterizerDesc.DepthBias, D3D11StateCache.rasterizerDirty, [&] { D3D11StateCache.rasterizerDesc.DepthBias = bias; });
}

int Graphics_D3D11_StateCache_SetViewportMatrix(const float matrix[16]) {
  if (NoDevice()) return -1;
  float rows[16];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) rows[r * 4 + c] = matrix[c * 4 + r];
  }
  Graphics_D3D11_WriteConstants(kD3D11VertexBaseConstants, kD3D11ViewportMatrixOffset, rows, sizeof rows);
  return 0;
}

int Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
  if (NoDevice()) return -1;
  if (topology == D3D11StateCache.topology && !D3D11StateCache.forceRefresh) return 0;
  D3D11Api_Context_IASetPrimitiveTopology(topology);
  D3D11StateCache.topology = topology;
  return 0;
}

int Graphics_D3D11_StateCache_SetInputLayout(ID3D11InputLayout* layout) {
  if (NoDevice()) return -1;
  if (layout == D3D11StateCache.inputLayout && !D3D11StateCache.forceRefresh) return 0;
  if (layout != nullptr) D3D11Api_Context_IASetInputLayout(layout);
  D3D11StateCache.inputLayout = layout;
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetVertexBuffer(ID3D11Buffer* buffer, UINT stride) {
  if (NoDevice()) return -1;
  if (buffer == D3D11StateCache.vertexBuffer && stride == D3D11StateCache.vertexStride && !D3D11StateCache.forceRefresh) return 0;
  if (buffer != nullptr) {
    const UINT offset = 0;
    D3D11Api_Context_IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  }
  D3D11StateCache.vertexBuffer = buffer;
  D3D11StateCache.vertexStride = stride;
  return 0;
}

int Graphics_D3D11_StateCache_SetVertexShader(ID3D11VertexShader* shader, int byLibrary) {
  if (NoDevice()) return -1;
  if (shader == D3D11StateCache.vertexShader && !D3D11StateCache.forceRefresh) return 0;
  D3D11Api_Context_VSSetShader(shader);
  D3D11StateCache.vertexShader = shader;
  D3D11StateCache.vertexShaderByLibrary = byLibrary;
  if (!byLibrary) D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetPixelShader(ID3D11PixelShader* shader, int byLibrary) {
  if (NoDevice()) return -1;
  if (shader == D3D11StateCache.pixelShader && !D3D11StateCache.forceRefresh) return 0;
  D3D11Api_Context_PSSetShader(shader);
  D3D11StateCache.pixelShader = shader;
  D3D11StateCache.pixelShaderByLibrary = byLibrary;
  if (!byLibrary) D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetGeometryShader(ID3D11GeometryShader* shader) {
  if (NoDevice()) return -1;
  if (shader == D3D11StateCache.geometryShader && !D3D11StateCache.forceRefresh) return 0;
  D3D11Api_Context_GSSetShader(shader);
  D3D11StateCache.geometryShader = shader;
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_ClearGeometryShader() {
  if (D3D11StateCache.geometryShader == nullptr && !D3D11StateCache.forceRefresh) return 0;
  if (NoDevice()) return -1;
  D3D11Api_Context_GSSetShader(nullptr);
  D3D11StateCache.geometryShader = nullptr;
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_ClearVertexShader(int keepLibrary) {
  if (!D3D11StateCache.forceRefresh) {
    if (D3D11StateCache.vertexShaderByLibrary && keepLibrary) return 0;
    if (D3D11StateCache.vertexShader == nullptr && D3D11StateCache.inputLayout == nullptr) return 0;
  }
  if (NoDevice()) return -1;
  if (D3D11StateCache.vertexShader != nullptr || D3D11StateCache.forceRefresh) D3D11Api_Context_VSSetShader(nullptr);
  if (D3D11StateCache.inputLayout != nullptr || D3D11StateCache.forceRefresh) D3D11Api_Context_IASetInputLayout(nullptr);
  D3D11StateCache.vertexShader = nullptr;
  D3D11StateCache.inputLayout = nullptr;
  D3D11StateCache.vertexShaderByLibrary = 0;
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetPSShaderResources(int first, int count, ID3D11ShaderResourceView* const* views) {
  if (NoDevice()) return -1;
  if (count <= 0 || first < 0 || first + count > 16) return 0;
  int low = -1, high = -1;
  for (int i = 0; i < count; ++i) {
    if (D3D11StateCache.psResources[first + i] != views[i] || D3D11StateCache.forceRefresh) {
      D3D11StateCache.psResources[first + i] = views[i];
      if (low < 0) low = first + i;
      high = first + i;
    }
  }
  if (low >= 0) D3D11Api_Context_PSSetShaderResources(low, high - low + 1, &D3D11StateCache.psResources[low]);
  return 0;
}

void Graphics_D3D11_StateCache_ReleaseResourceView(ID3D11ShaderResourceView*& view) {
  if (view == nullptr) return;
  bool flushed = false;
  for (int slot = 0; slot < 16; ++slot) {
    if (D3D11StateCache.psResources[slot] != view) continue;
    if (!flushed) {
      FlushPending();
      flushed = true;
    }
    ID3D11ShaderResourceView* const none = nullptr;
    Graphics_D3D11_StateCache_SetPSShaderResources(slot, 1, &none);
  }
  // The draw state knows its texture by address: a texture made later at the same address would
  // pass for the one already bound, so the draws forget it with its view.
  if (flushed || D3D11Draw.textureView == view) {
    if (!flushed) FlushPending();
    Graphics_D3D11_DrawState_DropTexture();
  }
  D3D11Api_ReleaseAndClear(view, D3D11Api_ShaderResourceView_Release);
}

namespace {

int SetConstantBuffers(ID3D11Buffer** slots, int first, int count, ID3D11Buffer* const* buffers,
                       void (*bind)(UINT, UINT, ID3D11Buffer* const*)) {
  if (NoDevice()) return -1;
  if (first < 0 || first + count > 14) return -1;
  bool same = true;
  for (int i = 0; i < count; ++i) same = same && slots[first + i] == buffers[i];
  if (same && !D3D11StateCache.forceRefresh) return 0;
  bind(first, count, buffers);
  for (int i = 0; i < count; ++i) slots[first + i] = buffers[i];
  return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_SetVSConstantBuffers(int first, int count, ID3D11Buffer* const* buffers) {
  return SetConstantBuffers(D3D11StateCache.vsConstants, first, count, buffers, D3D11Api_Context_VSSetConstantBuffers);
}

int Graphics_D3D11_StateCache_SetPSConstantBuffers(int first, int count, ID3D11Buffer* const* buffers) {
  return SetConstantBuffers(D3D11StateCache.psConstants, first, count, buffers, D3D11Api_Context_PSSetConstantBuffers);
}

int Graphics_D3D11_StateCache_SetViewportRect(float x1, float y1, float x2, float y2) {
  const D3D11_VIEWPORT viewport{x1, y1, x2 - x1, y2 - y1, 0.0f, 1.0f};
  return Graphics_D3D11_StateCache_SetViewport(viewport);
}

int Graphics_D3D11_StateCache_SetViewport(const D3D11_VIEWPORT& viewport) {
  if (NoDevice()) return -1;
  const bool same = D3D11StateCache.viewportSet && viewport.TopLeftX == D3D11StateCache.viewport.TopLeftX &&
                    viewport.TopLeftY == D3D11StateCache.viewport.TopLeftY && viewport.Width == D3D11StateCache.viewport.Width &&
                    viewport.Height == D3D11StateCache.viewport.Height;
  if (same && !D3D11StateCache.forceRefresh) return 0;
  if (!D3D11StateCache.forceRefresh) FlushPending();
  D3D11Api_Context_RSSetViewports(1, &viewport);
  D3D11StateCache.viewport = viewport;
  D3D11StateCache.viewportSet = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetRenderTarget(ID3D11Texture2D* texture, ID3D11RenderTargetView* view, int slot) {
  if (NoDevice() || slot < 0 || slot >= kD3D11RenderTargetSlots) return -1;
  if (texture == D3D11StateCache.renderTargets[slot] && view == D3D11StateCache.renderTargetViews[slot] && !D3D11StateCache.forceRefresh) return 0;
  FlushPending();
  D3D11StateCache.renderTargets[slot] = texture;
  D3D11StateCache.renderTargetViews[slot] = view;
  D3D11StateCache.renderTargetDescs[slot] = {};
  if (texture != nullptr) D3D11Api_Texture2D_GetDesc(texture, &D3D11StateCache.renderTargetDescs[slot]);
  const int result = Graphics_D3D11_StateCache_ApplyRenderTargets();
  // A view of a smaller level draws into that level's size only.
  if (slot == 0 && texture != nullptr && view != nullptr) {
    D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
    D3D11Api_View_GetDesc(view, &viewDesc);
    const UINT level = viewDesc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2D        ? viewDesc.Texture2D.MipSlice
                       : viewDesc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY ? viewDesc.Texture2DArray.MipSlice
                                                                                     : 0;
    const D3D11_TEXTURE2D_DESC& desc = D3D11StateCache.renderTargetDescs[0];
    int width = static_cast<int>(desc.Width), height = static_cast<int>(desc.Height);
    if (level > 0) Gfx_CalcMipSize(width, height, static_cast<int>(level), &width, &height);
    if (width != static_cast<int>(desc.Width) || height != static_cast<int>(desc.Height)) {
      Graphics_D3D11_StateCache_SetViewportRect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    }
  }
  return result;
}

int Graphics_D3D11_StateCache_ApplyRenderTargets() {
  if (NoDevice()) return -1;
  int first = -1;
  for (int i = 0; i < kD3D11RenderTargetSlots; ++i) {
    if (D3D11StateCache.renderTargets[i] == nullptr) continue;
    if (first < 0) {
      first = i;
    } else if (D3D11StateCache.renderTargetDescs[i].Width != D3D11StateCache.renderTargetDescs[first].Width ||
               D3D11StateCache.renderTargetDescs[i].Height != D3D11StateCache.renderTargetDescs[first].Height) {
      // The device refuses targets of different sizes together; the caller hears of it.
      LogAddLineUtf16(u"サイズが異なるレンダーターゲットは同時に使用できません\n");
      return -1;
    }
  }
  // The device refuses a depth buffer of another size than the targets as well.
  if (first >= 0 && D3D11StateCache.depthTexture != nullptr &&
      (D3D11StateCache.depthTextureDesc.Width != D3D11StateCache.renderTargetDescs[first].Width ||
       D3D11StateCache.depthTextureDesc.Height != D3D11StateCache.renderTargetDescs[first].Height)) {
    return -1;
  }
  D3D11Api_Context_OMSetRenderTargets(kD3D11RenderTargetSlots, D3D11StateCache.renderTargetViews, D3D11StateCache.depthView);
  return 0;
}

namespace {

// Every value and binding back to zero while the device lives on: the state objects stay with the
// cache that owns them (the forced build that follows releases the private ones it replaces), or
// nothing would release them at the end.
void ForgetValuesKeepingObjects() {
  const D3D11StateCacheRecord kept = D3D11StateCache;
  Graphics_D3D11_StateCache_Forget();
  D3D11StateCache.boundBlend = kept.boundBlend;
  D3D11StateCache.blendPrivate = kept.blendPrivate;
  std::copy(std::begin(kept.sharedBlend), std::end(kept.sharedBlend), D3D11StateCache.sharedBlend);
  D3D11StateCache.boundDepth = kept.boundDepth;
  D3D11StateCache.depthPrivate = kept.depthPrivate;
  std::copy(std::begin(kept.sharedDepth), std::end(kept.sharedDepth), D3D11StateCache.sharedDepth);
  D3D11StateCache.boundRasterizer = kept.boundRasterizer;
  D3D11StateCache.rasterizerPrivate = kept.rasterizerPrivate;
  std::copy(std::begin(kept.sharedRasterizer), std::end(kept.sharedRasterizer), D3D11StateCache.sharedRasterizer);
  std::copy(std::begin(kept.boundSampler), std::end(kept.boundSampler), D3D11StateCache.boundSampler);
  std::copy(std::begin(kept.samplerPrivate), std::end(kept.samplerPrivate), D3D11StateCache.samplerPrivate);
}

}  // namespace

int Graphics_D3D11_StateCache_InitDefaults() {
  if (NoDevice()) return -1;
  ForgetValuesKeepingObjects();
  D3D11StateCache.blendMode = -1;
  D3D11StateCache.perPixelLighting = 0;
  D3D11StateCache.depthDesc.DepthEnable = FALSE;
  D3D11StateCache.depthDesc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
  D3D11StateCache.depthDesc.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
  D3D11StateCache.depthDesc.StencilReadMask = D3D11StateCache.depthDesc.StencilWriteMask = 0xFF;
  D3D11StateCache.depthDesc.FrontFace = D3D11StateCache.depthDesc.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                                  D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
  D3D11StateCache.rasterizerDesc.FillMode = D3D11_FILL_SOLID;
  D3D11StateCache.rasterizerDesc.CullMode = D3D11_CULL_NONE;
  D3D11StateCache.rasterizerDesc.DepthClipEnable = TRUE;
  D3D11StateCache.rasterizerDesc.MultisampleEnable = TRUE;
  for (D3D11_SAMPLER_DESC& desc : D3D11StateCache.samplerDesc) {
    desc = {};
    desc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    desc.MaxAnisotropy = 16;
    desc.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    desc.MinLOD = -FLT_MAX;
    desc.MaxLOD = FLT_MAX;
  }
  D3D11StateCache.drawMode = 0;
  D3D11StateCache.maxAnisotropyAll = 16;
  D3D11StateCache.alphaTestMode = 5;
  D3D11StateCache.alphaTestRef = -1;
  D3D11StateCache.topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
  const int32_t mode = 5;
  const float ref = -1.0f / 255.0f;
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kD3D11AlphaModeOffset, &mode, 4);
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kD3D11AlphaRefOffset, &ref, 4);
  D3D11StateCache.forceRefresh = 1;
  Graphics_D3D11_StateCache_Init3DDefaults();
  // The re-apply sends the draw state's texture again: none of an earlier device may stand there.
  Graphics_D3D11_DrawState_Reset();
  D3D11StateCache.forceRefresh = 0;
  return Graphics_D3D11_StateCache_Reapply();
}

int Graphics_D3D11_StateCache_ResetBase() {
  if (NoDevice()) return -1;
  FlushPending();
  D3D11Api_Context_HSSetShader(nullptr);
  D3D11Api_Context_DSSetShader(nullptr);
  D3D11Api_Context_CSSetShader(nullptr);
  Graphics_D3D11_StateCache_BuildSamplerStates();
  Graphics_D3D11_StateCache_BuildRasterizerState();
  Graphics_D3D11_StateCache_BuildDepthStencilState();
  Graphics_D3D11_StateCache_BuildBlendState();
  return 0;
}

int Graphics_D3D11_StateCache_Reapply() {
  if (NoDevice()) return 0;
  D3D11StateCache.forceRefresh = 1;
  D3D11Draw.changed = 1;
  D3D11StateCacheRecord& c = D3D11StateCache;
  Graphics_D3D11_StateCache_SetFogEnable(c.fogEnable);
  if (c.viewportSet) Graphics_D3D11_StateCache_SetViewport(c.viewport);
  Graphics_D3D11_DrawState_SetTexture(D3D11Draw.texture, D3D11Draw.textureView);
  Graphics_D3D11_StateCache_ResetBase();
  Graphics_D3D11_StateCache_SetDrawMode(c.drawMode);
  Graphics_D3D11_Select2DShaders();
  Graphics_D3D11_StateCache_SetZEnable(c.depthDesc.DepthEnable);
  Graphics_D3D11_StateCache_SetZWriteEnable(c.depthDesc.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL ? 1 : 0);
  Graphics_D3D11_StateCache_SetZFunc(c.depthDesc.DepthFunc);
  Graphics_D3D11_StateCache_SetDepthBias(c.rasterizerDesc.DepthBias);
  Graphics_D3D11_StateCache_SetFillMode(c.rasterizerDesc.FillMode);
  Graphics_D3D11_StateCache_SetCullMode(c.rasterizerDesc.CullMode == D3D11_CULL_FRONT  ? 2
                                        : c.rasterizerDesc.CullMode == D3D11_CULL_BACK ? 1
                                                                                        : 0);
  Graphics_D3D11_StateCache_Reapply3D();
  D3D11Api_Context_IASetPrimitiveTopology(c.topology);
  if (c.inputLayout != nullptr) D3D11Api_Context_IASetInputLayout(c.inputLayout);
  Graphics_D3D11_StateCache_SetVertexShader(c.vertexShader, c.vertexShaderByLibrary);
  if (c.indexBuffer != nullptr) D3D11Api_Context_IASetIndexBuffer(c.indexBuffer, c.indexFormat, 0);
  D3D11Api_Context_GSSetShader(c.geometryShader);
  Graphics_D3D11_StateCache_SetPixelShader(c.pixelShader, c.pixelShaderByLibrary);
  Graphics_D3D11_StateCache_SetVertexBuffer(c.vertexBuffer, c.vertexStride);
  // The device keeps its own resource bindings; they are sent again with the rest.
  D3D11Api_Context_PSSetShaderResources(0, 16, c.psResources);
  Graphics_D3D11_StateCache_ApplyRenderTargets();
  if (c.viewportSet) D3D11Api_Context_RSSetViewports(1, &c.viewport);
  for (D3D11ConstantBufferRecord* record : D3D11BaseConstants) {
    if (record == nullptr) continue;
    record->dirty = 1;
    Graphics_D3D11_ConstantBuffer_Upload(record);
  }
  static const int vsSlots[4] = {kD3D11CommonConstants, kD3D11VertexBaseConstants, kD3D11VertexExtraConstants,
                                 kD3D11SkinningConstants};
  static const int psSlots[4] = {kD3D11CommonConstants, kD3D11PixelBaseConstants, kD3D11PixelShadowConstants,
                                 kD3D11FilterConstants};
  for (int slot = 0; slot < 4; ++slot) {
    if (D3D11BaseConstants[vsSlots[slot]] != nullptr) {
      Graphics_D3D11_StateCache_SetVSConstantBuffers(slot, 1, &D3D11BaseConstants[vsSlots[slot]]->buffer);
    }
    if (D3D11BaseConstants[psSlots[slot]] != nullptr) {
      Graphics_D3D11_StateCache_SetPSConstantBuffers(slot, 1, &D3D11BaseConstants[psSlots[slot]]->buffer);
    }
  }
  D3D11StateCache.forceRefresh = 0;
  return 0;
}

int Graphics_D3D11_StateCache_ApplyPending() {
  Graphics_D3D11_StateCache_BuildSamplerStates();
  Graphics_D3D11_StateCache_BuildRasterizerState();
  Graphics_D3D11_StateCache_BuildDepthStencilState();
  Graphics_D3D11_StateCache_BuildBlendState();
  for (D3D11ConstantBufferRecord* record : D3D11BaseConstants) Graphics_D3D11_ConstantBuffer_Upload(record);
  return 0;
}

void Graphics_D3D11_StateCache_Forget() {
  ID3D11SamplerState** shared = D3D11StateCache.sharedSamplers;
  D3D11StateCache = {};
  D3D11StateCache.sharedSamplers = shared;
  D3D11StateCache.blendMode = -1;
}

}  // namespace VaDed
