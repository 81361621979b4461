// The base constants (area 0) that the library's vertex and pixel shaders read in place of the
// fixed-function transforms, lights and material: written by the device-state cache whenever the
// state they stand for changes. Matrices are stored transposed, one column per register.
#include <cmath>
#include <cstring>

#include "VdBase.h"
#include "VdD3D9Api.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"

namespace VaDed {

namespace {

D3D9ShaderConstantManager* Manager() { return &Graphics_D3D9_ShaderConstantManager; }

void SetVertex(int first, const float* values, int count) {
  Graphics_D3D9_ShaderConstant_Set(Manager(), 0, 0, first, values, count, 1);
}

// Row-vector point and direction through a 4 x 4 matrix.
void Through(const float* m, const float* p, float w, float* out) {
  for (int c = 0; c < 3; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + w * m[12 + c];
}

// The first two registers of a light block: where the light stands and where it points, as seen
// from the view (the direction through its own matrix when one is given).
void LightPlaces(const D3DLIGHT9& l, const float* view, const float* directionView, float* out) {
  const float position[3] = {l.Position.x, l.Position.y, l.Position.z};
  const float direction[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
  Through(view, position, 1.0f, out);
  out[3] = 1.0f;
  Through(directionView, direction, 0.0f, out + 4);
  out[7] = 0.0f;
}

}  // namespace

void Graphics_D3D9_BaseConstants_Matrix(int first, const float* matrix, int rows) {
  float t[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[r * 4 + c] = matrix[c * 4 + r];
  SetVertex(first, t, rows);
}

void Graphics_D3D9_BaseConstants_Material() {
  const D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  const D3DMATERIAL9& m = C.material;
  const float material[12] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b,  m.Diffuse.a, m.Specular.r, m.Specular.g,
                              m.Specular.b, m.Specular.a, m.Power, C.materialExtra[0], C.materialExtra[1], C.materialExtra[2]};
  SetVertex(11, material, 3);
  Graphics_D3D9_ShaderConstant_Set(Manager(), 3, 0, 2, material, 3, 1);
  Graphics_D3D9_StateCache_UpdateLightColors();
}

// One light's block as its parameters give it; the other lights' blocks keep what was written
// for them (an ambient register of a light that was on keeps its product with the material).
void Graphics_D3D9_BaseConstants_Light(int n) {
  const D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  if (n < 0 || n >= 6) return;
  const float* view = GraphicsState.draw.viewMatrixF;
  const D3DLIGHT9& l = C.lights[n];
  float block[28] = {};
  LightPlaces(l, view, view, block);
  const D3DCOLORVALUE* colours[3] = {&l.Diffuse, &l.Specular, &l.Ambient};
  for (int k = 0; k < 3; ++k) std::memcpy(block + 8 + 4 * k, colours[k], 16);
  float sinPhi = 0.0f, cosPhi = 0.0f, sinTheta = 0.0f, cosTheta = 0.0f;
  SineCosineF(l.Phi * 0.5f, &sinPhi, &cosPhi);
  SineCosineF(l.Theta * 0.5f, &sinTheta, &cosTheta);
  const float spread = cosTheta - cosPhi;
  const float rest[8] = {l.Range * l.Range, l.Falloff, l.Attenuation0, l.Attenuation1, l.Attenuation2, cosPhi,
                         std::fabs(spread) < 1e-7f ? 100000.0f : 1.0f / spread, 0.0f};
  std::memcpy(block + 20, rest, sizeof rest);
  if (n < 4) {
    SetVertex(14 + 7 * n, block, 7);
    Graphics_D3D9_ShaderConstant_Set(Manager(), 3, 0, 9 + 3 * n, block + 8, 3, 1);
  }
  Graphics_D3D9_ShaderConstant_Set(Manager(), 3, 0, 32 + 7 * n, block, 7, 1);
  Graphics_D3D9_StateCache_UpdateLightColors();
  if (n < 4) {
    // The light's kind is kept also without shaders, so that a device copy sent later holds it.
    const int kind[2] = {l.Type == D3DLIGHT_POINT || l.Type == D3DLIGHT_SPOT ? 1 : 0, l.Type == D3DLIGHT_SPOT ? 1 : 0};
    Graphics_D3D9_ShaderConstant_Set(Manager(), 2, 0, 5 + 3 * n, kind, 2, 1);
  }
}

// A new view moves only where the lights are seen from: the first two registers of each light
// block. The rest of a block (the ambient product among them) stays as its own setters wrote it.
void Graphics_D3D9_BaseConstants_LightPlaces(const float* directionView) {
  const D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  const float* view = GraphicsState.draw.viewMatrixF;
  for (int n = 0; n < 6; ++n) {
    const D3DLIGHT9& l = C.lights[n];
    float places[8] = {};
    LightPlaces(l, view, directionView, places);
    if (n < 4) SetVertex(14 + 7 * n, places, 2);
    Graphics_D3D9_ShaderConstant_Set(Manager(), 3, 0, 32 + 7 * n, places, 2, 1);
  }
}

// A light's ambient register holds its own ambient until the light is on; the shaders read the
// product with the material's ambient only from lights that are on.
void Graphics_D3D9_StateCache_UpdateLightColors() {
  const D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  const D3DMATERIAL9& m = C.material;
  const float* materialAmbient = &m.Ambient.r;
  for (int n = 0; n <= C.highestLight && n < 256; ++n) {
    if (!C.lightEnable[n]) continue;
    const float* lightAmbient = &C.lights[n].Ambient.r;
    float c[4];
    for (int k = 0; k < 4; ++k) c[k] = lightAmbient[k] * materialAmbient[k];
    if (n < 4) {
      SetVertex(18 + 7 * n, c, 1);
      Graphics_D3D9_ShaderConstant_Set(Manager(), 3, 0, 11 + 3 * n, c, 1, 1);
    }
    if (n < 6) Graphics_D3D9_ShaderConstant_Set(Manager(), 3, 0, 36 + 7 * n, c, 1, 1);
  }
  const float ambient[4] = {C.ambient[0] * m.Ambient.r + m.Emissive.r, C.ambient[1] * m.Ambient.g + m.Emissive.g,
                            C.ambient[2] * m.Ambient.b + m.Emissive.b, C.ambient[3] * m.Ambient.a + m.Emissive.a};
  SetVertex(1, ambient, 1);
  Graphics_D3D9_ShaderConstant_Set(Manager(), 3, 0, 1, ambient, 1, 1);
}

void Graphics_D3D9_BaseConstants_Sources() {
  const D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  const float sources[4] = {C.diffuseSource ? 1.0f : 0.0f, C.specularSource ? 1.0f : 0.0f, 0.0f, 0.0f};
  SetVertex(43, sources, 1);
}

void Graphics_D3D9_BaseConstants_FogRange() {
  const D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  // A range of nothing would put infinities into every fogged vertex.
  const float span = C.fogEnd - C.fogStart;
  const float fog[4] = {span != 0 ? C.fogEnd / span : 0.0f, span != 0 ? -1.0f / span : 0.0f, C.fogDensity, 2.7182817f};
  SetVertex(10, fog, 1);
}

void Graphics_D3D9_BaseConstants_FogColor() {
  const uint32_t colour = Graphics_D3D9_StateCache.fogColor;
  const float c[4] = {static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(colour & 0xFF) / 255.0f, 1.0f};
  Graphics_D3D9_ShaderConstant_Set(Manager(), 3, 0, 8, c, 1, 1);
}

void Graphics_D3D9_BaseConstants_FogVertexMode() {
  if (!GraphicsState.shadersAvailable) return;
  const int mode = Graphics_D3D9_StateCache.fogVertexMode;
  const int flags[4] = {mode == D3DFOG_LINEAR, mode == D3DFOG_EXP, mode == D3DFOG_EXP2, mode != D3DFOG_NONE};
  Graphics_D3D9_ShaderConstant_Set(Manager(), 2, 0, 0, flags, 4, 1);
}

void Graphics_D3D9_BaseConstants_FogEnable() {
  const int on = Graphics_D3D9_StateCache.fogEnable != 0 ? 1 : 0;
  Graphics_D3D9_ShaderConstant_Set(Manager(), 2, 0, 3, &on, 1, 1);
}

void Graphics_D3D9_BaseConstants_Fog() {
  Graphics_D3D9_BaseConstants_FogRange();
  Graphics_D3D9_BaseConstants_FogColor();
  if (!GraphicsState.shadersAvailable) return;
  Graphics_D3D9_BaseConstants_FogVertexMode();
  // A model's shaders fog only while fog is on, whatever the vertex mode says.
  Graphics_D3D9_BaseConstants_FogEnable();
}

}  // namespace VaDed
