// Vertex lists on Direct3D 11: the caller's own 2-D vertices, textured by one tile of a graph or
// untextured, drawn at once through the common vertex buffer.
#include "VdD3D11ShapeList.h"

#include "VdGraphicsBackend.h"
#include "VdD3D11Backend.h"
#include "VdD3D11Batch.h"
#include "VdD3D11BlendGraph.h"
#include "VdD3D11Device.h"
#include "VdD3D11Draw2D.h"
#include "VdD3D11Shader.h"
#include "VdD3D11StateCache.h"
#include "VdD3D11Texture.h"
#include "VdModel.h"
#include "VdModelD3D11.h"

namespace VaDed {

namespace {

constexpr int kCullFromFrontEnd = 0x4000;
constexpr int kAddressFromFrontEnd = 0x1000;
constexpr int kFogFromFrontEnd = 0x80;
constexpr int kSecondDepth = 0x800;

}  // namespace

int Graphics_D3D11_CommonVertexBuffer_Draw(int kind, D3D11_PRIMITIVE_TOPOLOGY topology, const void* vertices, int count,
                                           int setVertexShader) {
  if (kind < 0 || kind > 2 || count < 0) return 0;
  // No vertices before the buffer was ever made leave nothing to map (the map of a buffer never
  // made faults); once it exists, a draw of no vertices is still a draw.
  if (count == 0 && Graphics_D3D11_CommonVertexBuffer() == nullptr) return 0;
  const UINT stride = VertexKindTable[kind].stride;
  // Without room in the common buffer (its growth failed and logged why) there is nothing to draw
  // from: the draw is skipped and the next one tries to grow the buffer again.
  if (Graphics_D3D11_CommonVertexBuffer_Write(vertices, static_cast<UINT>(count) * stride) != 0) return 0;
  Graphics_D3D11_StateCache_SetPrimitiveTopology(topology);
  Graphics_D3D11_StateCache_SetInputLayout(D3D11BaseInputLayouts[kind]);
  if (setVertexShader) Graphics_D3D11_StateCache_SetVertexShader(D3D11BaseShaders.vertex[kind], 1);
  Graphics_D3D11_StateCache_SetVertexBuffer(Graphics_D3D11_CommonVertexBuffer(), stride);
  Graphics_D3D11_StateCache_ApplyPending();
  D3D11Api_Context_Draw(static_cast<UINT>(count), 0);
  ++GraphicsState.DrawCallCount;
  return 0;
}

int Graphics_D3D11_DrawPolygonList2D(const void* vertices, int count, D3D11_PRIMITIVE_TOPOLOGY topology,
                                     GraphEntry* entry, int transparent, int style3D, [[maybe_unused]] int value1,
                                     [[maybe_unused]] int value2, int tileIndex) {
  if (D3D11Api.device == nullptr) return -1;
  FlushVertexBatch(0);
  FlushPendingModelDrawIfAny();
  if (vertices == nullptr || count <= 0) return 0;
  int flags = kCullFromFrontEnd | kAddressFromFrontEnd | (style3D ? kFogFromFrontEnd | kSecondDepth : 0) |
              (transparent ? kDrawTransparent : 0);
  if (entry != nullptr) {
    if (tileIndex < 0 || tileIndex >= entry->drawTileCount) return -1;
    flags = Graphics_D3D11_GraphDrawFlags(entry, transparent, false) | (flags & ~kDrawTransparent);
    const Graphics_D3D11_TextureRecord* objects = D3D11Tile(entry->drawTiles[tileIndex].tile);
    if (D3D11Draw.texture != objects->texture) {
      Graphics_D3D11_DrawState_SetTexture(objects->texture, objects->resourceView);
    }
  } else if (D3D11Draw.texture != nullptr) {
    Graphics_D3D11_DrawState_SetTexture(nullptr, nullptr);
  }
  if (GraphicsState.settingsChanged || D3D11Draw.changed || flags != D3D11Draw.lastFlags) {
    Graphics_D3D11_PrepareDraw(flags);
  }
  Graphics_D3D11_CommonVertexBuffer_Draw(1, topology, vertices, count, 1);
  return 0;
}

int D3D11Backend_DrawPolygon2D(const void* vertices, int triangleCount, GraphEntry* entry, int transparent,
                               int style3D, int value1, int value2, int tileIndex) {
  // The front end hands a list of whole triangles.
  return Graphics_D3D11_DrawPolygonList2D(vertices, triangleCount * 3, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, entry,
                                          transparent, style3D, value1, value2, tileIndex);
}

}  // namespace VaDed
