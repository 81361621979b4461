// The 2-D vertex batch.
#include "VdD3D11Batch.h"

#include "VdASyncLoad.h"
#include "VdD3D11Shader.h"
#include "VdD3D11StateCache.h"
#include "VdGraphics.h"
#include "VdLog.h"
#include "VdModelD3D11.h"
#include "VdSystem.h"

namespace VaDed {

// Collects 2-D vertices in one mapped dynamic buffer and draws them together. A draw body sets the
// column, reserves room, writes its vertices at the returned pointer and commits them; a flush
// unmaps the buffer, binds the state for that column, draws and maps again from the start. This
// single batch is shared by all of these steps, and the vertex kind table gives them the stride.
// The buffer has to be created before anything can be queued.
D3D11VertexBatch Graphics_D3D11_VertexBatch;

namespace {

// Colours are four bytes in the D3DCOLOR order: blue, green, red, alpha.
constexpr DXGI_FORMAT kVertexColor = DXGI_FORMAT_B8G8R8A8_UNORM;

}  // namespace

// The row number also indexes the base input layouts and base vertex shaders in the flush, so the
// order of rows must match theirs. Each offset is the sum of the element sizes before it and the
// stride is the total: VERTEX2D has 16 bytes of position, 4 of colour and 8 of texture
// coordinates, giving offsets 0, 16 and 20 and stride 28. Elements left out are zeroed, and their
// null name ends the row.
const D3D11VertexKind VertexKindTable[kD3D11VertexKindCount] = {
    // VERTEX_NOTEX_2D
    {"Base_0.vso", 20, {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, kVertexColor, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
    }},
    // VERTEX2D
    {"Base_1.vso", 28, {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, kVertexColor, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 20, D3D11_INPUT_PER_VERTEX_DATA, 0},
    }},
    // VERTEX_BLENDTEX_2D
    {"Base_2.vso", 40, {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, kVertexColor, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 1, kVertexColor, 0, 20, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0},
    }},
    // VERTEX_NOTEX_3D
    {"Base_3.vso", 16, {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, kVertexColor, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    }},
    // VERTEX_3D
    {"Base_4.vso", 24, {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, kVertexColor, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
    }},
    // VERTEX3D
    {"Base_5.vso", 48, {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, kVertexColor, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 1, kVertexColor, 0, 28, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 40, D3D11_INPUT_PER_VERTEX_DATA, 0},
    }},
    // VERTEX3DSHADER
    {"Base_6.vso", 88, {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"POSITION", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 28, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TANGENT", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 40, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"BINORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 52, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, kVertexColor, 0, 64, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 1, kVertexColor, 0, 68, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 72, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 80, D3D11_INPUT_PER_VERTEX_DATA, 0},
    }},
};

// Counts up to the first null name, or to 11, the array's size, if a row is full; VERTEX2D gives
// 3. The kind is not checked, so it must be 0 to 6.
UINT Graphics_D3D11_VertexKindElementCount(int kind) {
  UINT count = 0;
  while (count < 11 && VertexKindTable[kind].elements[count].SemanticName != nullptr) ++count;
  return count;
}

namespace {

// A batch that cannot be mapped has no write pointer: the draw bodies then append nothing, and
// never into memory the last mapping gave back.
int MapBatch() {
  D3D11VertexBatch& b = Graphics_D3D11_VertexBatch;
  int result = 0;
  // A buffer that is still mapped is not mapped twice; the call then only rewinds the write
  // pointer. Having no buffer counts as success, with a null write pointer.
  if (b.buffer != nullptr && b.mapped == nullptr) {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Discard gives fresh memory while the GPU may still be reading the last batch. The old
    // contents are lost, so callers set the count to 0 first.
    if (!D3D11Api_FailsForTesting("MapBatch") &&
        D3D11Api_Context_Map(b.buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) == S_OK) {
      b.mapped = static_cast<uint8_t*>(mapped.pData);
    } else {
      result = -1;
    }
  }
  b.write = b.mapped;
  return result;
}

}  // namespace

int Graphics_D3D11_VertexBatch_CreateBuffer() {
  LogAddLineUtf16(u"標準描画用の頂点バッファの作成.... ");
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = kD3D11BatchBytes;
  // Mapping with discard needs dynamic usage together with CPU write access.
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  if (D3D11Api_FailsForTesting("CreateBatchBuffer") ||
      D3D11Api_Device_CreateBuffer(&desc, nullptr, &Graphics_D3D11_VertexBatch.buffer) != S_OK) {
    Graphics_D3D11_VertexBatch.buffer = nullptr;
    LogAddLineUtf16(u"失敗\n");
    return -1;
  }
  LogAddLineUtf16(u"成功\n");
  Graphics_D3D11_VertexBatch.count = 0;
  Graphics_D3D11_VertexBatch.column = kD3D11ColumnTex;
  Graphics_D3D11_VertexBatch.topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
  Graphics_D3D11_VertexBatch.drawColor = 0xFFFFFFFF;
  Graphics_D3D11_VertexBatch.skipDraw = 0;
  // If only the mapping fails, the result is -1 but the buffer stays, and the next flush tries to
  // map it again.
  return MapBatch();
}

int Graphics_D3D11_VertexBatch_ReleaseBuffer() {
  D3D11VertexBatch& b = Graphics_D3D11_VertexBatch;
  if (b.buffer != nullptr && b.mapped != nullptr) D3D11Api_Context_Unmap_OnMainThread(b.buffer, 0, 0);
  // The cache must forget this pointer, or a later buffer at the same address could pass for the
  // one already bound.
  if (Graphics_D3D11_StateCache.vertexBuffer == b.buffer) Graphics_D3D11_StateCache.vertexBuffer = nullptr;
  D3D11Api_ReleaseAndClear(b.buffer, D3D11Api_Buffer_Release);
  b = {};
  return 0;
}

// The column must be set beforehand and fit the vertices already queued, since one stride serves
// them all. For VERTEX2D the capacity is 65536 / 28 = 2340; with 2334 queued, asking for 6 more
// reaches it and flushes first. A single request must stay below the capacity. The result is null
// when the buffer could not be mapped.
uint8_t* Graphics_D3D11_VertexBatch_Reserve(int n, D3D11_PRIMITIVE_TOPOLOGY topology) {
  D3D11VertexBatch& b = Graphics_D3D11_VertexBatch;
  const int capacity = kD3D11BatchBytes / static_cast<int>(VertexKindTable[b.column].stride);
  if (b.topology != topology || b.count + n >= capacity) {
    // The flush draws with the stored topology, so the new one is stored only afterwards.
    Graphics_D3D11_FlushVertexBatch(0);
    b.topology = topology;
  }
  return b.write;
}

// Takes the count really written, under the same column as the reserve: 6 VERTEX2D vertices move
// the pointer by 168 bytes.
void Graphics_D3D11_VertexBatch_Commit(int n) {
  Graphics_D3D11_VertexBatch.write += n * static_cast<int>(VertexKindTable[Graphics_D3D11_VertexBatch.column].stride);
  Graphics_D3D11_VertexBatch.count += n;
}

int Graphics_D3D11_FlushVertexBatch(int onMainThread) {
  if (onMainThread) {
    struct Record {
      MainThreadCall header;
    } record{};
    // The record needs no arguments because the batch is global; passing 0 keeps the call from
    // being handed over again.
    record.header.function = [](MainThreadCall*) { return Graphics_D3D11_FlushVertexBatch(0); };
    return CallOnMainThread(&record.header);
  }
  if (D3D11Api.device == nullptr) return -1;
  D3D11VertexBatch& b = Graphics_D3D11_VertexBatch;
  // When the program is ending, the draw is to be skipped or there is no buffer, the queued
  // vertices are dropped: the count is still reset below.
  if (b.count > 0 && !GetEndRequest() && !b.skipDraw && b.buffer != nullptr) {
    const int kind = b.column;
    // The buffer has to be unmapped before the GPU may read it. Clearing the pointer makes the
    // mapping at the end take new memory.
    if (b.mapped != nullptr) {
      D3D11Api_Context_Unmap_OnMainThread(b.buffer, 0, 0);
      b.mapped = nullptr;
    }
    Graphics_D3D11_StateCache_SetPrimitiveTopology(b.topology);
    Graphics_D3D11_StateCache_SetInputLayout(D3D11BaseInputLayouts[kind]);
    Graphics_D3D11_StateCache_SetVertexShader(D3D11BaseShaders.vertex[kind], 1);
    Graphics_D3D11_StateCache_ClearGeometryShader();
    Graphics_D3D11_StateCache_SetVertexBuffer(b.buffer, static_cast<int>(VertexKindTable[kind].stride));
    // Comes after all the setters and before the draw, so that state still pending takes effect
    // for these vertices.
    Graphics_D3D11_StateCache_ApplyPending();
    D3D11Api_Context_Draw(b.count, 0);
    ++GraphicsState.DrawCallCount;
  }
  b.count = 0;
  // The result is ignored: a failed mapping still returns 0 here and shows only as a null write
  // pointer.
  MapBatch();
  return 0;
}

// Each part is cut to its low 8 bits, so a brightness of 256 would wrap to 0. With a nonzero blend
// mode, parameter 128 and full brightness the result is 0x80FFFFFF, stored in memory as blue,
// green, red, alpha.
uint32_t Graphics_D3D11_PackDrawColor() {
  const GraphicsDrawSettings& d = GraphicsState.draw;
  const uint32_t alpha = d.blendMode == 0 ? 255u : static_cast<uint32_t>(d.blendParam & 0xFF);
  return alpha << 24 | static_cast<uint32_t>(d.brightRed & 0xFF) << 16 |
         static_cast<uint32_t>(d.brightGreen & 0xFF) << 8 | static_cast<uint32_t>(d.brightBlue & 0xFF);
}

}  // namespace VaDed
