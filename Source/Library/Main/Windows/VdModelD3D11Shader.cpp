// The choice of a model mesh's shaders on Direct3D 11: the variant keys, the family they index, the
// objects made on first use, and the input layout of the list's vertices.
#include "VdD3D11ModelShader.h"
#include "VdD3D11StateCache.h"
#include "VdLight.h"
#include "VdLog.h"
#include "VdModelD3D11.h"
#include "VdShader.h"
#include "VdShadowMap.h"

namespace VaDed {

namespace {

struct Choice {
  int vertex, pixel;  // pack entries, -1 when the family has no shader for the keys
  bool firstMessages; // the many-light set or the special draw mode: the first failure messages
};

// The second diffuse layer's blend + 1 (0 without a layer); modes past 3 lay the layer over by its
// alpha, as mode 0 does.
int LayerKey(const ModelMaterial& m) {
  if (m.diffuseLayerCount <= 1) return 0;
  return m.secondLayerBlend >= 0 && m.secondLayerBlend <= 3 ? m.secondLayerBlend + 1 : 1;
}

struct ToonKeys {
  int dl, sl, sp;
};

// Unlit, the sphere type draws without its sphere map.
ToonKeys ToonKeysOf(const ModelMaterial& m, bool lit) {
  return {m.diffuseGradationBlend == 2 ? 1 : 0, m.specularGradationBlend == 1 ? 1 : 0,
          !lit || m.sphereMap < 0 ? 0 : m.sphereMode == 1 ? 2 : m.sphereMode == 2 ? 1 : 0};
}

// The pixel shader with the lighting done by the vertex shader (or none at all).
int VertexLitPixel(int type, const ModelMaterial& m, bool lit, int c) {
  const ToonKeys t = ToonKeysOf(m, lit);
  switch (type) {
    case 0: {
      const int layer = LayerKey(m);
      return layer == 0 ? D3D11ModelPixelIndex(c) : D3D11ModelLayerPixelIndex(layer, c);
    }
    case 1:
      // Unlit there is no highlight: the specular gradation, times a specular colour of 0, is added
      // as nothing rather than laid over the texture as black.
      return D3D11ModelToon1PixelIndex(t.dl, lit ? t.sl : 1, c);
    case 2:
      return D3D11ModelToon2PixelIndex(t.sp, c);
    default:
      return -1;
  }
}

// The many-light set's pixel shader, lighting the first n lights that are on. The sphere type
// bends no light by a normal map.
int ManyLightPixel(int type, const ModelMaterial& m, int s, int nm, int n, int c) {
  const ToonKeys t = ToonKeysOf(m, true);
  int entry;
  switch (type) {
    case 0:
      entry = D3D11ModelPerPixelPixelIndex(LayerKey(m), nm, n, c);
      break;
    case 1:
      entry = D3D11ModelToon1PerPixelIndex(t.dl, t.sl, nm, n, c);
      break;
    case 2:
      entry = D3D11ModelToon2PerPixelIndex(t.sp, n, c);
      break;
    default:
      return -1;
  }
  return s ? D3D11ModelShadowedPixelIndex(entry) : entry;
}

// The three-light set's pixel shader: after the lit vertex shaders, or lighting slots 0-2 itself
// where the shadow maps or a normal map ask for it, as its vertex shader then leaves it to it.
int ThreeLightPixel(int type, const ModelMaterial& m, int s, int nm, int lights, int c) {
  if (!s && !nm) return VertexLitPixel(type, m, true, c);
  const ToonKeys t = ToonKeysOf(m, true);
  switch (type) {
    case 0:
      return D3D11ModelThreeLightPixelIndex(s, LayerKey(m), nm, lights, c);
    case 1:
      return D3D11ModelToon1ThreeLightIndex(s, t.dl, t.sl, nm, lights, c);
    case 2:
      return D3D11ModelToon2ThreeLightIndex(s, t.sp, lights, c);
    default:
      return -1;
  }
}

bool InPack(int entry) { return entry >= 0 && D3D11ModelShaders.codes[entry].code != nullptr; }

Choice Choose(const ModelMesh* mesh, int k, int nm, int c, int fog, int outline) {
  const int type = mesh->base->material->type;
  const ModelMaterial& m = *mesh->material;
  // Into a shadow map only the depth counts, whatever the material's colours: one pixel shader,
  // by the alpha test, serves the ordinary and both toon types.
  const bool intoShadowMap = ShadowMapUse.drawing != 0;
  if (outline && intoShadowMap) return {D3D11ModelOutlineShadowDrawIndex(k, nm), D3D11ModelShadowDepthPixelIndex(c), false};
  if (outline) return {D3D11ModelOutlineIndex(k, nm, fog), D3D11ModelPixelIndex(c), false};
  // The special draw mode lights per pixel by the first light that is on, as an ordinary material
  // without layers or alpha test would be lit by it.
  if (ModelModule.specialDrawMode == 1)
    return {D3D11ModelManyLightVertexIndex(0, k, nm, 0), D3D11ModelPerPixelPixelIndex(0, nm, 1, 0), true};
  if (intoShadowMap)
    return {D3D11ModelShadowDrawIndex(k, nm), type >= 0 && type <= 8 ? D3D11ModelShadowDepthPixelIndex(c) : -1, false};
  // The special material types 3-8 are drawn as an ordinary material is without lighting: the
  // texture times the vertex colour, with the material's alpha test.
  if (type >= 3 && type <= 8) return {D3D11ModelUnlitIndex(k, nm, 0), D3D11ModelPixelIndex(c), false};
  if (!Graphics_D3D11_StateCache.lighting) return {D3D11ModelUnlitIndex(k, nm, fog), VertexLitPixel(type, m, false, c), false};
  // More than three lights on (as the front end counts them), or per-pixel lighting asked for,
  // take the many-light set, which lights per pixel from every slot, the number of slots on
  // keying the pixel shader; otherwise (and when the pack lacks the pair) the three-light set.
  int on = 0;
  for (int n = 0; n < kD3D11LightCount; ++n) on += Graphics_D3D11_StateCache.lightEnable[n] ? 1 : 0;
  const int s = ShadowMapUse.useCount != 0 ? 1 : 0;
  if ((Lights.highestDevice + 1 > 3 || Graphics_D3D11_StateCache.perPixelLighting) && on > 0) {
    const Choice many{D3D11ModelManyLightVertexIndex(s, k, nm, fog), ManyLightPixel(type, m, s, nm, on, c), true};
    if (InPack(many.vertex) && InPack(many.pixel)) return many;
  }
  // With shadow maps in use the three-light set lights per pixel too: a light's diffuse and
  // highlight must be shaded before they are summed, and a map is read where the pixel lies;
  // per-vertex sums cannot be split again after interpolation, and one value per light and map
  // would need more interpolators than the vertex stage gives. A normal map bends the light only
  // per pixel.
  const int combination = Graphics_D3D11_ModelLightCombination();
  const int lightsOn = (combination & 1) + (combination >> 1 & 1) + (combination >> 2 & 1);
  return {D3D11ModelThreeLightVertexIndex(s, k, nm, fog, combination), ThreeLightPixel(type, m, s, nm, lightsOn, c),
          false};
}

// The user's own shaders in place of the model shaders: true when every user shader that is set is
// bound (also when none is set, the bound shaders then staying as they are).
bool BindUserShaders() {
  const int vertex = UserShaders.userVertexShader, geometry = UserShaders.userGeometryShader,
            pixel = UserShaders.userPixelShader;
  bool bound = true;
  if (vertex > 0 && Graphics_D3D11_StateCache_SetVertexShaderHandle(vertex) < 0) bound = false;
  if (geometry > 0 && Graphics_D3D11_StateCache_SetGeometryShaderHandle(geometry) < 0) bound = false;
  if (pixel > 0 && Graphics_D3D11_StateCache_SetPixelShaderHandle(pixel) < 0) bound = false;
  return bound;
}

int SetLayout(int nm, int k) {
  if (Graphics_D3D11_InputLayout_Model_Create(nm, k) != 0) return 0;
  Graphics_D3D11_StateCache_SetInputLayout(D3D11ModelShaders.layouts[nm][k]);
  return 1;
}

}  // namespace

int MV1_D3D11_ShaderSetup(ModelMesh* mesh, int kind, int outline) {
  if (!Graphics_D3D11_ExpandModelShaderPack()) return 0;
  const ModelMaterial& m = *mesh->material;
  const int k = kind == kModelFreeWeights ? 0 : kind;
  const int nm = mesh->base->material->normalMapCount > 0 ? 1 : 0;
  const int c = Graphics_D3D11_AlphaTestNeedsFunc(m.alphaTestEnable, m.alphaTestFunc);
  if (m.alphaTestEnable) {
    // The shader compares by the material's function against its reference.
    Graphics_D3D11_StateCache_SetAlphaTestMode(m.alphaTestFunc);
    Graphics_D3D11_StateCache_SetAlphaTestRef(m.alphaTestRef);
  } else {
    Graphics_D3D11_StateCache_SetAlphaTestRef(-1);
  }
  if (ModelModule.useUserShader && BindUserShaders()) return SetLayout(nm, k);
  const int fog = Graphics_D3D11_StateCache.fogEnable ? Graphics_D3D11_StateCache.fogMode : 0;
  const Choice choice = Choose(mesh, k, nm, c, fog < 0 || fog > 3 ? 0 : fog, outline);
  ID3D11VertexShader* vs = choice.vertex >= 0 ? Graphics_D3D11_ModelVertexShader(choice.vertex) : nullptr;
  if (vs == nullptr) {
    LogAddLineUtf16(choice.firstMessages ? u"MV1_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その１\n"
                                     : u"MV1_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その２\n");
    return 0;
  }
  Graphics_D3D11_StateCache_SetVertexShader(vs, 1);
  // A user geometry shader left by an earlier draw would feed the model shaders' output to itself.
  Graphics_D3D11_StateCache_ClearGeometryShader();
  ID3D11PixelShader* ps = choice.pixel >= 0 ? Graphics_D3D11_ModelPixelShader(choice.pixel) : nullptr;
  if (ps == nullptr) {
    LogAddLineUtf16(choice.firstMessages ? u"MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その１\n"
                                     : u"MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その２\n");
    return 0;
  }
  Graphics_D3D11_StateCache_SetPixelShader(ps, 1);
  return SetLayout(nm, k);
}

}  // namespace VaDed
