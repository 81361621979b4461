// Vertex lists on Direct3D 9: the caller's own VERTEX2D triangles drawn at once from its memory,
// the part-of-image quad list through the batch, and vertex grids as joined triangle strips.
#include <utility>

#include "VdGraphicsBackend.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9Draw.h"
#include "VdD3D9State.h"
#include "VdD3D9Texture.h"
#include "VdGraphics.h"
#include "VdGraphicsGridStrip.h"
#include "VdModel.h"
#include "VdShadowMap.h"
#include "VdSystem.h"

namespace VaDed {

namespace {

constexpr UINT kVertex2DBytesD3D9 = 28;

// The flexible vertex format and whether it carries 3-D positions, per vertex kind.
constexpr DWORD kKindFvf[10] = {0x144, 0x44, 0x144, 0x2C4, 0x2C4, 0x42, 0x142, 0x2D2, 0x2D2, 0x844};

void FlushPendingDrawList() {
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
}

// The blend texture belongs to graph draws with a blend graph; a vertex list never uses it. The
// list always marks the state changed, so its preparation runs whatever the last draw left.
void DropBlendTexture() {
  if (!Graphics_D3D9_DrawState.force) FlushVertexBatch(0);
  if (Graphics_D3D9_DrawState.blendTexture) Graphics_D3D9_DrawState.reselect = 1;
  Graphics_D3D9_DrawState.blendTexture = nullptr;
  Graphics_D3D9_DrawState.blendWidth = Graphics_D3D9_DrawState.blendHeight = 0;
  Graphics_D3D9_DrawState.blendInvWidth = Graphics_D3D9_DrawState.blendInvHeight = 0.0f;
  Graphics_D3D9_DrawState.textureChanged = 1;
  Graphics_D3D9_DrawState.changed = 1;
}

}  // namespace

int Graphics_D3D9_SetVertexProcessing(int kind) {
  if (kind < 0 || kind >= 10) return -1;
  return Graphics_D3D9_StateCache_SetFVF(kKindFvf[kind]);
}

int Graphics_D3D9_DrawVertexListForFilter(void* vertices, int count, int primitiveType, GraphEntry* entry,
                                          int transparent, int tileFill, int style3D, int flipX, int flipY,
                                          int tileIndex, int shadowMap) {
  if (!D3D9Api.device) return -1;
  FlushPendingDrawList();
  Graphics_D3D9_EnsureSceneBegun();
  DropBlendTexture();
  int flags = (tileFill ? (style3D ? 0x1880 : 0x1000) : (style3D ? 0x58F8 : 0x5078)) | (transparent ? 0x1 : 0);
  bool prepare = true;
  if (shadowMap) {
    // The shadow map's texture holds its depth.
    const ShadowMapEntry* map = Gfx_FindShadowMap(shadowMap);
    if (map && map->d3d9.texture) {
      flags |= 0x8000;
      if (Graphics_D3D9_DrawState.texture != map->d3d9.texture) Graphics_D3D9_DrawState_SetTexture(map->d3d9.texture);
    } else {
      prepare = false;
    }
  } else if (entry) {
    if (tileIndex < 0 || tileIndex >= entry->drawTileCount) return -1;
    flags |= Graphics_D3D9_GraphDrawFlags(entry, transparent);
    IDirect3DTexture9* texture = Graphics_D3D9_TileTexture(entry->drawTiles[tileIndex].tile);
    if (Graphics_D3D9_DrawState.texture != texture) Graphics_D3D9_DrawState_SetTexture(texture);
  } else if (Graphics_D3D9_DrawState.texture) {
    Graphics_D3D9_DrawState_SetTexture(nullptr);
  }
  if (prepare) {
    Graphics_D3D9_PrepareDrawIfNeeded(flags);
    if (Graphics_D3D9_DrawState.reselect || Graphics_D3D9_DrawState.textureChanged) Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1);
  }
  // Without vertices there is nothing the device could read.
  if (!vertices) return 0;
  // Each group of six vertices (two triangles of a quad) takes the whole first tile of the graph;
  // a last group shorter than six keeps its own coordinates rather than write past the list.
  if (tileFill && entry && entry->drawTileCount > 0) {
    const GraphDrawVertex* corner = entry->drawTiles[0].vertices;
    float ua = corner[0].u, ub = corner[1].u, va = corner[0].v, vb = corner[2].v;
    if (flipX) std::swap(ua, ub);
    if (flipY) std::swap(va, vb);
    const float us[6] = {ua, ub, ua, ub, ua, ub}, vs[6] = {va, va, vb, vb, vb, va};
    auto* list = static_cast<D3D9Vertex2D*>(vertices);
    for (int i = 0; i + 6 <= count; i += 6)
      for (int k = 0; k < 6; ++k) {
        list[i + k].u = us[k];
        list[i + k].v = vs[k];
      }
  }
  // The preparation may have ended the scene (a surface-touching setter does).
  Graphics_D3D9_EnsureSceneBegun();
  Graphics_D3D9_SetVertexProcessing(0);
  const int primitives = Graphics_D3D9_PrimitiveCount(primitiveType, count);
  // A strip of one vertex would ask for -1 primitives, which the device reads as four billion.
  if (primitives < 0) return 0;
  D3D9Api_Device_DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(primitiveType), static_cast<UINT>(primitives),
                                 vertices, kVertex2DBytesD3D9);
  ++GraphicsState.DrawCallCount;
  return 0;
}

int Graphics_D3D9_DrawPolygonList2D(const void* vertices, int count, int primitiveType, GraphEntry* entry,
                                    int transparent, int style3D, int tileIndex) {
  // Without the tile fill the list is only read.
  return Graphics_D3D9_DrawVertexListForFilter(const_cast<void*>(vertices), count, primitiveType, entry, transparent,
                                               0, style3D, 0, 0, tileIndex, 0);
}

// Each quad is two triangles of the batch, corners c0, c1, c2 and c3, c2, c1, in the draw colour;
// under a blend graph with the blend texture's coordinates too.
int Graphics_D3D9_DrawPolygonIndexed(const GfxPrimitiveRecord* record, GraphEntry* entry, GraphEntry* blendEntry) {
  if (!D3D9Api.device) return -1;
  Graphics_D3D9_EnsureSceneBegun();
  if (entry->drawTileCount != 1) return -1;
  const GraphDrawTile* blendTile = nullptr;
  if (Graphics_D3D9_BlendGraphUsable(blendEntry)) {
    blendTile = &Graphics_D3D9_BindBlendTile(entry, blendEntry, 0);
  } else {
    Graphics_D3D9_DrawState_SetBlendTexture(nullptr, 0, 0);
    IDirect3DTexture9* texture = Graphics_D3D9_TileTexture(entry->drawTiles[0].tile);
    if (Graphics_D3D9_DrawState.texture != texture) Graphics_D3D9_DrawState_SetTexture(texture);
  }
  Graphics_D3D9_PrepareDrawIfNeeded(Graphics_D3D9_GraphDrawFlags(entry, record->drawFlags));
  if (Graphics_D3D9_DrawState.reselect || Graphics_D3D9_DrawState.textureChanged) Graphics_D3D9_StateCache_ApplyBlendDesc(nullptr, 0, 1, 1);
  const bool blended = Graphics_D3D9_VertexBatch.column == 2 && blendTile != nullptr;
  if (Graphics_D3D9_VertexBatch.column != 1 && !blended) return 0;
  const float depth = GraphicsState.draw.drawDepth2D;
  static constexpr int kOrder[6] = {0, 1, 2, 3, 2, 1};
  for (int q = 0; q < record->count; ++q) {
    FlushPendingModelDrawIfAny();
    Graphics_D3D9_VertexBatch_Reserve(6, D3DPT_TRIANGLELIST);
    const GfxPrimitiveQuad& quad = record->quads[q];
    if (blended) {
      float blendCoords[4][2];
      Gfx_QuadListBlendCoords(quad, entry->drawTiles[0], *blendTile, Graphics_D3D9_DrawState.blendInvWidth, Graphics_D3D9_DrawState.blendInvHeight,
                              blendCoords);
      auto* out = reinterpret_cast<D3D9VertexBlend2D*>(Graphics_D3D9_VertexBatch.write);
      for (int i = 0; i < 6; ++i) {
        const GfxPrimitiveVertex& v = quad.corners[kOrder[i]];
        out[i] = {v.x, v.y, depth, 1.0f, Graphics_D3D9_VertexBatch.drawColor, 0xFFFFFFFFu, blendCoords[kOrder[i]][0],
                  blendCoords[kOrder[i]][1], v.u, v.v};
      }
    } else {
      auto* out = reinterpret_cast<D3D9Vertex2D*>(Graphics_D3D9_VertexBatch.write);
      for (int i = 0; i < 6; ++i) {
        const GfxPrimitiveVertex& v = quad.corners[kOrder[i]];
        out[i] = {v.x, v.y, depth, 1.0f, Graphics_D3D9_VertexBatch.drawColor, v.u, v.v};
      }
    }
    Graphics_D3D9_VertexBatch_Commit(6);
  }
  return 0;
}

void Graphics_D3D9_DrawVertexGrid(const void* vertices, int w, int h) {
  if (!D3D9Api.device || w < 2 || h < 2 || w > kGfxMaxGridColumns) return;
  FlushPendingDrawList();
  const UINT vertexCount = static_cast<UINT>(w) * static_cast<UINT>(h);
  Gfx_ForEachGridStrip(w, h, [&](const uint16_t* indices, int n) {
    Graphics_D3D9_EnsureSceneBegun();
    Graphics_D3D9_SetVertexProcessing(2);
    D3D9Api_Device_DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, vertexCount, static_cast<UINT>(n - 2), indices,
                                          D3DFMT_INDEX16, vertices, kVertex2DBytesD3D9);
    ++GraphicsState.DrawCallCount;
  });
}

// The grid draw as the platform bodies answer it: -1 for a grid it cannot draw.
int Graphics_D3D9_DrawGridStrip(const void* vertices, int columns, int rows) {
  if (!D3D9Api.device) return 0;
  if (columns < 2 || rows < 2 || columns > kGfxMaxGridColumns) return -1;
  Graphics_D3D9_DrawVertexGrid(vertices, columns, rows);
  return 0;
}

}  // namespace VaDed
