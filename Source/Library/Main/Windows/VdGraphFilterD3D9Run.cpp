// The run of a graph filter on Direct3D 9: the draw settings kept for the run, pass count and copy
// flag, the target of each pass (the destination or a cached work graph), the final copy into the
// destination, the filter shaders fetched by name, and one pass drawn as a screen-space quad.
#include <cstdio>
#include <cstring>
#include <string>

#include "VdArchiveDecoder.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Blend.h"
#include "VdD3D9Draw.h"
#include "VdD3D9Shader.h"
#include "VdD3D9ShaderConstant.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphFilterD3D9.h"
#include "VdGraphics.h"
#include "VdGraphicsApiObject.h"
#include "VdGraphicsBackend.h"
#include "VdGraphicsStart.h"
#include "VdHandle.h"
#include "VdLight.h"
#include "VdLog.h"
#include "VdModel.h"
#include "VdShader.h"
#include "VdShadowMap.h"

namespace VaDed {

namespace {

constexpr int kSizeClassesD3D9 = 18;
constexpr int kFilterArchiveCodePage = 932;
constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
constexpr DWORD kScaleFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX8;

// float flag x 32-bit-float flag x width class x height class x slot; an entry that is not a valid
// graph is empty.
int WorkTargetsD3D9[2][2][kSizeClassesD3D9][kSizeClassesD3D9][2];

// The settings of the run in progress (runs never nest).
FilterDrawSettings RunSettings;

struct ColourKind {
  int isFloat;
  int bits;
};

bool IsFloatFormat(int format, int* bits) {
  switch (format) {
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F:
      *bits = 16;
      return true;
    case D3DFMT_R32F:
    case D3DFMT_G32R32F:
    case D3DFMT_A32B32G32R32F:
      *bits = 32;
      return true;
    default:
      return false;
  }
}

int KindOf(int handle, ColourKind* kind) {
  if (handle == kBackScreenHandle) {
    *kind = {0, GraphicsState.colorBits};
    return 0;
  }
  const GraphEntry* entry = Gfx_FindGraphEntry(handle, 0);
  if (entry == nullptr) {
    // A shadow map holds 16-bit channels, floats when made so.
    const ShadowMapEntry* map = Gfx_FindShadowMap(handle);
    if (map == nullptr) return -1;
    *kind = {map->formatFlag ? 1 : 0, 16};
    return 0;
  }
  if (entry->origImage == nullptr) return -1;
  const OrigImage* image = entry->origImage;
  int bits = 0;
  if (IsFloatFormat(image->textureColorFormat, &bits)) {
    *kind = {1, bits};
  } else {
    *kind = {image->format.isFloat, image->format.channelBits};
  }
  return 0;
}

const TextureTile* FirstTileD3D9(const GraphEntry* entry) {
  if (entry == nullptr || entry->origImage == nullptr || !entry->origImage->format.inTextures) return nullptr;
  if (entry->drawTileCount > 0 && entry->drawTiles[0].tile != nullptr) return entry->drawTiles[0].tile;
  return entry->origImage->tileCount > 0 ? &entry->origImage->tiles[0] : nullptr;
}

// The first tile of a graph target; null for the screen or anything else.
const TextureTile* TargetTile(int handle) {
  const GraphEntry* entry = handle == kBackScreenHandle ? nullptr : Gfx_FindGraphEntry(handle, 0);
  if (entry == nullptr || entry->origImage == nullptr || entry->origImage->tileCount < 1) return nullptr;
  return &entry->origImage->tiles[0];
}

// A multisampled graph is drawn through its multisample surface, a shadow map into its own.
IDirect3DSurface9* TargetSurface(int handle) {
  if (handle == kBackScreenHandle)
    return D3D9Backend.subBackBufferSurface ? D3D9Backend.subBackBufferSurface : D3D9Backend.backBuffer;
  if (Gfx_FindGraphEntry(handle, 0) == nullptr) {
    const ShadowMapEntry* map = Gfx_FindShadowMap(handle);
    return map ? map->d3d9.surface : nullptr;
  }
  const TextureTile* tile = TargetTile(handle);
  if (tile == nullptr) return nullptr;
  if (IDirect3DSurface9* samples = Graphics_D3D9_TileMultisampleSurface(tile)) return samples;
  return Graphics_D3D9_TileSurface(tile);
}

// The quad vertex of a plain pass: position, two unread colours, source and blend coordinates.
struct QuadVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v, bu, bv;
};
static_assert(sizeof(QuadVertex) == 40, "the plain pass vertex is 40 bytes");

// Draws every texture tile of a graph at its place in a work graph, one strip of four vertices
// per tile, under the run's draw settings.
void CopyTilesInto(GraphEntry* source, int workGraph) {
  IDirect3DSurface9* target = TargetSurface(workGraph);
  if (source == nullptr || target == nullptr) return;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  Graphics_D3D9_ResolveBoundSamples(0);
  Graphics_D3D9_StateCache_SetRenderTarget(target, 0);
  Graphics_D3D9_EnsureSceneBegun();
  for (int i = 0; i < source->drawTileCount; ++i) {
    const GraphDrawVertex* corner = source->drawTiles[i].vertices;
    D3D9Vertex2D strip[4];
    for (int k = 0; k < 4; ++k)
      strip[k] = {corner[k].x - 0.5f, corner[k].y - 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, corner[k].u, corner[k].v};
    Graphics_D3D9_DrawVertexListForFilter(strip, 4, D3DPT_TRIANGLESTRIP, source, 1, 0, 0, 0, 0, i, 0);
  }
}

}  // namespace

bool Graphics_D3D9_FilterShadersUsable() {
  return D3D9Api.device != nullptr && D3D9Backend.pixelShader20 && GraphicsState.shadersAvailable;
}

// ---- draw settings ---------------------------------------------------------------------------------

void Graphics_D3D9_Filter_SaveDrawState(FilterDrawSettings* s, int runBlendMode) {
  const D3D9StateCacheRecord& cache = Graphics_D3D9_StateCache;
  const int slots = 8;
  for (int i = 0; i < 8; ++i) s->renderTargets[i] = i < slots ? cache.renderTargets[i] : nullptr;
  for (int i = 1; i < slots; ++i)
    if (s->renderTargets[i] != nullptr) Graphics_D3D9_StateCache_SetRenderTarget(nullptr, i);
  const GraphicsDrawSettings& d = GraphicsState.draw;
  s->depthSetting = d.drawPrepValue;
  s->blendMode = d.blendMode;
  s->blendParam = d.blendParam;
  s->drawMode = d.drawMode;
  s->alphaTestMode = d.alphaTestMode;
  s->alphaTestRef = d.alphaTestRef;
  s->fogEnable = d.fogEnable;
  s->lightingEnable = Lights.lightingOff ? 0 : 1;
  Gfx_SetDrawPrepValue(0);
  Gfx_SetBlendMode(runBlendMode == 0 ? 14 : runBlendMode, 255);
  Gfx_SetDrawMode(1);
  Gfx_SetAlphaTest(8, 0);
  Gfx_SetFogEnable(0);
  Gfx_SetLightingEnable(0);
  s->depthStencil = nullptr;
  if (GfxBackend_IsDeviceReady() && D3D9Api.device != nullptr) {
    if (D3D9Api_Device_GetDepthStencilSurface(&s->depthStencil) != D3D_OK) s->depthStencil = nullptr;
    D3D9Api_Device_SetDepthStencilSurface(nullptr);
  }
}

void Graphics_D3D9_Filter_RestoreDrawState(FilterDrawSettings* s) {
  if (GfxBackend_IsDeviceReady() && D3D9Api.device != nullptr) {
    D3D9Api_Device_SetDepthStencilSurface(s->depthStencil);
    if (s->depthStencil != nullptr) GraphicsApi_ReleaseObject(s->depthStencil);
  }
  s->depthStencil = nullptr;
  for (int i = 0; i < 8; ++i)
    if (s->renderTargets[i] != nullptr) Graphics_D3D9_StateCache_SetRenderTarget(s->renderTargets[i], i);
  D3D9DrawStateRecord& ds = Graphics_D3D9_DrawState;
  const int force = ds.force;
  ds.force = 1;
  const PixelRect& area = GraphicsState.draw.drawArea;
  Graphics_D3D9_StateCache_SetViewportRect(area.left, area.top, area.right, area.bottom);
  ds.force = force;
  Gfx_SetLightingEnable(s->lightingEnable);
  Gfx_SetFogEnable(s->fogEnable);
  Gfx_SetAlphaTest(s->alphaTestMode, s->alphaTestRef);
  Gfx_SetDrawMode(s->drawMode);
  Gfx_SetBlendMode(s->blendMode, s->blendParam);
  Gfx_SetDrawPrepValue(s->depthSetting);
  // The pass set the device's blend, stages and shaders itself: the next 2-D draw sets its own.
  ds.changed = 1;
  GraphicsState.settingsChanged = 1;
}

void Graphics_D3D9_Filter_SaveBinding(FilterShaderBinding* b, int textureCount) {
  b->userVertexShader = UserShaders.userVertexShader;
  b->userPixelShader = UserShaders.userPixelShader;
  b->textureCount = textureCount;
  for (int i = 0; i < 8; ++i) b->textures[i] = i < textureCount ? UserShaders.textures[i] : 0;
}

void Graphics_D3D9_Filter_ApplyDrawState(const FilterShaderBinding* b) {
  for (int i = 0; i < b->textureCount; ++i) Gfx_SetShaderTexture(i, b->textures[i] == 0 ? -1 : b->textures[i]);
  Gfx_SetUserVertexShader(b->userVertexShader);
  Gfx_SetUserPixelShader(b->userPixelShader);
}

// ---- the pass ----------------------------------------------------------------------------------------

int Graphics_D3D9_Filter_DrawPass(FilterWork* work, int divisor, const void* vertices) {
  const GraphEntry* source = Gfx_FindGraphEntry(work->passSource, 0);
  const ShadowMapEntry* sourceMap = source == nullptr ? Gfx_FindShadowMap(work->passSource) : nullptr;
  IDirect3DTexture9* sourceTexture =
      sourceMap != nullptr ? sourceMap->d3d9.texture : Graphics_D3D9_TileTexture(FirstTileD3D9(source));
  if (sourceTexture == nullptr) return -1;
  IDirect3DSurface9* target = TargetSurface(work->passTarget);
  if (target == nullptr) return -1;
  QuadVertex quad[4] = {};
  const int w = work->right - work->left, h = work->bottom - work->top;
  if (vertices == nullptr) {
    const float dx = static_cast<float>(work->destX), dy = static_cast<float>(work->destY);
    const float right = static_cast<float>(work->destX + (divisor == 1 ? w : w / divisor));
    const float bottom = static_cast<float>(work->destY + (divisor == 1 ? h : h / divisor));
    int tw = 1, th = 1;
    Gfx_QueryGraphTexSize(work->passSource, &tw, &th);
    const float u1 = static_cast<float>(work->left) / tw, u2 = static_cast<float>(work->right) / tw;
    const float v1 = static_cast<float>(work->top) / th, v2 = static_cast<float>(work->bottom) / th;
    const float xs[4] = {dx, right, dx, right}, ys[4] = {dy, dy, bottom, bottom};
    for (int i = 0; i < 4; ++i) {
      quad[i].x = xs[i] - 0.5f;
      quad[i].y = ys[i] - 0.5f;
      quad[i].rhw = 1.0f;
      quad[i].u = i & 1 ? u2 : u1;
      quad[i].v = i & 2 ? v2 : v1;
    }
  }
  if (work->blendFlag) {
    const GraphEntry* blend = Gfx_FindGraphEntry(work->blendGraph, 0);
    const TextureTile* blendTile = FirstTileD3D9(blend);
    if (Graphics_D3D9_TileTexture(blendTile) == nullptr) return -1;
    float bu1, bv1, bu2, bv2;
    if (work->blendPositionFlag == 0) {
      const GraphDrawVertex* corners = blend->drawTiles[0].vertices;
      bu1 = corners[0].u;
      bv1 = corners[0].v;
      bu2 = corners[1].u;
      bv2 = corners[2].v;
    } else {
      const float bw = static_cast<float>(blendTile->textureWidth), bh = static_cast<float>(blendTile->textureHeight);
      const int gx = blend->useX, gy = blend->useY;
      bu1 = (work->blendX + gx) / bw;
      bv1 = (work->blendY + gy) / bh;
      if (work->blendEndFlag == 0) {
        bu2 = (work->blendX + gx + w) / bw;
        bv2 = (work->blendY + gy + h) / bh;
      } else {
        bu2 = (work->blendEndX + gx) / bw;
        bv2 = (work->blendEndY + gy) / bh;
      }
    }
    for (int i = 0; i < 4; ++i) {
      quad[i].bu = i & 1 ? bu2 : bu1;
      quad[i].bv = i & 2 ? bv2 : bv1;
    }
    Gfx_SetShaderTexture(1, work->blendGraph);
  }
  Gfx_SetShaderTexture(0, work->passSource);
  // A multisampled draw target leaves slot 0 here: its texture takes what was drawn into it, so
  // that a pass reading it sees the drawing.
  Graphics_D3D9_ResolveBoundSamples(0);
  Graphics_D3D9_StateCache_SetRenderTarget(target, 0);
  // Binding another target ends the scene: the scene is begun after it, so the quad is drawn
  // inside one.
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  Graphics_D3D9_EnsureSceneBegun();
  // The run's blend mode and alpha test, the shader textures on their stages (a second texture
  // the body bound, gradient, curve or chroma, is slot 1 unless a blend graph took it) and the
  // filter's constant area.
  Graphics_D3D9_PrepareDrawForUserShader(0, 0, 1, 1);
  // The quad is already in screen positions: a vertex shader the caller holds must not move it.
  Graphics_D3D9_StateCache_ClearVertexShader(0);
  Graphics_D3D9_StateCache_SetFVF(vertices == nullptr ? kQuadFvf : kScaleFvf);
  D3D9Api_Device_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices == nullptr ? static_cast<const void*>(quad) : vertices,
                                 vertices == nullptr ? 40 : 84);
  ++GraphicsState.DrawCallCount;
  // The pass leaves a multisampled target's texture up to date.
  const TextureTile* targetTile = TargetTile(work->passTarget);
  if (targetTile != nullptr && Graphics_D3D9_TileMultisampleSurface(targetTile) != nullptr) {
    Graphics_D3D9_EnsureSceneEnded();
    Graphics_D3D9_Texture_ResolveMultiSample(targetTile, 0);
  }
  return 0;
}

// ---- shaders and work graphs -------------------------------------------------------------------------

int Graphics_D3D9_Filter_LoadShader(const char* name, int kind) {
  D3D9ShaderPackSet& p = D3D9ShaderPacks;
  if (!p.ready || name == nullptr) return -1;
  uint32_t position = 0, size = 0;
  if (GetArchiveFileInfo(&p.filterArchive, kFilterArchiveCodePage, name, &position, &size) != 0 || size == 0) return -1;
  return Gfx_CreateShaderHandle(kind, static_cast<const uint8_t*>(p.blocks[2]) + position, static_cast<int>(size), 0, 0,
                                nullptr);
}

int Graphics_D3D9_Filter_FetchShader(int slot, const char* name) {
  int& cached = FilterShaderCache[slot];
  if (cached != -1) return cached;
  const int handle = Graphics_D3D9_Filter_LoadShader(name, 1);
  if (handle < 0) {
    const std::u16string wide(name, name + std::strlen(name));
    LogFormatUtf16(u"フィルター用シェーダーの作成に失敗しました %s", wide.c_str());
    return -1;
  }
  cached = handle;
  SetHandleLostFlag(handle, &cached);
  return handle;
}

int Graphics_D3D9_Filter_SizeClass(int length) {
  if (length > (1 << (kSizeClassesD3D9 - 1))) return -1;
  int e = 0;
  while ((1 << e) < length) ++e;
  return e;
}

int Graphics_D3D9_Filter_GetWorkTarget(int floatFlag, int bits, int width, int height, int slot) {
  if (width > (1 << (kSizeClassesD3D9 - 1)) || height > (1 << (kSizeClassesD3D9 - 1))) return -1;
  const int wc = Graphics_D3D9_Filter_SizeClass(width), hc = Graphics_D3D9_Filter_SizeClass(height);
  const int wide = floatFlag && bits == 32 ? 1 : 0;
  int& cached = WorkTargetsD3D9[floatFlag ? 1 : 0][wide][wc][hc][slot ? 1 : 0];
  if (Gfx_IsGraphValid(cached) && Gfx_FindGraphEntry(cached, 0) != nullptr) return cached;
  GraphCreateParams params{};
  Gfx_InitGraphCreateParamsAlt(&params, 32, 1);
  params.isFloat = floatFlag ? 1 : 0;
  if (floatFlag) {
    params.channelCount = 4;
    params.channelBits = bits == 32 ? 32 : 16;
  }
  const int handle = Gfx_MakeGraphAsync(&params, 1 << wc, 1 << hc, 0, 0, 0, 0, nullptr);
  if (handle < 0) {
    cached = 0;
    LogFormatUtf16(u"作業用描画可能テクスチャの作成に失敗しました Size:%dx%d", 1 << wc, 1 << hc);
    return -1;
  }
  cached = handle;
  SetHandleLostFlag(handle, &cached);
  return handle;
}

// ---- the run steps -------------------------------------------------------------------------------

int Graphics_D3D9_Filter_BeginRun(FilterWork* work, const FilterParams* params) {
  work->passCount = 1;
  work->copyFlag = 0;
  if (!work->blendFlag) {
    if (work->code == 1) {
      work->passCount = 2;
      work->copyFlag = 1;
    } else if ((work->code == 5 || work->code == 23) && !(params != nullptr && params->hsbType == 1)) {
      work->passCount = 2;
    }
  }
  // The device's in-place setting is never raised: every run copies.
  work->copyFlag = 1;
  if (ShadersAvailable == 0) work->passCount = 1;
  if (!work->blendFlag && (work->code == 9 || work->code == 27) && params != nullptr &&
      work->drawTargetEntry != nullptr && work->drawTargetEntry == Gfx_FindGraphEntry(params->gradientGraph, 0)) {
    // The gradient is sampled as drawn so far, from its texture.
    FlushVertexBatch(0);
    Graphics_D3D9_EnsureSceneEnded();
    const OrigImage* gradient = work->drawTargetEntry->origImage;
    if (gradient != nullptr && gradient->tileCount > 0)
      Graphics_D3D9_Texture_ResolveMultiSample(&gradient->tiles[0], GraphicsState.draw.slots[0].surface);
  }
  Graphics_D3D9_EnsureSceneBegun();
  Graphics_D3D9_Filter_SaveDrawState(&RunSettings, work->runBlendMode);
  return 0;
}

int Graphics_D3D9_Filter_BeginPass(FilterWork* work, int* input, int* target) {
  const int source = work->passSource, dest = work->passTarget;
  ColourKind sourceKind{}, destKind{};
  if (KindOf(source, &sourceKind) < 0 || KindOf(dest, &destKind) < 0) return -1;
  if (ShadersAvailable == 0) {
    *target = dest;
    return 0;
  }
  const FilterPassPlan plan = FilterPlanPass(work);
  const GraphEntry* sourceEntry = plan.sourceEntry;
  if (plan.pingPong || plan.needsWork) {
    *target = Graphics_D3D9_Filter_GetWorkTarget(destKind.isFloat, destKind.bits, plan.targetWidth, plan.targetHeight,
                                                 plan.targetSlot);
    if (*target < 0) return -1;
  } else {
    *target = dest;
  }
  if (plan.sourceCopy) {
    const int copy = Graphics_D3D9_Filter_GetWorkTarget(sourceKind.isFloat, sourceKind.bits, sourceEntry->width,
                                                        sourceEntry->height, plan.copySlot);
    if (copy < 0) return -1;
    CopyTilesInto(Gfx_FindGraphEntry(source, 0), copy);
    *input = copy;
  }
  return 0;
}

int Graphics_D3D9_Filter_RestoreRunDrawState() {
  Graphics_D3D9_Filter_RestoreDrawState(&RunSettings);
  return 0;
}

int Graphics_D3D9_Filter_EndRun(FilterWork* work, int lastTarget, int lastResult) {
  if (lastResult < 0 || ShadersAvailable != 1) return 0;
  const int dest = work->passTarget;
  if (lastTarget == dest && !(work->copyFlag == 1 && work->passSource == dest)) return 0;
  const int w = (work->right - work->left) / work->divisor, h = (work->bottom - work->top) / work->divisor;
  Gfx_BlitGraphToGraph(lastTarget, 0, 0, work->destX, work->destY, work->destX + w, work->destY + h, work->destX,
                       work->destY, dest);
  return 0;
}

}  // namespace VaDed
