// The run of a graph filter on Direct3D 11: pass count and copy flag, the target of each pass (the
// destination or a cached work graph), the final copy into the destination, the filter shaders
// fetched by name, and one pass drawn through the rectangle transfer.
#include <cstring>
#include <string>

#include "VdD3D11Device.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdGraphFilterD3D11.h"
#include "VdGraphics.h"
#include "VdGraphicsStart.h"
#include "VdHandle.h"
#include "VdLog.h"
#include "VdShader.h"
#include "VdShadowMap.h"

namespace VaDed {

static_assert(kFilterSlotEnd <= kFilterShaderCacheSlots, "every shader variant has its slot");

namespace {

constexpr int kSizeClassesD3D11 = 18;

// float flag x width class x height class x slot; an entry that is not a valid graph is empty.
int WorkTargetsD3D11[2][kSizeClassesD3D11][kSizeClassesD3D11][2];

// The texture objects of a graph's first tile; null when it has none.
Graphics_D3D11_TextureRecord* FirstTileD3D11(const GraphEntry* entry) {
  if (entry == nullptr || entry->origImage == nullptr || !entry->origImage->format.inTextures) return nullptr;
  const TextureTile* tile = entry->drawTileCount > 0 ? entry->drawTiles[0].tile : nullptr;
  if (tile == nullptr && entry->origImage->tileCount > 0) tile = &entry->origImage->tiles[0];
  return tile != nullptr && tile->backend != nullptr ? D3D11Tile(tile) : nullptr;
}

int IsFloat(int handle, bool* isFloat) {
  if (handle == kBackScreenHandle) {
    *isFloat = false;
    return 0;
  }
  const GraphEntry* entry = Gfx_FindGraphEntry(handle, 0);
  if (entry == nullptr) {
    const ShadowMapEntry* map = Gfx_FindShadowMap(handle);
    if (map == nullptr) return -1;
    *isFloat = map->formatFlag != 0;
    return 0;
  }
  if (entry->origImage == nullptr) return -1;
  *isFloat = entry->origImage->format.isFloat != 0;
  return 0;
}

// What a pass reads and draws into: a graph's first texture, or a shadow map's own.
ID3D11ShaderResourceView* SourceView(int handle) {
  if (const GraphEntry* entry = Gfx_FindGraphEntry(handle, 0)) {
    const Graphics_D3D11_TextureRecord* objects = FirstTileD3D11(entry);
    return objects != nullptr ? objects->resourceView : nullptr;
  }
  const ShadowMapEntry* map = Gfx_FindShadowMap(handle);
  return map != nullptr ? map->d3d11.view : nullptr;
}

ID3D11RenderTargetView* TargetView(int handle) {
  if (handle == kBackScreenHandle) return Graphics_D3D11_CurrentScreenTarget();
  if (const GraphEntry* entry = Gfx_FindGraphEntry(handle, 0)) {
    const Graphics_D3D11_TextureRecord* objects = FirstTileD3D11(entry);
    return objects != nullptr ? objects->targetView : nullptr;
  }
  const ShadowMapEntry* map = Gfx_FindShadowMap(handle);
  return map != nullptr ? map->d3d11.targetView : nullptr;
}

// Copies every texture tile of a graph to its place in a work graph: point sampling, no blending.
int CopyTilesInto(const GraphEntry* source, int workGraph) {
  const Graphics_D3D11_TextureRecord* target = FirstTileD3D11(Gfx_FindGraphEntry(workGraph, 0));
  if (target == nullptr || target->targetView == nullptr) return -1;
  for (int i = 0; i < source->drawTileCount; ++i) {
    const GraphDrawTile& t = source->drawTiles[i];
    if (t.tile == nullptr || t.tile->backend == nullptr) continue;
    const RECT from{t.srcX, t.srcY, t.srcX + t.width, t.srcY + t.height};
    const RECT to{t.destX, t.destY, t.destX + t.width, t.destY + t.height};
    Graphics_D3D11_TransferRectEx(D3D11Tile(t.tile)->resourceView, &from, target->targetView, &to, 0,
                                  D3D11TransferExtras{});
  }
  return 0;
}

}  // namespace

int Graphics_D3D11_Filter_SizeClass(int length) {
  if (length > (1 << (kSizeClassesD3D11 - 1))) return -1;
  int e = 0;
  while ((1 << e) < length) ++e;
  return e;
}

int Graphics_D3D11_Filter_GetWorkTarget(int floatFlag, int width, int height, int slot) {
  // Larger sizes have no class: refused before any class is computed from them.
  if (width > (1 << (kSizeClassesD3D11 - 1)) || height > (1 << (kSizeClassesD3D11 - 1))) return -1;
  const int wc = Graphics_D3D11_Filter_SizeClass(width), hc = Graphics_D3D11_Filter_SizeClass(height);
  int& cached = WorkTargetsD3D11[floatFlag ? 1 : 0][wc][hc][slot ? 1 : 0];
  if (Gfx_IsGraphValid(cached) && Gfx_FindGraphEntry(cached, 0) != nullptr) return cached;
  GraphCreateParams params{};
  Gfx_InitGraphCreateParamsAlt(&params, 32, 1);
  params.isFloat = floatFlag ? 1 : 0;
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

int Graphics_D3D11_Filter_LoadShader(const char* name, int kind) {
  int size = 0;
  const void* code = Graphics_D3D11_FindFilterShader(name, &size);
  if (code == nullptr) return -1;
  return Gfx_CreateShaderHandle(kind, code, size, 0, 0, nullptr);
}

int Graphics_D3D11_Filter_FetchShader(int slot, const char* name) {
  int& cached = FilterShaderCache[slot];
  if (cached != -1) return cached;
  const int handle = Graphics_D3D11_Filter_LoadShader(name, 1);
  if (handle < 0) {
    const std::u16string wide(name, name + std::strlen(name));
    LogFormatUtf16(u"フィルター用シェーダーの作成に失敗しました %s", wide.c_str());
    return -1;
  }
  cached = handle;
  SetHandleLostFlag(handle, &cached);
  return handle;
}

Graphics_D3D11_ConstantBufferRecord*& Graphics_D3D11_FilterConstantBuffer = D3D11BaseConstants[kD3D11FilterConstants];

void Graphics_D3D11_Filter_SetConstants(const float* values, int count) {
  Graphics_D3D11_WriteConstants(kD3D11FilterConstants, 0, values, count * static_cast<int>(sizeof(float)));
  Graphics_D3D11_ConstantBuffer_Upload(Graphics_D3D11_FilterConstantBuffer);
}

int Graphics_D3D11_Filter_DrawPass(int shader, FilterWork* work, int linear, int divisor, int second, int secondIsDepth,
                                   const void* vertices, int third, int thirdWrap) {
  const ShaderEntry* shaderEntry = Gfx_FindShaderEntry(shader, 0);
  if (shaderEntry == nullptr || shaderEntry->deviceShader == nullptr) return -1;
  // The source: a graph's first texture or a shadow map; the target: the screen's current target,
  // a graph's first render-target view or a shadow map's.
  ID3D11ShaderResourceView* sourceView = SourceView(work->passSource);
  ID3D11RenderTargetView* targetView = TargetView(work->passTarget);
  if (sourceView == nullptr || targetView == nullptr) return -1;
  const int w = work->right - work->left, h = work->bottom - work->top;
  // A later pass reads the previous pass's result where that pass drew it.
  const RECT sourceRect = work->passIndex > 0
                              ? RECT{work->destX, work->destY, work->destX + w, work->destY + h}
                              : RECT{work->left, work->top, work->right, work->bottom};
  const RECT destRect{work->destX, work->destY, work->destX + (divisor != 1 ? w / divisor : w),
                      work->destY + (divisor != 1 ? h / divisor : h)};
  D3D11TransferExtras extras{};
  extras.alphaBlend = work->runBlendMode == 1;
  extras.pixelShader = static_cast<ID3D11PixelShader*>(shaderEntry->deviceShader);
  extras.callerVertices = vertices;
  // The second texture: the blend graph of a blend run, else the body's second graph.
  const int secondGraph = work->blendFlag ? work->blendGraph : second;
  if (work->blendFlag || second >= 0) {
    const GraphEntry* entry = Gfx_FindGraphEntry(secondGraph, 0);
    const Graphics_D3D11_TextureRecord* objects = FirstTileD3D11(entry);
    // A depth request reads the graph's own depth buffer, which only some graphs have.
    ID3D11ShaderResourceView* view = objects == nullptr ? nullptr
                                     : secondIsDepth  ? objects->depthResourceView
                                                      : objects->resourceView;
    if (view == nullptr) return -1;
    extras.second = view;
    const int gx = entry->useX, gy = entry->useY;
    if (work->blendPositionFlag == 0) {
      extras.secondRect = {gx, gy, gx + entry->width, gy + entry->height};
    } else if (work->blendEndFlag == 0) {
      extras.secondRect = {gx + work->blendX, gy + work->blendY, gx + work->blendX + w, gy + work->blendY + h};
    } else {
      extras.secondRect = {gx + work->blendX, gy + work->blendY, gx + work->blendEndX, gy + work->blendEndY};
    }
  }
  if (third >= 0) {
    const Graphics_D3D11_TextureRecord* objects = FirstTileD3D11(Gfx_FindGraphEntry(third, 0));
    if (objects == nullptr || objects->resourceView == nullptr) return -1;
    extras.third = objects->resourceView;
    extras.thirdWrap = thirdWrap;
  }
  Graphics_D3D11_ConstantBufferRecord* constants = Graphics_D3D11_FilterConstantBuffer;
  if (constants != nullptr) Graphics_D3D11_ConstantBuffer_BindPS(3, 1, &constants);
  Graphics_D3D11_TransferRectEx(sourceView, &sourceRect, targetView, &destRect, linear, extras);
  // A multisampled target graph is read as its texture by the next pass and by draws.
  if (work->passTarget != kBackScreenHandle) Graphics_D3D11_ResolveGraph(Gfx_FindGraphEntry(work->passTarget, 0));
  return 0;
}

// ---- the run steps -------------------------------------------------------------------------------

int Graphics_D3D11_Filter_BeginRun(FilterWork* work, const FilterParams*) {
  work->passCount = 1;
  work->copyFlag = 0;
  if (!work->blendFlag && work->code == 1) {
    work->passCount = 2;
    work->copyFlag = 1;
  } else if (!work->blendFlag && work->code == 19) {
    work->passCount = 3;
    work->copyFlag = 1;
  }
  if (work->left != work->destX || work->top != work->destY) work->copyFlag = 1;
  return 0;
}

int Graphics_D3D11_Filter_BeginPass(FilterWork* work, int* input, int* target) {
  const int source = work->passSource, dest = work->passTarget;
  bool sourceFloat = false, destFloat = false;
  if (IsFloat(source, &sourceFloat) < 0 || IsFloat(dest, &destFloat) < 0) return -1;
  const FilterPassPlan plan = FilterPlanPass(work);
  const GraphEntry* sourceEntry = plan.sourceEntry;
  if (plan.pingPong || plan.needsWork) {
    *target = Graphics_D3D11_Filter_GetWorkTarget(destFloat, plan.targetWidth, plan.targetHeight, plan.targetSlot);
    if (*target < 0) return -1;
  } else {
    *target = dest;
  }
  if (plan.sourceCopy) {
    const int copy = Graphics_D3D11_Filter_GetWorkTarget(sourceFloat, sourceEntry->width, sourceEntry->height, plan.copySlot);
    if (copy < 0) return -1;
    CopyTilesInto(sourceEntry, copy);
    *input = copy;
  }
  return 0;
}

int Graphics_D3D11_Filter_EndRun(FilterWork* work, int lastTarget, int lastResult) {
  if (lastResult < 0) return 0;
  const int dest = work->passTarget;
  // A last pass that drew into the destination leaves nothing to copy (a copy of a graph onto
  // itself at the same place would change nothing).
  if (lastTarget == dest) return 0;
  const int w = (work->right - work->left) / work->divisor, h = (work->bottom - work->top) / work->divisor;
  Gfx_BlitGraphToGraph(lastTarget, 0, 0, work->destX, work->destY, work->destX + w, work->destY + h, work->destX,
                       work->destY, dest);
  return 0;
}

}  // namespace VaDed
