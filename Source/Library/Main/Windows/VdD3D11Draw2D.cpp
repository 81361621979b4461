// The 2-D draw preparation, shader choice and draw bodies of the Direct3D 11 back end.
#include "VdD3D11Draw2D.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "VdGraphicsBackend.h"
#include "VdD3D11Batch.h"
#include "VdD3D11BlendGraph.h"
#include "VdD3D11Depth.h"
#include "VdD3D11Rotate.h"
#include "VdD3D11Platform.h"
#include "VdD3D11Shader.h"
#include "VdD3D11ShadowMap.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphicsBlendTable.h"
#include "VdGraphicsDrawSettingsExtra.h"
#include "VdGraphicsTextureAlpha.h"
#include "VdLight.h"
#include "VdModel.h"

namespace VaDed {

D3D11DrawState D3D11Draw;

namespace {

D3D11DrawState& S = D3D11Draw;

// The pixel base constants' ignore-colour float3 and ignore-alpha float after it.
constexpr int kIgnoreTexelOffset = 48;
// The pixel base constants' shader integer flag.
constexpr int kPSIntFlagOffset = 36;

void FlushPendingDrawing() {
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
}

// Rule of the setters below: -1 without a device, 0 when the value is recorded already, else 1
// after the queued drawing went out.
template <typename Same>
int BeginSet(Same same) {
  if (D3D11Api.device == nullptr) return -1;
  if (!Graphics_D3D11_StateCache.forceRefresh && same()) return 0;
  FlushPendingDrawing();
  return 1;
}

}  // namespace

int Graphics_D3D11_DrawState_SetAlphaTest(int mode, int reference) {
  const int r = BeginSet([&] { return mode == S.alphaTestMode && reference == S.alphaTestRef; });
  if (r <= 0) return r;
  S.alphaTestMode = mode;
  S.alphaTestRef = reference;
  S.changed = 1;
  S.reselect = 1;
  return 0;
}

int Graphics_D3D11_DrawState_SetBlendMode(int mode, const int custom[7], int alphaTestTexture, int textureAlphaBlend) {
  const int r = BeginSet([&] {
    return mode == S.blendMode && std::equal(custom, custom + 7, S.blendCustom) &&
           alphaTestTexture == S.alphaTestTexture && textureAlphaBlend == S.textureAlphaBlend;
  });
  if (r <= 0) return r;
  S.blendMode = mode;
  std::copy(custom, custom + 7, S.blendCustom);
  S.alphaTestTexture = alphaTestTexture;
  S.textureAlphaBlend = textureAlphaBlend;
  S.changed = 1;
  S.reselect = 1;
  return 0;
}

int Graphics_D3D11_DrawState_SetKeepDestAlpha(int flag) {
  const int r = BeginSet([&] { return flag == S.keepDestAlpha; });
  if (r <= 0) return r;
  S.keepDestAlpha = flag;
  S.changed = 1;
  S.reselect = 1;
  return 0;
}

int Graphics_D3D11_DrawState_SetIgnoreTextureColor(int flag) {
  const int r = BeginSet([&] { return flag == S.ignoreColor; });
  if (r <= 0) return r;
  S.ignoreColor = flag;
  S.reselect = 1;
  const float value = flag ? 1.0f : 0.0f;
  const float values[3] = {value, value, value};
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kIgnoreTexelOffset, values, sizeof values);
  return 0;
}

int Graphics_D3D11_DrawState_SetPSIntFlag(int flag) {
  const int r = BeginSet([&] { return flag == S.psIntFlag; });
  if (r <= 0) return r;
  S.psIntFlag = flag;
  S.reselect = 1;
  const int32_t value = flag ? 1 : 0;
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kPSIntFlagOffset, &value, sizeof value);
  return 0;
}

int Graphics_D3D11_DrawState_Reset() {
  S = {};
  S.alphaTestMode = -1;
  S.changed = 1;
  S.reselect = 1;
  Graphics_D3D11_BlendGraphState_Reset();
  return 0;
}

int Graphics_D3D11_DrawState_SetTexture(ID3D11Texture2D* texture, ID3D11ShaderResourceView* view) {
  if (D3D11Api.device == nullptr) return -1;
  if (texture == S.texture && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  if (!Graphics_D3D11_StateCache.forceRefresh) FlushPendingDrawing();
  if ((texture == nullptr) != (S.texture == nullptr)) S.reselect = 1;
  S.texture = texture;
  S.textureView = view;
  S.textureChanged = 1;
  S.changed = 1;
  return 0;
}

void Graphics_D3D11_DrawState_DropTexture() {
  if (S.texture == nullptr && !Graphics_D3D11_StateCache.forceRefresh) return;
  if (S.texture != nullptr) S.reselect = 1;
  S.textureChanged = 1;
  S.texture = nullptr;
  S.textureView = nullptr;
  S.changed = 1;
}

int Graphics_D3D11_DrawState_SetIgnoreTextureAlpha(int flag) {
  if (D3D11Api.device == nullptr) return -1;
  if (flag == S.ignoreTextureAlpha && !Graphics_D3D11_StateCache.forceRefresh) return 0;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  S.ignoreTextureAlpha = flag;
  S.reselect = 1;
  const float value = flag ? 1.0f : 0.0f;
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kIgnoreTexelOffset + 12, &value, sizeof value);
  return 0;
}

void Graphics_D3D11_DrawState_WriteTexelConstants() {
  const bool white = S.texture == nullptr;
  const float colour = white || S.ignoreColor ? 1.0f : 0.0f;
  const float values[4] = {colour, colour, colour, white || S.ignoreTextureAlpha ? 1.0f : 0.0f};
  const Graphics_D3D11_ConstantBufferRecord* record = D3D11BaseConstants[kD3D11PixelBaseConstants];
  // Written only on a change, so that a run of 3-D draws uploads the buffer once.
  if (record != nullptr && std::memcmp(record->shadow + kIgnoreTexelOffset, values, sizeof values) == 0) return;
  Graphics_D3D11_WriteConstants(kD3D11PixelBaseConstants, kIgnoreTexelOffset, values, sizeof values);
}

int Graphics_D3D11_Select2DShaders() {
  if (D3D11Api.device == nullptr) return -1;
  S.reselect = 0;
  S.textureChanged = 0;
  S.changed = 1;
  int mode = S.blendMode;
  const bool blendTexture = D3D11BlendGraph.texture != nullptr;
  const bool textureAlpha = S.textureAlphaBlend || S.alphaTestTexture;
  if (mode == 0) {
    if (GraphicsState.draw.drawTargetKind != 0) mode = 14;
    if (S.texture != nullptr &&
        (blendTexture ? D3D11BlendGraph.kind == 1 || textureAlpha : S.textureAlphaBlend != 0)) {
      mode = 1;
    }
  } else if (mode == 3) {
    mode = 16;
  }
  const GraphicsBlendRow row = Graphics_BlendRowFor(mode, S.blendCustom);
  const int c = S.ignoreColor ? 1 : 0;
  ID3D11PixelShader* shader = nullptr;
  // The draw's resources go to the device in one call, from slot 0 to the last one used.
  ID3D11ShaderResourceView* resources[kD3D11DrawResourceSlots] = {};
  int resourceCount = 0;
  if (S.texture == nullptr) {
    const bool on = S.alphaTestMode != -1;
    const int ach = on && S.alphaTestMode != 5 ? 1 : 0;
    Graphics_D3D11_SetAlphaTestState(on, S.alphaTestMode, S.alphaTestRef);
    shader = D3D11BaseShaders.noTex[D3D11NoTexShaderIndex(row.variant, ach)];
    Graphics_D3D11_VertexBatch.column = kD3D11ColumnNoTex;
    Graphics_D3D11_VertexBatch.skipDraw = 0;
  } else if (blendTexture) {
    shader = Graphics_D3D11_ChooseBlendGraphShader(row.variant, c, textureAlpha ? 0 : 1, mode, resources);
    resourceCount = 2;
  } else {
    const int t = (textureAlpha || Graphics_D3D11_StateCache.depthDesc.DepthEnable) ? 0 : 1;
    int ach = 0;
    if (S.alphaTestMode == -1) {
      // A keyed texture drops the faint fringe its key leaves; a blending row keeps out only the
      // texels of alpha 0.
      if (S.alphaTestTexture) {
        Graphics_D3D11_SetAlphaTestState(true, 5, 16);
      } else {
        Graphics_D3D11_SetAlphaTestState(row.enable && row.defaultAlphaTest, 5, 0);
      }
    } else {
      Graphics_D3D11_SetAlphaTestState(true, S.alphaTestMode, S.alphaTestRef);
      ach = S.alphaTestMode != 5 ? 1 : 0;
    }
    shader = D3D11BaseShaders.tex[D3D11TexShaderIndex(0, row.variant, c, t, ach)];
    Graphics_D3D11_VertexBatch.column = kD3D11ColumnTex;
    Graphics_D3D11_VertexBatch.skipDraw = 0;
    resources[0] = S.textureView;
    resourceCount = 1;
  }
  if (Graphics_D3D11_VertexBatch.buffer != nullptr && Graphics_D3D11_VertexBatch.mapped == nullptr) Graphics_D3D11_FlushVertexBatch(0);
  Graphics_D3D11_AddShadowMapResources(resources, &resourceCount);
  if (resourceCount > 0) Graphics_D3D11_StateCache_SetPSShaderResources(0, resourceCount, resources);
  Graphics_D3D11_StateCache_SetBlendMode(mode, S.blendCustom, S.keepDestAlpha);
  if (shader != Graphics_D3D11_StateCache.pixelShader) Graphics_D3D11_StateCache_SetPixelShader(shader, 1);
  return 0;
}

namespace {

// The 3-D settings a draw's flags ask for: lighting with the front end's material and colour
// sources (0x200), the highlight (0x400), the first or second depth settings (0x800), the fill
// mode, fog (0x80) and the cull mode (0x4000); each setter runs only when the cache differs.
void PrepareDraw3DSettings(int flags) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  const D3D11StateCacheRecord& C = Graphics_D3D11_StateCache;
  if ((flags & 0x200) && !Lights.lightingOff) {
    if (Lights.lightsChanged) {
      Gfx_ApplyLights();
    } else if (!C.lighting) {
      Graphics_D3D11_StateCache_SetLighting(1);
    }
  } else if (C.lighting) {
    Graphics_D3D11_StateCache_SetLighting(0);
  }
  if (d.materialChanged) {
    d.materialChanged = 0;
    D3D11MaterialRecord material{};
    for (int i = 0; i < 4; ++i) {
      material.diffuse[i] = d.materialDiffuse[i];
      material.ambient[i] = d.materialAmbient[i];
      material.specular[i] = d.materialSpecular[i];
      material.emissive[i] = d.materialEmissive[i];
    }
    material.power = d.materialPower;
    Graphics_D3D11_StateCache_SetMaterial(material);
  }
  const int diffuseSource = d.diffuseFromMaterial == 0 ? 1 : 0, specularSource = d.specularFromMaterial == 0 ? 1 : 0;
  if (C.diffuseSource != diffuseSource) Graphics_D3D11_StateCache_SetDiffuseSource(diffuseSource);
  if (C.specularSource != specularSource) Graphics_D3D11_StateCache_SetSpecularSource(specularSource);
  const int specular = (flags & 0x400) && !GraphicsDrawExtra.specularOff ? 1 : 0;
  if (C.specularEnable != specular) Graphics_D3D11_StateCache_SetSpecularEnable(specular);
  const int* depth = d.depthSettings[(flags & 0x800) ? 1 : 0];
  if (depth[0] != 0) {
    if (static_cast<int>(C.depthDesc.DepthEnable) != depth[0]) Graphics_D3D11_StateCache_SetZEnable(depth[0]);
    const int writing = C.depthDesc.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL ? 1 : 0;
    if (writing != (depth[1] != 0 ? 1 : 0)) Graphics_D3D11_StateCache_SetZWriteEnable(depth[1]);
    if (static_cast<int>(C.depthDesc.DepthFunc) != depth[2])
      Graphics_D3D11_StateCache_SetZFunc(static_cast<D3D11_COMPARISON_FUNC>(depth[2]));
    if (C.rasterizerDesc.DepthBias != depth[3]) Graphics_D3D11_StateCache_SetDepthBias(depth[3]);
  } else {
    if (C.depthDesc.DepthEnable) Graphics_D3D11_StateCache_SetZEnable(0);
    if (C.depthDesc.DepthWriteMask != D3D11_DEPTH_WRITE_MASK_ZERO) Graphics_D3D11_StateCache_SetZWriteEnable(0);
  }
  if (static_cast<int>(C.rasterizerDesc.FillMode) != d.fillMode && (d.fillMode == 2 || d.fillMode == 3))
    Graphics_D3D11_StateCache_SetFillMode(static_cast<D3D11_FILL_MODE>(d.fillMode));
  const int fog = (flags & 0x80) ? d.fogEnable : 0;
  if (C.fogEnable != fog) Graphics_D3D11_StateCache_SetFogEnable(fog);
  const int cull = C.rasterizerDesc.CullMode == D3D11_CULL_FRONT ? 2 : C.rasterizerDesc.CullMode == D3D11_CULL_BACK ? 1 : 0;
  const int wantedCull = (flags & 0x4000) ? d.cullMode : 0;
  if (cull != wantedCull) Graphics_D3D11_StateCache_SetCullMode(wantedCull);
}

// The samplers and the texture-coordinate transform: the front end's anisotropy for every sampler,
// its transform once after it was reset, and its address modes of all sixteen samplers where the
// draw's coordinates may leave the texture on purpose (0x1000); the other draws clamp samplers 0-3,
// so that a graph's edge texels never blend with the opposite edge.
void PrepareSamplers(int flags) {
  GraphicsDrawSettings& d = GraphicsState.draw;
  const D3D11StateCacheRecord& C = Graphics_D3D11_StateCache;
  if (C.maxAnisotropyAll != d.maxAnisotropy) Graphics_D3D11_StateCache_SetMaxAnisotropy(d.maxAnisotropy, -1);
  if (!d.texAddressTransformApplied) {
    Graphics_D3D11_StateCache_SetTexAddressTransform(d.texAddressTransformUse, d.texAddressTransform);
    d.texAddressTransformApplied = 1;
    S.changed = 1;
  }
  if (flags & 0x1000) {
    for (int i = 0; i < kSamplerCount && i < kD3D11SamplerSlots; ++i) {
      const auto u = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(d.textureAddressU[i]);
      const auto v = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(d.textureAddressV[i]);
      const D3D11_SAMPLER_DESC& desc = C.samplerDesc[i];
      if (u == v) {
        if (desc.AddressU != u || desc.AddressV != v) Graphics_D3D11_StateCache_SetTextureAddress(u, i);
        continue;
      }
      if (desc.AddressU != u) Graphics_D3D11_StateCache_SetTextureAddressU(u, i);
      if (desc.AddressV != v) Graphics_D3D11_StateCache_SetTextureAddressV(v, i);
    }
  } else {
    for (int i = 0; i < 4; ++i) {
      const D3D11_SAMPLER_DESC& desc = C.samplerDesc[i];
      if (desc.AddressU != D3D11_TEXTURE_ADDRESS_CLAMP || desc.AddressV != D3D11_TEXTURE_ADDRESS_CLAMP)
        Graphics_D3D11_StateCache_SetTextureAddress(D3D11_TEXTURE_ADDRESS_CLAMP, i);
    }
  }
}

}  // namespace

void Graphics_D3D11_PrepareDraw(int flags) {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  S.changed = 0;
  GraphicsState.settingsChanged = 0;
  PrepareDraw3DSettings(flags);
  // 0x100 leaves the blend mode, alpha test and 2-D shaders as the caller set them.
  if (!(flags & 0x100)) {
    const TextureAlphaUse alpha = Gfx_TextureAlphaUse(flags, d.blendMode, d.drawMode);
    const int A = alpha.blend, B = alpha.test;
    // The ignore-colour and keep-destination-alpha settings and mode 32's codes choose the shader and
    // the blend state as the blend mode does.
    const GraphicsDrawSettingsExtra& x = GraphicsDrawExtra;
    if (x.ignoreColor != S.ignoreColor) Graphics_D3D11_DrawState_SetIgnoreTextureColor(x.ignoreColor);
    if (x.keepDestAlpha != S.keepDestAlpha) Graphics_D3D11_DrawState_SetKeepDestAlpha(x.keepDestAlpha);
    if (d.blendMode != S.blendMode || !std::equal(std::begin(x.customBlend), std::end(x.customBlend), S.blendCustom) ||
        B != S.alphaTestTexture || A != S.textureAlphaBlend) {
      Graphics_D3D11_DrawState_SetBlendMode(d.blendMode, x.customBlend, B, A);
    }
    if (d.alphaTestMode != S.alphaTestMode || d.alphaTestRef != S.alphaTestRef)
      Graphics_D3D11_DrawState_SetAlphaTest(d.alphaTestMode, d.alphaTestRef);
    if (S.reselect || S.textureChanged || (GraphicsState.shadersAvailable && !Graphics_D3D11_StateCache.pixelShaderByLibrary)) {
      Graphics_D3D11_Select2DShaders();
    }
  }
  Graphics_D3D11_StateCache_SetDrawMode(d.drawMode);
  PrepareSamplers(flags);
  Graphics_D3D11_UpdateDrawColor();
  S.lastFlags = flags;
}

int Graphics_D3D11_SetDrawTarget(ID3D11Texture2D* texture, ID3D11RenderTargetView* view, const PixelRect& area) {
  if (D3D11Api.device == nullptr) return -1;
  // A target of another size than the depth buffer still bound is stored but not bound yet: the
  // depth buffer that goes with it comes next and binds both.
  Graphics_D3D11_StateCache_SetRenderTarget(texture, view, 0);
  if (Graphics_D3D11_BindDrawTargetDepth(nullptr) < 0 || Graphics_D3D11_StateCache_ApplyRenderTargets() < 0) return -1;
  return Graphics_D3D11_SetAreaTransform(area);
}

int Graphics_D3D11_SetAreaTransform(const PixelRect& area) {
  const float w = static_cast<float>(area.right - area.left), h = static_cast<float>(area.bottom - area.top);
  if (w <= 0 || h <= 0) return -1;
  FlushVertexBatch(0);
  Graphics_D3D11_StateCache_SetViewport({static_cast<float>(area.left), static_cast<float>(area.top), w, h, 0, 1});
  // Row order: clip x = 2 (x - left) / w - 1, clip y = 1 - 2 (y - top) / h.
  const float matrix[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0,
                            -1.0f - 2.0f * area.left / w, 1.0f + 2.0f * area.top / h, 0, 1};
  return Graphics_D3D11_StateCache_SetViewportMatrix(matrix);
}

namespace {

// Clamps a tile corner to the float draw area, moving its texture coordinates by the same distance:
// `texel` and `blendTexel` are the coordinate steps per screen pixel.
void ClampCornerD3D11(D3D11GraphCorner& c, float texelU, float texelV) {
  const float* af = GraphicsState.draw.drawAreaF;
  const D3D11BlendGraphState& b = D3D11BlendGraph;
  float dx = 0, dy = 0;
  if (c.x < af[0]) {
    dx = af[0] - c.x;
  } else if (c.x > af[2]) {
    dx = af[2] - c.x;
  }
  if (c.y < af[1]) {
    dy = af[1] - c.y;
  } else if (c.y > af[3]) {
    dy = af[3] - c.y;
  }
  c.x += dx;
  c.u += dx * texelU;
  c.bu += dx * b.invWidth;
  c.y += dy;
  c.v += dy * texelV;
  c.bv += dy * b.invHeight;
}

// The tiles as axis-aligned rectangles placed at (fx, fy) and scaled by (sx, sy); with `clip` each
// corner is clamped to the draw area and its texture coordinates moved with it.
void DrawTilesD3D11(GraphEntry* entry, GraphEntry* blend, float fx, float fy, float sx, float sy, bool clip) {
  Graphics_D3D11_WalkGraphTiles(entry, blend, [&](const GraphDrawTile& tile, D3D11GraphCorner (&corner)[4]) {
    const float left = corner[0].x * sx + fx, right = corner[1].x * sx + fx;
    const float top = corner[0].y * sy + fy, bottom = corner[2].y * sy + fy;
    const float xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
    const float texelU = 1.0f / (static_cast<float>(tile.tile->textureWidth) * sx);
    const float texelV = 1.0f / (static_cast<float>(tile.tile->textureHeight) * sy);
    for (int k = 0; k < 4; ++k) {
      corner[k].x = xs[k];
      corner[k].y = ys[k];
    }
    if (clip) {
      for (D3D11GraphCorner& c : corner) ClampCornerD3D11(c, texelU, texelV);
    }
  });
}

}  // namespace

int Graphics_D3D11_DrawGraphAt(int x, int y, float xf, float yf, GraphEntry* entry, GraphEntry* blendEntry,
                               int transparent, int intFlag) {
  if (D3D11Api.device == nullptr) return -1;
  if (entry->drawTileCount < 1) return 0;
  Graphics_D3D11_EnterGraphDraw(entry, Graphics_D3D11_GraphDrawFlags(entry, transparent, intFlag == 1));
  const PixelRect& area = GraphicsState.draw.drawArea;
  if (x >= area.right || x + entry->width <= area.left || y >= area.bottom || y + entry->height <= area.top) return 0;
  const bool inside = x >= area.left && y >= area.top && x + entry->width <= area.right &&
                      y + entry->height <= area.bottom;
  DrawTilesD3D11(entry, blendEntry, xf, yf, 1.0f, 1.0f, !inside);
  return 0;
}

int Graphics_D3D11_DrawGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                                      GraphEntry* entry, GraphEntry* blendEntry, int transparent, int intFlag) {
  if (D3D11Api.device == nullptr || x1 == x2 || y1 == y2) return -1;
  if (entry->drawTileCount < 1) return 0;
  Graphics_D3D11_EnterGraphDraw(
      entry, Graphics_D3D11_GraphDrawFlags(entry, transparent, intFlag != 0 && GraphicsState.draw.drawMode != 1));
  const float sx = (x2f - x1f) / entry->widthF, sy = (y2f - y1f) / entry->heightF;
  const int left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
  const PixelRect& area = GraphicsState.draw.drawArea;
  if (left >= area.right || right <= area.left || top >= area.bottom || bottom <= area.top) return 0;
  const bool inside = left >= area.left && top >= area.top && right <= area.right && bottom <= area.bottom;
  DrawTilesD3D11(entry, blendEntry, x1f, y1f, sx, sy, !inside);
  return 0;
}

// Part-of-image draws: the quads go through the batch as two triangles each, corners c0, c1, c2 and
// c3, c2, c1, in the draw colour; under a blend graph with the blend texture's coordinates too.
int Graphics_D3D11_DrawPolygonIndexed(const GfxPrimitiveRecord* record, GraphEntry* entry, GraphEntry* blendEntry) {
  if (D3D11Api.device == nullptr) return -1;
  if (entry->drawTileCount != 1) return -1;
  Graphics_D3D11_EnterGraphDraw(entry, Graphics_D3D11_GraphDrawFlags(entry, record->drawFlags, false));
  if (!Graphics_D3D11_BindGraphTile(entry, blendEntry, 0)) return 0;
  const bool blended = Graphics_D3D11_VertexBatch.column == kD3D11ColumnBlend;
  for (int i = 0; i < record->count; ++i) {
    const GfxPrimitiveQuad& quad = record->quads[i];
    float blendCoords[4][2] = {};
    if (blended) {
      Gfx_QuadListBlendCoords(quad, entry->drawTiles[0], blendEntry->drawTiles[0], D3D11BlendGraph.invWidth,
                              D3D11BlendGraph.invHeight, blendCoords);
    }
    D3D11GraphCorner corners[4];
    for (int k = 0; k < 4; ++k) {
      const GfxPrimitiveVertex& c = quad.corners[k];
      corners[k] = {c.x, c.y, c.u, c.v, blendCoords[k][0], blendCoords[k][1]};
    }
    Graphics_D3D11_AppendGraphQuad(corners);
  }
  return 0;
}

}  // namespace VaDed
