// The Direct3D 9 model shaders. A variant number is a row of digits (weight, range): the vertex
// number (1 highlight, 2 light combination of 20, 40 fog mode of 4, 160 normal map, 320 skinning
// of 3, 960 shadow map, 1920 shader model 3, 3840 kind of 3: draw, shadow-map draw, outline) and
// the pixel number (1 highlight, 2 light classes of 10, 20 normal map, 40 specular map, 80 toon
// specular added, 160 toon diffuse multiplied, 320 sphere of 3, 960 sphere type, 1920 toon,
// 3840 second layer of 5, 19200 shadow map, 38400 shader model 3, 76800 shadow-map draw of 3,
// 230400 special type of 9). The shaders here light per vertex from the light constants, so every
// light combination of one set of the other digits shares one file, though each table entry
// makes its own object. Unlit toon materials have one shader per diffuse kind and toon type.
// The many-light pair lights per pixel from all six lights: its vertex number (1 fog mode of 4,
// 4 normal map, 8 skinning of 3, 24 shadow map) and pixel number (1 highlight, 2 light combination
// of 84, 168 normal map, 336 specular map, 672 toon specular added, 1344 toon diffuse multiplied,
// 2688 sphere of 3, 8064 sphere type, 16128 second layer of 5, 80640 shadow map, 161280 toon).
// The pixel shader takes the lights' kinds from pixel constants the selection writes, so again one
// shader serves every combination. It is made for ordinary materials; a normal map, which only
// bends the light per pixel, has no plain shader, so such a mesh is drawn by the pair whatever the
// number of lights. The toon types light per pixel the same way and then work out what the plain
// vertex shaders give them; the sphere type ignores a normal map, as its plain shaders do.
// Drawing into a shadow map (vertex kind 1, pixel shadow-map draw 1 or 2) takes the depth pair:
// a vertex shader per skinning and one pixel shader for every material type (their alpha, which
// the alpha test reads, is the same product), whatever the other digits say, a special type's
// too. Otherwise a special type (3 to 8) is drawn by the unlit ordinary pixel shader.
#include "VdD3D9ModelShader.h"

#include <cstdio>
#include <cstring>

#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Shader.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsInternal.h"
#include "VdGraphicsLightCombination.h"
#include "VdLight.h"
#include "VdShadowMap.h"

namespace VaDed {

namespace {

// The shader tables of the model draw, each indexed as the selection below decodes a draw's
// numbers; the objects are made on first selection from the archive file the entry stands for.
// Vertex: the many-light shaders (48), unlit (12, fog + 4 x skinning), depth (3, skinning),
// outline (12, as unlit) and lit (3840).
constexpr int kLitVertexTable = 0;
constexpr int kUnlitVertexTable = kLitVertexTable + 48;
constexpr int kDepthVertexTable = kUnlitVertexTable + 12;
constexpr int kOutlineVertexTable = kDepthVertexTable + 3;
constexpr int kPlainVertexTable = kOutlineVertexTable + 12;
constexpr int kVertexShaders = kPlainVertexTable + 3840;
// Pixel: the many-light toon shaders (32256) and the other many-light ones (6720), the special
// material types (9), the depth shaders (1; 12 of the toon materials; 1 more), the unlit toon
// shaders (4), the other unlit ones (5), the toon shaders lit per vertex (7680) and the other lit
// ones (1600).
constexpr int kToonLitPixelTable = 0;
constexpr int kLitPixelTable = kToonLitPixelTable + 32256;
constexpr int kSpecialPixelTable = kLitPixelTable + 6720;
constexpr int kDepthPixelTable = kSpecialPixelTable + 9;
constexpr int kToonDepthPixelTable = kDepthPixelTable + 1;
constexpr int kSecondDepthPixelTable = kToonDepthPixelTable + 12;
constexpr int kToonUnlitPixelTable = kSecondDepthPixelTable + 1;
constexpr int kUnlitPixelTable = kToonUnlitPixelTable + 4;
constexpr int kToonPixelTable = kUnlitPixelTable + 5;
constexpr int kPlainPixelTable = kToonPixelTable + 7680;
constexpr int kPixelShaders = kPlainPixelTable + 1600;

struct ModelShaderSet {
  IDirect3DVertexShader9* vertex[kVertexShaders];
  IDirect3DPixelShader9* pixel[kPixelShaders];
};
ModelShaderSet ModelShaders;

int Digit(int number, int weight, int range) { return number / weight % range; }

// The shader-model digits of the plain numbers stand for the device, whatever the draw says.
int ShaderModel3Digit(int number, int weight) { return D3D9Backend.shader30 ? 1 : Digit(number, weight, 2); }

bool ShadowMapSlotUsed() {
  for (int slot : ShadowMapUse.slots)
    if (slot > 0) return true;
  return false;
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
  const int s = ShadowMapSlotUsed() ? 1 : 0;
  const int h = ShadowMapUse.drawing ? s + 4 : s;
  const int f = C.fogEnable ? C.fogVertexMode : 0;
  *va = 2 * (l3 + 20 * (f + 24 * h));
  *vb = 2 * (c3 + 9600 * h);
  *vc = f + 24 * s;
  *vd = 2 * l6 + 80640 * s;
}

bool Graphics_D3D9_ModelVertexShaderName(int v, char* name, int size, int* index) {
  if (v < 0) return false;
  const int kind = Digit(v, 3840, 3), skin = Digit(v, 320, 3), fog = Digit(v, 40, 4), lights = Digit(v, 2, 20);
  if (kind == 1) {
    std::snprintf(name, static_cast<size_t>(size), "model_vs_depth_m%d.vso", skin);
    *index = kDepthVertexTable + skin;
    return true;
  }
  if (kind == 2 || lights == 0) {
    const int outline = kind == 2 ? 1 : 0;
    std::snprintf(name, static_cast<size_t>(size), "model_vs_o%d_l0_s0_f%d_m%d.vso", outline, fog, skin);
    *index = (outline ? kOutlineVertexTable : kUnlitVertexTable) + fog + 4 * skin;
    return true;
  }
  const int highlight = v % 2, normalMap = Digit(v, 160, 2), shadowMap = Digit(v, 960, 2);
  *index = kPlainVertexTable +
           highlight + 2 * (lights + 20 * (fog + 4 * (normalMap + 2 * skin + 6 * shadowMap + 12 * ShaderModel3Digit(v, 1920))));
  // Beside a shadow map a lit draw is shaded per pixel, by the many-light pair; lit per vertex a
  // normal map would be lost.
  if (shadowMap || normalMap) return false;
  std::snprintf(name, static_cast<size_t>(size), "model_vs_o0_l1_s%d_f%d_m%d.vso", highlight, fog, skin);
  return true;
}

bool Graphics_D3D9_ModelPixelShaderName(int p, char* name, int size, int* index) {
  if (p < 0) return false;
  const int special = Digit(p, 230400, 9);
  const int depth = Digit(p, 76800, 3), toon = Digit(p, 1920, 2), lights = Digit(p, 2, 10);
  const int multiplied = Digit(p, 160, 2), sphereType = Digit(p, 960, 2), sphere = Digit(p, 320, 3);
  if (depth != 0) {
    // Every material type's depth is the same product of its alphas.
    *index = depth == 2 ? kSecondDepthPixelTable
             : toon     ? kToonDepthPixelTable + multiplied + 2 * (3 * sphereType + sphere)
                        : kDepthPixelTable;
    std::snprintf(name, static_cast<size_t>(size), "model_ps_depth.pso");
    return true;
  }
  if (special >= 3) {
    // The special material types are drawn as an ordinary material is without lighting: the
    // texture times the vertex colour.
    *index = kSpecialPixelTable + special;
    std::snprintf(name, static_cast<size_t>(size), "model_ps_t0_s0_k0_d0_p0_r0.pso");
    return true;
  }
  const int layer = Digit(p, 3840, 5), highlight = p % 2, normalMap = Digit(p, 20, 2), specularMap = Digit(p, 40, 2);
  const int added = Digit(p, 80, 2), shadowMap = Digit(p, 19200, 2), model3 = ShaderModel3Digit(p, 38400);
  if (!toon) {
    if (lights == 0) {
      *index = kUnlitPixelTable + layer;
      std::snprintf(name, static_cast<size_t>(size), "model_ps_t0_s0_k%d_d0_p0_r0.pso", layer);
      return true;
    }
    *index = kPlainPixelTable +
             highlight + 2 * (lights + 10 * (normalMap + 2 * specularMap + 4 * layer + 20 * (shadowMap + 2 * model3)));
    // Lit per vertex a normal map would be lost, and beside a shadow map the many-light pair shades.
    if (normalMap || shadowMap) return false;
    // The specular map scales the highlight: without one it does nothing.
    const int scaled = highlight ? specularMap : 0;
    std::snprintf(name, static_cast<size_t>(size), "model_ps_t0_s%d_k%d_d0_p0_r0%s.pso", highlight, layer, scaled ? "_m1" : "");
    return true;
  }
  if (lights == 0) {
    // Without lights a toon material has neither highlight nor sphere variants of its own.
    *index = kToonUnlitPixelTable + multiplied + 2 * sphereType;
    if (sphereType)
      std::snprintf(name, static_cast<size_t>(size), "model_ps_t2_s0_k0_d0_p0_r0.pso");
    else
      std::snprintf(name, static_cast<size_t>(size), "model_ps_t1_s0_k0_d%d_p0_r0.pso", multiplied);
    return true;
  }
  *index = kToonPixelTable +
           highlight +
           2 * (lights +
                10 * (normalMap +
                      2 * (specularMap +
                           2 * (added + 2 * (multiplied + 2 * (3 * (sphereType + 2 * (shadowMap + 2 * model3)) + sphere))))));
  if (normalMap || shadowMap || specularMap) return false;
  if (sphereType)
    std::snprintf(name, static_cast<size_t>(size), "model_ps_t2_s0_k0_d0_p0_r%d.pso", sphere);
  else
    std::snprintf(name, static_cast<size_t>(size), "model_ps_t1_s0_k0_d%d_p%d_r0.pso", multiplied, added);
  return true;
}

bool Graphics_D3D9_ModelLitVertexShaderName(int w, char* name, int size, int* index) {
  if (w < 0) return false;
  const int fog = w % 4, normalMap = Digit(w, 4, 2), skin = Digit(w, 8, 3);
  std::snprintf(name, static_cast<size_t>(size), "model_vs_pp_n%d_f%d_m%d.vso", normalMap, fog, skin);
  if (w >= 48) return false;
  *index = kLitVertexTable + w;
  return true;
}

bool Graphics_D3D9_ModelLitPixelShaderName(int q, char* name, int size, int* index) {
  if (q < 0) return false;
  const int highlight = q % 2, lights = Digit(q, 2, 84), normalMap = Digit(q, 168, 2), specularMap = Digit(q, 336, 2);
  const int shadowMap = Digit(q, 80640, 2);
  const char* shaded = shadowMap ? "_sm1" : "";
  if (Digit(q, 161280, 2)) {
    const int added = Digit(q, 672, 2), multiplied = Digit(q, 1344, 2), sphereType = Digit(q, 8064, 2),
              sphere = Digit(q, 2688, 3);
    *index = kToonLitPixelTable +
             highlight +
             2 * (lights +
                  84 * (normalMap +
                        2 * (specularMap + 2 * (added + 2 * (multiplied + 2 * (3 * (sphereType + 2 * shadowMap) + sphere))))));
    // Specular maps of toon materials keep their plain shaders; the sphere type ignores a normal map.
    if (specularMap) return false;
    if (sphereType)
      std::snprintf(name, static_cast<size_t>(size), "model_ps_pp_t2_s%d_r%d%s.pso", highlight, sphere, shaded);
    else
      std::snprintf(name, static_cast<size_t>(size), "model_ps_pp_t1_s%d_n%d_d%d_p%d%s.pso", highlight, normalMap,
                    multiplied, added, shaded);
    return true;
  }
  const int layer = Digit(q, 16128, 5);
  *index = kLitPixelTable + highlight + 2 * (lights + 84 * (normalMap + 2 * (specularMap + 2 * (layer + 5 * shadowMap))));
  std::snprintf(name, static_cast<size_t>(size), "model_ps_pp_s%d_n%d_m%d_k%d%s.pso", highlight, normalMap, specularMap,
                layer, shaded);
  return true;
}

namespace {

// The shader of a table slot, made from the archive file of that name on first use; none when the
// archive has no such file or the device refuses it.
template <typename T, typename Create>
T* MadeOnce(T*& slot, const char* name, Create create) {
  if (slot) return slot;
  uint32_t size = 0;
  const void* code = Graphics_D3D9_FindBaseShaderCode(name, &size);
  if (!code || create(static_cast<const DWORD*>(code), &slot) != D3D_OK) slot = nullptr;
  return slot;
}

IDirect3DVertexShader9* VertexShaderNamed(int index, const char* name) {
  return MadeOnce(ModelShaders.vertex[index], name, D3D9Api_Device_CreateVertexShader);
}

IDirect3DPixelShader9* PixelShaderNamed(int index, const char* name) {
  return MadeOnce(ModelShaders.pixel[index], name, D3D9Api_Device_CreatePixelShader);
}

bool MoreLightsOn() {
  const D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  return Lights.lightingOff == 0 && (C.lightEnable[3] || C.lightEnable[4] || C.lightEnable[5]);
}

// Pixel registers c74 + n: (light n on, point or spot, spot, 0) as 1 or 0, which the many-light
// pixel shader reads (a pixel shader has too few booleans for six lights), in the model
// drawing's area.
void SetPixelLightFlags() {
  const D3D9StateCacheRecord& C = Graphics_D3D9_StateCache;
  float flags[6][4] = {};
  for (int n = 0; n < 6; ++n) {
    const D3DLIGHTTYPE type = C.lights[n].Type;
    flags[n][0] = C.lightEnable[n] && type >= D3DLIGHT_POINT && type <= D3DLIGHT_DIRECTIONAL ? 1.0f : 0.0f;
    flags[n][1] = type == D3DLIGHT_POINT || type == D3DLIGHT_SPOT ? 1.0f : 0.0f;
    flags[n][2] = type == D3DLIGHT_SPOT ? 1.0f : 0.0f;
  }
  Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, 3, 2, 74, &flags[0][0], 6, 0);
}

// Pixel registers c80 + 4s: the view position to shadow map s (the inverse view times the map's
// view and projection), by columns, for the shaded many-light pixel shaders, which find a
// point's place in the maps per pixel (they have no inputs left for three interpolated map
// positions). An empty slot gives w = -1 everywhere, which no point is shaded by.
void SetPixelShadowMatrices() {
  double inverse[16];
  if (!GfxInternal::MatrixInverse(GraphicsState.draw.viewMatrix, inverse)) return;
  float columns[kShadowMapSlots][16];
  for (int s = 0; s < kShadowMapSlots; ++s) {
    const ShadowMapEntry* entry = Gfx_ShadowMapOfSlot(s);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        if (entry) {
          for (int k = 0; k < 4; ++k) sum += inverse[c * 4 + k] * entry->viewProjection[k * 4 + r];
        } else {
          sum = c == 3 ? -1.0 : 0.0;
        }
        columns[s][r * 4 + c] = static_cast<float>(sum);
      }
  }
  Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, 3, 2, 80, &columns[0][0],
                                   4 * kShadowMapSlots, 0);
  // The maps' depth parameters and per-light factors, as the front end's light constants hold
  // them in c18-c21; the fourth light's colours share c18-c20 there, so the shaded shaders read
  // their own copy from c92-c95.
  int masks[3];
  Gfx_LightShadowMapMasks(masks);
  float factors[16] = {};
  for (int s = 0; s < kShadowMapSlots; ++s) {
    const ShadowMapEntry* entry = Gfx_ShadowMapOfSlot(s);
    Gfx_ShadowSlotFactors(entry != nullptr, entry ? entry->depthAdjust : 0.0f, entry ? entry->gradation : 0.0f, s,
                          masks, Lights.highestDevice + 1, &factors[5 * s]);
  }
  Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, 3, 2, 92, factors, 4, 0);
}

}  // namespace

int Graphics_D3D9_SetupModelShaders(int vertex, int litVertex, int pixel, int litPixel) {
  if (!GraphicsState.shadersAvailable || !D3D9Api.device) return 0;
  // Mend: a shadow-map digit with no map in any slot is a carry from the digit below it (a second
  // layer's blend mode past the five the tables count); the shaders of these numbers would draw
  // another blend, so the list goes to the fixed stages, which draw every blend mode.
  if (!ShadowMapSlotUsed() && ((vertex >= 0 && Digit(vertex, 960, 2)) || (pixel >= 0 && Digit(pixel, 19200, 2)) ||
                               (litVertex >= 0 && Digit(litVertex, 24, 2)) ||
                               (litPixel >= 0 && Digit(litPixel, 80640, 2))))
    return 0;
  char name[96];
  // The many-light pair serves a lit draw with both numbers given, on a device of vertex and pixel
  // shader 3.0; the plain pair asks no shader model of its own.
  int lvi = -1, lpi = -1;
  char litVertexName[96] = "", litPixelName[96] = "";
  uint32_t codeSize = 0;
  const bool litUsable =
      D3D9Backend.shader30 && vertex >= 0 && pixel >= 0 && Digit(vertex, 3840, 3) == 0 && Digit(vertex, 2, 20) != 0 &&
      Digit(pixel, 76800, 3) == 0 && Digit(pixel, 2, 10) != 0 &&
      Graphics_D3D9_ModelLitVertexShaderName(litVertex, litVertexName, sizeof litVertexName, &lvi) &&
      Graphics_D3D9_ModelLitPixelShaderName(litPixel, litPixelName, sizeof litPixelName, &lpi) &&
      Graphics_D3D9_FindBaseShaderCode(litVertexName, &codeSize) && Graphics_D3D9_FindBaseShaderCode(litPixelName, &codeSize);
  auto bindLit = [&] {
    IDirect3DVertexShader9* vs = VertexShaderNamed(lvi, litVertexName);
    IDirect3DPixelShader9* ps = vs ? PixelShaderNamed(lpi, litPixelName) : nullptr;
    if (!ps) return 0;
    SetPixelLightFlags();
    if (Digit(litPixel, 80640, 2)) SetPixelShadowMatrices();
    Graphics_D3D9_StateCache_SetVertexShader(vs, 0);
    Graphics_D3D9_StateCache_SetPixelShader(ps, 0);
    return 1;
  };
  if (litUsable && MoreLightsOn()) return bindLit();
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  int index = -1;
  bool missing = false;
  if (vertex >= 0) {
    vs = Graphics_D3D9_ModelVertexShaderName(vertex, name, sizeof name, &index) ? VertexShaderNamed(index, name) : nullptr;
    missing = !vs;
  }
  if (pixel >= 0 && !missing) {
    ps = Graphics_D3D9_ModelPixelShaderName(pixel, name, sizeof name, &index) ? PixelShaderNamed(index, name) : nullptr;
    missing = !ps;
  }
  if (missing) return litUsable ? bindLit() : 0;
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
    ReleaseGraphicsObject(shader);
  }
  for (auto& shader : ModelShaders.pixel) {
    if (shader && C.pixelShader == shader) Graphics_D3D9_StateCache_ClearPixelShader(0);
    ReleaseGraphicsObject(shader);
  }
  return 0;
}

}  // namespace VaDed
