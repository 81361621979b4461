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

// Mirrors the Direct3D 11 pipeline in one global record, so that setters can skip a value that is
// already in force. Blend, rasterizer, depth and sampler settings are just noted in descriptions
// and marked dirty; Graphics_D3D11_StateCache_ApplyPending turns them into state objects and
// uploads the constants, so it belongs between the setters and a draw. Shaders, buffers,
// resources, targets and the viewport are bound at once. The flag forceRefresh, raised while
// defaults are set and during a re-apply, makes the setters send values that compare equal. The
// record holds plain pointers and compares them by address, so a view has to be taken out of it
// before it is released.
D3D11StateCacheRecord Graphics_D3D11_StateCache;

namespace {

bool NoDevice() { return D3D11Api.device == nullptr; }

// Queued work sits in two places, the vertex batch and a pending model draw. Both have to go out
// while the cache still holds the settings they were queued under, so setters that flush call this
// before they store anything.
void FlushPending() {
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
}

// Rule A: -1 without a device, 0 when nothing changes, else flush and let the caller store.
template <typename Same>
int Begin(Same same) {
  if (NoDevice()) return -1;
  // The comparison is a callable, run here after the device test and skipped altogether under
  // forceRefresh.
  if (!Graphics_D3D11_StateCache.forceRefresh && same()) return 0;
  FlushPending();
  // Callers return at once on 0 or -1, so just this value lets them go on to store and write their
  // constants.
  return 1;
}

// Rule A for a setting kept in a state-object group: store it and mark the group dirty.
template <typename Store>
int SetGroupValue(bool same, int& dirty, Store store) {
  // Without a device the value is not recorded either: a setting made before the device exists is
  // lost, and the caller learns it from the -1.
  if (NoDevice()) return -1;
  if (same && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  FlushPending();
  // The caller worked out `same` before the flush, while the new value goes in after it. Storing
  // first would draw the queued vertices with the new setting.
  store();
  dirty = 1;
  D3D11Draw.changed = 1;
  return 0;
}

// Sets one member in one sampler slot, or in every slot when `sampler` is negative: 3 gives first
// = last = 3, -1 gives 0 up to the last slot. `field` returns a reference to the member, so the
// same callable reads and writes it. There is no upper check here, so callers must turn away slots
// at or past kD3D11SamplerSlots first.
template <typename Field, typename Value>
int SetSamplers(int sampler, Field field, Value value, bool flush = true) {
  if (NoDevice()) return -1;
  const int first = sampler < 0 ? 0 : sampler;
  const int last = sampler < 0 ? kD3D11SamplerSlots - 1 : sampler;
  bool all = true;
  for (int i = first; i <= last; ++i) all = all && field(Graphics_D3D11_StateCache.samplerDesc[i]) == value;
  if (all && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  // `flush` is false for a caller that has already decided about flushing itself, as
  // Graphics_D3D11_StateCache_SetDrawMode does.
  if (flush) FlushPending();
  for (int i = first; i <= last; ++i) {
    // In an all-slot call, slots that already hold the value are left unmarked, so that one
    // differing slot does not mark the others dirty. A forced call marks the whole range.
    if (field(Graphics_D3D11_StateCache.samplerDesc[i]) != value || Graphics_D3D11_StateCache.forceRefresh) {
      field(Graphics_D3D11_StateCache.samplerDesc[i]) = value;
      Graphics_D3D11_StateCache.samplerDirty[i] = 1;
      // Two marks go together: one for the slot and one telling that some slot is dirty. Setting
      // just one of them would leave the pair out of step.
      Graphics_D3D11_StateCache.samplersDirty = 1;
    }
  }
  D3D11Draw.changed = 1;
  return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_SetBlendMode(int mode, const int custom[7], int keepDestAlpha) {
  // The seven custom values are compared whatever the mode is, so a change in them alone marks the
  // blend group dirty. `custom` is read before the device test and must therefore point to seven
  // ints even when there is no device.
  const bool same = mode == Graphics_D3D11_StateCache.blendMode && memcmp(custom, Graphics_D3D11_StateCache.blendCustom, sizeof Graphics_D3D11_StateCache.blendCustom) == 0 &&
                    keepDestAlpha == Graphics_D3D11_StateCache.keepDestAlpha;
  return SetGroupValue(same, Graphics_D3D11_StateCache.blendDirty, [&] {
    Graphics_D3D11_StateCache.blendMode = mode;
    memcpy(Graphics_D3D11_StateCache.blendCustom, custom, sizeof Graphics_D3D11_StateCache.blendCustom);
    Graphics_D3D11_StateCache.keepDestAlpha = keepDestAlpha;
  });
}

int Graphics_D3D11_StateCache_SetCullMode(int mode) {
  // 1 culls back faces, 2 front faces, and any other number turns culling off.
  // Graphics_D3D11_StateCache_Reapply maps the stored value back to these numbers, so the two
  // mappings must change together.
  const D3D11_CULL_MODE cull = mode == 1 ? D3D11_CULL_BACK : mode == 2 ? D3D11_CULL_FRONT : D3D11_CULL_NONE;
  return SetGroupValue(cull == Graphics_D3D11_StateCache.rasterizerDesc.CullMode, Graphics_D3D11_StateCache.rasterizerDirty,
                       [&] { Graphics_D3D11_StateCache.rasterizerDesc.CullMode = cull; });
}

int Graphics_D3D11_StateCache_SetFillMode(D3D11_FILL_MODE mode) {
  return SetGroupValue(mode == Graphics_D3D11_StateCache.rasterizerDesc.FillMode, Graphics_D3D11_StateCache.rasterizerDirty, [&] { Graphics_D3D11_StateCache.rasterizerDesc.FillMode = mode; });
}

int Graphics_D3D11_StateCache_SetZEnable(int enable) {
  // Both sides are reduced to true or false first, so enabling with 2 while 1 is stored counts as
  // no change.
  return SetGroupValue((enable != 0) == (Graphics_D3D11_StateCache.depthDesc.DepthEnable != 0), Graphics_D3D11_StateCache.depthDirty,
                       [&] { Graphics_D3D11_StateCache.depthDesc.DepthEnable = enable != 0; });
}

int Graphics_D3D11_StateCache_SetZWriteEnable(int enable) {
  const D3D11_DEPTH_WRITE_MASK mask = enable ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
  return SetGroupValue(mask == Graphics_D3D11_StateCache.depthDesc.DepthWriteMask, Graphics_D3D11_StateCache.depthDirty,
                       [&] { Graphics_D3D11_StateCache.depthDesc.DepthWriteMask = mask; });
}

int Graphics_D3D11_StateCache_SetZFunc(D3D11_COMPARISON_FUNC func) {
  return SetGroupValue(func == Graphics_D3D11_StateCache.depthDesc.DepthFunc, Graphics_D3D11_StateCache.depthDirty, [&] { Graphics_D3D11_StateCache.depthDesc.DepthFunc = func; });
}

int Graphics_D3D11_StateCache_SetDrawMode(int mode) {
  // Indexed by draw mode: 0 is point, 1 linear, 2 anisotropic filtering. The range test below
  // guards the index.
  static const D3D11_FILTER filters[3] = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                          D3D11_FILTER_ANISOTROPIC};
  if (NoDevice()) return -1;
  if (mode == Graphics_D3D11_StateCache.drawMode && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  // A forced setting sends again what was drawn with already: nothing queued needs drawing first.
  if (!Graphics_D3D11_StateCache.forceRefresh) FlushPending();
  // The stored mode can be -1, after a filter was set by sampler. Asking for -1 then normally ends
  // at the equality test above; during a forced re-apply it gets here and is refused, which leaves
  // the filters of the single samplers as they are.
  if (mode < 0 || mode > 2) return -1;
  // No flush is asked for: either it was done above, or the call is forced and needs none.
  const int result =
      SetSamplers(-1, [](D3D11_SAMPLER_DESC& d) -> D3D11_FILTER& { return d.Filter; }, filters[mode], false);
  Graphics_D3D11_StateCache.drawMode = mode;
  return result;
}

int Graphics_D3D11_StateCache_SetSamplerFilter(D3D11_FILTER filter, int sampler) {
  // A slot past the last one is ignored and reported as 0, here and for the anisotropy; the
  // texture address setters answer -1 instead.
  if (sampler >= kD3D11SamplerSlots) return 0;
  if (NoDevice()) return -1;
  if (sampler < 0) {
    if (filter == D3D11_FILTER_MIN_MAG_MIP_POINT || filter == D3D11_FILTER_MIN_MAG_MIP_LINEAR ||
        filter == D3D11_FILTER_ANISOTROPIC) {
      Graphics_D3D11_StateCache.drawMode = -1;
    }
  } else {
    // With one slot set on its own, no single draw mode describes all samplers any more. -1
    // matches none of the modes 0 to 2, so the next such SetDrawMode gets past its equality test
    // and writes every slot.
    Graphics_D3D11_StateCache.drawMode = -1;
  }
  return SetSamplers(sampler, [](D3D11_SAMPLER_DESC& d) -> D3D11_FILTER& { return d.Filter; }, filter);
}

int Graphics_D3D11_StateCache_SetMaxAnisotropy(int anisotropy, int sampler) {
  if (sampler >= kD3D11SamplerSlots) return 0;
  if (NoDevice()) return -1;
  // Direct3D 11 takes 1 to 16 here, so 0 becomes 1 and 40 becomes 16. The clamping comes before
  // the comparison, so that 40 after 16 counts as no change.
  UINT value = static_cast<UINT>(anisotropy < 1 ? 1 : anisotropy > 16 ? 16 : anisotropy);
  if (sampler < 0) {
    if (static_cast<int>(value) == Graphics_D3D11_StateCache.maxAnisotropyAll && !Graphics_D3D11_StateCache.forceRefresh) return 0;
    // Remembers the value shared by all slots, which lets a repeated all-slot call return without
    // looking at the samplers.
    Graphics_D3D11_StateCache.maxAnisotropyAll = static_cast<int>(value);
  } else {
    // The slots may now differ. A clamped value is at least 1, so -1 cannot match and the next
    // all-slot call does its work.
    Graphics_D3D11_StateCache.maxAnisotropyAll = -1;
  }
  return SetSamplers(sampler, [](D3D11_SAMPLER_DESC& d) -> UINT& { return d.MaxAnisotropy; }, value);
}

int Graphics_D3D11_StateCache_SetTextureAddress(D3D11_TEXTURE_ADDRESS_MODE mode, int sampler) {
  if (sampler >= kD3D11SamplerSlots) return -1;
  // Each axis is a member of its own and goes through SetSamplers separately. With the slot
  // already checked, the first call fails just when there is no device, in which case the other
  // two axes are not tried.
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
  // Each axis setter checks the slot and the device again. Both tests give the same answer for all
  // three axes, so a bad slot or a missing device stops at U, before anything is stored.
  if (Graphics_D3D11_StateCache_SetTextureAddressU(u, sampler) < 0) return -1;
  if (Graphics_D3D11_StateCache_SetTextureAddressV(v, sampler) < 0) return -1;
  return Graphics_D3D11_StateCache_SetTextureAddressW(w, sampler);
}

int Graphics_D3D11_StateCache_SetFogColor(uint32_t color) {
  if (NoDevice()) return -1;
  // The colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the
  // constant's fourth component is fixed at 1. For example 0x00FF8000 becomes (1.0, 0.502, 0.0,
  // 1.0).
  const float rgb1[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                         1.0f};
  // The packed numbers are compared whole, so a different top byte counts as a change although it
  // does not reach the constant.
  if (!Graphics_D3D11_StateCache.forceRefresh && color == Graphics_D3D11_StateCache.fogColor) return 0;
  FlushPending();
  Graphics_D3D11_StateCache.fogColor = color;
  Graphics_D3D11_WriteConstants(kD3D11CommonConstants, kD3D11FogColorOffset, rgb1, sizeof rgb1);
  D3D11Draw.changed = 1;
  return 0;
}

// The alpha test is no fixed state in Direct3D 11, so mode and reference travel to the pixel
// shader as constants. They need no dirty group of their own, as constants are uploaded with the
// other records.
int Graphics_D3D11_StateCache_SetAlphaTestMode(int mode) {
  const int r = Begin([&] { return mode == Graphics_D3D11_StateCache.alphaTestMode; });
  if (r <= 0) return r;
  Graphics_D3D11_StateCache.alphaTestMode = mode;
  const int32_t value = mode;
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kD3D11AlphaModeOffset, &value, 4);
  return 0;
}

int Graphics_D3D11_StateCache_SetAlphaTestRef(int ref) {
  const int r = Begin([&] { return ref == Graphics_D3D11_StateCache.alphaTestRef; });
  if (r <= 0) return r;
  Graphics_D3D11_StateCache.alphaTestRef = ref;
  // Brings the reference to the shader's 0 to 1 scale: 128 becomes about 0.502. A reference of -1
  // becomes -1/255, the same number Graphics_D3D11_StateCache_InitDefaults writes.
  const float value = ref / 255.0f;
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kD3D11AlphaRefOffset, &value, 4);
  return 0;
}

int Graphics_D3D11_StateCache_SetFactorColor(const float color[4]) {
  Graphics_D3D11_ConstantBufferRecord* record = D3D11BaseConstants[kD3D11PixelBaseConstants];
  const int r = Begin([&] {
    // The cache keeps no copy of this colour; the constant buffer's shadow memory serves as the
    // last value. A record that does not exist counts as a change. The comparison is by bytes,
    // over four floats.
    return record != nullptr && memcmp(record->shadow + kD3D11FactorColorOffset, color, 16) == 0;
  });
  if (r <= 0) return r;
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kD3D11FactorColorOffset, color, 16);
  return 0;
}

int Graphics_D3D11_StateCache_SetDepthBias(int bias) {
  return SetGroupValue(bias == Graphics_D3D11_StateCache.rasterizerDesc.DepthBias, Graphics_D3D11_StateCache.rasterizerDirty, [&] { Graphics_D3D11_StateCache.rasterizerDesc.DepthBias = bias; });
}

int Graphics_D3D11_StateCache_SetViewportMatrix(const float matrix[16]) {
  // This setter neither compares nor flushes: each call with a device writes the matrix.
  if (NoDevice()) return -1;
  float rows[16];
  for (int r = 0; r < 4; ++r) {
    // Transposes the matrix on its way into the constants: with r = 0 and c = 3, matrix[12] lands
    // in rows[3].
    for (int c = 0; c < 4; ++c) rows[r * 4 + c] = matrix[c * 4 + r];
  }
  Graphics_D3D11_WriteConstants(kD3D11VertexBaseConstants, kD3D11ViewportMatrixOffset, rows, sizeof rows);
  return 0;
}

// Bound on the context at once, with no flush and no dirty mark, unlike the grouped states above.
int Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
  if (NoDevice()) return -1;
  if (topology == Graphics_D3D11_StateCache.topology && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  D3D11Api_Context_IASetPrimitiveTopology(topology);
  Graphics_D3D11_StateCache.topology = topology;
  return 0;
}

int Graphics_D3D11_StateCache_SetInputLayout(ID3D11InputLayout* layout) {
  if (NoDevice()) return -1;
  if (layout == Graphics_D3D11_StateCache.inputLayout && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  // A null layout is recorded but not sent, so the context keeps its last one.
  // Graphics_D3D11_StateCache_ClearVertexShader is the call that unbinds a layout.
  if (layout != nullptr) D3D11Api_Context_IASetInputLayout(layout);
  Graphics_D3D11_StateCache.inputLayout = layout;
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetVertexBuffer(ID3D11Buffer* buffer, UINT stride) {
  if (NoDevice()) return -1;
  // The stride is part of the identity: the same buffer read with another vertex size has to be
  // bound again.
  if (buffer == Graphics_D3D11_StateCache.vertexBuffer && stride == Graphics_D3D11_StateCache.vertexStride && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  // As with the input layout, null is just recorded. A real buffer goes to input slot 0, read from
  // its first byte.
  if (buffer != nullptr) {
    const UINT offset = 0;
    D3D11Api_Context_IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  }
  Graphics_D3D11_StateCache.vertexBuffer = buffer;
  Graphics_D3D11_StateCache.vertexStride = stride;
  return 0;
}

int Graphics_D3D11_StateCache_SetVertexShader(ID3D11VertexShader* shader, int byLibrary) {
  if (NoDevice()) return -1;
  if (shader == Graphics_D3D11_StateCache.vertexShader && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  D3D11Api_Context_VSSetShader(shader);
  Graphics_D3D11_StateCache.vertexShader = shader;
  Graphics_D3D11_StateCache.vertexShaderByLibrary = byLibrary;
  // A shader set with byLibrary leaves the draw state's change mark alone; any other shader raises
  // it.
  if (!byLibrary) D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetPixelShader(ID3D11PixelShader* shader, int byLibrary) {
  if (NoDevice()) return -1;
  if (shader == Graphics_D3D11_StateCache.pixelShader && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  D3D11Api_Context_PSSetShader(shader);
  Graphics_D3D11_StateCache.pixelShader = shader;
  Graphics_D3D11_StateCache.pixelShaderByLibrary = byLibrary;
  if (!byLibrary) D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetGeometryShader(ID3D11GeometryShader* shader) {
  if (NoDevice()) return -1;
  if (shader == Graphics_D3D11_StateCache.geometryShader && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  D3D11Api_Context_GSSetShader(shader);
  Graphics_D3D11_StateCache.geometryShader = shader;
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_ClearGeometryShader() {
  // This test comes before the device test, so clearing a stage that is already clear succeeds
  // even without a device.
  if (Graphics_D3D11_StateCache.geometryShader == nullptr && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  if (NoDevice()) return -1;
  D3D11Api_Context_GSSetShader(nullptr);
  Graphics_D3D11_StateCache.geometryShader = nullptr;
  D3D11Draw.changed = 1;
  return 0;
}

// Removes the vertex shader together with its input layout. With keepLibrary set, a shader bound
// with byLibrary stays, and so does the layout. A forced call skips these shortcuts and sends null
// for both, whatever the cache says.
int Graphics_D3D11_StateCache_ClearVertexShader(int keepLibrary) {
  if (!Graphics_D3D11_StateCache.forceRefresh) {
    if (Graphics_D3D11_StateCache.vertexShaderByLibrary && keepLibrary) return 0;
    if (Graphics_D3D11_StateCache.vertexShader == nullptr && Graphics_D3D11_StateCache.inputLayout == nullptr) return 0;
  }
  if (NoDevice()) return -1;
  // Shader and layout are tested separately, because either may be set while the other is null.
  if (Graphics_D3D11_StateCache.vertexShader != nullptr || Graphics_D3D11_StateCache.forceRefresh) D3D11Api_Context_VSSetShader(nullptr);
  if (Graphics_D3D11_StateCache.inputLayout != nullptr || Graphics_D3D11_StateCache.forceRefresh) D3D11Api_Context_IASetInputLayout(nullptr);
  Graphics_D3D11_StateCache.vertexShader = nullptr;
  Graphics_D3D11_StateCache.inputLayout = nullptr;
  Graphics_D3D11_StateCache.vertexShaderByLibrary = 0;
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetPSShaderResources(int first, int count, ID3D11ShaderResourceView* const* views) {
  if (NoDevice()) return -1;
  if (count <= 0) return 0;
  // Written as a subtraction so that a large `first` cannot overflow, as first + count could.
  // `count` is known to be positive here.
  if (first < 0 || first > kD3D11PSResourceSlots - count) return -1;
  int low = -1, high = -1;
  for (int i = 0; i < count; ++i) {
    // The cache is updated inside the loop, because the bind below reads its views from the cache
    // and not from the caller's array.
    if (Graphics_D3D11_StateCache.psResources[first + i] != views[i] || Graphics_D3D11_StateCache.forceRefresh) {
      Graphics_D3D11_StateCache.psResources[first + i] = views[i];
      if (low < 0) low = first + i;
      high = first + i;
    }
  }
  // One call covers the span from the first changed slot to the last. With first = 2 and count =
  // 4, changes in slots 3 and 5 give low = 3 and high = 5: three views are sent, slot 4 being
  // repeated unchanged. With no change, low stays -1 and nothing is sent.
  if (low >= 0) D3D11Api_Context_PSSetShaderResources(low, high - low + 1, &Graphics_D3D11_StateCache.psResources[low]);
  return 0;
}

// Unbinds a view from every pixel shader slot before letting it go. Otherwise the cache would keep
// its address, and a later view created at that address would compare equal and not be bound.
void Graphics_D3D11_ReleaseShaderResourceView(ID3D11ShaderResourceView*& view) {
  if (view == nullptr) return;
  bool flushed = false;
  for (int slot = 0; slot < kD3D11PSResourceSlots; ++slot) {
    if (Graphics_D3D11_StateCache.psResources[slot] != view) continue;
    // Queued vertices may still need the view, so they are drawn before the first slot is emptied,
    // and once is enough. The flag also tells the code below that the view was found in a slot.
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
    // The view stood in no slot but is still the draw state's texture, so the loop did not flush;
    // that has to happen before the texture is dropped.
    if (!flushed) FlushPending();
    Graphics_D3D11_DrawState_DropTexture();
  }
  D3D11Api_ReleaseAndClear(view, D3D11Api_ShaderResourceView_Release);
}

namespace {

// Serves both shader stages: `slots` is the stage's cached array and `bind` its context call. If
// any buffer differs, the whole range is bound and then recorded.
int SetConstantBuffers(ID3D11Buffer** slots, int first, int count, ID3D11Buffer* const* buffers,
                       void (*bind)(UINT, UINT, ID3D11Buffer* const*)) {
  if (NoDevice()) return -1;
  // Direct3D 11 has 14 constant buffer slots for each stage: first 11 with count 3 just fits,
  // first 12 with count 3 is refused.
  if (first < 0 || first + count > 14) return -1;
  bool same = true;
  for (int i = 0; i < count; ++i) same = same && slots[first + i] == buffers[i];
  if (same && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  bind(first, count, buffers);
  for (int i = 0; i < count; ++i) slots[first + i] = buffers[i];
  return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_SetVSConstantBuffers(int first, int count, ID3D11Buffer* const* buffers) {
  return SetConstantBuffers(Graphics_D3D11_StateCache.vsConstants, first, count, buffers, D3D11Api_Context_VSSetConstantBuffers);
}

int Graphics_D3D11_StateCache_SetPSConstantBuffers(int first, int count, ID3D11Buffer* const* buffers) {
  return SetConstantBuffers(Graphics_D3D11_StateCache.psConstants, first, count, buffers, D3D11Api_Context_PSSetConstantBuffers);
}

int Graphics_D3D11_StateCache_SetViewportRect(float x1, float y1, float x2, float y2) {
  // Turns two corners into an origin and a size, with the full depth range: (10, 20) to (110, 70)
  // gives a viewport 100 wide and 50 high at (10, 20).
  const D3D11_VIEWPORT viewport{x1, y1, x2 - x1, y2 - y1, 0.0f, 1.0f};
  return Graphics_D3D11_StateCache_SetViewport(viewport);
}

int Graphics_D3D11_StateCache_SetViewport(const D3D11_VIEWPORT& viewport) {
  if (NoDevice()) return -1;
  // viewportSet tells a viewport that was really sent from the zeroes of a fresh record, so the
  // first one goes out even if it equals them.
  const bool same = Graphics_D3D11_StateCache.viewportSet && viewport.TopLeftX == Graphics_D3D11_StateCache.viewport.TopLeftX &&
                    viewport.TopLeftY == Graphics_D3D11_StateCache.viewport.TopLeftY && viewport.Width == Graphics_D3D11_StateCache.viewport.Width &&
                    viewport.Height == Graphics_D3D11_StateCache.viewport.Height;
  if (same && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  // A forced call repeats the viewport for a refresh, so queued work is flushed just for a real
  // change.
  if (!Graphics_D3D11_StateCache.forceRefresh) FlushPending();
  D3D11Api_Context_RSSetViewports(1, &viewport);
  Graphics_D3D11_StateCache.viewport = viewport;
  Graphics_D3D11_StateCache.viewportSet = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetRenderTarget(ID3D11Texture2D* texture, ID3D11RenderTargetView* view, int slot) {
  if (NoDevice() || slot < 0 || slot >= kD3D11RenderTargetSlots) return -1;
  // Texture and view are both compared, since two views can show different levels of the same
  // texture.
  if (texture == Graphics_D3D11_StateCache.renderTargets[slot] && view == Graphics_D3D11_StateCache.renderTargetViews[slot] && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  FlushPending();
  Graphics_D3D11_StateCache.renderTargets[slot] = texture;
  Graphics_D3D11_StateCache.renderTargetViews[slot] = view;
  // An emptied slot gets a zeroed description. A filled one gets its texture's size, which
  // Graphics_D3D11_StateCache_ApplyRenderTargets compares across the slots, so this must be done
  // before that call.
  Graphics_D3D11_StateCache.renderTargetDescs[slot] = {};
  if (texture != nullptr) D3D11Api_Texture2D_GetDesc(texture, &Graphics_D3D11_StateCache.renderTargetDescs[slot]);
  // Targets of different sizes are bound together once the other slots follow; until then nothing
  // new is bound, which is no failure of this call.
  Graphics_D3D11_StateCache_ApplyRenderTargets();
  // A view of a smaller level draws into that level's size only.
  if (slot == 0 && texture != nullptr && view != nullptr) {
    D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
    D3D11Api_View_GetDesc(view, &viewDesc);
    // The level sits in a different member for plain and for array textures; views of other kinds
    // count as level 0.
    const UINT level = viewDesc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2D        ? viewDesc.Texture2D.MipSlice
                       : viewDesc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY ? viewDesc.Texture2DArray.MipSlice
                                                                                     : 0;
    const D3D11_TEXTURE2D_DESC& desc = Graphics_D3D11_StateCache.renderTargetDescs[0];
    int width = static_cast<int>(desc.Width), height = static_cast<int>(desc.Height);
    if (level > 0) Gfx_CalcMipSize(width, height, static_cast<int>(level), &width, &height);
    // The viewport changes just when the level's size differs from the texture's. Binding the
    // full-size level leaves the current viewport alone.
    if (width != static_cast<int>(desc.Width) || height != static_cast<int>(desc.Height)) {
      Graphics_D3D11_StateCache_SetViewportRect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    }
  }
  return 0;
}

int Graphics_D3D11_StateCache_ApplyRenderTargets() {
  if (NoDevice()) return -1;
  int first = -1;
  for (int i = 0; i < kD3D11RenderTargetSlots; ++i) {
    // Empty slots take no part in the size check, so `first` is the first slot in use and need not
    // be slot 0.
    if (Graphics_D3D11_StateCache.renderTargets[i] == nullptr) continue;
    if (first < 0) {
      first = i;
    } else if (Graphics_D3D11_StateCache.renderTargetDescs[i].Width != Graphics_D3D11_StateCache.renderTargetDescs[first].Width ||
               Graphics_D3D11_StateCache.renderTargetDescs[i].Height != Graphics_D3D11_StateCache.renderTargetDescs[first].Height) {
      // The device refuses targets of different sizes together: nothing is bound. (-1 tells the
      // library's own draws that the target they set is not the one bound.)
      return -1;
    }
  }
  // The device refuses a depth buffer of another size than the targets as well.
  if (first >= 0 && Graphics_D3D11_StateCache.depthTexture != nullptr &&
      (Graphics_D3D11_StateCache.depthTextureDesc.Width != Graphics_D3D11_StateCache.renderTargetDescs[first].Width ||
       Graphics_D3D11_StateCache.depthTextureDesc.Height != Graphics_D3D11_StateCache.renderTargetDescs[first].Height)) {
    return -1;
  }
  // All slots are passed, null ones included, so a target taken out of the cache is unbound from
  // the device too. With no target at all, the depth view is still bound.
  D3D11Api_Context_OMSetRenderTargets(kD3D11RenderTargetSlots, Graphics_D3D11_StateCache.renderTargetViews, Graphics_D3D11_StateCache.depthView);
  return 0;
}

namespace {

// Every value and binding back to zero while the device lives on: the state objects stay with the
// cache that owns them (the forced build that follows releases the private ones it replaces), or
// nothing would release them at the end.
void ForgetValuesKeepingObjects() {
  // A full copy by value, because the next call zeroes the record and with it the pointers to the
  // state objects. Descriptions, dirty marks and bindings are deliberately not copied back, so the
  // defaults have to be written afterwards.
  const D3D11StateCacheRecord kept = Graphics_D3D11_StateCache;
  Graphics_D3D11_StateCache_Forget();
  Graphics_D3D11_StateCache.boundBlend = kept.boundBlend;
  Graphics_D3D11_StateCache.blendPrivate = kept.blendPrivate;
  std::copy(std::begin(kept.sharedBlend), std::end(kept.sharedBlend), Graphics_D3D11_StateCache.sharedBlend);
  Graphics_D3D11_StateCache.boundDepth = kept.boundDepth;
  Graphics_D3D11_StateCache.depthPrivate = kept.depthPrivate;
  std::copy(std::begin(kept.sharedDepth), std::end(kept.sharedDepth), Graphics_D3D11_StateCache.sharedDepth);
  Graphics_D3D11_StateCache.boundRasterizer = kept.boundRasterizer;
  Graphics_D3D11_StateCache.rasterizerPrivate = kept.rasterizerPrivate;
  std::copy(std::begin(kept.sharedRasterizer), std::end(kept.sharedRasterizer), Graphics_D3D11_StateCache.sharedRasterizer);
  std::copy(std::begin(kept.boundSampler), std::end(kept.boundSampler), Graphics_D3D11_StateCache.boundSampler);
  std::copy(std::begin(kept.samplerPrivate), std::end(kept.samplerPrivate), Graphics_D3D11_StateCache.samplerPrivate);
}

// The descriptions of the default depth-stencil, rasterizer and sampler states.
void WriteDefaultDescriptions() {
  // Depth testing and writing both start switched off. Members not named for the depth and
  // rasterizer states, such as the depth bias, are not touched here; with a device they are zero
  // from the forgetting that comes before.
  Graphics_D3D11_StateCache.depthDesc.DepthEnable = FALSE;
  Graphics_D3D11_StateCache.depthDesc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
  Graphics_D3D11_StateCache.depthDesc.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
  Graphics_D3D11_StateCache.depthDesc.StencilReadMask = Graphics_D3D11_StateCache.depthDesc.StencilWriteMask = 0xFF;
  Graphics_D3D11_StateCache.depthDesc.FrontFace = Graphics_D3D11_StateCache.depthDesc.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                                  D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
  Graphics_D3D11_StateCache.rasterizerDesc.FillMode = D3D11_FILL_SOLID;
  Graphics_D3D11_StateCache.rasterizerDesc.CullMode = D3D11_CULL_NONE;
  Graphics_D3D11_StateCache.rasterizerDesc.DepthClipEnable = TRUE;
  Graphics_D3D11_StateCache.rasterizerDesc.MultisampleEnable = TRUE;
  for (D3D11_SAMPLER_DESC& desc : Graphics_D3D11_StateCache.samplerDesc) {
    // The samplers, by contrast, are cleared whole, then set to point filtering, clamped addresses
    // and an unlimited range of mip levels.
    desc = {};
    desc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    desc.MaxAnisotropy = 16;
    desc.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    desc.MinLOD = -FLT_MAX;
    desc.MaxLOD = FLT_MAX;
  }
}

}  // namespace

int Graphics_D3D11_StateCache_InitDefaults() {
  // The descriptions are written with or without a device: the device made later starts from them.
  const bool device = !NoDevice();
  // Has to come before the descriptions are written, as it zeroes them as well.
  if (device) ForgetValuesKeepingObjects();
  WriteDefaultDescriptions();
  if (!device) return -1;
  Graphics_D3D11_StateCache.blendMode = 0;
  Graphics_D3D11_StateCache.perPixelLighting = 0;
  // Draw mode 0 and anisotropy 16 repeat what the default sampler descriptions hold. If they
  // disagreed, the setters' equality tests would skip a value the samplers do not have.
  Graphics_D3D11_StateCache.drawMode = 0;
  Graphics_D3D11_StateCache.maxAnisotropyAll = 16;
  // The mode and reference stored here must match the two constants written below, since their
  // setters skip values equal to the stored ones.
  Graphics_D3D11_StateCache.alphaTestMode = 5;
  Graphics_D3D11_StateCache.alphaTestRef = -1;
  Graphics_D3D11_StateCache.topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
  const int32_t mode = 5;
  const float ref = -1.0f / 255.0f;
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kD3D11AlphaModeOffset, &mode, 4);
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kD3D11AlphaRefOffset, &ref, 4);
  // The record is freshly zeroed, so a default that happens to be zero would compare equal and be
  // skipped without this flag.
  Graphics_D3D11_StateCache.forceRefresh = 1;
  Graphics_D3D11_StateCache_Init3DDefaults();
  Graphics_D3D11_StateCache_SetViewportRect(0.0f, 0.0f, static_cast<float>(GraphicsState.screenWidth),
                                            static_cast<float>(GraphicsState.screenHeight));
  // The re-apply sends the draw state's texture again: none of an earlier device may stand there.
  Graphics_D3D11_DrawState_Reset();
  Graphics_D3D11_StateCache.forceRefresh = 0;
  return Graphics_D3D11_StateCache_Reapply();
}

// Clears the hull, domain and compute stages, which the setters here do not track, then has the
// four state groups built. Queued work is drawn first, under the old state.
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
  // Without a device there is nothing to send, and that counts as success here, unlike in the
  // setters.
  if (NoDevice()) return 0;
  Graphics_D3D11_StateCache.forceRefresh = 1;
  D3D11Draw.changed = 1;
  // A reference to the live record, not a copy: each setter below is handed the cache's own value,
  // and it is forceRefresh that carries it past the equality test.
  D3D11StateCacheRecord& c = Graphics_D3D11_StateCache;
  Graphics_D3D11_StateCache_SetFogEnable(c.fogEnable);
  Graphics_D3D11_StateCache_SetViewport(c.viewport);
  Graphics_D3D11_DrawState_SetTexture(D3D11Draw.texture, D3D11Draw.textureView);
  Graphics_D3D11_StateCache_ResetBase();
  // From here on the grouped setters mark their groups dirty again after
  // Graphics_D3D11_StateCache_ResetBase had them built.
  Graphics_D3D11_StateCache_SetDrawMode(c.drawMode);
  Graphics_D3D11_Select2DShaders();
  Graphics_D3D11_StateCache_SetZEnable(c.depthDesc.DepthEnable);
  Graphics_D3D11_StateCache_SetZWriteEnable(c.depthDesc.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL ? 1 : 0);
  Graphics_D3D11_StateCache_SetZFunc(c.depthDesc.DepthFunc);
  Graphics_D3D11_StateCache_SetDepthBias(c.rasterizerDesc.DepthBias);
  Graphics_D3D11_StateCache_SetFillMode(c.rasterizerDesc.FillMode);
  // Undoes the mapping of Graphics_D3D11_StateCache_SetCullMode, which takes the library's numbers
  // and not Direct3D's.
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
  Graphics_D3D11_StateCache_ApplyRenderTargets();
  D3D11Api_Context_RSSetViewports(1, &c.viewport);
  for (Graphics_D3D11_ConstantBufferRecord* record : D3D11BaseConstants) {
    if (record == nullptr) continue;
    // The contents have not changed, so the records are marked by hand to have them uploaded
    // again.
    record->dirty = 1;
    Graphics_D3D11_ConstantBuffer_Upload(record);
  }
  // The index is the shader's constant buffer slot, the value the record bound there. Slot 0 is
  // the common record for both stages; slot 1 is the vertex base for one and the pixel base for
  // the other.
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
  // Must stay last: once it is lowered, a setter handed the cache's own value returns without
  // sending it.
  Graphics_D3D11_StateCache.forceRefresh = 0;
  return 0;
}

// Completes what the grouped setters left undone: they just store and mark, so a draw issued
// without this step would still use the state objects bound before. Every constant record is
// offered for upload.
int Graphics_D3D11_StateCache_ApplyPending() {
  Graphics_D3D11_StateCache_BuildSamplerStates();
  Graphics_D3D11_StateCache_BuildRasterizerState();
  Graphics_D3D11_StateCache_BuildDepthStencilState();
  Graphics_D3D11_StateCache_BuildBlendState();
  for (Graphics_D3D11_ConstantBufferRecord* record : D3D11BaseConstants) Graphics_D3D11_ConstantBuffer_Upload(record);
  return 0;
}

// Zeroes the record without releasing anything, forceRefresh included. State objects it owned must
// be released beforehand or carried over, as ForgetValuesKeepingObjects does.
void Graphics_D3D11_StateCache_Forget() {
  Graphics_D3D11_StateCache = {};
  Graphics_D3D11_StateCache.blendMode = 0;
}

}  // namespace VaDed
