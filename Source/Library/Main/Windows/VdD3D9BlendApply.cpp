// Turning the draw state (or a caller's description) into textures per stage, texture-stage
// states, alpha test, alpha blending and the texture factor, sending only what changed.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "VdD3D9Api.h"
#include "VdGraphicsBlendTable.h"
#include "VdGraphicsBackend.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Settings.h"
#include "VdD3D9Shader.h"
#include "VdD3D9ShadowMap.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdModel.h"
#include "VdShadowMap.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"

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

// Stage 0's colour of a texture drawn alone takes the texture factor in place of the texture.
void IgnoreTextureColourAlone(D3D9StageRecord& s0) {
  if (s0.colorArg1 == d3d9ta::Texture) s0.colorArg1 = d3d9ta::TFactor;
  if (s0.colorArg1 == (d3d9ta::Texture | d3d9ta::Complement)) s0.colorArg1 = d3d9ta::TFactor | d3d9ta::Complement;
}

// The wipe's texture stage passes on what the stages before it made in place of the texture's colour.
void IgnoreTextureColourWipe(D3D9StageRecord& s) {
  using namespace d3d9top;
  if (s.colorOp == SelectArg1 && s.colorArg1 == d3d9ta::Texture) {
    s.colorArg1 = d3d9ta::Current;
  } else if (s.colorOp == SelectArg1 && s.colorArg1 == (d3d9ta::Texture | d3d9ta::Complement)) {
    s.colorArg1 = d3d9ta::Current | d3d9ta::Complement;
  } else if ((s.colorOp == Modulate || s.colorOp == Modulate2x || s.colorOp == Modulate4x) &&
             s.colorArg1 == d3d9ta::Texture) {
    s.colorOp = SelectArg2;
  }
}

// The border wipe (kind 1) with border p and range r: a hard border tests the blend value against
// p; a soft one steps the blend value down by a factor and scales it up by one, two or four, so
// that the alpha climbs from 0 to 1 over the range.
void BorderWipe(D3D9BlendDesc* d, int p, int r, bool alphaFlag) {
  if (r <= 1) {
    d->alphaTestEnable = 1;
    d->alphaFunc = D3DCMP_GREATEREQUAL;
    d->alphaRef = p == 0 && alphaFlag ? 1 : p;
    d->alphaBlendEnable = 0;
    d->textureFactor = 0x00FFFFFF;
    return;
  }
  d->alphaTestEnable = 0;
  d->alphaBlendEnable = 1;
  const int s = r > 128 ? 1 : r > 64 ? 2 : 4;
  const int n = s == 1 ? 512 : s == 2 ? 768 : 1280;
  const int q = s == 1 ? 256 : s == 2 ? 512 : 1024;
  const int u = n - p * n / 255;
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

// Derives the description of the draw state. On the shader path *shader is the library's 2-D
// pixel shader that stands for the program; a draw through a blend graph always takes the program.
void Derive(D3D9BlendDesc* d, bool* shaderPath, IDirect3DPixelShader9** shader, int allowShader) {
  const D3D9DrawStateRecord& S = Graphics_D3D9_DrawState;
  const bool hasTexture = S.texture != nullptr;
  const bool hasBlend = S.blendTexture != nullptr;
  const bool alphaFlag = S.alphaA || S.alphaB;
  const int h = S.alphaA ? 1 : S.alphaB ? 2 : (Graphics_D3D9_StateCache.zEnable && !hasBlend) ? 2 : 0;
  // A wipe at its end shows nothing; every other draw shows again, so the flag follows each
  // derivation (what was batched under the old value is drawn under it).
  const int skip = hasTexture && hasBlend && S.blendKind == 1 && S.blendBorder == 255 ? 1 : 0;
  if (Graphics_D3D9_VertexBatch.skipDraw != skip) {
    FlushVertexBatch(0);
    Graphics_D3D9_VertexBatch.skipDraw = skip;
  }
  *shaderPath = GraphicsState.shadersAvailable && allowShader && !hasBlend && !D3D9Settings.shadersOffForTesting;
  int m = S.blendMode;
  if (m == 0) {
    if (GraphicsState.draw.drawTargetKind != 0) m = 14;
    if (hasTexture && ((hasBlend && (S.blendKind == 1 || alphaFlag)) || (!hasBlend && S.alphaA))) m = 1;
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
    // Any code out of the map's range turns blending off rather than reading past the map.
    GraphicsBlendRow custom{};
    if (Graphics_CustomBlendRow(S.customBlend, &custom)) {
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
  // Switched off, the test keeps its reference and function.
  d->alphaRef = Graphics_D3D9_StateCache.applied.alphaRef;
  d->alphaFunc = Graphics_D3D9_StateCache.applied.alphaFunc;
  const int variant = row.variant;
  if (*shaderPath) *shader = Graphics_D3D9_Select2DPixelShader(hasTexture, variant, S.ignoreColor, h == 0);
  if (!*shader) *shaderPath = false;
  auto copyProgram = [&](int programCase) {
    const D3D9StageProgram& p =
        Graphics_D3D9_StageProgramTable[D3D9StageProgramIndex(variant, programCase, S.useVertexColor, S.useVertexAlpha, h)];
    for (int i = 0; i < kD3D9StageCount; ++i) d->stages[i] = p[i];
    d->stageCount = static_cast<int>(p[0].texture);
    d->stages[0].texture = 0;
  };
  const intptr_t tex = reinterpret_cast<intptr_t>(S.texture);
  const intptr_t blend = reinterpret_cast<intptr_t>(S.blendTexture);
  if (hasTexture && !hasBlend) {
    copyProgram(0);
    if (S.ignoreColor) IgnoreTextureColourAlone(d->stages[0]);
    if (S.alphaB) {
      d->alphaTestEnable = 1;
      d->alphaFunc = D3DCMP_GREATER;
      d->alphaRef = 16;
    } else if (d->alphaBlendEnable && row.defaultAlphaTest) {
      d->alphaTestEnable = 1;
      d->alphaFunc = D3DCMP_GREATER;
      d->alphaRef = 0;
    }
    d->stages[0].texture = tex;
  } else if (hasTexture) {
    *shaderPath = false;
    *shader = nullptr;
    // The programs cover kinds 0 to 2; any other kind is drawn as kind 2, as the stage choice below
    // and the texture re-binding already take it.
    copyProgram(S.blendKind == 0 || S.blendKind == 1 ? 1 + S.blendKind : 3);
    if (S.blendKind == 0) {
      if (alphaFlag || d->alphaBlendEnable) {
        d->alphaTestEnable = 1;
        d->alphaFunc = D3DCMP_GREATER;
        d->alphaRef = 0;
      }
      d->textureFactor = (static_cast<uint32_t>(S.blendRatio) << 24) | 0xFFFFFF;
      d->stages[0].texture = blend;
      d->stages[1].texture = tex;
      d->stages[3].texture = tex;
      if (S.ignoreColor) {
        d->stages[0].colorOp = d3d9top::SelectArg1;
        d->stages[0].colorArg1 = d3d9ta::Diffuse;
        for (int i = 1; i < (d->stageCount == 3 ? 3 : 2); ++i) {
          d->stages[i].colorOp = d3d9top::SelectArg1;
          d->stages[i].colorArg1 = d3d9ta::Current;
        }
      }
    } else if (S.blendKind == 1) {
      BorderWipe(d, S.blendBorder, S.blendRange, alphaFlag);
      const int textureStage = S.alphaA ? 2 : 1;
      d->stages[0].texture = blend;
      d->stages[textureStage].texture = tex;
      if (S.ignoreColor) IgnoreTextureColourWipe(d->stages[textureStage]);
    } else {
      if (d->alphaBlendEnable) {
        d->alphaTestEnable = 1;
        d->alphaFunc = D3DCMP_GREATER;
        d->alphaRef = 0;
      }
      d->stages[0].texture = tex;
      d->stages[1].texture = blend;
      if (S.ignoreColor) d->stages[0].colorArg1 = d3d9ta::Diffuse;
    }
  } else if (!*shaderPath && m == 3 && !D3D9Backend.blendOp) {
    d->stages[0] = {0, 0, 0, -1, d3d9ta::Diffuse, d3d9top::SelectArg2, d3d9ta::Diffuse, -1, d3d9top::SelectArg1};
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
  if (S.alphaTestMode != -1) {
    d->alphaTestEnable = 1;
    d->alphaFunc = S.alphaTestMode;
    d->alphaRef = S.alphaTestRef;
  }
  if (S.keepDestAlpha) {
    d->separateAlphaEnable = 1;
    d->srcBlendAlpha = D3DBLEND_ZERO;
    d->destBlendAlpha = D3DBLEND_ONE;
    d->blendOpAlpha = D3DBLENDOP_ADD;
  }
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
        old.texture = 0;
      }
      // The vertex samplers of the unused stages are emptied whatever their stage held.
      if (i < 4) D3D9Api_Device_SetTexture(D3DVERTEXTEXTURESAMPLER0 + i, nullptr);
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

// The shadow maps of the three use slots go to stages 8 to 10, sampled clamped and linearly
// (only shaders read them). The stages between the program's and those are disabled and
// otherwise left as they are, as a program's unused stages are.
void BindShadowMaps(D3D9BlendDesc* d) {
  if (ShadowMapUse.useCount <= 0) return;
  const D3D9StageRecord off{0, -1, -1, -1, -1, d3d9top::Disable, -1, -1, d3d9top::Disable};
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

// A stage's texture, on its vertex sampler too for stages 0 to 3, where it differs.
void BindStageTexture(int stage, IDirect3DTexture9* texture) {
  D3D9StageRecord& applied = Graphics_D3D9_StateCache.applied.stages[stage];
  const intptr_t value = reinterpret_cast<intptr_t>(texture);
  if (applied.texture == value && !Graphics_D3D9_DrawState.force) return;
  D3D9Api_Device_SetTexture(stage, texture);
  if (stage < 4) D3D9Api_Device_SetTexture(D3DVERTEXTEXTURESAMPLER0 + stage, texture);
  applied.texture = value;
}

// The draw state's texture and blend texture on the stages the derived program reads them from.
void RebindTextures() {
  const D3D9DrawStateRecord& S = Graphics_D3D9_DrawState;
  if (!S.blendTexture) {
    BindStageTexture(0, S.texture);
  } else if (S.blendKind == 0) {
    BindStageTexture(0, S.blendTexture);
    BindStageTexture(1, S.texture);
    BindStageTexture(3, S.texture);
  } else if (S.blendKind == 1) {
    BindStageTexture(0, S.blendTexture);
    BindStageTexture(S.alphaA ? 2 : 1, S.texture);
  } else {
    BindStageTexture(0, S.texture);
    BindStageTexture(1, S.blendTexture);
  }
}

// A caller's stage texture given as a handle: a graph's first drawn tile (its load completed
// first), a shadow map's depth texture; any other value leaves the stage empty.
intptr_t StageHandleTexture(intptr_t value) {
  if (value <= 0 || value > INT32_MAX) return 0;
  const int handle = static_cast<int>(value);
  const GraphEntry* entry = Gfx_FindGraphEntry(handle, 0);
  if (!entry) {
    const ShadowMapEntry* map = Gfx_FindShadowMap(handle);
    return map ? reinterpret_cast<intptr_t>(map->d3d9.texture) : 0;
  }
  if (!entry->origImage || !entry->origImage->format.inTextures) return 0;
  const TextureTile* tile = entry->drawTileCount > 0 && entry->drawTiles[0].tile ? entry->drawTiles[0].tile
                            : entry->origImage->tileCount > 0                    ? &entry->origImage->tiles[0]
                                                                                 : nullptr;
  return reinterpret_cast<intptr_t>(Graphics_D3D9_TileBaseTexture(tile));
}

}  // namespace

int Graphics_D3D9_StateCache_ApplyBlendDesc(const D3D9BlendDesc* desc, int keepShader, int resolveHandles,
                                            int allowShader) {
  if (!D3D9Api.device) return -1;
  D3D9BlendDesc derived{};
  bool shaderPath = false;
  IDirect3DPixelShader9* shader = nullptr;
  if (!desc) {
    D3D9DrawStateRecord& S = Graphics_D3D9_DrawState;
    if (!S.force && !S.reselect) {
      // Only the textures moved: a caller's description replaced them, or the draw bound another
      // texture of the same kind (without this the graph drew with the texture of the one before).
      if (!S.userDesc && !S.textureChanged) return -1;
      RebindTextures();
      S.userDesc = 0;
      S.textureChanged = 0;
      S.changed = 1;
      return 0;
    }
    Graphics_D3D9_DrawState.userDesc = 0;
    Graphics_D3D9_DrawState.reselect = 0;
    Graphics_D3D9_DrawState.textureChanged = 0;
    Graphics_D3D9_DrawState.changed = 1;
    Derive(&derived, &shaderPath, &shader, allowShader);
    desc = &derived;
    Graphics_D3D9_VertexBatch_SetColumn(!Graphics_D3D9_DrawState.texture ? 0 : Graphics_D3D9_DrawState.blendTexture ? 2 : 1);
    // One stage more than the program uses is applied so that the next stage is disabled; its
    // coordinate index is the program's (left alone after the used stages).
    if (derived.stageCount < kD3D9StageCount) {
      D3D9StageRecord& next = derived.stages[derived.stageCount];
      next.texture = 0;
      next.resultTemp = -1;
      next.alphaOp = d3d9top::Disable;
      next.colorOp = d3d9top::Disable;
      ++derived.stageCount;
    }
    if (derived.stageCount != Graphics_D3D9_StateCache.applied.stageCount) {
      // Stored first: the anisotropy walks the samplers of the new count.
      Graphics_D3D9_StateCache.applied.stageCount = derived.stageCount;
      const int saved = Graphics_D3D9_DrawState.force;
      Graphics_D3D9_DrawState.force = 1;
      if (Graphics_D3D9_StateCache.drawMode >= 0 && Graphics_D3D9_StateCache.drawMode <= 2) Graphics_D3D9_StateCache_SetDrawMode(Graphics_D3D9_StateCache.drawMode);
      Graphics_D3D9_StateCache_SetMaxAnisotropy(Graphics_D3D9_StateCache.anisotropyAll > 0 ? Graphics_D3D9_StateCache.anisotropyAll : 1, -1);
      Graphics_D3D9_DrawState.force = saved;
    }
    BindShadowMaps(&derived);
  } else if (resolveHandles) {
    derived = *desc;
    for (int i = 0; i < derived.stageCount && i < kD3D9StageCount; ++i)
      derived.stages[i].texture = StageHandleTexture(desc->stages[i].texture);
    desc = &derived;
  }
  ApplyBlend(*desc, keepShader, shaderPath, shader);
  return 0;
}

int Graphics_D3D9_StateCache_SetUserBlend(const D3D9BlendDesc* desc, int keepShader, int resolveHandles,
                                          int allowShader) {
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  Graphics_D3D9_StateCache_ApplyBlendDesc(desc, keepShader, resolveHandles, allowShader);
  Graphics_D3D9_DrawState.reselect = 1;
  Graphics_D3D9_DrawState.userDesc = 1;
  Graphics_D3D9_DrawState.changed = 1;
  return 0;
}

}  // namespace VaDed
