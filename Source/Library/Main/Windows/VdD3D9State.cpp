// The Direct3D 9 device-state cache: render, sampler and texture-stage states, transforms,
// lights, material, bindings, viewport and scissor, each sent only when it changes, and the
// whole-cache steps that set a new device.
#include "VdD3D9State.h"
#include "VdD3D9ShaderUse.h"

#include <cstring>

#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9VertexDecl.h"
#include "VdGraphFilter.h"
#include "VdGraphics.h"
#include "VdLog.h"
#include "VdShader.h"

#include "VdModel.h"

namespace VaDed {

// Setters compare an incoming value with this record of what the device was last given; where it
// differs they usually flush queued drawing, send the value and store it. Graphics_D3D9_DrawState
// steers them: force makes most setters send even an equal value, and changed is raised when a
// draw setting has moved. Fog, light, material and matrix setters also pass their values to the
// shader constants, so both drawing paths see the same numbers. For a new device, ForgetBindings
// drops the old pointers, InitDefaults writes a starting set, and Reapply sends the record back
// through the setters under force.
D3D9StateCacheRecord Graphics_D3D9_StateCache;

namespace {

// Setters ask this first and leave the cache alone when it is false, so a value given before the
// device exists is not kept for later.
bool HasDeviceState() { return D3D9Api.device != nullptr; }
// Reapply raises force while it resends the cache. The cached values then describe what the device
// should hold, not what it does hold, so an equal value must still go out.
bool Forced() { return Graphics_D3D9_DrawState.force != 0; }
// What queued vertices and a pending model were drawn with must not change under them.
void FlushPendingState() {
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
}

// Rule A: compare unless forced, flush before a change, send, store.
template <typename T>
int RenderState(T& cached, T value, int noDevice, D3DRENDERSTATETYPE state, DWORD sent, bool changed,
                bool flushWhenForced = false) {
  // The answer without a device is the caller's choice: cull mode passes 0, depth bias passes -1.
  // The cache is left as it was.
  if (!HasDeviceState()) return noDevice;
  if (!Forced()) {
    if (cached == value) return 0;
    FlushPendingState();
  } else if (flushWhenForced) {
    // A forced send normally skips the flush. The fog setters built on this template ask for it,
    // so queued drawing goes out before their state is sent even during Reapply.
    FlushPendingState();
  }
  const HRESULT hr = D3D9Api_Device_SetRenderState(state, sent);
  // The value is stored whatever the device answered, so the return value is the one sign of a
  // refusal: a repeat of the same value returns 0 at the comparison above.
  cached = value;
  if (changed) Graphics_D3D9_DrawState.changed = 1;
  return hr == D3D_OK ? 0 : -1;
}

DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof(d));
  return d;
}

// A mode outside 0 to 2 leaves the three outputs untouched. InitDefaults relies on this: it loads
// them with the cached filters first, so mode 3 hands the same filters back.
void FiltersOfMode(int mode, int* mag, int* min, int* mip, bool defaults) {
  switch (mode) {
    case 0:
      *mag = *min = *mip = D3DTEXF_POINT;
      break;
    case 1:
      *mag = *min = *mip = D3DTEXF_LINEAR;
      break;
    // Magnification is anisotropic only for InitDefaults, which passes defaults as true.
    // SetDrawMode passes false and gets linear magnification with anisotropic minification.
    case 2:
      *mag = defaults ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR;
      *min = D3DTEXF_ANISOTROPIC;
      *mip = D3DTEXF_LINEAR;
      break;
    default:
      break;
  }
}

// By value: a colour of -0.0 is the 0.0 the device already has.
bool SameMaterial(const D3DMATERIAL9& a, const D3DMATERIAL9& b) {
  // The two arrays pair the colours in the same order, so entry i of one must be the same member
  // as entry i of the other. A NaN equals nothing, so a material holding one counts as changed on
  // each call.
  const D3DCOLORVALUE* ca[4] = {&a.Diffuse, &a.Ambient, &a.Specular, &a.Emissive};
  const D3DCOLORVALUE* cb[4] = {&b.Diffuse, &b.Ambient, &b.Specular, &b.Emissive};
  for (int i = 0; i < 4; ++i)
    if (ca[i]->r != cb[i]->r || ca[i]->g != cb[i]->g || ca[i]->b != cb[i]->b || ca[i]->a != cb[i]->a) return false;
  return a.Power == b.Power;
}

// At least 16, so a device with 8 texture stages still has all 16 samplers set. SetDrawMode caps
// its loop at 16 too, because the filter tables are indexed up to 15.
int SamplerCount() { return D3D9Backend.textureStages > 16 ? D3D9Backend.textureStages : 16; }

// Shared by the U, V and W setters, each passing its own cache table and sampler state. A negative
// sampler means all 16, and one above 15 gives -1 with or without a device.
int AddressSetter(int* table, D3DSAMPLERSTATETYPE type, int mode, int sampler) {
  if (!HasDeviceState()) return sampler > 15 ? -1 : 0;
  if (sampler > 15) return -1;
  if (sampler < 0) {
    if (!Forced()) {
      bool same = true;
      // One sampler that differs is enough to send all 16 again; the call returns early only when
      // the whole table already holds the mode.
      for (int i = 0; i < 16; ++i) same = same && table[i] == mode;
      if (same) return 0;
    }
    FlushPendingState();
    for (int i = 0; i < 16; ++i) table[i] = mode;
    Graphics_D3D9_DrawState.changed = 1;
    // The result speaks for sampler 0 alone. What the device answers for samplers 1 to 15 is not
    // looked at.
    int result = D3D9Api_Device_SetSamplerState(0, type, mode) == D3D_OK ? 0 : -1;
    for (int i = 1; i < 16; ++i) D3D9Api_Device_SetSamplerState(i, type, mode);
    return result;
  }
  if (!Forced() && table[sampler] == mode) return 0;
  FlushPendingState();
  table[sampler] = mode;
  Graphics_D3D9_DrawState.changed = 1;
  return D3D9Api_Device_SetSamplerState(sampler, type, mode) == D3D_OK ? 0 : -1;
}

}  // namespace

// Mode 0 draws both sides, 2 culls clockwise faces and any other value culls counter-clockwise
// ones. The cache keeps the mode as given, not the constant sent, so going from 1 to 3 counts as a
// change though both send D3DCULL_CCW.
int Graphics_D3D9_StateCache_SetCullMode(int mode) {
  const DWORD sent = mode == 2 ? D3DCULL_CW : mode != 0 ? D3DCULL_CCW : D3DCULL_NONE;
  return RenderState(Graphics_D3D9_StateCache.cullMode, mode, 0, D3DRS_CULLMODE, sent, true);
}
int Graphics_D3D9_StateCache_SetDepthBias(int bias) {
  return RenderState(Graphics_D3D9_StateCache.depthBias, bias, -1, D3DRS_DEPTHBIAS, static_cast<DWORD>(bias), true);
}
int Graphics_D3D9_StateCache_SetFillMode(int mode) {
  return RenderState(Graphics_D3D9_StateCache.fillMode, mode, -1, D3DRS_FILLMODE, static_cast<DWORD>(mode), true);
}
int Graphics_D3D9_StateCache_SetShadeMode(int mode) {
  return RenderState(Graphics_D3D9_StateCache.shadeMode, mode, 0, D3DRS_SHADEMODE, static_cast<DWORD>(mode), true);
}
// Only 1 switches the depth test on; any other value sends 0 but is cached as it was given.
int Graphics_D3D9_StateCache_SetZEnable(int value) {
  return RenderState(Graphics_D3D9_StateCache.zEnable, value, -1, D3DRS_ZENABLE, value == 1 ? 1u : 0u, true);
}
int Graphics_D3D9_StateCache_SetZWriteEnable(int value) {
  return RenderState(Graphics_D3D9_StateCache.zWriteEnable, value, -1, D3DRS_ZWRITEENABLE, static_cast<DWORD>(value), true);
}
int Graphics_D3D9_StateCache_SetZFunc(int value) {
  return RenderState(Graphics_D3D9_StateCache.zFunc, value, -1, D3DRS_ZFUNC, static_cast<DWORD>(value), true);
}
int Graphics_D3D9_StateCache_SetSpecularEnable(int value) {
  return RenderState(Graphics_D3D9_StateCache.specularEnable, value, 0, D3DRS_SPECULARENABLE, static_cast<DWORD>(value), true);
}
// A repeated value returns before the shader use index is refreshed. A new one refreshes it after
// the cache holds the value, so keep that order.
int Graphics_D3D9_StateCache_SetLighting(int value) {
  if (!HasDeviceState()) return 0;
  if (!Forced() && Graphics_D3D9_StateCache.lighting == value) return 0;
  const HRESULT hr = D3D9Api_Device_SetRenderState(D3DRS_LIGHTING, static_cast<DWORD>(value));
  Graphics_D3D9_StateCache.lighting = value;
  Graphics_D3D9_DrawState.changed = 1;
  Graphics_D3D9_RefreshShaderUseIndex();
  return hr == D3D_OK ? 0 : -1;
}
// There is no comparison here, so each call flushes and sends. The colour is packed as ARGB:
// 0xFF804020 becomes red 0.502, green 0.251, blue 0.125 and alpha 1.0 in the cache.
int Graphics_D3D9_StateCache_SetAmbient(uint32_t color) {
  if (!HasDeviceState()) return 0;
  FlushPendingState();
  Graphics_D3D9_StateCache.ambient[0] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
  Graphics_D3D9_StateCache.ambient[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
  Graphics_D3D9_StateCache.ambient[2] = static_cast<float>(color & 0xFF) / 255.0f;
  Graphics_D3D9_StateCache.ambient[3] = static_cast<float>(color >> 24) / 255.0f;
  // Takes no colour, so the new ambient has to be in the cache before this runs.
  Graphics_D3D9_StateCache_UpdateLightColors();
  return D3D9Api_Device_SetRenderState(D3DRS_AMBIENT, color) == D3D_OK ? 0 : -1;
}
int Graphics_D3D9_StateCache_SetAmbient(const float color[4]) {
  if (!HasDeviceState()) return 0;
  FlushPendingState();
  // The shaders' global ambient register takes the colour as given, above 1 too; the device's own
  // ambient state can hold only bytes.
  std::memcpy(Graphics_D3D9_StateCache.ambient, color, sizeof Graphics_D3D9_StateCache.ambient);
  Graphics_D3D9_StateCache_UpdateLightColors();
  // Clamps to 0 to 255 and cuts off the fraction, so 0.5 gives 127. The clamp comes before the
  // cast, which keeps a value above 1 from spilling into the neighbouring byte when the four are
  // packed.
  auto byte = [](float v) { return static_cast<uint32_t>(v <= 0 ? 0 : v >= 1 ? 255 : static_cast<int>(v * 255)); };
  // The array is in RGBA order and the device wants ARGB, so alpha is taken from index 3 first:
  // {1, 0.5, 0, 1} becomes 0xFFFF7F00.
  const uint32_t device = byte(color[3]) << 24 | byte(color[0]) << 16 | byte(color[1]) << 8 | byte(color[2]);
  return D3D9Api_Device_SetRenderState(D3DRS_AMBIENT, device) == D3D_OK ? 0 : -1;
}
// The device values are Direct3D's material colour sources: 0 reads the material and 1 the
// vertex's first colour. SetSpecularSource sends 2 instead, the vertex's second colour.
int Graphics_D3D9_StateCache_SetDiffuseSource(int value) {
  const int result = RenderState(Graphics_D3D9_StateCache.diffuseSource, value, 0, D3DRS_DIFFUSEMATERIALSOURCE, value ? 1u : 0u, true);
  // Runs even when RenderState found nothing to change, and after it, so that the constants are
  // built from the value now in the cache.
  if (HasDeviceState()) Graphics_D3D9_BaseConstants_Sources();
  return result;
}
int Graphics_D3D9_StateCache_SetSpecularSource(int value) {
  const int result = RenderState(Graphics_D3D9_StateCache.specularSource, value, 0, D3DRS_SPECULARMATERIALSOURCE, value ? 2u : 0u, true);
  if (HasDeviceState()) Graphics_D3D9_BaseConstants_Sources();
  return result;
}
int Graphics_D3D9_StateCache_SetFogEnable(int value) {
  const int result = RenderState(Graphics_D3D9_StateCache.fogEnable, value, 0, D3DRS_FOGENABLE, static_cast<DWORD>(value), true, true);
  if (HasDeviceState()) Graphics_D3D9_BaseConstants_FogEnable();
  // Reached without a device as well, unlike the constant update above it.
  Graphics_D3D9_RefreshShaderUseIndex();
  return result;
}
// RenderState is told not to raise changed for a fog colour; the shaders get the colour through
// the constant update instead.
int Graphics_D3D9_StateCache_SetFogColor(uint32_t color) {
  const int result = RenderState(Graphics_D3D9_StateCache.fogColor, color, 0, D3DRS_FOGCOLOR, color, false, true);
  if (HasDeviceState()) Graphics_D3D9_BaseConstants_FogColor();
  return result;
}
// The flush comes before the comparison, so even a call that repeats both values sends out what is
// queued. Start and end are then compared and sent separately, and either one failing makes the
// result -1.
int Graphics_D3D9_StateCache_SetFogStartEnd(float start, float end) {
  if (!HasDeviceState()) return 0;
  FlushPendingState();
  int result = 0;
  if (Graphics_D3D9_StateCache.fogStart != start || Graphics_D3D9_DrawState.force == 1) {
    if (D3D9Api_Device_SetRenderState(D3DRS_FOGSTART, FloatBits(start)) != D3D_OK) result = -1;
    Graphics_D3D9_StateCache.fogStart = start;
    Graphics_D3D9_BaseConstants_FogRange();
  }
  if (Graphics_D3D9_StateCache.fogEnd != end || Graphics_D3D9_DrawState.force == 1) {
    if (D3D9Api_Device_SetRenderState(D3DRS_FOGEND, FloatBits(end)) != D3D_OK) result = -1;
    Graphics_D3D9_StateCache.fogEnd = end;
    // When both ends change, the fog range constants are written twice. Only this second write has
    // both new values in the cache.
    Graphics_D3D9_BaseConstants_FogRange();
  }
  return result;
}
int Graphics_D3D9_StateCache_SetFogDensity(float density) {
  if (!HasDeviceState()) return 0;
  if (!Forced() && Graphics_D3D9_StateCache.fogDensity == density) return 0;
  FlushPendingState();
  Graphics_D3D9_StateCache.fogDensity = density;
  // The density is cached first, so the fog range update on the next step, which takes no
  // arguments, finds the new value.
  const HRESULT hr = D3D9Api_Device_SetRenderState(D3DRS_FOGDENSITY, FloatBits(density));
  Graphics_D3D9_BaseConstants_FogRange();
  return hr == D3D_OK ? 0 : -1;
}
int Graphics_D3D9_StateCache_SetFogVertexMode(int mode) {
  const int result = RenderState(Graphics_D3D9_StateCache.fogVertexMode, mode, 0, D3DRS_FOGVERTEXMODE, static_cast<DWORD>(mode), false, true);
  if (HasDeviceState()) Graphics_D3D9_BaseConstants_FogVertexMode();
  Graphics_D3D9_RefreshShaderUseIndex();
  return result;
}

// Accepts only 0, 1 and 2. The cached value 3 stands for samplers that follow no common mode and
// cannot be asked for here; Reapply passing a cached 3 gets -1 and sends no filter.
int Graphics_D3D9_StateCache_SetDrawMode(int mode) {
  if (!HasDeviceState()) return -1;
  if (mode < 0 || mode > 2) return -1;
  if (!Forced()) {
    if (Graphics_D3D9_StateCache.drawMode == mode) return 0;
    FlushPendingState();
  }
  int mag = 0, min = 0, mip = 0;
  FiltersOfMode(mode, &mag, &min, &mip, false);
  for (int i = 0; i < SamplerCount() && i < 16; ++i) {
    // Each filter is compared on its own, because SetSamplerState may have changed single samplers
    // since the last mode was set. Only those that differ go to the device, unless force is on.
    if (Graphics_D3D9_StateCache.magFilter[i] != mag || Forced()) D3D9Api_Device_SetSamplerState(i, D3DSAMP_MAGFILTER, mag);
    if (Graphics_D3D9_StateCache.minFilter[i] != min || Forced()) D3D9Api_Device_SetSamplerState(i, D3DSAMP_MINFILTER, min);
    if (Graphics_D3D9_StateCache.mipFilter[i] != mip || Forced()) D3D9Api_Device_SetSamplerState(i, D3DSAMP_MIPFILTER, mip);
    Graphics_D3D9_StateCache.magFilter[i] = mag;
    Graphics_D3D9_StateCache.minFilter[i] = min;
    Graphics_D3D9_StateCache.mipFilter[i] = mip;
  }
  Graphics_D3D9_StateCache.drawMode = mode;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

// Kinds 16, 17 and 18 are the magnification, minification and mip filters. Taking off 11 gives 5,
// 6 and 7, the Direct3D 9 sampler states of the same three; other kinds or samplers outside 0 to
// 15 are ignored with a 0.
int Graphics_D3D9_StateCache_SetSamplerState(int sampler, int kind, int value) {
  if (!HasDeviceState() || sampler < 0 || sampler > 15 || kind < 16 || kind > 18) return 0;
  int* table = kind == 16 ? Graphics_D3D9_StateCache.magFilter : kind == 17 ? Graphics_D3D9_StateCache.minFilter : Graphics_D3D9_StateCache.mipFilter;
  if (table[sampler] != value) {
    D3D9Api_Device_SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(kind - 11), value);
    table[sampler] = value;
  }
  // Marks the samplers as no longer following one mode. Without it, a later SetDrawMode with the
  // mode set before would look like a repeat and leave this sampler's own filter in place.
  Graphics_D3D9_StateCache.drawMode = 3;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetMaxAnisotropy(int value, int sampler) {
  if (!HasDeviceState()) return 0;
  // Held between 1 and the device's limit: with a limit of 16, a request of 0 gives 1 and a
  // request of 32 gives 16. The comparisons below use this held value, so asking for 32 after 16
  // is a repeat.
  int v = value <= 0 ? 1 : (value < D3D9Backend.maxAnisotropy ? value : D3D9Backend.maxAnisotropy);
  if (sampler < 0) {
    if (v == Graphics_D3D9_StateCache.anisotropyAll && !Forced()) return 0;
    FlushPendingState();
    // Covers the stages last applied, but at least 4, and the loop stops at 16, the size of the
    // table.
    const int count = Graphics_D3D9_StateCache.applied.stageCount > 4 ? Graphics_D3D9_StateCache.applied.stageCount : 4;
    for (int i = 0; i < count && i < 16; ++i) {
      if (Graphics_D3D9_StateCache.anisotropy[i] != v) {
        D3D9Api_Device_SetSamplerState(i, D3DSAMP_MAXANISOTROPY, v);
        Graphics_D3D9_StateCache.anisotropy[i] = v;
      }
    }
    Graphics_D3D9_StateCache.anisotropyAll = v;
    Graphics_D3D9_DrawState.changed = 1;
    return 0;
  }
  if (sampler > 15) return 0;
  if (Graphics_D3D9_StateCache.anisotropy[sampler] == v && !Forced()) return 0;
  D3D9Api_Device_SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, v);
  Graphics_D3D9_StateCache.anisotropy[sampler] = v;
  // One sampler now has its own level, so there is no common value left. The -1 keeps the next
  // call for all samplers from being taken as a repeat.
  Graphics_D3D9_StateCache.anisotropyAll = -1;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetTextureAddressU(int mode, int sampler) {
  return AddressSetter(Graphics_D3D9_StateCache.addressU, D3DSAMP_ADDRESSU, mode, sampler);
}
int Graphics_D3D9_StateCache_SetTextureAddressV(int mode, int sampler) {
  return AddressSetter(Graphics_D3D9_StateCache.addressV, D3DSAMP_ADDRESSV, mode, sampler);
}
int Graphics_D3D9_StateCache_SetTextureAddressW(int mode, int sampler) {
  return AddressSetter(Graphics_D3D9_StateCache.addressW, D3DSAMP_ADDRESSW, mode, sampler);
}
// Makes three separate calls, each with its own comparison and possible flush, and returns only
// the W axis result.
int Graphics_D3D9_StateCache_SetTextureAddressUVW(int modeU, int modeV, int modeW, int sampler) {
  Graphics_D3D9_StateCache_SetTextureAddressU(modeU, sampler);
  Graphics_D3D9_StateCache_SetTextureAddressV(modeV, sampler);
  return Graphics_D3D9_StateCache_SetTextureAddressW(modeW, sampler);
}
// Sets one mode on all three axes with a single comparison and a single flush. If any axis of any
// chosen sampler differs, all of them are stored and sent.
int Graphics_D3D9_StateCache_SetTextureAddress(int mode, int sampler) {
  if (!HasDeviceState()) return sampler > 15 ? -1 : 0;
  if (sampler > 15) return -1;
  D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  int* tables[3] = {C.addressU, C.addressV, C.addressW};
  const D3DSAMPLERSTATETYPE axes[3] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW};
  // A negative sampler becomes the range 0 to 15; a single sampler becomes a range of one, so the
  // same loops serve both.
  const int first = sampler < 0 ? 0 : sampler, last = sampler < 0 ? 15 : sampler;
  if (!Forced()) {
    bool same = true;
    for (int i = first; i <= last; ++i) same = same && C.addressU[i] == mode && C.addressV[i] == mode && C.addressW[i] == mode;
    if (same) return 0;
  }
  FlushPendingState();
  for (int* table : tables)
    for (int i = first; i <= last; ++i) table[i] = mode;
  Graphics_D3D9_DrawState.changed = 1;
  int result = 0;
  for (int i = first; i <= last; ++i)
    for (int axis = 0; axis < 3; ++axis) {
      const HRESULT hr = D3D9Api_Device_SetSamplerState(i, axes[axis], mode);
      // Only the first send, the U axis of the first sampler, decides the result.
      if (i == first && axis == 0 && hr != D3D_OK) result = -1;
    }
  return result;
}

int Graphics_D3D9_StateCache_SetTexAddressTransform(int enable, const float* matrix, int stage) {
  if (!HasDeviceState()) return 0;
  D3DMATRIX m{};
  // A null matrix leaves m all zero, not identity, so a caller that switches the transform on has
  // to pass a matrix.
  if (matrix) std::memcpy(&m, matrix, sizeof(m));
  // A negative stage sets the first four stages with no comparison at all.
  if (stage < 0) {
    FlushPendingState();
    for (int i = 0; i < 4; ++i) {
      D3D9Api_Device_SetTextureStageState(i, D3DTSS_TEXTURETRANSFORMFLAGS, enable == 1 ? D3DTTFF_COUNT3 : 0);
      if (enable == 1) D3D9Api_Device_SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + i), &m);
      Graphics_D3D9_StateCache.texTransformEnable[i] = enable;
      Graphics_D3D9_StateCache.texTransform[i] = m;
    }
    return 0;
  }
  // Switching off a stage that is already off returns here, without a flush. Switching on goes on
  // every time, because the matrix is not compared with the cached one.
  if (stage >= D3D9Backend.textureStages || (!Graphics_D3D9_StateCache.texTransformEnable[stage] && !enable)) return 0;
  FlushPendingState();
  if (enable != 1) {
    D3D9Api_Device_SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
  } else {
    // The flag is sent only when the stage was not on yet; the matrix below goes out on each call.
    if (Graphics_D3D9_StateCache.texTransformEnable[stage] != 1)
      D3D9Api_Device_SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    D3D9Api_Device_SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &m);
  }
  Graphics_D3D9_StateCache.texTransformEnable[stage] = enable;
  Graphics_D3D9_StateCache.texTransform[stage] = m;
  return 0;
}

// Makes each stage read the texture coordinate set of its own number. ResetBase leaves the first
// four at 0, 1, 1, 0, so this call sends stages 2 and 3 after it.
int Graphics_D3D9_StateCache_ResetTexCoordIndex() {
  if (!HasDeviceState()) return 0;
  for (int i = 0; i < D3D9Backend.textureStages && i < 16; ++i) {
    if (Graphics_D3D9_StateCache.applied.stages[i].texCoordIndex != i || Forced()) {
      D3D9Api_Device_SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, i);
      Graphics_D3D9_StateCache.applied.stages[i].texCoordIndex = i;
    }
  }
  return 0;
}

// Flushes a pending model but not the vertex batch, as SetWorldMatrix does too;
// SetProjectionMatrix flushes both. The matrix is not compared, so each call sends it, and the
// light constants are given the same matrix so they stay in step with the view.
int Graphics_D3D9_StateCache_SetViewMatrix(const float* matrix) {
  if (!HasDeviceState()) return 0;
  FlushPendingModelDrawIfAny();
  Graphics_D3D9_BaseConstants_Matrix(6, matrix, 4);
  Graphics_D3D9_BaseConstants_LightPlaces(matrix);
  return D3D9Api_Device_SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(matrix)) == D3D_OK ? 0 : -1;
}
int Graphics_D3D9_StateCache_SetWorldMatrix(const float* matrix) {
  if (!HasDeviceState()) return 0;
  FlushPendingModelDrawIfAny();
  Graphics_D3D9_BaseConstants_Matrix(94, matrix, 4);
  return D3D9Api_Device_SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(matrix)) == D3D_OK ? 0 : -1;
}
int Graphics_D3D9_StateCache_SetProjectionMatrix(const float* matrix) {
  if (!HasDeviceState()) return 0;
  FlushPendingState();
  Graphics_D3D9_BaseConstants_Matrix(2, matrix, 4);
  return D3D9Api_Device_SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(matrix)) == D3D_OK ? 0
                                                                                                            : -1;
}

// The cache covers lights 0 to 255 and the shader constants only 0 to 3, while the device call is
// made for any number.
int Graphics_D3D9_StateCache_SetLightEnable(int light, int enable) {
  if (!HasDeviceState()) return 0;
  FlushPendingState();
  if (light >= 0 && light < 256) {
    Graphics_D3D9_StateCache.lightEnable[light] = enable;
    if (enable == 1 && light > Graphics_D3D9_StateCache.highestLight) Graphics_D3D9_StateCache.highestLight = light;
    // Switching off the highest light walks down to the next one still on: with 0, 2 and 5 on,
    // switching off 5 steps past 4 and 3 and stops at 2. The walk ends at 0 whether or not light 0
    // is on, so 0 does not prove that a light is on.
    if (!enable && light == Graphics_D3D9_StateCache.highestLight) {
      while (Graphics_D3D9_StateCache.highestLight > 0 && !Graphics_D3D9_StateCache.lightEnable[Graphics_D3D9_StateCache.highestLight]) --Graphics_D3D9_StateCache.highestLight;
    }
  }
  if (light >= 0 && light < 256) Graphics_D3D9_StateCache_UpdateLightColors();
  if (light >= 0 && light < 4 && GraphicsState.shadersAvailable) {
    const int on = enable ? 1 : 0;
    // Each light is three registers apart, so lights 0 to 3 write registers 4, 7, 10 and 13. Any
    // nonzero enable is sent as 1.
    Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, 2, 0, 4 + 3 * light, &on, 1, 1);
  }
  const HRESULT hr = D3D9Api_Device_LightEnable(light, enable);
  Graphics_D3D9_RefreshShaderUseIndex();
  return hr == D3D_OK ? 0 : -1;
}

int Graphics_D3D9_StateCache_SetLightParam(int light, const D3DLIGHT9* params) {
  if (!HasDeviceState()) return 0;
  FlushPendingState();
  if (light >= 0 && light <= 255) Graphics_D3D9_StateCache.lights[light] = *params;
  // Gets only the light's number, so the parameters must already be in the cache. Constants are
  // written for lights 0 to 5, though the cache keeps 256.
  if (light >= 0 && light < 6) Graphics_D3D9_BaseConstants_Light(light);
  const HRESULT hr = D3D9Api_Device_SetLight(light, params);
  Graphics_D3D9_RefreshShaderUseIndex();
  return hr == D3D_OK ? 0 : -1;
}

int Graphics_D3D9_StateCache_SetMaterial(const D3DMATERIAL9* material, const float* extra) {
  if (!HasDeviceState()) return 0;
  static const float kNoExtra[4] = {};
  // A null extra means four zeros, so leaving it out also clears values set by an earlier call.
  const float* given = extra ? extra : kNoExtra;
  float* const cachedExtra = Graphics_D3D9_StateCache.materialExtra;
  // The extra values are compared byte by byte, so there -0.0 and 0.0 differ, while SameMaterial
  // treats them as equal.
  if (!Forced() && std::memcmp(given, cachedExtra, sizeof Graphics_D3D9_StateCache.materialExtra) == 0 &&
      SameMaterial(Graphics_D3D9_StateCache.material, *material))
    return 0;
  if (!Forced()) FlushPendingState();
  Graphics_D3D9_StateCache.material = *material;
  std::memcpy(cachedExtra, given, sizeof Graphics_D3D9_StateCache.materialExtra);
  Graphics_D3D9_BaseConstants_Material();
  return D3D9Api_Device_SetMaterial(material) == D3D_OK ? 0 : -1;
}

int Graphics_D3D9_StateCache_SetFVF(DWORD fvf) {
  if (!HasDeviceState()) return -1;
  // A vertex format and a declaration replace each other on the device, so the declaration is
  // unbound and forgotten before the format is set.
  if (Graphics_D3D9_StateCache.declaration || Forced()) {
    D3D9Api_Device_SetVertexDeclaration(nullptr);
    Graphics_D3D9_StateCache.declaration = nullptr;
  }
  Graphics_D3D9_StateCache.fvf = 0;
  Graphics_D3D9_DrawState.changed = 1;
  // A format of 0 only clears the cached one unless force is on. Nonzero formats are not compared
  // and go out on each call.
  if (fvf != 0 || Forced()) {
    D3D9Api_Device_SetFVF(fvf);
    Graphics_D3D9_StateCache.fvf = fvf;
  }
  return 0;
}

int Graphics_D3D9_StateCache_SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  if (!HasDeviceState()) return -1;
  if (Graphics_D3D9_StateCache.declaration != declaration || Forced()) D3D9Api_Device_SetVertexDeclaration(declaration);
  Graphics_D3D9_StateCache.declaration = declaration;
  // The declaration takes the place of any vertex format, so the cached format must not go on
  // claiming to be set.
  Graphics_D3D9_StateCache.fvf = 0;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetVertexDeclarationByKind(int normalMap, int skin, int extraTexCoords) {
  if (!HasDeviceState()) return -1;
  if (normalMap < 0 || normalMap > 1 || skin < 0 || skin > 2 || extraTexCoords < 0 || extraTexCoords > 8) return -1;
  // The index runs over 2 x 3 x 9 = 54 layouts: 1, 0, 3 gives 27 + 0 + 3 = 30 and the largest, 1,
  // 2, 8, gives 53. The range checks above keep it inside the table.
  IDirect3DVertexDeclaration9* declaration = D3D9VertexDeclarations.model[normalMap * 27 + skin * 9 + extraTexCoords];
  // A layout whose creation failed has nothing to bind.
  if (!declaration) return -1;
  return Graphics_D3D9_StateCache_SetVertexDeclaration(declaration);
}

namespace {
// The cast to Shader checks nothing itself, so the kind, 0 for vertex and 1 for pixel, must match
// the type asked for. An unknown handle or one of the other kind gives null.
template <typename Shader>
Shader* ShaderOfHandle(int handle, int kind) {
  const ShaderEntry* entry = Gfx_FindShaderEntry(handle, 0);
  return entry && entry->kind == kind ? static_cast<Shader*>(entry->deviceShader) : nullptr;
}
}  // namespace

// A handle that yields no vertex shader returns -1 and leaves the current shader bound. A good one
// is marked as not the library's own, which matters to ClearVertexShader's keep.
int Graphics_D3D9_StateCache_SetVertexShaderHandle(int handle) {
  IDirect3DVertexShader9* shader = ShaderOfHandle<IDirect3DVertexShader9>(handle, 0);
  return shader ? Graphics_D3D9_StateCache_SetVertexShader(shader, 0) : -1;
}

int Graphics_D3D9_StateCache_SetPixelShaderHandle(int handle) {
  IDirect3DPixelShader9* shader = ShaderOfHandle<IDirect3DPixelShader9>(handle, 1);
  return shader ? Graphics_D3D9_StateCache_SetPixelShader(shader, 0) : -1;
}

int Graphics_D3D9_StateCache_SetVertexBuffer(IDirect3DVertexBuffer9* buffer, UINT stride) {
  if (!HasDeviceState()) return -1;
  if (Graphics_D3D9_StateCache.vertexBuffer == buffer && Graphics_D3D9_StateCache.stride == stride && !Forced()) return 0;
  // Null only forgets the binding: the device keeps the buffer before until another one is bound.
  if (buffer) D3D9Api_Device_SetStreamSource(0, buffer, 0, stride);
  Graphics_D3D9_StateCache.vertexBuffer = buffer;
  Graphics_D3D9_StateCache.stride = stride;
  return 0;
}

int Graphics_D3D9_StateCache_SetIndexBuffer(IDirect3DIndexBuffer9* buffer) {
  if (!HasDeviceState()) return -1;
  if (Graphics_D3D9_StateCache.indexBuffer == buffer && !Forced()) return 0;
  if (buffer) D3D9Api_Device_SetIndices(buffer);
  // As with the vertex buffer, storing null makes the next bind go to the device even if it is the
  // same buffer.
  Graphics_D3D9_StateCache.indexBuffer = buffer;
  return 0;
}

int Graphics_D3D9_StateCache_SetVertexShader(IDirect3DVertexShader9* shader, int byLibrary) {
  if (!HasDeviceState()) return -1;
  if (Graphics_D3D9_StateCache.vertexShader != shader || Forced()) D3D9Api_Device_SetVertexShader(shader);
  Graphics_D3D9_StateCache.vertexShader = shader;
  Graphics_D3D9_StateCache.vertexShaderByLibrary = byLibrary;
  // Raised even when the shader is the same one, since its byLibrary mark may have changed.
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

int Graphics_D3D9_StateCache_SetPixelShader(IDirect3DPixelShader9* shader, int byLibrary) {
  if (!HasDeviceState()) return -1;
  if (Graphics_D3D9_StateCache.pixelShader != shader || Forced()) D3D9Api_Device_SetPixelShader(shader);
  Graphics_D3D9_StateCache.pixelShader = shader;
  Graphics_D3D9_StateCache.pixelShaderByLibrary = byLibrary;
  // Only a caller's own pixel shader raises this; the vertex shader setter raises it for both
  // kinds.
  if (!byLibrary) Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

int Graphics_D3D9_StateCache_ClearVertexShader(int keep) {
  if (!HasDeviceState()) return -1;
  // With keep set, a shader the library bound itself stays, and so does its declaration. Only
  // force overrides this.
  if (Graphics_D3D9_StateCache.vertexShaderByLibrary && keep && !Forced()) return 0;
  if (!Graphics_D3D9_StateCache.vertexShader && !Graphics_D3D9_StateCache.declaration && !Forced()) return 0;
  if (Graphics_D3D9_StateCache.vertexShader || Forced()) D3D9Api_Device_SetVertexShader(nullptr);
  if (Graphics_D3D9_StateCache.declaration || Forced()) D3D9Api_Device_SetVertexDeclaration(nullptr);
  Graphics_D3D9_StateCache.vertexShader = nullptr;
  Graphics_D3D9_StateCache.declaration = nullptr;
  Graphics_D3D9_StateCache.vertexShaderByLibrary = 0;
  Graphics_D3D9_StateCache.fvf = 0;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

int Graphics_D3D9_StateCache_ClearPixelShader(int keep) {
  if (!HasDeviceState()) return -1;
  if (Graphics_D3D9_StateCache.pixelShaderByLibrary && keep && !Forced()) return 0;
  if (!Graphics_D3D9_StateCache.pixelShader && !Forced()) return 0;
  D3D9Api_Device_SetPixelShader(nullptr);
  Graphics_D3D9_StateCache.pixelShader = nullptr;
  Graphics_D3D9_StateCache.pixelShaderByLibrary = 0;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

// Takes slots 0 to 7, the cache having one entry for each. The flush comes before the switch so
// that queued drawing still lands in the old target.
int Graphics_D3D9_StateCache_SetRenderTarget(IDirect3DSurface9* surface, int slot) {
  if (!HasDeviceState() || slot < 0 || slot > 7) return -1;
  if (Graphics_D3D9_StateCache.renderTargets[slot] == surface && !Forced()) return 0;
  FlushPendingState();
  D3D9Api_Device_SetRenderTarget(slot, surface);
  Graphics_D3D9_StateCache.renderTargets[slot] = surface;
  // Whether adds and subtracts can copy the target is chosen with the shaders.
  if (slot == 0) {
    Graphics_D3D9_DrawState.reselect = 1;
    Graphics_D3D9_DrawState.changed = 1;
  }
  if (slot == 0 && surface) {
    D3DSURFACE_DESC desc{};
    D3D9Api_Surface_GetDesc(surface, &desc);
    // Direct3D 9 itself resets the viewport to the whole surface when target 0 changes, so the
    // cached viewport has to follow. If it already has that size, SetViewport finds it equal and
    // sends nothing.
    Graphics_D3D9_StateCache_SetViewportRect(0, 0, desc.Width, desc.Height);
  }
  return 0;
}

int Graphics_D3D9_StateCache_SetViewport(const D3DVIEWPORT9* viewport) {
  if (!HasDeviceState()) return -1;
  const D3DVIEWPORT9& v = Graphics_D3D9_StateCache.viewport;
  // Position and size decide whether the viewport is the same; the depth range takes no part.
  // SetViewportRect always passes 0 to 1 for it.
  const bool same = v.X == viewport->X && v.Y == viewport->Y && v.Width == viewport->Width &&
                    v.Height == viewport->Height;
  if (!Forced()) {
    if (same) return 0;
    FlushPendingState();
  }
  // Placed after the comparison so that a repeated viewport does not end an open scene.
  Graphics_D3D9_EnsureSceneEnded();
  const HRESULT hr = D3D9Api_Device_SetViewport(viewport);
  if (hr != D3D_OK) {
    LogFormatUtf16(u"ビューポートのセットに失敗しました ErrorCode %x\n", static_cast<unsigned>(hr));
    return -1;
  }
  // Stored only after the device accepted it, unlike the render states, so a refused viewport is
  // tried again on the next call.
  Graphics_D3D9_StateCache.viewport = *viewport;
  return 0;
}

int Graphics_D3D9_StateCache_SetViewportRect(int x1, int y1, int x2, int y2) {
  // Takes two corners, the second one just outside the area: 10, 20, 110, 70 gives a 100 by 50
  // viewport at 10, 20. The second corner must not lie before the first, or the unsigned size
  // wraps to a huge number.
  D3DVIEWPORT9 v{static_cast<DWORD>(x1), static_cast<DWORD>(y1), static_cast<DWORD>(x2 - x1),
                 static_cast<DWORD>(y2 - y1), 0.0f, 1.0f};
  return Graphics_D3D9_StateCache_SetViewport(&v);
}

int Graphics_D3D9_StateCache_SetScissorRect(const RECT* rect) {
  if (!HasDeviceState()) return -1;
  const RECT& s = Graphics_D3D9_StateCache.scissor;
  const bool same = s.left == rect->left && s.top == rect->top && s.right == rect->right && s.bottom == rect->bottom;
  if (!Forced()) {
    if (same) return 0;
    FlushPendingState();
  }
  Graphics_D3D9_EnsureSceneEnded();
  D3D9Api_Device_SetScissorRect(rect);
  Graphics_D3D9_StateCache.scissor = *rect;
  return 0;
}

// Sends straight to the device without comparing, so it holds whatever the device had before.
int Graphics_D3D9_StateCache_ResetBase() {
  if (!HasDeviceState()) return -1;
  if (!Forced()) FlushPendingState();
  for (int i = 0; i < 4; ++i) {
    D3D9Api_Device_SetSamplerState(i, D3DSAMP_ADDRESSU, Graphics_D3D9_StateCache.addressU[i]);
    D3D9Api_Device_SetSamplerState(i, D3DSAMP_ADDRESSV, Graphics_D3D9_StateCache.addressV[i]);
  }
  const int coords[4] = {0, 1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    D3D9Api_Device_SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, coords[i]);
    Graphics_D3D9_StateCache.applied.stages[i].texCoordIndex = coords[i];
    // The result argument is touched only where the device supports the temporary register.
    if (D3D9Backend.tssArgTemp) {
      D3D9Api_Device_SetTextureStageState(i, D3DTSS_RESULTARG, D3DTA_CURRENT);
      Graphics_D3D9_StateCache.applied.stages[i].resultTemp = 0;
    }
  }
  D3D9Api_Device_SetRenderState(D3DRS_SHADEMODE, Graphics_D3D9_StateCache.shadeMode);
  D3D9Api_Device_SetRenderState(D3DRS_LIGHTING, Graphics_D3D9_StateCache.lighting);
  // Sent without touching the cached cull mode. Reapply puts the cached mode back afterwards, so
  // its SetCullMode has to come after this function.
  D3D9Api_Device_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  D3D9Api_Device_SetRenderState(D3DRS_DITHERENABLE, FALSE);
  const float vertexBase[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  const float pixelBase[4] = {0.0f, 0.5f, 1.0f, 2.0f};
  Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, 0, 0, 0, vertexBase, 1, 1);
  Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, 3, 0, 0, pixelBase, 1, 1);
  // Passing 0 for keep drops the library's own shaders as well.
  Graphics_D3D9_StateCache_ClearVertexShader(0);
  Graphics_D3D9_StateCache_ClearPixelShader(0);
  // The buffers are only forgotten, not unbound, so the next bind of any buffer is sent.
  Graphics_D3D9_StateCache.vertexBuffer = nullptr;
  Graphics_D3D9_StateCache.stride = 0;
  Graphics_D3D9_StateCache.indexBuffer = nullptr;
  return 0;
}

int Graphics_D3D9_StateCache_Reapply() {
  if (!HasDeviceState()) return 0;
  // Stays on until the end, so each setter below sends its own cached value again instead of
  // returning at the comparison. A new step must sit between this and the line that clears it, and
  // must not return early.
  Graphics_D3D9_DrawState.force = 1;
  GraphicsState.settingsChanged = 1;
  Graphics_D3D9_DrawState.changed = 1;
  Graphics_D3D9_StateCache_SetFogEnable(Graphics_D3D9_StateCache.fogEnable);
  D3DVIEWPORT9 viewport = Graphics_D3D9_StateCache.viewport;
  Graphics_D3D9_StateCache_SetViewport(&viewport);
  RECT scissor = Graphics_D3D9_StateCache.scissor;
  Graphics_D3D9_StateCache_SetScissorRect(&scissor);
  Graphics_D3D9_DrawState_SetTexture(Graphics_D3D9_DrawState.texture);
  Graphics_D3D9_StateCache_ResetBase();
  Graphics_D3D9_StateCache_SetDrawMode(Graphics_D3D9_StateCache.drawMode);
  Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 0);
  Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1);
  Graphics_D3D9_StateCache_SetZEnable(Graphics_D3D9_StateCache.zEnable);
  Graphics_D3D9_StateCache_SetZWriteEnable(Graphics_D3D9_StateCache.zWriteEnable);
  Graphics_D3D9_StateCache_SetZFunc(Graphics_D3D9_StateCache.zFunc);
  Graphics_D3D9_StateCache_SetDepthBias(Graphics_D3D9_StateCache.depthBias);
  Graphics_D3D9_StateCache_SetFillMode(Graphics_D3D9_StateCache.fillMode);
  Graphics_D3D9_StateCache_SetCullMode(Graphics_D3D9_StateCache.cullMode);
  Graphics_D3D9_StateCache_SetShadeMode(Graphics_D3D9_StateCache.shadeMode);
  D3DMATERIAL9 material = Graphics_D3D9_StateCache.material;
  // Copied out because SetMaterial copies its argument into this same array, and memcpy must not
  // be given overlapping memory.
  float extra[4];
  std::memcpy(extra, Graphics_D3D9_StateCache.materialExtra, sizeof extra);
  Graphics_D3D9_StateCache_SetMaterial(&material, extra);
  Graphics_D3D9_StateCache_SetSpecularEnable(Graphics_D3D9_StateCache.specularEnable);
  Graphics_D3D9_StateCache_SetDiffuseSource(Graphics_D3D9_StateCache.diffuseSource);
  Graphics_D3D9_StateCache_SetSpecularSource(Graphics_D3D9_StateCache.specularSource);
  Graphics_D3D9_ShaderConstant_SendDeviceCopy(&Graphics_D3D9_ShaderConstantManager);
  // Left on, it would make later setters send every repeated value.
  Graphics_D3D9_DrawState.force = 0;
  return 0;
}

// The pointers belong to a device that is gone. A new object could be given an old address, and
// the comparison would then skip a bind the new device needs. Vertex and index buffers are not
// cleared here; ResetBase forgets those.
void Graphics_D3D9_StateCache_ForgetBindings() {
  Graphics_D3D9_StateCache.vertexShader = nullptr;
  Graphics_D3D9_StateCache.pixelShader = nullptr;
  Graphics_D3D9_StateCache.declaration = nullptr;
  Graphics_D3D9_StateCache.vertexShaderByLibrary = Graphics_D3D9_StateCache.pixelShaderByLibrary = 0;
  Graphics_D3D9_StateCache.applied = {};
  for (auto& target : Graphics_D3D9_StateCache.renderTargets) target = nullptr;
}

int Graphics_D3D9_StateCache_InitDefaults() {
  InitGraphFilterModule();
  Graphics_D3D9_VertexBatch_InitArrays();
  GraphicsDrawSettings& d = GraphicsState.draw;
  for (int i = 0; i < 16; ++i) {
    // Direct3D address modes start at 1, so 0 marks a setting nobody has made and becomes clamp.
    // This runs before the device check, so the settings are filled in even without a device.
    if (d.textureAddressU[i] == 0) d.textureAddressU[i] = D3DTADDRESS_CLAMP;
    if (d.textureAddressV[i] == 0) d.textureAddressV[i] = D3DTADDRESS_CLAMP;
    if (d.textureAddressW[i] == 0) d.textureAddressW[i] = D3DTADDRESS_CLAMP;
  }
  if (!HasDeviceState()) return 0;
  if (Graphics_D3D9_StateCache.drawMode < 0 || Graphics_D3D9_StateCache.drawMode > 3) Graphics_D3D9_StateCache.drawMode = 3;
  for (int i = 0; i < 16; ++i) {
    D3D9Api_Device_SetSamplerState(i, D3DSAMP_ADDRESSU, d.textureAddressU[i]);
    D3D9Api_Device_SetSamplerState(i, D3DSAMP_ADDRESSV, d.textureAddressV[i]);
    D3D9Api_Device_SetSamplerState(i, D3DSAMP_ADDRESSW, d.textureAddressW[i]);
    int mag = Graphics_D3D9_StateCache.magFilter[i], min = Graphics_D3D9_StateCache.minFilter[i], mip = Graphics_D3D9_StateCache.mipFilter[i];
    // With a cached mode of 3 the filters already in the cache are sent again; with 0 to 2 they
    // are worked out from the mode.
    FiltersOfMode(Graphics_D3D9_StateCache.drawMode, &mag, &min, &mip, true);
    D3D9Api_Device_SetSamplerState(i, D3DSAMP_MAGFILTER, mag);
    D3D9Api_Device_SetSamplerState(i, D3DSAMP_MINFILTER, min);
    D3D9Api_Device_SetSamplerState(i, D3DSAMP_MIPFILTER, mip);
    Graphics_D3D9_StateCache.magFilter[i] = mag;
    Graphics_D3D9_StateCache.minFilter[i] = min;
    Graphics_D3D9_StateCache.mipFilter[i] = mip;
    // Not sent, because 1 is what a new Direct3D 9 device starts with.
    Graphics_D3D9_StateCache.anisotropy[i] = 1;
  }
  // The vertex shader's four texture samplers have numbers of their own outside the 16 cached
  // ones, so they are set here directly and no cache entry follows them.
  for (DWORD s = D3DVERTEXTEXTURESAMPLER0; s <= D3DVERTEXTEXTURESAMPLER3; ++s) {
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    D3D9Api_Device_SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  }
  const struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } states[] = {{D3DRS_CULLMODE, D3DCULL_NONE},  {D3DRS_LIGHTING, 1},       {D3DRS_SHADEMODE, D3DSHADE_FLAT},
                {D3DRS_DITHERENABLE, 0},          {D3DRS_SPECULARENABLE, 1}, {D3DRS_AMBIENTMATERIALSOURCE, 0},
                {D3DRS_NORMALIZENORMALS, 1},      {D3DRS_FOGENABLE, 0},      {D3DRS_FOGVERTEXMODE, 0},
                {D3DRS_FOGCOLOR, 0},              {D3DRS_FOGSTART, FloatBits(0.0f)},
                {D3DRS_FOGEND, FloatBits(1.0f)}};
  // These bypass the setters, so the cache fields filled in below must say the same: cull none is
  // cached as 0, fog end as 1.0. A row changed here without its field leaves the cache telling of
  // a state the device does not have.
  for (const auto& s : states) D3D9Api_Device_SetRenderState(s.state, s.value);
  D3D9Api_Device_GetMaterial(&Graphics_D3D9_StateCache.material);
  Graphics_D3D9_StateCache.applied = {};
  for (auto& stage : Graphics_D3D9_StateCache.applied.stages) {
    stage = {0, 0, 0, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE};
  }
  Graphics_D3D9_StateCache.lighting = 1;
  Graphics_D3D9_StateCache.anisotropyAll = 1;
  Graphics_D3D9_StateCache.shadeMode = D3DSHADE_FLAT;
  // The depth, bias and fill values from here on are not in the table above; they reach the device
  // through Reapply's forced setters.
  Graphics_D3D9_StateCache.zEnable = 1;
  Graphics_D3D9_StateCache.zWriteEnable = 0;
  Graphics_D3D9_StateCache.zFunc = D3DCMP_LESSEQUAL;
  Graphics_D3D9_StateCache.depthBias = 0;
  Graphics_D3D9_StateCache.fillMode = D3DFILL_SOLID;
  Graphics_D3D9_StateCache.cullMode = 0;
  Graphics_D3D9_StateCache.specularEnable = 1;
  Graphics_D3D9_StateCache.fogEnable = 0;
  Graphics_D3D9_StateCache.fogVertexMode = 0;
  Graphics_D3D9_StateCache.fogColor = 0;
  Graphics_D3D9_StateCache.fogStart = 0.0f;
  Graphics_D3D9_StateCache.fogEnd = 1.0f;
  for (int i = 0; i < 16; ++i) {
    Graphics_D3D9_StateCache.addressU[i] = d.textureAddressU[i];
    Graphics_D3D9_StateCache.addressV[i] = d.textureAddressV[i];
    Graphics_D3D9_StateCache.addressW[i] = d.textureAddressW[i];
  }
  Graphics_D3D9_StateCache.viewport = {0, 0, static_cast<DWORD>(GraphicsState.screenWidth), static_cast<DWORD>(GraphicsState.screenHeight),
                0.0f, 1.0f};
  // Set after the filters have gone out. Reapply's SetDrawMode then refuses the 3 and leaves them
  // alone, and the next real mode cannot be taken for a repeat.
  Graphics_D3D9_StateCache.drawMode = 3;
  for (auto& target : Graphics_D3D9_StateCache.renderTargets) target = nullptr;
  // A new device already draws into its back buffer, so the cache only records that. The back
  // buffer must have been fetched before this runs.
  Graphics_D3D9_StateCache.renderTargets[0] = D3D9Backend.backBuffer;
  // Clears the whole draw state, force and changed included, so it has to come before Reapply
  // raises them.
  Graphics_D3D9_DrawState = {};
  Graphics_D3D9_DrawState.alphaTestMode = -1;
  Graphics_D3D9_DrawState.reselect = 1;
  Graphics_D3D9_StateCache_Reapply();
  // Begun only after Reapply, whose viewport and scissor setters end any open scene.
  Graphics_D3D9_EnsureSceneBegun();
  Graphics_D3D9_PrepareDraw(0);
  Graphics_D3D9_VertexBatch_Reset();
  return 0;
}

}  // namespace VaDed
