// Direct3D 9 model materials: colours, blending, culling and lighting of one mesh, the
// fixed-function texture stages that stand in for the model shaders, and the outline pass state.
#include <cmath>
#include <cstring>

#include "VdCamera.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9ShadowMap.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdLight.h"
#include "VdModelD3D9.h"
#include "VdShader.h"
#include "VdShadowMap.h"

namespace VaDed {

namespace {

// Turns one mesh's material into Direct3D 9 state, gathering blending and texture stages in the
// caller's D3D9BlendDesc and setting colours, culling and lighting directly. For the normal pass
// MV1_D3D9_SetupMaterialState comes first: it fills the blend half of the descriptor and moves
// four shader numbers by the material's features. MV1_D3D9_SetupTextureStages then fills the
// stages, for the model shaders or as a fixed-function cascade, and hands the descriptor to the
// state cache. An outline pairs MV1_D3D9_SetupOutlineMaterialState with the plain white stage. The
// order matters, because the fixed-function stage code reads the texture factor that the state
// code wrote.
constexpr int kClamp = 3;
constexpr int kLinearFilters[3] = {2, 2, 2};
// Minification, magnification and mip filter by a texture's filter mode.
constexpr int kD3D9FilterTable[3][3] = {{1, 1, 0}, {2, 2, 0}, {3, 2, 2}};

// Stage textures go to the state cache as handles, which it resolves when it applies them.
intptr_t MaterialGraphTexture(int graph) { return graph > 0 ? graph : 0; }

// The plain textures are made on first use; a negative handle means they do not exist yet. Callers
// pass the result through MaterialGraphTexture, so a handle that is still negative ends as 0, no
// texture.
int WhiteGraph() {
  if (ModelModule.whiteTexture < 0) CreatePlainModelTextures();
  return ModelModule.whiteTexture;
}

// A row holds minification, magnification and mip filter in that order, while the state numbers
// run 17, 16, 18: the first two are crossed on purpose and must stay so.
void SetFilters(int sampler, const int* row) {
  Graphics_D3D9_StateCache_SetSamplerState(sampler, 17, row[0]);
  Graphics_D3D9_StateCache_SetSamplerState(sampler, 16, row[1]);
  Graphics_D3D9_StateCache_SetSamplerState(sampler, 18, row[2]);
}

void SetAddress(int sampler, int u, int v, int w) {
  Graphics_D3D9_StateCache_SetTextureAddressU(u, sampler);
  Graphics_D3D9_StateCache_SetTextureAddressV(v, sampler);
  Graphics_D3D9_StateCache_SetTextureAddressW(w, sampler);
}

// The texture of a model texture entry on a stage, with its addressing (or clamp) and filters.
intptr_t SamplerSetup(const ModelTexture& t, int graph, int stage, bool clamp) {
  // A model texture entry gives addressing for U and V alone, so W is clamped in both cases.
  if (clamp) SetAddress(stage, kClamp, kClamp, kClamp);
  else SetAddress(stage, t.addressU, t.addressV, kClamp);
  // A filter mode outside 0 to 2 falls back to row 0, point sampling without mips, instead of
  // reading past the table. Mode 2 gives {3, 2, 2}: anisotropic minification with linear
  // magnification and mips.
  SetFilters(stage, kD3D9FilterTable[t.filter >= 0 && t.filter <= 2 ? t.filter : 0]);
  return MaterialGraphTexture(graph);
}

// Overwrites the whole record, the result target included. The parameters run operation first and
// colour before alpha, the record's fields the other way round; the values share one integer type,
// so a swapped pair would still compile.
void Stage(D3D9StageRecord& s, intptr_t texture, int index, int result, int16_t colorOp, int16_t colorArg1,
           int16_t colorArg2, int16_t alphaOp, int16_t alphaArg1, int16_t alphaArg2) {
  s = {texture, index, result, alphaArg1, alphaArg2, alphaOp, colorArg1, colorArg2, colorOp};
}

// A mesh value of -1 means that the material's own value applies; the blend parameter below
// follows the same rule.
int BlendModeOfD3D9(const ModelMesh* mesh) { return mesh->blendMode != -1 ? mesh->blendMode : mesh->material->blendMode; }
int BlendParamOfD3D9(const ModelMesh* mesh) {
  return mesh->blendParam != -1 ? mesh->blendParam : mesh->material->blendParam;
}

void SetBlend(D3D9BlendDesc* d, int enable, int src, int dest, int op) {
  d->alphaBlendEnable = enable;
  d->srcBlend = src;
  d->destBlend = dest;
  d->blendOp = op;
}

// The alpha test and texture factor from the material and the mesh.
void Head(D3D9BlendDesc* d, const ModelMesh* mesh) {
  // Must run before CloseStages, which decides by the texture factor whether an extra stage is
  // needed.
  const ModelMaterial& m = *mesh->material;
  d->separateAlphaEnable = 0;
  d->srcBlendAlpha = d->destBlendAlpha = d->blendOpAlpha = -1;
  d->alphaTestEnable = m.alphaTestEnable;
  d->alphaFunc = m.alphaTestFunc;
  d->alphaRef = m.alphaTestRef;
  // Blend parameter times opacity, truncated, becomes the alpha of a white factor: 255 at opacity
  // 0.5 gives 127 and the factor 0x7FFFFFFF, while 255 at opacity 1 gives 0xFFFFFFFF. The product
  // has to stay within 0 to 255 to fit the top byte.
  const int alpha = static_cast<int>(static_cast<float>(BlendParamOfD3D9(mesh)) * mesh->effective.opacity);
  d->textureFactor = static_cast<uint32_t>(alpha) << 24 | 0xFFFFFFu;
}

// The factor stage (when the texture factor does something) and the closing stage from stage `at`.
int CloseStages(D3D9BlendDesc* d, int at, int blendMode) {
  using namespace d3d9ta;
  using namespace d3d9top;
  // A factor of opaque white would multiply by one, so its stage is saved.
  if (d->textureFactor != 0xFFFFFFFFu) {
    // Mode 11 multiplies the target by the source colour, where alpha has no say. It is therefore
    // faded by mixing the colour towards the factor's white: at factor alpha 0 the stage yields
    // pure white, which leaves the target as it was. The other modes scale the alpha and keep the
    // colour.
    if (blendMode == 11) Stage(d->stages[at], 0, 0, 0, BlendFactorAlpha, Current, TFactor, SelectArg1, Current, Diffuse);
    else Stage(d->stages[at], 0, 0, 0, SelectArg1, Current, Diffuse, Modulate, Current, TFactor);
    ++at;
  }
  // The disabled stage ends the cascade and is counted too. With one texture stage and a factor
  // stage, `at` is 2 here and the count becomes 3.
  Stage(d->stages[at], 0, 0, 0, Disable, Texture, Diffuse, Disable, Texture, Diffuse);
  d->stageCount = at + 1;
  return at + 1;
}

// The index is not checked here: callers first test the layer or map count, or that the index is
// not negative.
const ModelTexture* LayerTexture(const ModelMesh* mesh, int index) {
  return &mesh->frame->model->textures[index];
}

// Called with negative gradation indices, which name a default ramp instead of a texture of the
// model.
int RampOrGraph(int index) { return GetDefaultRampTexture(index); }

// The count is in registers of four floats, so eight floats are a count of 2.
void SetModelConstant(int kind, int first, const float* values, int count) {
  Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, kind, 2, first, values, count, 0);
}

// The user's shader textures on the stages of their slots, with the front end's addressing of
// each slot and the filters of its draw mode; a stage past the mesh's own that no slot fills is
// emptied so that nothing of an earlier mesh stays bound there.
void UserShaderStages(D3D9BlendDesc* desc) {
  const GraphicsDrawSettings& draw = GraphicsState.draw;
  const int* row = kD3D9FilterTable[draw.drawMode >= 0 && draw.drawMode <= 2 ? draw.drawMode : 0];
  int highest = -1;
  for (int i = 0; i < kSamplerCount && i < kD3D9StageCount; ++i) {
    D3D9StageRecord& stage = desc->stages[i];
    // A user texture replaces whatever the mesh or a shadow map put on the stage, but the stage
    // keeps its coordinate index.
    if (UserShaders.textures[i] > 0) {
      stage.texture = MaterialGraphTexture(UserShaders.textures[i]);
      SetAddress(i, draw.textureAddressU[i], draw.textureAddressV[i], draw.textureAddressW[i]);
      SetFilters(i, row);
      highest = i;
    } else if (i >= desc->stageCount) {
      // ShaderStages has set the count to 11 by now, so the stages emptied here are those from 11
      // upwards.
      stage.texture = 0;
      stage.texCoordIndex = stage.resultTemp = 0;
    }
  }
  // Raises the count far enough to include the highest user texture: with slot 12 as the highest
  // it goes from 11 to 13.
  if (highest > 0 && desc->stageCount < highest + 1) desc->stageCount = highest + 1;
}

// The stages the model shaders sample: 0 diffuse, 1 normal map, 2 specular map, 3 and 4 the toon
// gradations, 5 the sphere map, 6 the maximum-brightness volume, 7 the second layer, 8-10 the
// shadow maps. Their operations are the shaders'; only textures and samplers are set.
void ShaderStages(D3D9BlendDesc* desc, ModelMesh* mesh, bool scaled, float su, float sv) {
  const ModelMaterial& m = *mesh->material;
  const ModelMaterialBase& mb = *mesh->base->material;
  const int type = mb.type;
  ModelFrame* frame = mesh->frame;
  float rows[8] = {1, 0, 0, 0, 0, 1, 0, 0};
  if (frame->textureTransformSet || scaled) {
    const float* t = frame->textureTransform;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (!frame->textureTransformSet) t = identity;
    // Takes the first two columns of the row-vector matrix as two registers, so the shader can get
    // U and V by one dot product each. The translation t[12], t[13] ends in the fourth components.
    // Without a frame transform, scales of 2 and 3 give {2, 0, 0, 0} and {0, 3, 0, 0}.
    for (int r = 0; r < 4; ++r) rows[r] = t[r * 4], rows[4 + r] = t[r * 4 + 1];
    rows[0] *= su;
    rows[5] *= sv;
  }
  // Sent for unscaled and untransformed meshes too, or the transform of an earlier mesh would stay
  // in the registers.
  SetModelConstant(0, 88, rows, 2);
  desc->stageCount = 0;
  // Textures are cleared on all records first, because the final count of 11 takes in stages that
  // this mesh may not fill.
  for (auto& stage : desc->stages) stage.texture = 0;
  desc->stages[0].texCoordIndex = desc->stages[0].resultTemp = 0;
  auto layer = [&](int index, int stage, bool clamp) {
    const ModelTexture& t = *LayerTexture(mesh, index);
    return SamplerSetup(t, ModelTexture_ResolveGraph(t), stage, clamp);
  };
  desc->stages[0].texture = m.diffuseLayerCount > 0 ? layer(m.firstLayerTexture, 0, false) : MaterialGraphTexture(WhiteGraph());
  desc->stageCount = 1;
  D3D9StageRecord& s1 = desc->stages[1];
  s1.texCoordIndex = 1, s1.resultTemp = 0;
  if (mb.normalMapCount > 0) {
    s1.texture = layer(mb.firstNormalMap, 1, false);
    desc->stageCount = 2;
  }
  D3D9StageRecord& s2 = desc->stages[2];
  s2.texCoordIndex = 2, s2.resultTemp = 0;
  if (m.specularMapCount > 0) {
    s2.texture = layer(m.firstSpecularMap, 2, false);
    desc->stageCount = 3;
  } else if (type == 1 || type == 2) {
    // Toon types without a specular map get white on stage 2; for other types the stage stays
    // empty.
    s2.texture = MaterialGraphTexture(WhiteGraph());
  }
  if (type == 1 || type == 2) {
    desc->stageCount = 5;
    D3D9StageRecord& s3 = desc->stages[3];
    // With no gradation texture, type 1 takes the default ramp that the negative index names,
    // while type 2 takes plain white.
    if (m.diffuseGradation < 0) s3.texture = MaterialGraphTexture(type == 1 ? RampOrGraph(m.diffuseGradation) : WhiteGraph());
    else s3.texture = layer(m.diffuseGradation, 3, false);
    s3.texCoordIndex = 3, s3.resultTemp = 0;
    D3D9StageRecord& s4 = desc->stages[4];
    s4.texture = m.specularGradation < 0 ? MaterialGraphTexture(RampOrGraph(m.specularGradation))
                                         : layer(m.specularGradation, 4, false);
    s4.texCoordIndex = 4, s4.resultTemp = 0;
    if (m.sphereMap >= 0) {
      desc->stageCount = 6;
      const ModelTexture& t = *LayerTexture(mesh, m.sphereMap);
      desc->stages[5].texture = SamplerSetup(t, ModelTexture_ResolveSphereGraph(t, m.sphereMode), 5, false);
    }
    // Stage 6 gets its sampler state here but its texture at the end, straight on the device.
    SetFilters(6, kLinearFilters);
    SetAddress(6, kClamp, kClamp, kClamp);
    // A width of 0 gives infinities: no library shader reads them, and a caller's shader taking
    // the width back as 1 / c7 gets the 0 it was given.
    const float width = 1.0f / m.outlineWidth;
    // Registers 6 and 7: the outline colour, then the reciprocal width in all four components. A
    // width of 0.5 is sent as 2.
    const float outline[8] = {m.outlineColor[0], m.outlineColor[1], m.outlineColor[2], m.outlineColor[3],
                              width, width, width, width};
    SetModelConstant(3, 6, outline, 2);
  }
  D3D9StageRecord& s7 = desc->stages[7];
  s7.texCoordIndex = 0, s7.resultTemp = 0;
  if (m.diffuseLayerCount > 1) {
    desc->stageCount = 8;
    s7.texture = layer(m.secondLayerTexture, 7, false);
  }
  // The slots' shadow maps, sampled clamped and linearly.
  for (int i = 8; i <= 10; ++i) {
    D3D9StageRecord& stage = desc->stages[i];
    stage.texCoordIndex = stage.resultTemp = 0;
    // Stages 8 to 10 read slots 0 to 2. A slot without a map leaves the stage with the empty
    // texture set above.
    const int handle = ShadowMapUse.slots[i - 8];
    if (handle < 1) continue;
    stage.texture = handle;
    SetAddress(i, kClamp, kClamp, kClamp);
    SetFilters(i, kLinearFilters);
  }
  // Covers the shadow map stages 8 to 10 whatever the mesh itself uses, with empty stages among
  // them passed on as empty.
  desc->stageCount = 11;
  // Has to come after the mesh's own stages and the shadow maps, so that the user's textures win.
  if (ModelModule.useUserShader) UserShaderStages(desc);
  Graphics_D3D9_StateCache_SetUserBlend(desc, 1, 1, 1);
  // The volume is a device texture and not a handle the cache could resolve, so it is bound
  // directly, and after SetUserBlend, which works from a descriptor that does not contain it. A
  // user texture already on stage 6 is kept. Writing the pointer into the applied state keeps the
  // cache's record in step with the device.
  if (type == 1 && !Graphics_D3D9_StateCache.applied.stages[6].texture && D3D9Backend.maxBrightnessVolume) {
    D3D9Api_Device_SetTexture(6, D3D9Backend.maxBrightnessVolume);
    Graphics_D3D9_StateCache.applied.stages[6].texture = reinterpret_cast<intptr_t>(D3D9Backend.maxBrightnessVolume);
  }
  Graphics_D3D9_StateCache_ResetTexCoordIndex();
}

}  // namespace

// The first source that is set wins: override, the instance's graph, the base's replacement, the
// base's own graph. The flags decide and not the handles, so an override set to 0 still hides the
// others and leaves the stage without a texture.
int ModelTexture_ResolveGraph(const ModelTexture& t) {
  if (t.overrideSet) return t.overrideGraph;
  if (t.instanceGraphSet) return t.instanceGraph;
  if (t.base->replaced) return t.base->replacement;
  return t.base->graph;
}

// Same order as ModelTexture_ResolveGraph, except that an instance graph can be barred from sphere
// use and a missing file gets a neutral texture.
int ModelTexture_ResolveSphereGraph(const ModelTexture& t, int sphereMode) {
  if (t.overrideSet) return t.overrideGraph;
  if (t.instanceGraphSet && !t.instanceNotForSphere) return t.instanceGraph;
  if (t.base->replaced) return t.base->replacement;
  if (t.base->fileMissing) {
    if (ModelModule.whiteTexture < 0) CreatePlainModelTextures();
    // Mode 2 multiplies the sphere map in, so white changes nothing; mode 1 adds it, so black does
    // the same.
    return sphereMode == 2 ? ModelModule.whiteTexture : ModelModule.blackTexture;
  }
  return t.base->graph;
}

// Writes diffuse, ambient, specular and emissive, four floats each, scaled by the mesh's effective
// colour scale if one is set. The result tells whether the mesh is visible by its scaled diffuse
// alpha: 0.8 scaled by 0.5 gives 0.4 and true, an alpha of 0 gives false.
bool ModelMesh_MaterialColours(const ModelMesh* mesh, float c[16]) {
  const ModelMaterial& m = *mesh->material;
  const ModelDrawState& e = mesh->effective;
  const float* colours[4] = {m.diffuse, m.ambient, m.specular, m.emissive};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i) c[k * 4 + i] = colours[k][i] * (e.colorScaleSet ? e.colorScale[k * 4 + i] : 1.0f);
  return c[3] > 1e-7f;
}

// Returns false for an invisible mesh before anything is written: device state, descriptor, shader
// numbers and `specular` stay as they were. Otherwise each shader number is treated as a set of
// digits with fixed weights, and each material feature adds its own digit to what the caller
// passed in.
bool MV1_D3D9_SetupMaterialState(int* va, int* vb, int* vc, int* vd, D3D9BlendDesc* desc, ModelMesh* mesh,
                                 int* specular) {
  const ModelMaterial& m = *mesh->material;
  const ModelMaterialBase& mb = *mesh->base->material;
  float c[16];
  if (!ModelMesh_MaterialColours(mesh, c)) return false;
  D3DMATERIAL9 material{};
  // Relies on the colour order of ModelMesh_MaterialColours matching D3DMATERIAL9, whose first 16
  // floats are diffuse, ambient, specular and emissive; Power follows them and is set apart.
  std::memcpy(&material, c, sizeof(c));
  material.Power = m.power;

  Graphics_D3D9_StateCache_SetAmbient(m.ambientLight);
  Graphics_D3D9_DrawState.changed = 1;
  // The device now holds this material: the front end sends its own again at its next lit draw.
  GraphicsState.draw.materialChanged = 1;
  Graphics_D3D9_StateCache_SetMaterial(&material);
  // A shadow map keeps the faces nearest the light, back faces as much as front ones, and a
  // point's depth replaces what is there: nothing is blended.
  Graphics_D3D9_StateCache_SetCullMode(ShadowMapUse.drawing ? 0 : mesh->base->cullMode);
  Gfx_SetDrawAddColor(m.addColor[0], m.addColor[1], m.addColor[2]);
  Head(desc, mesh);

  const int mode = ShadowMapUse.drawing ? 0 : BlendModeOfD3D9(mesh);
  // Premultiplied colours already contain their alpha. White at alpha 0.5 is stored as 0.5, and a
  // source factor of SRCALPHA would darken it again to 0.25.
  const int source = mesh->frame->model->premultiplied ? D3DBLEND_ONE : D3DBLEND_SRCALPHA;
  const D3D9BlendDesc& now = Graphics_D3D9_StateCache.applied;
  switch (mode) {
    case 0:
      // Blending is off, so the factors do not matter; repeating the applied ones avoids needless
      // state changes.
      SetBlend(desc, 0, now.srcBlend, now.destBlend, now.blendOp);
      break;
    case 1:
      SetBlend(desc, 1, source, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD);
      break;
    case 2:
      SetBlend(desc, 1, source, D3DBLEND_ONE, D3DBLENDOP_ADD);
      break;
    case 3:
      // Subtracts the source from the target: a target of 0.8 with a source of 0.5 at alpha 0.5
      // gives 0.55, or 0.3 if the colours are premultiplied.
      SetBlend(desc, 1, source, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT);
      break;
    case 4:
    case 11:
      // The target is multiplied by the source colour and the source alpha has no effect.
      SetBlend(desc, 1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD);
      break;
    case 10:
      // Uses the source alpha even for premultiplied models, unlike mode 1.
      SetBlend(desc, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD);
      break;
    case 14:
      SetBlend(desc, 1, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD);
      break;
    default:
      // An unlisted mode leaves the four blend fields as the caller filled them.
      break;
  }
  desc->stageCount = m.diffuseLayerCount;

  const bool toon = mb.type == 1 || mb.type == 2;
  // Specular light is on when the vertices carry a specular colour or the material has one; the
  // fixed-function toon path lights its ramps on the processor and takes none from the device.
  int specularOn = mesh->base->useVertexSpecular || c[8] > 1e-5f || c[9] > 1e-5f || c[10] > 1e-5f ? 1 : 0;
  if (!GraphicsState.shadersAvailable && toon) specularOn = 0;
  *specular = specularOn;
  Graphics_D3D9_StateCache_SetSpecularEnable(specularOn);
  if (!GraphicsState.shadersAvailable && toon) {
    // The toon lighting arrives in the vertex colours here, so both colours come from the vertices
    // whatever the mesh's own flags say.
    Graphics_D3D9_StateCache_SetDiffuseSource(1);
    Graphics_D3D9_StateCache_SetSpecularSource(1);
  } else {
    Graphics_D3D9_StateCache_SetDiffuseSource(mesh->base->useVertexDiffuse ? 1 : 0);
    Graphics_D3D9_StateCache_SetSpecularSource(mesh->base->useVertexSpecular ? 1 : 0);
  }
  // Types 1 to 8 turn the device's lighting off, type 0 follows the global light switch, and other
  // types leave the setting alone.
  if (mb.type >= 1 && mb.type <= 8) Graphics_D3D9_StateCache_SetLighting(0);
  else if (mb.type == 0) Gfx_SetLightingEnable(Lights.lightingOff == 0);

  // Zeroes one digit and keeps those below and above it. For 27 with weight 2 and range 10: 27 / 2
  // = 13, 13 % 10 = 3, and 27 - 3 * 2 = 21.
  auto clearDigit = [](int* v, int weight, int range) { *v -= (*v / weight % range) * weight; };
  if (mb.type >= 3 && mb.type <= 8) {
    // Types 3 to 8 have shaders of their own, so the digits the caller chose are cleared before
    // the type is added. This must precede the additions at the end, which put the normal map and
    // specular digits back.
    clearDigit(vd, 2, 84);
    clearDigit(vb, 2, 10);
    clearDigit(va, 3840, 3);
    clearDigit(va, 2, 20);
    clearDigit(va, 40, 4);
    clearDigit(va, 160, 2);
    clearDigit(va, 1, 2);
    *vb += mb.type * 230400;
  } else if (mb.type == 1) {
    *vb += 1920, *vd += 161280;
    // Each gradation choice is a separate digit, so the steps add up: type 1 with diffuse blend 2
    // and specular blend 1 adds 1920 + 160 + 80 = 2160 to `vb` and 161280 + 1344 + 672 = 163296 to
    // `vd`.
    if (m.diffuseGradationBlend == 2) *vb += 160, *vd += 1344;
    // The added specular gradation whether or not the highlight is lit: the laid-over shader
    // would replace the whole colour by a black highlight when it is not.
    if (m.specularGradationBlend == 1) *vb += 80, *vd += 672;
  } else if (mb.type == 2) {
    *vb += 2880, *vd += 169344;
    // Without a sphere map, or in a mode other than 1 and 2, this digit stays 0.
    if (m.sphereMap >= 0) {
      if (m.sphereMode == 2) *vb += 320, *vd += 2688;
      else if (m.sphereMode == 1) *vb += 640, *vd += 5376;
    }
  }
  // The blend value is shifted by one because digit 0 means no second layer: blend 2 adds 3 * 3840
  // = 11520 to `vb` and 3 * 16128 = 48384 to `vd`.
  if (m.diffuseLayerCount > 1) *vb += (m.secondLayerBlend + 1) * 3840, *vd += (m.secondLayerBlend + 1) * 16128;
  // The 160 in `va` is more than a shader choice: the draw reads it back as va / 160 % 2 to pick
  // the vertex declaration, so the weight must stay the same in both places.
  if (mb.normalMapCount > 0) *va += 160, *vb += 20, *vc += 4, *vd += 168;
  if (specularOn) *va += 1, *vb += 1, *vd += 1;
  if (m.specularMapCount > 0) *vb += 40, *vd += 336;
  return true;
}

// Expects a descriptor prepared by MV1_D3D9_SetupMaterialState and the specular flag it returned.
// The fixed-function cascade is built upwards from stage 0, with `at` as the next free stage: base
// texture, then sphere map or second layer, then toon ramps, then the closing stages.
void MV1_D3D9_SetupTextureStages(D3D9BlendDesc* desc, ModelMesh* mesh, int shaders, int specular) {
  using namespace d3d9ta;
  using namespace d3d9top;
  const ModelMaterial& m = *mesh->material;
  const int type = mesh->base->material->type;
  const bool toon = type == 1 || type == 2;
  if (!shaders && toon) specular = 0;
  Graphics_D3D9_StateCache_SetSpecularEnable(specular);

  float su = 1, sv = 1;
  bool scaled = false;
  if (m.diffuseLayerCount > 0) {
    const ModelTexture& t = *LayerTexture(mesh, m.firstLayerTexture);
    // Scales within 0.0001 of 1 count as unscaled, and the frame's own transform is then used
    // unchanged.
    if (std::fabs(t.scaleU - 1.0f) > 1e-4f || std::fabs(t.scaleV - 1.0f) > 1e-4f) su = t.scaleU, sv = t.scaleV, scaled = true;
  }
  if (shaders) {
    ShaderStages(desc, mesh, scaled, su, sv);
    return;
  }

  ModelFrame* frame = mesh->frame;
  ModelD3D9_FixedStageTransforms = true;
  for (int stage = 0; stage < 4; ++stage) {
    if (scaled) {
      // The scale goes into a copy, since the frame's matrix is shared with its other meshes and
      // would be scaled again at each draw.
      float local[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      if (frame->textureTransformSet) std::memcpy(local, frame->textureTransform, sizeof(local));
      local[0] *= su;
      local[5] *= sv;
      Gfx_SetTexCoordTransform(1, local, stage);
    } else {
      Gfx_SetTexCoordTransform(frame->textureTransformSet, frame->textureTransform, stage);
    }
  }
  intptr_t texture0;
  if (m.diffuseLayerCount > 0) {
    const ModelTexture& t = *LayerTexture(mesh, m.firstLayerTexture);
    texture0 = SamplerSetup(t, ModelTexture_ResolveGraph(t), 0, false);
  } else {
    texture0 = MaterialGraphTexture(WhiteGraph());
  }
  Stage(desc->stages[0], texture0, 0, 0, Modulate, Texture, Diffuse, Modulate, Texture, Diffuse);
  int at = 1;
  if (type == 2 && m.sphereMap >= 0 && m.sphereMode != 3) {
    const ModelTexture& t = *LayerTexture(mesh, m.sphereMap);
    const intptr_t tex = SamplerSetup(t, ModelTexture_ResolveSphereGraph(t, m.sphereMode), 1, true);
    const int16_t op = m.sphereMode == 1 ? Add : m.sphereMode == 2 ? Modulate : int16_t{-1};
    // The alpha operation passes the current alpha through, so the sphere map changes the colour
    // without touching the transparency. The ramp and second layer stages do the same.
    Stage(desc->stages[1], tex, 2, 0, op, Texture, Current, SelectArg1, Current, Current);
    at = 2;
  } else if (!toon && m.diffuseLayerCount >= 2) {
    const ModelTexture& t = *LayerTexture(mesh, m.secondLayerTexture);
    const intptr_t tex = SamplerSetup(t, ModelTexture_ResolveGraph(t), 1, false);
    const int16_t op = m.secondLayerBlend == 1   ? Add
                       : m.secondLayerBlend == 2 ? Modulate
                       : m.secondLayerBlend == 3 ? Modulate2x
                                                 : int16_t{13};
    Stage(desc->stages[1], tex, 1, 0, op, Texture, Current, SelectArg1, Current, Current);
    at = 2;
  }
  if (toon) {
    // The ramp starts at stage 1, or at 2 when a sphere map has taken stage 1. For type 1 with a
    // temporary register and specular blend 0 or 1, stages 1 to 3 are used; a factor stage on 4
    // and the closing stage on 5 make a count of 6.
    const int b = at;
    intptr_t tex;
    if (m.diffuseGradation < 0) {
      tex = MaterialGraphTexture(RampOrGraph(m.diffuseGradation));
    } else {
      const ModelTexture& t = *LayerTexture(mesh, m.diffuseGradation);
      // Clamped, so that a coordinate at one end of the ramp does not filter in the colour of the
      // other end.
      tex = SamplerSetup(t, ModelTexture_ResolveGraph(t), b, true);
    }
    const int16_t diffuseOp = m.diffuseGradationBlend == 0 ? int16_t{13} : m.diffuseGradationBlend == 2 ? Modulate : int16_t{-1};
    Stage(desc->stages[b], tex, 1, 0, diffuseOp, Texture, Current, SelectArg1, Current, Current);
    at = b + 1;
    if (type == 1) {
      const bool temp = D3D9Backend.tssArgTemp != 0;
      intptr_t stex = 0;
      if ((!temp && m.specularGradationBlend == 1) || m.specularGradation == -1) {
        if (m.specularGradation == -1 || m.specularGradation == -2) stex = MaterialGraphTexture(RampOrGraph(m.specularGradation));
      } else if (m.specularGradation >= 0) {
        const ModelTexture& t = *LayerTexture(mesh, m.specularGradation);
        stex = SamplerSetup(t, ModelTexture_ResolveGraph(t), b + 1, true);
      } else {
        stex = MaterialGraphTexture(RampOrGraph(m.specularGradation));
      }
      D3D9StageRecord& s1 = desc->stages[b + 1];
      if (!temp) {
        const int16_t op = m.specularGradationBlend == 0 ? int16_t{13} : m.specularGradationBlend == 1 ? Add : int16_t{-1};
        Stage(s1, stex, 2, 0, op, Texture, Current, SelectArg1, Current, Current);
        at = b + 2;
      } else if (m.specularGradationBlend == 0 || m.specularGradationBlend == 1) {
        // Parks the shaded colour in the temporary register while the next stage multiplies the
        // highlight ramp by the vertex specular; the stage after that joins the two. It must
        // follow the Stage call for this record, which resets the result target to 0.
        desc->stages[b].resultTemp = 1;
        Stage(s1, stex, 2, 0, Modulate, Texture, Specular, SelectArg1, Current, Current);
        if (m.specularGradationBlend == 1)
          Stage(desc->stages[b + 2], 0, 0, 0, Add, Temp, Current, SelectArg1, Temp, Current);
        else
          Stage(desc->stages[b + 2], 0, 0, 0, BlendCurrentAlpha, Current, Temp, SelectArg1, Temp, Current);
        at = b + 3;
      } else {
        Stage(s1, stex, 2, 0, -1, Texture, Specular, -1, Current, Current);
        at = b + 2;
      }
    } else {
      // Type 2 uses no highlight ramp here: the vertex specular colour is added as it is.
      Stage(desc->stages[b + 1], 0, -1, 0, Add, Specular, Current, SelectArg1, Current, Current);
      at = b + 2;
    }
  }
  CloseStages(desc, at, BlendModeOfD3D9(mesh));
  Graphics_D3D9_StateCache_SetUserBlend(desc, 0, 1, 1);
}

void MV1_D3D9_SetupPlainTextureStages(D3D9BlendDesc* desc, ModelMesh* mesh, int shaders) {
  using namespace d3d9ta;
  using namespace d3d9top;
  const intptr_t white = MaterialGraphTexture(WhiteGraph());
  if (shaders) {
    // Stages 1 and 2 are counted but not written here, so they go out as the caller's descriptor
    // holds them.
    desc->stageCount = 3;
    desc->stages[0].texture = white;
    desc->stages[0].texCoordIndex = 0;
    Graphics_D3D9_StateCache_SetUserBlend(desc, 1, 1, 1);
    Graphics_D3D9_StateCache_ResetTexCoordIndex();
    return;
  }
  // White times the diffuse colour leaves the diffuse colour, so the plain pass shares the cascade
  // layout of a textured mesh.
  Stage(desc->stages[0], white, 0, 0, Modulate, Texture, Diffuse, Modulate, Texture, Diffuse);
  CloseStages(desc, 1, BlendModeOfD3D9(mesh));
  Graphics_D3D9_StateCache_SetUserBlend(desc, 0, 1, 1);
}

// Fills the blend half of the descriptor but does not send it; a stage function has to follow.
void MV1_D3D9_SetupOutlineMaterialState(D3D9BlendDesc* desc, ModelMesh* mesh, float width) {
  const ModelMaterial& m = *mesh->material;
  D3DMATERIAL9 material{};
  // The colour is opaque and the other material colours stay zero. The mesh's opacity comes in
  // through the texture factor that Head computes.
  material.Diffuse = {m.outlineColor[0], m.outlineColor[1], m.outlineColor[2], 1.0f};
  Graphics_D3D9_DrawState.changed = 1;
  // The device now holds this material: the front end sends its own again at its next lit draw.
  GraphicsState.draw.materialChanged = 1;
  Graphics_D3D9_StateCache_SetMaterial(&material);
  const float widths[4] = {width, width, width, width};
  SetModelConstant(0, 42, widths, 1);
  Graphics_D3D9_StateCache_SetCullMode(2);
  Gfx_SetDrawAddColor(m.addColor[0], m.addColor[1], m.addColor[2]);
  Head(desc, mesh);
  const D3D9BlendDesc& now = Graphics_D3D9_StateCache.applied;
  // As in the normal pass, but modes 1 and 2 use the source alpha even for premultiplied models,
  // because the outline colour is a plain material colour.
  switch (BlendModeOfD3D9(mesh)) {
    case 0:
      SetBlend(desc, 0, now.srcBlend, now.destBlend, now.blendOp);
      break;
    case 1:
    case 10:
      SetBlend(desc, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD);
      break;
    case 2:
      SetBlend(desc, 1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD);
      break;
    case 4:
    case 11:
      SetBlend(desc, 1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD);
      break;
    default:
      break;
  }
  desc->stageCount = 1;
  Graphics_D3D9_StateCache_SetSpecularEnable(0);
  Graphics_D3D9_StateCache_SetLighting(0);
}

}  // namespace VaDed
