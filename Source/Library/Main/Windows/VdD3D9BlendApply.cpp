// Turning the draw state (or a caller's description) into textures per stage, texture-stage
// states, alpha test, alpha blending and the texture factor, sending only what changed.
#include <algorithm>
#include <cstring>

#include "VdD3D9Api.h"
#include "VdGraphicsBlendTable.h"
#include "VdGraphicsBackend.h"
#include "VdD3D9Backend.h"
#include "VdD3D9PackedBlend.h"
#include "VdD3D9Settings.h"
#include "VdD3D9Shader.h"
#include "VdD3D9ShadowMap.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"
#include "VdGraphicsTextureAlpha.h"
#include "VdMemImg.h"

namespace VaDed {

constexpr int kD3D9ShadowMapFirstStage = 8;

namespace {

IDirect3DBaseTexture9* AsTexture(intptr_t t) { return reinterpret_cast<IDirect3DBaseTexture9*>(t); }

// The untextured programs by variant: stage 0 colour and alpha; variants 3 and 6 sample the white
// graph, and 6 adds a premultiply stage.
void UntexturedProgram(D3D9BlendDesc* d, int variant) {
  using namespace d3d9ta;
  using namespace d3d9top;
  D3D9StageRecord& s0 = d->stages[0];
  D3D9StageRecord& s1 = d->stages[1];
  s0 = {0, 0, 0, -1, Diffuse, SelectArg2, -1, Diffuse, SelectArg2};
  s1 = {0, 0, -1, Diffuse, Diffuse, Disable, Diffuse, Diffuse, Disable};
  d->stageCount = 1;
  switch (variant) {
    case 1:
      s0.colorOp = BlendDiffuseAlpha;
      s0.colorArg1 = Diffuse;
      s0.colorArg2 = TFactor;
      break;
    case 2:
      s0.colorOp = SelectArg1;
      s0.colorArg1 = Diffuse | Complement;
      s0.colorArg2 = -1;
      break;
    case 3:
    case 6:
      s0.colorOp = Modulate4x;
      s0.colorArg1 = Diffuse;
      s0.colorArg2 = Texture;
      if (variant == 6) {
        s1 = {0, 0, 0, Current, -1, SelectArg1, Current, Diffuse | AlphaReplicate, Modulate};
        d->stageCount = 2;
      }
      break;
    case 4:
    case 5:
      s0.colorOp = Modulate;
      s0.colorArg1 = variant == 4 ? Diffuse : static_cast<int16_t>(Diffuse | Complement);
      s0.colorArg2 = Diffuse | AlphaReplicate;
      break;
    default:
      break;
  }
}

// The wipe's shader when shaders may be used here, else null (the stage programs draw it).
IDirect3DPixelShader9* WipeShader(int allowShader, int variant, int h) {
  if (!GraphicsState.shadersAvailable || !allowShader || D3D9Settings.shadersOffForTesting) return nullptr;
  return Graphics_D3D9_SelectWipePixelShader(variant, Graphics_D3D9_DrawState.ignoreColor, h == 0);
}

// A wipe in any mode: the software renderer weighs the mix, the term or the product by the wipe's
// weight before its own rounding down, and multiplying turns what the wipe has not reached black,
// which no blend stage computes. The shader does it on a copy of the destination; null where it
// cannot. A graph with alpha of its own mixes by it even without transparency.
IDirect3DPixelShader9* WipeMixShader(int allowShader, int h) {
  if (!GraphicsState.shadersAvailable || !allowShader || D3D9Settings.shadersOffForTesting) return nullptr;
  if (Graphics_D3D9_DrawState.alphaTestMode != -1) return nullptr;
  return Graphics_D3D9_WipeBlendShader(Graphics_D3D9_DrawState.blendMode, Graphics_D3D9_DrawState.ignoreColor,
                                       h == 0 && !Graphics_D3D9_DrawState.ownAlpha);
}

// How the wipe on the copy takes the texel's alpha, as the software renderer's blits do (the
// shader's c6.z and c6.w). With transparency a key colour and alpha 0 are left as they were and
// alpha 255 takes the opaque rule, except that multiplying sends a graph's own alpha 0 through the
// rule, which turns it black; without transparency a graph with alpha mixes every texel by it,
// 255 included, and leaves none out.
void WipeMixAlpha(int h, float* drop, float* opaque) {
  const bool keyed = h != 0;
  const bool ownAlpha = Graphics_D3D9_DrawState.ownAlpha != 0;
  *drop = keyed && !(ownAlpha && Graphics_D3D9_DrawState.blendMode == 4) ? -0.5f : 0.5f;
  *opaque = keyed || !ownAlpha ? -254.5f : -1024.0f;
}

// Derives the description of the draw state; false when nothing is to be done. On the shader path
// *shader is the library's 2-D pixel shader that stands for the program.
bool Derive(D3D9BlendDesc* d, bool* shaderPath, IDirect3DPixelShader9** shader, int allowShader) {
  const bool hasTexture = Graphics_D3D9_DrawState.texture != nullptr;
  const bool hasBlend = Graphics_D3D9_DrawState.blendTexture != nullptr;
  const int h = Graphics_D3D9_DrawState.alphaA ? 1 : Graphics_D3D9_DrawState.alphaB ? 2 : (Graphics_D3D9_StateCache.zEnable && !hasBlend) ? 2 : 0;
  IDirect3DPixelShader9* wipeMix =
      hasTexture && hasBlend && Graphics_D3D9_DrawState.blendKind == 1 ? WipeMixShader(allowShader, h) : nullptr;
  // A wipe at its end shows nothing; any other draw must show again, so the flag follows every
  // derivation (what was batched under the old value is drawn under it). Mixed on the copy it
  // still draws the border table's last faint weights, as the software renderer does.
  const int skip = hasTexture && hasBlend && Graphics_D3D9_DrawState.blendKind == 1 && Graphics_D3D9_DrawState.blendBorder == 255 && !wipeMix ? 1 : 0;
  if (Graphics_D3D9_VertexBatch.skipDraw != skip) {
    FlushVertexBatch(0);
    Graphics_D3D9_VertexBatch.skipDraw = skip;
  }
  *shaderPath = GraphicsState.shadersAvailable && allowShader && !hasBlend && !D3D9Settings.shadersOffForTesting;
  int m = Graphics_D3D9_DrawState.blendMode;
  if (m == 0) {
    // A target with alpha keeps the drawn alpha: the plain row 14 in place of no blending.
    if (GraphicsState.draw.drawTargetKind != 0) m = 14;
    if (hasTexture && ((hasBlend && (Graphics_D3D9_DrawState.blendKind == 1 || Graphics_D3D9_DrawState.alphaA || Graphics_D3D9_DrawState.alphaB)) || (!hasBlend && Graphics_D3D9_DrawState.alphaA)))
      m = 1;
  }
  if (m == 3 && D3D9Backend.blendOp) m = 16;
  const D3D9BlendRow& row = Graphics_D3D9_BlendModeTable[m < 0 || m > 32 ? 0 : m];
  *d = {};
  d->srcBlend = row.srcBlend;
  d->destBlend = row.destBlend;
  d->blendOp = row.blendOp;
  d->srcBlendAlpha = row.srcBlendAlpha;
  d->destBlendAlpha = row.destBlendAlpha;
  d->blendOpAlpha = row.blendOpAlpha;
  d->alphaBlendEnable = row.blendEnable;
  d->separateAlphaEnable = row.separateAlpha;
  if (m == 32) {
    // The codes are read as the other hardware back end reads them; any code out of range turns
    // blending off rather than blending with a made-up factor.
    GraphicsBlendRow custom{};
    if (Graphics_CustomBlendRow(Graphics_D3D9_DrawState.customBlend, &custom)) {
      d->srcBlend = custom.source;
      d->destBlend = custom.dest;
      d->blendOp = custom.op;
      d->srcBlendAlpha = custom.sourceAlpha;
      d->destBlendAlpha = custom.destAlpha;
      d->blendOpAlpha = custom.opAlpha;
      d->alphaBlendEnable = custom.enable;
    } else {
      d->alphaBlendEnable = 0;
    }
  }
  d->textureFactor = 0xFFFFFFFF;
  d->alphaRef = Graphics_D3D9_StateCache.applied.alphaRef;
  d->alphaFunc = Graphics_D3D9_StateCache.applied.alphaFunc;
  const int variant = row.variant;
  // The alpha test stays a render state on this back end, so the shaders never test alpha.
  *shader = *shaderPath ? Graphics_D3D9_Select2DPixelShader(hasTexture, variant, Graphics_D3D9_DrawState.ignoreColor, h == 0) : nullptr;
  if (!*shader) *shaderPath = false;
  if (hasTexture && !hasBlend) {
    const D3D9StageProgram& p =
        Graphics_D3D9_StageProgramTable[D3D9StageProgramIndex(variant, 0, Graphics_D3D9_DrawState.useVertexColor, Graphics_D3D9_DrawState.useVertexAlpha, h)];
    d->stageCount = static_cast<int>(p[0].texture);
    for (int i = 0; i < kD3D9StageCount; ++i) d->stages[i] = p[i];
    d->stages[0].texture = 0;
    if (Graphics_D3D9_DrawState.ignoreColor) {
      if (d->stages[0].colorArg1 == d3d9ta::Texture) d->stages[0].colorArg1 = d3d9ta::TFactor;
      if (d->stages[0].colorArg1 == (d3d9ta::Texture | d3d9ta::Complement))
        d->stages[0].colorArg1 = d3d9ta::TFactor | d3d9ta::Complement;
    }
    const int ref = Gfx_TextureAlphaTestRef({Graphics_D3D9_DrawState.alphaA, Graphics_D3D9_DrawState.alphaB},
                                            row.blendEnable && row.defaultAlphaTest);
    if (ref >= 0) {
      d->alphaTestEnable = 1;
      d->alphaFunc = D3DCMP_GREATER;
      d->alphaRef = ref;
    }
    d->stages[0].texture = reinterpret_cast<intptr_t>(Graphics_D3D9_DrawState.texture);
  } else if (hasTexture && hasBlend) {
    IDirect3DPixelShader9* wipeShader = nullptr;
    const D3D9StageProgram& p = Graphics_D3D9_StageProgramTable[D3D9StageProgramIndex(
        variant, 1 + Graphics_D3D9_DrawState.blendKind, Graphics_D3D9_DrawState.useVertexColor, Graphics_D3D9_DrawState.useVertexAlpha, h)];
    d->stageCount = static_cast<int>(p[0].texture);
    for (int i = 0; i < kD3D9StageCount; ++i) d->stages[i] = p[i];
    d->stages[0].texture = 0;
    const intptr_t tex = reinterpret_cast<intptr_t>(Graphics_D3D9_DrawState.texture);
    const intptr_t blend = reinterpret_cast<intptr_t>(Graphics_D3D9_DrawState.blendTexture);
    if (Graphics_D3D9_DrawState.blendKind == 0) {
      d->alphaTestEnable = Graphics_D3D9_DrawState.alphaA || Graphics_D3D9_DrawState.alphaB || row.blendEnable;
      d->alphaFunc = D3DCMP_GREATER;
      d->alphaRef = 0;
      d->textureFactor = (static_cast<uint32_t>(Graphics_D3D9_DrawState.blendRatio) << 24) | 0xFFFFFF;
      d->stages[0].texture = blend;
      d->stages[1].texture = tex;
      d->stages[3].texture = tex;
    } else if (Graphics_D3D9_DrawState.blendKind == 1 && (wipeShader = wipeMix ? wipeMix : WipeShader(allowShader, variant, h)) != nullptr) {
      // With shaders the wipe weighs every blend value as the software renderer's border table
      // does; the stage programs below can only approximate it by steps of one, two and four.
      d->alphaTestEnable = 0;
      d->alphaBlendEnable = 1;
      if (wipeMix) {
        // The shader has mixed the colour already; the alpha blends as the mode's.
        d->srcBlend = D3DBLEND_ONE;
        d->destBlend = D3DBLEND_ZERO;
        d->blendOp = D3DBLENDOP_ADD;
        d->separateAlphaEnable = 1;
        // The multiplying variant has no stage program of its own to bind the two textures.
        d->stageCount = std::max(d->stageCount, 2);
      }
      d->stages[0].texture = blend;
      d->stages[0].texCoordIndex = 0;
      d->stages[1].texture = tex;
      d->stages[1].texCoordIndex = 1;
      for (int i = 2; i < d->stageCount; ++i) d->stages[i].texture = 0;
      float wipe[4] = {1.0f / static_cast<float>(std::clamp(Graphics_D3D9_DrawState.blendRange, 0, 255) + 1),
                       static_cast<float>(MemImgBlendGraphShift(Graphics_D3D9_DrawState.blendBorder,
                                                                Graphics_D3D9_DrawState.blendRange)),
                       0.0f, 0.0f};
      if (wipeMix) WipeMixAlpha(h, &wipe[2], &wipe[3]);
      Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, 3, 0, 6, wipe, 1, 1);
    } else if (Graphics_D3D9_DrawState.blendKind == 1) {
      const int p0 = Graphics_D3D9_DrawState.blendBorder;
      const int r = Graphics_D3D9_DrawState.blendRange;
      if (r <= 1) {
        d->alphaTestEnable = 1;
        d->alphaFunc = D3DCMP_GREATEREQUAL;
        d->alphaRef = p0 == 0 && (Graphics_D3D9_DrawState.alphaA || Graphics_D3D9_DrawState.alphaB) ? 1 : p0;
        d->alphaBlendEnable = 0;
        d->textureFactor = 0x00FFFFFF;
        // The border is tested against the blend alpha itself: a product with the factor's zero
        // alpha (the plain program's choice) would hide every pixel above border 0.
        d->stages[0].alphaOp = d3d9top::Add;
      } else {
        d->alphaTestEnable = 0;
        d->alphaBlendEnable = 1;
        const int s = r > 128 ? 1 : r > 64 ? 2 : 4;
        const int n = s == 1 ? 512 : s == 2 ? 768 : 1280;
        const int q = s == 1 ? 256 : s == 2 ? 512 : 1024;
        const int u = n - p0 * n / 255;
        uint32_t alpha;
        if (u < q) {
          d->stages[0].alphaOp = d3d9top::Subtract;
          alpha = static_cast<uint32_t>(255 - u * 255 / q) & 0xFF;
        } else {
          d->stages[0].alphaOp = d3d9top::Add;
          alpha = static_cast<uint32_t>(s == 1 ? (u - q) * 255 / 256 : (u - q) / s) & 0xFF;
        }
        d->stages[1].alphaOp = s == 1 ? d3d9top::Modulate : s == 2 ? d3d9top::Modulate2x : d3d9top::Modulate4x;
        d->textureFactor = (alpha << 24) | 0x00FFFFFF;
      }
      d->stages[0].texture = blend;
      d->stages[Graphics_D3D9_DrawState.alphaA ? 2 : 1].texture = tex;
    } else {
      d->alphaTestEnable = row.blendEnable;
      d->alphaFunc = D3DCMP_GREATER;
      d->alphaRef = 0;
      d->stages[0].texture = tex;
      d->stages[1].texture = blend;
      if (Graphics_D3D9_DrawState.ignoreColor) d->stages[0].colorArg1 = d3d9ta::Diffuse;
    }
    *shaderPath = wipeShader != nullptr;
    *shader = wipeShader;
  } else {
    if (m == 3 && !D3D9Backend.blendOp) {
      d->stages[0] = {0, 0, 0, d3d9ta::Diffuse, -1, d3d9top::SelectArg1, -1, d3d9ta::Diffuse, d3d9top::SelectArg2};
      d->stages[1] = {0, 0, -1, d3d9ta::Diffuse, d3d9ta::Diffuse, d3d9top::Disable, d3d9ta::Diffuse, d3d9ta::Diffuse,
                      d3d9top::Disable};
      d->stageCount = 1;
    } else {
      UntexturedProgram(d, variant);
      if (variant == 3 || variant == 6) {
        // Made at its first use: without a texture on the stage the device passes the diffuse
        // colour through unscaled.
        GraphEntry* white = Gfx_FindGraphEntry(Gfx_GetWhiteGraph(), 1);
        if (white && white->origImage && white->origImage->tileCount > 0)
          d->stages[0].texture = reinterpret_cast<intptr_t>(white->origImage->tiles[0].backend->slots[0]);
      }
    }
    d->alphaTestEnable = 0;
  }
  // Adding and subtracting take the software renderer's packed arithmetic where the draw has no
  // blend graph or alpha test of its own: the shader writes the colour, discards what the mode
  // leaves alone, and the alpha blends as the mode's.
  if (*shaderPath && !hasBlend && Graphics_D3D9_DrawState.alphaTestMode == -1) {
    if (IDirect3DPixelShader9* packed =
            Graphics_D3D9_PackedBlendShader(m, hasTexture, Graphics_D3D9_DrawState.ignoreColor, h == 0)) {
      *shader = packed;
      d->alphaBlendEnable = 1;
      d->alphaTestEnable = 0;
      d->srcBlend = D3DBLEND_ONE;
      d->destBlend = D3DBLEND_ZERO;
      d->blendOp = D3DBLENDOP_ADD;
      d->separateAlphaEnable = 1;
    }
  }
  if (Graphics_D3D9_DrawState.alphaTestMode != -1) {
    d->alphaTestEnable = 1;
    d->alphaFunc = Graphics_D3D9_DrawState.alphaTestMode;
    d->alphaRef = Graphics_D3D9_DrawState.alphaTestRef;
  }
  if (Graphics_D3D9_DrawState.keepDestAlpha) {
    d->separateAlphaEnable = 1;
    d->srcBlendAlpha = D3DBLEND_ZERO;
    d->destBlendAlpha = D3DBLEND_ONE;
    d->blendOpAlpha = D3DBLENDOP_ADD;
  }
  return true;
}

void SendRs(D3DRENDERSTATETYPE state, int value) { D3D9Api_Device_SetRenderState(state, static_cast<DWORD>(value)); }

void SendStage(int i, const D3D9StageRecord& s, const D3D9StageRecord& old, bool force) {
  auto send = [&](D3DTEXTURESTAGESTATETYPE type, int value, int previous) {
    if (value == -1) return;
    if (force || value != previous) D3D9Api_Device_SetTextureStageState(i, type, static_cast<DWORD>(value));
  };
  if (s.resultTemp != -1 && D3D9Backend.tssArgTemp && (force || s.resultTemp != old.resultTemp))
    D3D9Api_Device_SetTextureStageState(i, D3DTSS_RESULTARG, s.resultTemp == 1 ? D3DTA_TEMP : D3DTA_CURRENT);
  send(D3DTSS_ALPHAARG1, s.alphaArg1, old.alphaArg1);
  send(D3DTSS_ALPHAARG2, s.alphaArg2, old.alphaArg2);
  send(D3DTSS_ALPHAOP, s.alphaOp, old.alphaOp);
  send(D3DTSS_COLORARG1, s.colorArg1, old.colorArg1);
  send(D3DTSS_COLORARG2, s.colorArg2, old.colorArg2);
  send(D3DTSS_COLOROP, s.colorOp, old.colorOp);
}

void StoreStage(D3D9StageRecord& applied, const D3D9StageRecord& s) {
  const intptr_t texture = applied.texture;
  auto keep = [](int16_t& a, int16_t v) {
    if (v != -1) a = v;
  };
  if (s.texCoordIndex != -1) applied.texCoordIndex = s.texCoordIndex;
  if (s.resultTemp != -1) applied.resultTemp = s.resultTemp;
  keep(applied.alphaArg1, s.alphaArg1);
  keep(applied.alphaArg2, s.alphaArg2);
  keep(applied.alphaOp, s.alphaOp);
  keep(applied.colorArg1, s.colorArg1);
  keep(applied.colorArg2, s.colorArg2);
  keep(applied.colorOp, s.colorOp);
  applied.texture = texture;
}

void ApplyBlend(const D3D9BlendDesc& d, int keepShader, bool shaderPath, IDirect3DPixelShader9* shader) {
  D3D9BlendDesc& a = Graphics_D3D9_StateCache.applied;
  const bool force = Graphics_D3D9_DrawState.force != 0;
  auto header = [&](int& applied, int value, D3DRENDERSTATETYPE state, bool leaveAllowed) {
    if (leaveAllowed && value == -1) {
      if (force && applied > 1) SendRs(state, applied);
      return;
    }
    if (force || applied != value) {
      SendRs(state, value);
      applied = value;
    }
  };
  header(a.alphaFunc, d.alphaFunc, D3DRS_ALPHAFUNC, false);
  header(a.alphaRef, d.alphaRef, D3DRS_ALPHAREF, false);
  header(a.alphaTestEnable, d.alphaTestEnable, D3DRS_ALPHATESTENABLE, false);
  header(a.alphaBlendEnable, d.alphaBlendEnable, D3DRS_ALPHABLENDENABLE, false);
  if (!shaderPath && (force || a.textureFactor != d.textureFactor)) {
    SendRs(D3DRS_TEXTUREFACTOR, static_cast<int>(d.textureFactor));
    a.textureFactor = d.textureFactor;
  }
  // Pixel c5: the factor as the shaders read it, blue, green, red, alpha.
  const float factor[4] = {static_cast<float>(d.textureFactor & 0xFF) / 255.0f,
                           static_cast<float>((d.textureFactor >> 8) & 0xFF) / 255.0f,
                           static_cast<float>((d.textureFactor >> 16) & 0xFF) / 255.0f,
                           static_cast<float>(d.textureFactor >> 24) / 255.0f};
  if (force || std::memcmp(Graphics_D3D9_StateCache.textureFactor, factor, sizeof factor) != 0) {
    std::memcpy(Graphics_D3D9_StateCache.textureFactor, factor, sizeof factor);
    Graphics_D3D9_ShaderConstant_Set(&Graphics_D3D9_ShaderConstantManager, 3, 0, 5, factor, 1, 1);
  }
  header(a.srcBlend, d.srcBlend, D3DRS_SRCBLEND, true);
  header(a.destBlend, d.destBlend, D3DRS_DESTBLEND, true);
  header(a.blendOp, d.blendOp, D3DRS_BLENDOP, true);
  header(a.separateAlphaEnable, d.separateAlphaEnable, D3DRS_SEPARATEALPHABLENDENABLE, false);
  header(a.srcBlendAlpha, d.srcBlendAlpha, D3DRS_SRCBLENDALPHA, true);
  header(a.destBlendAlpha, d.destBlendAlpha, D3DRS_DESTBLENDALPHA, true);
  header(a.blendOpAlpha, d.blendOpAlpha, D3DRS_BLENDOPALPHA, true);
  if (!keepShader && !shaderPath) Graphics_D3D9_StateCache_ClearPixelShader(0);
  if (!keepShader && shaderPath) Graphics_D3D9_StateCache_SetPixelShader(shader, 1);
  for (int i = 0; i < kD3D9StageCount; ++i) {
    D3D9StageRecord& old = a.stages[i];
    if (i < d.stageCount) {
      const D3D9StageRecord& s = d.stages[i];
      if (force || old.texture != s.texture) {
        D3D9Api_Device_SetTexture(i, AsTexture(s.texture));
        if (i < 4) D3D9Api_Device_SetTexture(D3DVERTEXTEXTURESAMPLER0 + i, AsTexture(s.texture));
        old.texture = s.texture;
      }
      if (s.texCoordIndex != -1 && (force || old.texCoordIndex != s.texCoordIndex))
        D3D9Api_Device_SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, s.texCoordIndex);
      if (!keepShader && !shaderPath) {
        SendStage(i, s, old, force);
        StoreStage(old, s);
      } else if (s.texCoordIndex != -1) {
        // The stage states were not sent: the applied record keeps what the device has.
        old.texCoordIndex = s.texCoordIndex;
      }
    } else {
      if (old.texture || force) {
        D3D9Api_Device_SetTexture(i, nullptr);
        if (i < 4) D3D9Api_Device_SetTexture(D3DVERTEXTEXTURESAMPLER0 + i, nullptr);
        old.texture = 0;
      }
      if (force && !shaderPath && !keepShader) {
        const D3D9StageRecord off{0, -1, 0, d3d9ta::Diffuse, d3d9ta::Diffuse, d3d9top::Disable, d3d9ta::Diffuse,
                                  d3d9ta::Diffuse, d3d9top::Disable};
        SendStage(i, off, old, true);
        StoreStage(old, off);
      }
    }
  }
  a.stageCount = d.stageCount;
}

// The shadow maps of the three use slots go to stages 8 to 10, sampled clamped and linearly;
// the stages between the program's and those stay disabled.
void BindShadowMaps(D3D9BlendDesc* d) {
  if (ShadowMapUse.useCount <= 0) return;
  const D3D9StageRecord off{0, -1, 0, d3d9ta::Diffuse, d3d9ta::Diffuse, d3d9top::Disable, d3d9ta::Diffuse,
                            d3d9ta::Diffuse, d3d9top::Disable};
  for (int s = 0; s < kShadowMapSlots; ++s) {
    const int stage = kD3D9ShadowMapFirstStage + s;
    IDirect3DTexture9* texture = Graphics_D3D9_ShadowMapTexture(ShadowMapUse.slots[s]);
    if (!texture) {
      if (stage < d->stageCount) d->stages[stage].texture = 0;
      continue;
    }
    for (int i = d->stageCount; i < stage; ++i) d->stages[i] = off;
    d->stages[stage] = off;
    d->stages[stage].texture = reinterpret_cast<intptr_t>(texture);
    if (d->stageCount <= stage) d->stageCount = stage + 1;
    Graphics_D3D9_StateCache_SetTextureAddress(D3DTADDRESS_CLAMP, stage);
    Graphics_D3D9_StateCache_SetSamplerState(stage, 16, D3DTEXF_LINEAR);
    Graphics_D3D9_StateCache_SetSamplerState(stage, 17, D3DTEXF_LINEAR);
    Graphics_D3D9_StateCache_SetSamplerState(stage, 18, D3DTEXF_LINEAR);
  }
}

}  // namespace

int Graphics_D3D9_StateCache_ApplyBlendDesc(const D3D9BlendDesc* desc, int keepShader, int resolveHandles,
                                            int allowShader) {
  if (!D3D9Api.device) return -1;
  (void)resolveHandles;
  D3D9BlendDesc derived{};
  bool shaderPath = false;
  IDirect3DPixelShader9* shader = nullptr;
  if (!desc) {
    // A new texture alone must reach its stage too: without this the next graph drew with the
    // texture of the one before.
    if (!Graphics_D3D9_DrawState.force && !Graphics_D3D9_DrawState.reselect && !Graphics_D3D9_DrawState.textureChanged) {
      if (!Graphics_D3D9_DrawState.userDesc) return -1;
      Graphics_D3D9_DrawState.userDesc = 0;
      Graphics_D3D9_DrawState.reselect = 1;
    }
    Graphics_D3D9_DrawState.userDesc = 0;
    Graphics_D3D9_DrawState.reselect = 0;
    Graphics_D3D9_DrawState.textureChanged = 0;
    Graphics_D3D9_DrawState.changed = 1;
    Derive(&derived, &shaderPath, &shader, allowShader);
    desc = &derived;
    Graphics_D3D9_VertexBatch_SetColumn(!Graphics_D3D9_DrawState.texture ? 0 : Graphics_D3D9_DrawState.blendTexture ? 2 : 1);
    // One stage more than the program uses is applied so that the next stage is disabled.
    if (derived.stageCount < kD3D9StageCount) {
      D3D9StageRecord& next = derived.stages[derived.stageCount];
      next.texture = 0;
      next.texCoordIndex = derived.stageCount;
      next.resultTemp = -1;
      next.alphaOp = d3d9top::Disable;
      next.colorOp = d3d9top::Disable;
      ++derived.stageCount;
    }
    if (derived.stageCount != Graphics_D3D9_StateCache.applied.stageCount) {
      const int saved = Graphics_D3D9_DrawState.force;
      Graphics_D3D9_DrawState.force = 1;
      if (Graphics_D3D9_StateCache.drawMode >= 0 && Graphics_D3D9_StateCache.drawMode <= 2) Graphics_D3D9_StateCache_SetDrawMode(Graphics_D3D9_StateCache.drawMode);
      Graphics_D3D9_StateCache_SetMaxAnisotropy(Graphics_D3D9_StateCache.anisotropyAll > 0 ? Graphics_D3D9_StateCache.anisotropyAll : 1, -1);
      Graphics_D3D9_DrawState.force = saved;
    }
    BindShadowMaps(&derived);
  }
  ApplyBlend(*desc, keepShader, shaderPath, shader);
  return 0;
}

int Graphics_D3D9_StateCache_SetUserBlend(const D3D9BlendDesc* desc, int keepShader, int resolveHandles,
                                          int allowShader) {
  FlushVertexBatch(0);
  Graphics_D3D9_StateCache_ApplyBlendDesc(desc, keepShader, resolveHandles, allowShader);
  Graphics_D3D9_DrawState.reselect = 1;
  Graphics_D3D9_DrawState.userDesc = 1;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

}  // namespace VaDed
