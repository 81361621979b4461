// The Direct3D 9 model shaders. A variant number is a row of digits (weight, range): the vertex
// number (1 highlight, 2 light combination of 20, 40 fog mode of 4, 160 normal map, 320 skinning
// of 3, 960 shadow map, 1920 shader model 3, 3840 kind of 3: draw, shadow-map draw, outline) and
// the pixel number (1 highlight, 2 light classes of 10, 20 normal map, 40 specular map, 80 toon
// specular added, 160 toon diffuse multiplied, 320 sphere of 3, 960 sphere type, 1920 toon,
// 3840 second layer of 5, 19200 shadow map, 38400 shader model 3, 76800 shadow-map draw of 3,
// 230400 special type of 9). The shaders here light per vertex from the light constants, so every
// light combination of one set of the other digits shares one shader.
#include "VdD3D9ModelShader.h"

#include <cstdio>

#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Shader.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsLightCombination.h"
#include "VdLight.h"

namespace VaDed {

namespace {

constexpr int kVertexShaders = 48;  // (fog x 3 + skinning) x 4 + (outline, unlit, lit, lit with highlight)
constexpr int kPixelShaders = 17;   // plain 10 (highlight x 5 + layer), gradation type 4, sphere type 3

struct ModelShaderSet {
  IDirect3DVertexShader9* vertex[kVertexShaders];
  IDirect3DPixelShader9* pixel[kPixelShaders];
};
ModelShaderSet ModelShaders;

int Digit(int number, int weight, int range) { return number / weight % range; }

template <typename T>
void Release(T*& object) {
  if (object) GraphicsApi_ReleaseObject(object);
  object = nullptr;
}

}  // namespace

void Graphics_D3D9_ModelShaderBaseNumbers(int* va, int* vb, int* vc, int* vd) {
  const D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  int kinds[6] = {};
  if (Lights.lightingOff == 0)
    for (int n = 0; n < 6; ++n) kinds[n] = C.lightEnable[n] && C.lights[n].Type >= 1 && C.lights[n].Type <= 3 ? C.lights[n].Type : 0;
  // Lights reach the cache sorted by type; any other order still counts as lit.
  int l3 = Graphics_LightCombinationL3(kinds), l6 = Graphics_LightCombinationL6(kinds),
      c3 = Graphics_LightCombinationC3(kinds);
  const bool any = kinds[0] || kinds[1] || kinds[2];
  if (l3 < 0) l3 = any ? 1 : 0;
  if (c3 < 0) c3 = any ? 1 : 0;
  if (l6 < 0) l6 = 1;
  // The front end keeps no shadow maps: S and H are 0.
  const int s = 0, h = 0;
  const int f = C.fogEnable ? C.fogVertexMode : 0;
  *va = 2 * (l3 + 20 * (f + 24 * h));
  *vb = 2 * (c3 + 9600 * h);
  *vc = f + 24 * s;
  *vd = 2 * l6 + 80640 * s;
}

bool Graphics_D3D9_ModelVertexShaderName(int v, char* name, int size, int* index) {
  if (v < 0) return false;
  const int kind = Digit(v, 3840, 3), skin = Digit(v, 320, 3), fog = Digit(v, 40, 4), lights = Digit(v, 2, 20);
  if (kind == 1 || Digit(v, 160, 2) || Digit(v, 960, 2)) return false;
  const int outline = kind == 2 ? 1 : 0;
  const int lit = !outline && lights != 0 ? 1 : 0;
  const int highlight = lit ? v % 2 : 0;
  std::snprintf(name, static_cast<size_t>(size), "model_vs_o%d_l%d_s%d_f%d_m%d.vso", outline, lit, highlight, fog, skin);
  *index = (fog * 3 + skin) * 4 + (outline ? 0 : lit ? 2 + highlight : 1);
  return true;
}

bool Graphics_D3D9_ModelPixelShaderName(int p, char* name, int size, int* index) {
  if (p < 0) return false;
  if (Digit(p, 230400, 9) >= 3 || Digit(p, 76800, 3) != 0) return false;
  if (Digit(p, 20, 2) || Digit(p, 40, 2) || Digit(p, 19200, 2)) return false;
  int toon = 0, highlight = 0, layer = 0, multiplied = 0, added = 0, sphere = 0;
  if (!Digit(p, 1920, 2)) {
    highlight = Digit(p, 2, 10) != 0 ? p % 2 : 0;
    layer = Digit(p, 3840, 5);
    *index = highlight * 5 + layer;
  } else if (!Digit(p, 960, 2)) {
    toon = 1;
    multiplied = Digit(p, 160, 2);
    added = Digit(p, 80, 2);
    *index = 10 + multiplied * 2 + added;
  } else {
    toon = 2;
    sphere = Digit(p, 320, 3);
    *index = 14 + sphere;
  }
  std::snprintf(name, static_cast<size_t>(size), "model_ps_t%d_s%d_k%d_d%d_p%d_r%d.pso", toon, highlight, layer,
                multiplied, added, sphere);
  return true;
}

int Graphics_D3D9_SetupModelShaders(int vertex, int litVertex, int pixel, int litPixel) {
  // The many-light pair is not made: lights past the third are left to the fixed-function path's
  // lighting of other draws.
  (void)litVertex;
  (void)litPixel;
  if (!GraphicsState.shadersAvailable || !D3D9Api.device || !D3D9Backend.shader30) return 0;
  char name[96];
  int vi = -1, pi = -1;
  if (vertex >= 0 && !Graphics_D3D9_ModelVertexShaderName(vertex, name, sizeof name, &vi)) return 0;
  IDirect3DVertexShader9* vs = nullptr;
  if (vi >= 0) {
    IDirect3DVertexShader9*& slot = ModelShaders.vertex[vi];
    uint32_t size = 0;
    const void* code = slot ? nullptr : Graphics_D3D9_FindBaseShaderCode(name, &size);
    if (!slot && (!code || D3D9Api_Device_CreateVertexShader(static_cast<const DWORD*>(code), &slot) != D3D_OK)) {
      slot = nullptr;
      return 0;
    }
    vs = slot;
  }
  if (pixel >= 0 && !Graphics_D3D9_ModelPixelShaderName(pixel, name, sizeof name, &pi)) return 0;
  IDirect3DPixelShader9* ps = nullptr;
  if (pi >= 0) {
    IDirect3DPixelShader9*& slot = ModelShaders.pixel[pi];
    uint32_t size = 0;
    const void* code = slot ? nullptr : Graphics_D3D9_FindBaseShaderCode(name, &size);
    if (!slot && (!code || D3D9Api_Device_CreatePixelShader(static_cast<const DWORD*>(code), &slot) != D3D_OK)) {
      slot = nullptr;
      return 0;
    }
    ps = slot;
  }
  if (vs) Graphics_D3D9_StateCache_SetVertexShader(vs, 0);
  if (ps) Graphics_D3D9_StateCache_SetPixelShader(ps, 0);
  return 1;
}

int Graphics_D3D9_SelectModelShaders(int va, int vc, int vb, int vd) {
  return Graphics_D3D9_SetupModelShaders(va, vc, vb, vd);
}

int Graphics_D3D9_ReleaseModelShaders() {
  D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  for (auto& shader : ModelShaders.vertex) {
    if (shader && C.vertexShader == shader) Graphics_D3D9_StateCache_ClearVertexShader(0);
    Release(shader);
  }
  for (auto& shader : ModelShaders.pixel) {
    if (shader && C.pixelShader == shader) Graphics_D3D9_StateCache_ClearPixelShader(0);
    Release(shader);
  }
  return 0;
}

}  // namespace VaDed
