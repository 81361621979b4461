// The Direct3D 11 device-state cache: setters that compare with the last value, flush the batch
// before a change that alters how queued vertices look, and store; the re-apply that sends the
// whole cache again after device creation and after every present.
#include "VdD3D11StateCache.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <iterator>

#include "VdGraphicsBackend.h"
#include "VdLog.h"

namespace VaDed {

D3D11StateCacheRecord D3D11StateCache;
int D3D11SettingsChanged;

namespace {

D3D11StateCacheRecord& C = D3D11StateCache;

bool NoDevice() { return D3D11Api.device == nullptr; }

void FlushPending() { FlushVertexBatch(0); }

// Rule A: -1 without a device, 0 when nothing changes, else flush and let the caller store.
template <typename Same>
int Begin(Same same) {
  if (NoDevice()) return -1;
  if (!C.forceRefresh && same()) return 0;
  FlushPending();
  return 1;
}

// Rule A for a setting kept in a state-object group: store it and mark the group dirty.
template <typename Store>
int SetGroupValue(bool same, int& dirty, Store store) {
  if (NoDevice()) return -1;
  if (same && !C.forceRefresh) return 0;
  FlushPending();
  store();
  dirty = 1;
  D3D11SettingsChanged = 1;
  return 0;
}

template <typename Field, typename Value>
int SetSamplers(int sampler, Field field, Value value) {
  if (NoDevice()) return -1;
  const int first = sampler < 0 ? 0 : sampler;
  const int last = sampler < 0 ? kD3D11SamplerSlots - 1 : sampler;
  bool all = true;
  for (int i = first; i <= last; ++i) all = all && field(C.samplerDesc[i]) == value;
  if (all && !C.forceRefresh) return 0;
  FlushPending();
  for (int i = first; i <= last; ++i) {
    if (field(C.samplerDesc[i]) != value || C.forceRefresh) {
      field(C.samplerDesc[i]) = value;
      C.samplerDirty[i] = 1;
      C.samplersDirty = 1;
    }
  }
  D3D11SettingsChanged = 1;
  return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_SetBlendMode(int mode, const int custom[7], int keepDestAlpha) {
  const bool same = mode == C.blendMode && memcmp(custom, C.blendCustom, sizeof C.blendCustom) == 0 &&
                    keepDestAlpha == C.keepDestAlpha;
  return SetGroupValue(same, C.blendDirty, [&] {
    C.blendMode = mode;
    memcpy(C.blendCustom, custom, sizeof C.blendCustom);
    C.keepDestAlpha = keepDestAlpha;
  });
}

int Graphics_D3D11_StateCache_SetCullMode(int mode) {
  const D3D11_CULL_MODE cull = mode == 1 ? D3D11_CULL_BACK : mode == 2 ? D3D11_CULL_FRONT : D3D11_CULL_NONE;
  return SetGroupValue(cull == C.rasterizerDesc.CullMode, C.rasterizerDirty,
                       [&] { C.rasterizerDesc.CullMode = cull; });
}

int Graphics_D3D11_StateCache_SetFillMode(D3D11_FILL_MODE mode) {
  return SetGroupValue(mode == C.rasterizerDesc.FillMode, C.rasterizerDirty, [&] { C.rasterizerDesc.FillMode = mode; });
}

int Graphics_D3D11_StateCache_SetZEnable(int enable) {
  return SetGroupValue((enable != 0) == (C.depthDesc.DepthEnable != 0), C.depthDirty,
                       [&] { C.depthDesc.DepthEnable = enable != 0; });
}

int Graphics_D3D11_StateCache_SetZWriteEnable(int enable) {
  const D3D11_DEPTH_WRITE_MASK mask = enable ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
  return SetGroupValue(mask == C.depthDesc.DepthWriteMask, C.depthDirty,
                       [&] { C.depthDesc.DepthWriteMask = mask; });
}

int Graphics_D3D11_StateCache_SetZFunc(D3D11_COMPARISON_FUNC func) {
  return SetGroupValue(func == C.depthDesc.DepthFunc, C.depthDirty, [&] { C.depthDesc.DepthFunc = func; });
}

int Graphics_D3D11_StateCache_SetDrawMode(int mode) {
  static const D3D11_FILTER filters[3] = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                          D3D11_FILTER_ANISOTROPIC};
  if (NoDevice()) return -1;
  if (mode < 0 || mode > 2) return -1;
  if (mode == C.drawMode && !C.forceRefresh) return 0;
  const int result = Graphics_D3D11_StateCache_SetSamplerFilter(filters[mode], -1);
  C.drawMode = mode;
  return result;
}

int Graphics_D3D11_StateCache_SetSamplerFilter(D3D11_FILTER filter, int sampler) {
  if (sampler >= kD3D11SamplerSlots) return 0;
  if (sampler < 0) {
    if (filter == D3D11_FILTER_MIN_MAG_MIP_POINT || filter == D3D11_FILTER_MIN_MAG_MIP_LINEAR ||
        filter == D3D11_FILTER_ANISOTROPIC) {
      C.drawMode = -1;
    }
  } else {
    C.drawMode = -1;
  }
  return SetSamplers(sampler, [](D3D11_SAMPLER_DESC& d) -> D3D11_FILTER& { return d.Filter; }, filter);
}

int Graphics_D3D11_StateCache_SetMaxAnisotropy(int anisotropy, int sampler) {
  if (sampler >= kD3D11SamplerSlots) return 0;
  UINT value = static_cast<UINT>(anisotropy < 1 ? 1 : anisotropy > 16 ? 16 : anisotropy);
  if (sampler < 0) {
    if (NoDevice()) return -1;
    if (static_cast<int>(value) == C.maxAnisotropyAll && !C.forceRefresh) return 0;
    C.maxAnisotropyAll = static_cast<int>(value);
  } else {
    C.maxAnisotropyAll = -1;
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
  if (!C.forceRefresh && D3D11BaseConstants[kD3D11CommonConstants] != nullptr &&
      memcmp(D3D11BaseConstants[kD3D11CommonConstants]->shadow + kD3D11FogColorOffset, rgb1, sizeof rgb1) == 0) {
    return 0;
  }
  FlushPending();
  Graphics_D3D11_WriteConstants(kD3D11CommonConstants, kD3D11FogColorOffset, rgb1, sizeof rgb1);
  D3D11SettingsChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetAlphaTestMode(int mode) {
  const int r = Begin([&] { return mode == C.alphaTestMode; });
  if (r <= 0) return r;
  C.alphaTestMode = mode;
  const int32_t value = mode;
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kD3D11AlphaModeOffset, &value, 4);
  return 0;
}

int Graphics_D3D11_StateCache_SetAlphaTestRef(int ref) {
  const int r = Begin([&] { return ref == C.alphaTestRef; });
  if (r <= 0) return r;
  C.alphaTestRef = ref;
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
  return SetGroupValue(bias == C.rasterizerDesc.DepthBias, C.rasterizerDirty, [&] { C.rasterizerDesc.DepthBias = bias; });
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
  if (topology == C.topology && !C.forceRefresh) return 0;
  D3D11Api_Context_IASetPrimitiveTopology(topology);
  C.topology = topology;
  return 0;
}

int Graphics_D3D11_StateCache_SetInputLayout(ID3D11InputLayout* layout) {
  if (NoDevice()) return -1;
  if (layout == C.inputLayout && !C.forceRefresh) return 0;
  if (layout != nullptr) D3D11Api_Context_IASetInputLayout(layout);
  C.inputLayout = layout;
  D3D11SettingsChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetVertexBuffer(ID3D11Buffer* buffer, UINT stride) {
  if (NoDevice()) return -1;
  if (buffer == C.vertexBuffer && stride == C.vertexStride && !C.forceRefresh) return 0;
  if (buffer != nullptr) {
    const UINT offset = 0;
    D3D11Api_Context_IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  }
  C.vertexBuffer = buffer;
  C.vertexStride = stride;
  return 0;
}

int Graphics_D3D11_StateCache_SetVertexShader(ID3D11VertexShader* shader, int byLibrary) {
  if (NoDevice()) return -1;
  if (shader == C.vertexShader && !C.forceRefresh) return 0;
  D3D11Api_Context_VSSetShader(shader);
  C.vertexShader = shader;
  C.vertexShaderByLibrary = byLibrary;
  if (!byLibrary) D3D11SettingsChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetPixelShader(ID3D11PixelShader* shader, int byLibrary) {
  if (NoDevice()) return -1;
  if (shader == C.pixelShader && !C.forceRefresh) return 0;
  D3D11Api_Context_PSSetShader(shader);
  C.pixelShader = shader;
  C.pixelShaderByLibrary = byLibrary;
  if (!byLibrary) D3D11SettingsChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetGeometryShader(ID3D11GeometryShader* shader) {
  if (NoDevice()) return -1;
  if (shader == C.geometryShader && !C.forceRefresh) return 0;
  D3D11Api_Context_GSSetShader(shader);
  C.geometryShader = shader;
  D3D11SettingsChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_ClearGeometryShader() {
  if (C.geometryShader == nullptr && !C.forceRefresh) return 0;
  if (NoDevice()) return -1;
  D3D11Api_Context_GSSetShader(nullptr);
  C.geometryShader = nullptr;
  D3D11SettingsChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_ClearVertexShader(int keepLibrary) {
  if (!C.forceRefresh) {
    if (C.vertexShaderByLibrary && keepLibrary) return 0;
    if (C.vertexShader == nullptr && C.inputLayout == nullptr) return 0;
  }
  if (NoDevice()) return -1;
  if (C.vertexShader != nullptr || C.forceRefresh) D3D11Api_Context_VSSetShader(nullptr);
  if (C.inputLayout != nullptr || C.forceRefresh) D3D11Api_Context_IASetInputLayout(nullptr);
  C.vertexShader = nullptr;
  C.inputLayout = nullptr;
  C.vertexShaderByLibrary = 0;
  D3D11SettingsChanged = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetPSShaderResources(int first, int count, ID3D11ShaderResourceView* const* views) {
  if (NoDevice()) return -1;
  if (count <= 0 || first < 0 || first + count > 16) return 0;
  int low = -1, high = -1;
  for (int i = 0; i < count; ++i) {
    if (C.psResources[first + i] != views[i] || C.forceRefresh) {
      C.psResources[first + i] = views[i];
      if (low < 0) low = first + i;
      high = first + i;
    }
  }
  if (low >= 0) D3D11Api_Context_PSSetShaderResources(low, high - low + 1, &C.psResources[low]);
  return 0;
}

void Graphics_D3D11_StateCache_ReleaseResourceView(ID3D11ShaderResourceView*& view) {
  if (view == nullptr) return;
  bool flushed = false;
  for (int slot = 0; slot < 16; ++slot) {
    if (C.psResources[slot] != view) continue;
    if (!flushed) {
      FlushPending();
      flushed = true;
    }
    ID3D11ShaderResourceView* const none = nullptr;
    Graphics_D3D11_StateCache_SetPSShaderResources(slot, 1, &none);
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
  if (same && !C.forceRefresh) return 0;
  bind(first, count, buffers);
  for (int i = 0; i < count; ++i) slots[first + i] = buffers[i];
  return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_SetVSConstantBuffers(int first, int count, ID3D11Buffer* const* buffers) {
  return SetConstantBuffers(C.vsConstants, first, count, buffers, D3D11Api_Context_VSSetConstantBuffers);
}

int Graphics_D3D11_StateCache_SetPSConstantBuffers(int first, int count, ID3D11Buffer* const* buffers) {
  return SetConstantBuffers(C.psConstants, first, count, buffers, D3D11Api_Context_PSSetConstantBuffers);
}

int Graphics_D3D11_StateCache_SetViewportRect(float x1, float y1, float x2, float y2) {
  const D3D11_VIEWPORT viewport{x1, y1, x2 - x1, y2 - y1, 0.0f, 1.0f};
  return Graphics_D3D11_StateCache_SetViewport(viewport);
}

int Graphics_D3D11_StateCache_SetViewport(const D3D11_VIEWPORT& viewport) {
  if (NoDevice()) return -1;
  const bool same = C.viewportSet && viewport.TopLeftX == C.viewport.TopLeftX &&
                    viewport.TopLeftY == C.viewport.TopLeftY && viewport.Width == C.viewport.Width &&
                    viewport.Height == C.viewport.Height;
  if (same && !C.forceRefresh) return 0;
  if (!C.forceRefresh) FlushPending();
  D3D11Api_Context_RSSetViewports(1, &viewport);
  C.viewport = viewport;
  C.viewportSet = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetRenderTarget(ID3D11Texture2D* texture, ID3D11RenderTargetView* view, int slot) {
  if (NoDevice() || slot < 0 || slot >= kD3D11RenderTargetSlots) return -1;
  if (texture == C.renderTargets[slot] && view == C.renderTargetViews[slot] && !C.forceRefresh) return 0;
  FlushPending();
  C.renderTargets[slot] = texture;
  C.renderTargetViews[slot] = view;
  C.renderTargetDescs[slot] = {};
  if (texture != nullptr) D3D11Api_Texture2D_GetDesc(texture, &C.renderTargetDescs[slot]);
  return Graphics_D3D11_StateCache_ApplyRenderTargets();
}

int Graphics_D3D11_StateCache_ApplyRenderTargets() {
  if (NoDevice()) return -1;
  int first = -1;
  for (int i = 0; i < kD3D11RenderTargetSlots; ++i) {
    if (C.renderTargets[i] == nullptr) continue;
    if (first < 0) {
      first = i;
    } else if (C.renderTargetDescs[i].Width != C.renderTargetDescs[first].Width ||
               C.renderTargetDescs[i].Height != C.renderTargetDescs[first].Height) {
      // The device refuses targets of different sizes together; the caller hears of it.
      LogAddLineUtf16(u"サイズが異なるレンダーターゲットは同時に使用できません\n");
      return -1;
    }
  }
  // The device refuses a depth buffer of another size than the targets as well.
  if (first >= 0 && C.depthTexture != nullptr &&
      (C.depthTextureDesc.Width != C.renderTargetDescs[first].Width ||
       C.depthTextureDesc.Height != C.renderTargetDescs[first].Height)) {
    return -1;
  }
  D3D11Api_Context_OMSetRenderTargets(kD3D11RenderTargetSlots, C.renderTargetViews, C.depthView);
  return 0;
}

namespace {

// Every value and binding back to zero while the device lives on: the state objects stay with the
// cache that owns them (the forced build that follows releases the private ones it replaces), or
// nothing would release them at the end.
void ForgetValuesKeepingObjects() {
  const D3D11StateCacheRecord kept = C;
  Graphics_D3D11_StateCache_Forget();
  C.boundBlend = kept.boundBlend;
  C.blendPrivate = kept.blendPrivate;
  std::copy(std::begin(kept.sharedBlend), std::end(kept.sharedBlend), C.sharedBlend);
  C.boundDepth = kept.boundDepth;
  C.depthPrivate = kept.depthPrivate;
  std::copy(std::begin(kept.sharedDepth), std::end(kept.sharedDepth), C.sharedDepth);
  C.boundRasterizer = kept.boundRasterizer;
  C.rasterizerPrivate = kept.rasterizerPrivate;
  std::copy(std::begin(kept.sharedRasterizer), std::end(kept.sharedRasterizer), C.sharedRasterizer);
  std::copy(std::begin(kept.boundSampler), std::end(kept.boundSampler), C.boundSampler);
  std::copy(std::begin(kept.samplerPrivate), std::end(kept.samplerPrivate), C.samplerPrivate);
}

}  // namespace

int Graphics_D3D11_StateCache_InitDefaults() {
  if (NoDevice()) return -1;
  ForgetValuesKeepingObjects();
  C.blendMode = -1;
  C.perPixelLighting = 0;
  C.depthDesc.DepthEnable = FALSE;
  C.depthDesc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
  C.depthDesc.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
  C.depthDesc.StencilReadMask = C.depthDesc.StencilWriteMask = 0xFF;
  C.depthDesc.FrontFace = C.depthDesc.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                                  D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
  C.rasterizerDesc.FillMode = D3D11_FILL_SOLID;
  C.rasterizerDesc.CullMode = D3D11_CULL_NONE;
  C.rasterizerDesc.DepthClipEnable = TRUE;
  for (D3D11_SAMPLER_DESC& desc : C.samplerDesc) {
    desc = {};
    desc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    desc.MaxAnisotropy = 1;
    desc.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    desc.MinLOD = -FLT_MAX;
    desc.MaxLOD = FLT_MAX;
  }
  C.drawMode = 0;
  C.maxAnisotropyAll = 1;
  C.alphaTestMode = 5;
  C.alphaTestRef = -1;
  C.topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
  const int32_t mode = 5;
  const float ref = -1.0f / 255.0f;
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kD3D11AlphaModeOffset, &mode, 4);
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kD3D11AlphaRefOffset, &ref, 4);
  C.forceRefresh = 1;
  Graphics_D3D11_StateCache_Init3DDefaults();
  C.forceRefresh = 0;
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
  C.forceRefresh = 1;
  D3D11SettingsChanged = 1;
  Graphics_D3D11_StateCache_SetFogEnable(C.fogEnable);
  if (C.viewportSet) Graphics_D3D11_StateCache_SetViewport(C.viewport);
  Graphics_D3D11_StateCache_ResetBase();
  Graphics_D3D11_StateCache_Reapply3D();
  D3D11Api_Context_IASetPrimitiveTopology(C.topology);
  if (C.inputLayout != nullptr) D3D11Api_Context_IASetInputLayout(C.inputLayout);
  D3D11Api_Context_VSSetShader(C.vertexShader);
  if (C.indexBuffer != nullptr) D3D11Api_Context_IASetIndexBuffer(C.indexBuffer, C.indexFormat, 0);
  D3D11Api_Context_GSSetShader(C.geometryShader);
  D3D11Api_Context_PSSetShader(C.pixelShader);
  if (C.vertexBuffer != nullptr) {
    const UINT offset = 0;
    D3D11Api_Context_IASetVertexBuffers(0, 1, &C.vertexBuffer, &C.vertexStride, &offset);
  }
  D3D11Api_Context_PSSetShaderResources(0, 16, C.psResources);
  Graphics_D3D11_StateCache_ApplyRenderTargets();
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
  C.forceRefresh = 0;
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
  ID3D11SamplerState** shared = C.sharedSamplers;
  C = {};
  C.sharedSamplers = shared;
  C.blendMode = -1;
}

}  // namespace VaDed
