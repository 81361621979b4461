// The 3-D part of the Direct3D 11 device-state cache: fog, lights, material and the transforms,
// kept in the cache and written into the constants the shaders read.
#include <algorithm>
#include <cstring>

#include "VdBase.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11StateCache.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdModel.h"

namespace VaDed {

namespace {

bool NoDevice3D() { return D3D11Api.device == nullptr; }

// What queued vertices were drawn with must not change under them.
void FlushPending3D() {
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
}

// Rule A: -1 without a device, 0 when nothing changes, else 1 after the flush.
template <typename Same>
int Begin3D(Same same) {
  // This test comes before the forced path, so without a device neither the cache nor the
  // constants change. While forceRefresh is set, the comparison is not called at all, so even an
  // equal value is flushed, stored and written again. Callers return any result of 0 or below
  // unchanged.
  if (NoDevice3D()) return -1;
  if (!Graphics_D3D11_StateCache.forceRefresh && same()) return 0;
  FlushPending3D();
  return 1;
}

// Only the shadow copy of the common constants changes here and the buffer is marked dirty, so
// several small writes in a row can share one later upload.
void WriteCommon(int offset, const void* data, int bytes) {
  Graphics_D3D11_WriteConstants(kD3D11CommonConstants, offset, data, bytes);
}

void WriteFloat(D3D11BaseConstantBuffer which, int offset, float value) {
  Graphics_D3D11_WriteConstants(which, offset, &value, 4);
}

}  // namespace

// Row k of the output is column k of the input. A translation in elements 12, 13 and 14 lands in
// out[3], out[7] and out[11], so writing three rows keeps it and drops only the fourth column,
// which is 0, 0, 0, 1 in an affine matrix. rows must not exceed 4, because out holds 16 floats.
void Graphics_D3D11_WriteColumnsAsRows(D3D11BaseConstantBuffer which, int offset, const float matrix[16], int rows) {
  float out[16];
  for (int k = 0; k < rows; ++k) {
    for (int j = 0; j < 4; ++j) out[k * 4 + j] = matrix[j * 4 + k];
  }
  Graphics_D3D11_WriteConstants(which, offset, out, rows * 16);
}

namespace {

// Treats the point as a row vector with w = 1, so elements 12 to 14 are added as the translation.
// There is no division by w, which makes this right only for affine matrices such as a view
// matrix.
void TransformPoint(const float m[16], const float in[3], float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + m[12 + c];
}

// Leaves out the translation, since moving the eye must not turn a direction. The result is not
// normalized, so any scale in the matrix carries over into its length.
void TransformDirection(const float m[16], const float in[3], float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c];
}

// Position and direction of a light in the view space of `view`.
void WriteLightPlacement(int light, const float view[16]) {
  const D3D11LightRecord& l = Graphics_D3D11_StateCache.lights[light];
  float position[3], direction[3];
  TransformPoint(view, l.position, position);
  TransformDirection(view, l.direction, direction);
  // Position fills bytes 16 to 27 of the block and direction 32 to 43. The gaps at 28 and 44 hold
  // the squared range and the falloff, so a change of view can rewrite the placement without
  // touching them.
  WriteCommon(light * kD3D11LightBlockSize + 16, position, sizeof position);
  WriteCommon(light * kD3D11LightBlockSize + 32, direction, sizeof direction);
}

// The whole constant block of one light.
void WriteLightBlock(int light, const float view[16]) {
  const D3D11LightRecord& l = Graphics_D3D11_StateCache.lights[light];
  const int base = light * kD3D11LightBlockSize;
  const int32_t type = l.type;
  WriteCommon(base, &type, 4);
  WriteLightPlacement(light, view);
  // The shaders get the range squared: a range of 10 is written as 100. The cached record keeps
  // the plain value.
  const float range2 = l.range * l.range;
  WriteCommon(base + 28, &range2, 4);
  WriteCommon(base + 44, &l.falloff, 4);
  // Colours go out as three floats, and the fourth place of each row carries a spot value: the
  // cosine of half phi at 60 and the edge factor at 76. Writing 16 bytes here would spill into
  // those places.
  WriteCommon(base + 48, l.diffuse, 12);
  WriteCommon(base + 64, l.specular, 12);
  float sine = 0, cosTheta = 0, cosPhi = 0;
  SineCosineF(l.theta / 2.0f, &sine, &cosTheta);
  SineCosineF(l.phi / 2.0f, &sine, &cosPhi);
  // The cone angles are full widths, so their halves are used. With theta at 60 degrees and phi at
  // 90, the cosines are about 0.866 and 0.707, the difference is 0.159 and the factor about 6.29.
  const float difference = cosTheta - cosPhi;
  // Theta as wide as phi leaves no soft edge: the factor stands for an infinitely steep one.
  const float spot = (difference < 1e-7f && difference > -1e-7f) ? 100000.0f : 1.0f / difference;
  WriteCommon(base + 60, &cosPhi, 4);
  WriteCommon(base + 76, &spot, 4);
  // This is the light's own ambient, not yet multiplied by the material's. For a light that is on,
  // UpdateLightColors must run afterwards to replace it with the product; for one that is off it
  // stays until the light is enabled.
  WriteCommon(base + 80, l.ambient, 16);
  const float attenuation[3] = {l.attenuation0, l.attenuation1, l.attenuation2};
  WriteCommon(base + 96, attenuation, sizeof attenuation);
}

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

// ---- transforms ----------------------------------------------------------------------------------

int Graphics_D3D11_StateCache_SetProjectionMatrix(const float matrix[16]) {
  // The cache keeps no copy of the projection, view or world matrix; they go straight into the
  // constants. There is nothing to compare with, so each call ends a pending model draw, which
  // would otherwise be drawn with the new matrix.
  if (NoDevice3D()) return -1;
  FlushPendingModelDrawIfAny();
  Graphics_D3D11_WriteColumnsAsRows(kD3D11VertexBaseConstants, kD3D11ProjectionOffset, matrix, 4);
  return 0;
}

int Graphics_D3D11_StateCache_SetViewMatrix(const float matrix[16]) {
  if (NoDevice3D()) return -1;
  FlushPendingModelDrawIfAny();
  // The cached lights stay untransformed, so each new view starts from the original values and no
  // error builds up. Lights that are off are moved too, because SetLightEnable writes no placement
  // when it turns one on.
  for (int light = 0; light < kD3D11LightCount; ++light) WriteLightPlacement(light, matrix);
  Graphics_D3D11_WriteColumnsAsRows(kD3D11VertexBaseConstants, kD3D11ViewRowsOffset, matrix, 3);
  return 0;
}

int Graphics_D3D11_StateCache_SetWorldMatrix(const float matrix[16]) {
  if (NoDevice3D()) return -1;
  FlushPendingModelDrawIfAny();
  Graphics_D3D11_WriteColumnsAsRows(kD3D11VertexBaseConstants, kD3D11WorldRowsOffset, matrix, 3);
  return 0;
}

int Graphics_D3D11_StateCache_UploadTexAddressTransform() {
  if (NoDevice3D()) return -1;
  // Two rows are enough for the two resulting texture coordinates; each includes its translation
  // from elements 12 and 13.
  Graphics_D3D11_WriteColumnsAsRows(kD3D11VertexExtraConstants, kD3D11TexTransformOffset, Graphics_D3D11_StateCache.texTransform, 2);
  return 0;
}

int Graphics_D3D11_StateCache_SetTexAddressTransform(int enable, const float* matrix) {
  if (NoDevice3D()) return -1;
  // Only a change from off to off is skipped. While the transform is on, the matrix is not
  // compared, so every call flushes and writes it.
  if (!enable && !Graphics_D3D11_StateCache.texTransformEnable && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  FlushPending3D();
  Graphics_D3D11_StateCache.texTransformEnable = enable;
  // The matrix is taken only when enable is exactly 1 and a matrix is given. In the other cases
  // the identity is stored, so no earlier transform remains in the constants.
  memcpy(Graphics_D3D11_StateCache.texTransform, enable == 1 && matrix != nullptr ? matrix : kIdentity, sizeof Graphics_D3D11_StateCache.texTransform);
  return Graphics_D3D11_StateCache_UploadTexAddressTransform();
}

// ---- fog -----------------------------------------------------------------------------------------

int Graphics_D3D11_StateCache_UpdateFogConstants() {
  if (NoDevice3D()) return -1;
  // A range of nothing gives infinite factors on purpose: the shader's saturated sum still fogs
  // every pixel in front of the eye fully.
  const float span = Graphics_D3D11_StateCache.fogEnd - Graphics_D3D11_StateCache.fogStart;
  // With start 10 and end 110 the span is 100 and the factors are 1.1 and -0.01. At distance 60
  // they give 1.1 - 0.6 = 0.5, at the start 1 and at the end 0.
  const float values[4] = {Graphics_D3D11_StateCache.fogEnd / span, -1.0f / span, Graphics_D3D11_StateCache.fogDensity,
                           2.7182817f};
  // Offset 736 is kD3D11FogParamsOffset; the four floats end at 752, where the fog colour begins.
  WriteCommon(736, values, sizeof values);
  return 0;
}

int Graphics_D3D11_StateCache_SetFogEnable(int enable) {
  const int r = Begin3D([&] { return enable == Graphics_D3D11_StateCache.fogEnable; });
  if (r <= 0) return r;
  // No constant is written for the switch or for the mode below; both are only stored, with
  // D3D11Draw.changed raised.
  Graphics_D3D11_StateCache.fogEnable = enable;
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetFogMode(int mode) {
  const int r = Begin3D([&] { return mode == Graphics_D3D11_StateCache.fogMode; });
  if (r <= 0) return r;
  Graphics_D3D11_StateCache.fogMode = mode;
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetFogStartEnd(float start, float end) {
  if (NoDevice3D()) return -1;
  // The flush comes before the comparison, so a call with unchanged values still ends the queued
  // draws. Both values are stored before the factors are worked out once, since each factor
  // depends on the span between them.
  FlushPending3D();
  bool stored = false;
  if (start != Graphics_D3D11_StateCache.fogStart || Graphics_D3D11_StateCache.forceRefresh) {
    Graphics_D3D11_StateCache.fogStart = start;
    stored = true;
  }
  if (end != Graphics_D3D11_StateCache.fogEnd || Graphics_D3D11_StateCache.forceRefresh) {
    Graphics_D3D11_StateCache.fogEnd = end;
    stored = true;
  }
  if (!stored) return 0;
  D3D11Draw.changed = 1;
  return Graphics_D3D11_StateCache_UpdateFogConstants();
}

int Graphics_D3D11_StateCache_SetFogDensity(float density) {
  const int r = Begin3D([&] { return density == Graphics_D3D11_StateCache.fogDensity; });
  if (r <= 0) return r;
  Graphics_D3D11_StateCache.fogDensity = density;
  D3D11Draw.changed = 1;
  return Graphics_D3D11_StateCache_UpdateFogConstants();
}

// ---- lights and material -------------------------------------------------------------------------

void Graphics_D3D11_StateCache_UpdateLightColors() {
  if (NoDevice3D()) return;
  const float* materialAmbient = Graphics_D3D11_StateCache.material.ambient;
  // Lights above highestLight are off, so the loop can stop there. The products are rebuilt from
  // the unmultiplied cached ambients, which is why this can be repeated after any change of light
  // or material: a light ambient of 0.5 and a material ambient of 0.4 always give 0.2.
  for (int light = 0; light <= Graphics_D3D11_StateCache.highestLight && light < kD3D11LightCount; ++light) {
    if (!Graphics_D3D11_StateCache.lightEnable[light]) continue;
    float color[4];
    for (int c = 0; c < 4; ++c) color[c] = Graphics_D3D11_StateCache.lights[light].ambient[c] * materialAmbient[c];
    WriteCommon(light * kD3D11LightBlockSize + 80, color, sizeof color);
  }
  float global[4];
  // For example, a global ambient of 0.5, a material ambient of 0.4 and an emissive of 0.1 give
  // 0.3. The emissive part is added once here and not per light.
  for (int c = 0; c < 4; ++c) global[c] = Graphics_D3D11_StateCache.ambient[c] * materialAmbient[c] + Graphics_D3D11_StateCache.material.emissive[c];
  WriteCommon(kD3D11GlobalAmbientOffset, global, sizeof global);
}

int Graphics_D3D11_StateCache_SetAmbient(const float color[4]) {
  // The comparison is by bytes, so 0.0 and -0.0 count as different; the cost is one needless flush
  // and write.
  const int r = Begin3D([&] { return memcmp(color, Graphics_D3D11_StateCache.ambient, sizeof Graphics_D3D11_StateCache.ambient) == 0; });
  if (r <= 0) return r;
  memcpy(Graphics_D3D11_StateCache.ambient, color, sizeof Graphics_D3D11_StateCache.ambient);
  Graphics_D3D11_StateCache_UpdateLightColors();
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetLighting(int enable) {
  const int r = Begin3D([&] { return enable == Graphics_D3D11_StateCache.lighting; });
  if (r <= 0) return r;
  Graphics_D3D11_StateCache.lighting = enable;
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetLightEnable(int light, int enable) {
  // The range is checked first because the comparison below already indexes the light array.
  if (light < 0 || light >= kD3D11LightCount) return -1;
  const int r = Begin3D([&] { return enable == Graphics_D3D11_StateCache.lightEnable[light]; });
  if (r <= 0) return r;
  Graphics_D3D11_StateCache.lightEnable[light] = enable;
  if (enable == 1) {
    Graphics_D3D11_StateCache.highestLight = std::max(Graphics_D3D11_StateCache.highestLight, light);
  } else if (light == Graphics_D3D11_StateCache.highestLight) {
    // The highest moves down to the next light that is on, stopping at the first.
    int highest = light;
    while (highest > 0 && !Graphics_D3D11_StateCache.lightEnable[highest]) --highest;
    // With lights 0, 2 and 4 on, turning off 4 steps down through 3 to 2. When no light is left
    // the value is 0, the same as when only light 0 is on, so readers must still check
    // lightEnable.
    Graphics_D3D11_StateCache.highestLight = highest;
  }
  // The material may have changed while this light was off and skipped, so its ambient product has
  // to be written now.
  Graphics_D3D11_StateCache_UpdateLightColors();
  D3D11Draw.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetLightParam(int light, const D3D11LightRecord& record) {
  if (light < 0 || light >= kD3D11LightCount) return -1;
  // The record is 26 fields of four bytes, 104 in all, so there is no padding that could make
  // equal lights compare as different.
  const int r = Begin3D([&] { return memcmp(&record, &Graphics_D3D11_StateCache.lights[light], sizeof record) == 0; });
  if (r <= 0) return r;
  Graphics_D3D11_StateCache.lights[light] = record;
  // The placement uses the view matrix held in GraphicsState at this moment; a later SetViewMatrix
  // places the light again.
  WriteLightBlock(light, GraphicsState.draw.viewMatrixF);
  // This must follow WriteLightBlock, which has just put the unmultiplied ambient into the same
  // bytes.
  Graphics_D3D11_StateCache_UpdateLightColors();
  return 0;
}

int Graphics_D3D11_StateCache_SetMaterial(const D3D11MaterialRecord& material, const float* extra) {
  static const float kNoExtra[4] = {};
  // Leaving out the extras means zeros, not the previous ones, so such a call after one with
  // non-zero extras counts as a change.
  const float* given = extra != nullptr ? extra : kNoExtra;
  const int r = Begin3D([&] {
    return memcmp(given, Graphics_D3D11_StateCache.materialExtra, sizeof Graphics_D3D11_StateCache.materialExtra) == 0 &&
           memcmp(&material, &Graphics_D3D11_StateCache.material, sizeof material) == 0;
  });
  if (r <= 0) return r;
  Graphics_D3D11_StateCache.material = material;
  memcpy(Graphics_D3D11_StateCache.materialExtra, given, sizeof Graphics_D3D11_StateCache.materialExtra);
  WriteCommon(kD3D11MaterialDiffuseOffset, material.diffuse, 16);
  WriteCommon(kD3D11MaterialSpecularOffset, material.specular, 16);
  // A power of 0 is sent as 1e-11, so the shaders get a positive exponent. The cache keeps the
  // value as given, so the same material still compares equal next time. Three extras fit beside
  // the power; the fourth is only cached and compared.
  const float power[4] = {std::max(material.power, 1e-11f), given[0], given[1], given[2]};
  WriteCommon(kD3D11MaterialPowerOffset, power, sizeof power);
  // The light and global colours read the cached material's ambient and emissive, so this has to
  // come after the material is stored.
  Graphics_D3D11_StateCache_UpdateLightColors();
  D3D11Draw.changed = 1;
  return 0;
}

namespace {

// A vertex flag kept in the cache and given to the shaders as 1.0 or 0.0.
int SetVertexFlag(int& cached, int value, int offset) {
  const int r = Begin3D([&] { return value == cached; });
  if (r <= 0) return r;
  cached = value;
  WriteFloat(kD3D11VertexBaseConstants, offset, value ? 1.0f : 0.0f);
  D3D11Draw.changed = 1;
  return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_SetDiffuseSource(int fromVertex) {
  return SetVertexFlag(Graphics_D3D11_StateCache.diffuseSource, fromVertex, kD3D11DiffuseSourceOffset);
}

// The three flags are neighbouring floats at 240, 244 and 248 of the vertex base constants.
int Graphics_D3D11_StateCache_SetSpecularSource(int fromVertex) {
  return SetVertexFlag(Graphics_D3D11_StateCache.specularSource, fromVertex, kD3D11DiffuseSourceOffset + 4);
}

int Graphics_D3D11_StateCache_SetSpecularEnable(int enable) {
  return SetVertexFlag(Graphics_D3D11_StateCache.specularEnable, enable, kD3D11DiffuseSourceOffset + 8);
}

// This value has no field in the cache, so every call flushes and writes.
int Graphics_D3D11_StateCache_SetMulAlphaColor(int enable) {
  if (NoDevice3D()) return -1;
  FlushPending3D();
  WriteFloat(kD3D11PixelBaseConstants, kD3D11MulAlphaOffset, enable ? 1.0f : 0.0f);
  return 0;
}

int Graphics_D3D11_StateCache_SetModelVertexParam(float value) {
  const int r = Begin3D([&] { return value == Graphics_D3D11_StateCache.modelVertexParam; });
  if (r <= 0) return r;
  Graphics_D3D11_StateCache.modelVertexParam = value;
  const float all[4] = {value, value, value, value};
  Graphics_D3D11_WriteConstants(kD3D11VertexBaseConstants, kD3D11ModelParamOffset, all, sizeof all);
  return 0;
}

// ---- defaults and re-apply -----------------------------------------------------------------------

void Graphics_D3D11_StateCache_Init3DDefaults() {
  // With forceRefresh clear, this call and others below would return early wherever the cache
  // already held the default, and the constants would never receive it.
  Graphics_D3D11_StateCache_SetTexAddressTransform(0, kIdentity);
  Graphics_D3D11_StateCache_SetLighting(1);
  // The black ambient makes every light's ambient product and the global ambient zero until
  // another material is set.
  const D3D11MaterialRecord material{{0.8f, 0.8f, 0.8f, 1.0f}, {0, 0, 0, 0}, {0.8f, 0.8f, 0.8f, 0.0f}, {0, 0, 0, 0},
                                     20.0f};
  Graphics_D3D11_StateCache_SetMaterial(material);
  Graphics_D3D11_StateCache_SetDiffuseSource(1);
  Graphics_D3D11_StateCache_SetSpecularSource(1);
  Graphics_D3D11_StateCache_SetSpecularEnable(1);
  Graphics_D3D11_StateCache_SetFogEnable(0);
  Graphics_D3D11_StateCache_SetFogColor(0);
  Graphics_D3D11_StateCache_SetFogMode(0);
  Graphics_D3D11_StateCache_SetFogStartEnd(0.0f, 1.0f);
  Graphics_D3D11_StateCache_SetFogDensity(1.0f);
  const float none[4] = {0, 0, 0, 0};
  Graphics_D3D11_StateCache_SetAmbient(none);
}

void Graphics_D3D11_StateCache_Reapply3D() {
  // Local copies are needed because SetMaterial copies its arguments into these same cache fields,
  // and memcpy must not be given overlapping memory.
  const D3D11MaterialRecord material = Graphics_D3D11_StateCache.material;
  float extra[4];
  memcpy(extra, Graphics_D3D11_StateCache.materialExtra, sizeof extra);
  Graphics_D3D11_StateCache_SetMaterial(material, extra);
  // Each flag is set to the value it already has, so these calls write their constants only while
  // forceRefresh is set.
  Graphics_D3D11_StateCache_SetSpecularEnable(Graphics_D3D11_StateCache.specularEnable);
  Graphics_D3D11_StateCache_SetDiffuseSource(Graphics_D3D11_StateCache.diffuseSource);
  Graphics_D3D11_StateCache_SetSpecularSource(Graphics_D3D11_StateCache.specularSource);
}

}  // namespace VaDed
