// The immediate indexed draw that bypasses the vertex batch, with the common index buffer it
// fills, and vertex shaders made from a list of compiled code blocks.
#include <cstring>

#include "VdD3D11Batch.h"
#include "VdD3D11Device.h"
#include "VdD3D11Draw2DIndexed.h"
#include "VdD3D11Normal3D.h"
#include "VdD3D11Shader.h"
#include "VdD3D11StateCache.h"
#include "VdLog.h"
#include "VdModelD3D11.h"

namespace VaDed {

namespace {

ID3D11Buffer* g_CommonIndexBuffer;
UINT g_CommonIndexBufferSize;

int CopyInto(ID3D11Buffer* buffer, const void* data, UINT bytes) {
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (D3D11Api_Context_Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) != S_OK) return -1;
  if (bytes > 0) std::memcpy(mapped.pData, data, bytes);
  D3D11Api_Context_Unmap_OnMainThread(buffer, 0, 0);
  return 0;
}

}  // namespace

int Graphics_D3D11_CommonIndexBuffer_Grow(UINT bytes) {
  if (bytes <= g_CommonIndexBufferSize) return 0;
  Graphics_D3D11_CommonIndexBuffer_Release();
  g_CommonIndexBufferSize = Graphics_D3D11_CreateGrowingBuffer(bytes, D3D11_BIND_INDEX_BUFFER, &g_CommonIndexBuffer);
  if (g_CommonIndexBufferSize == 0) {
    LogFormatUtf16(u"汎用描画用のインデックスバッファの作成に失敗しました( サイズ %lld byte )\n",
                   static_cast<long long>(Graphics_D3D11_GrowingBufferWidth(bytes)));
    return -1;
  }
  return 0;
}

int Graphics_D3D11_CommonIndexBuffer_Release() {
  if (g_CommonIndexBuffer != nullptr && Graphics_D3D11_StateCache.indexBuffer == g_CommonIndexBuffer) {
    Graphics_D3D11_StateCache.indexBuffer = nullptr;
    Graphics_D3D11_StateCache.indexFormat = DXGI_FORMAT_R16_UINT;
  }
  D3D11Api_ReleaseAndClear(g_CommonIndexBuffer, D3D11Api_Buffer_Release);
  g_CommonIndexBufferSize = 0;
  return 0;
}

int Graphics_D3D11_StateCache_SetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format) {
  D3D11StateCacheRecord& C = Graphics_D3D11_StateCache;
  // The format goes with the buffer: a buffer bound again in another format is sent again.
  if (C.indexBuffer == buffer && C.indexFormat == format && !C.forceRefresh) return 0;
  if (D3D11Api.device == nullptr) return -1;
  if (buffer != nullptr) D3D11Api_Context_IASetIndexBuffer(buffer, format, 0);
  C.indexBuffer = buffer;
  C.indexFormat = format;
  return 0;
}

void Graphics_D3D11_StateCache_ForgetIndexBuffer(ID3D11Buffer* buffer) {
  if (Graphics_D3D11_StateCache.indexBuffer == buffer) Graphics_D3D11_StateCache.indexBuffer = nullptr;
}

int Graphics_D3D11_CommonBuffer_DrawIndexed(int kind, D3D11_PRIMITIVE_TOPOLOGY topology, const void* vertices,
                                            int vertexCount, const void* indices, int indexCount,
                                            DXGI_FORMAT indexFormat, int useVertexShader) {
  if (D3D11Api.device == nullptr || kind < 0 || kind >= kD3D11VertexKinds) return -1;
  if (D3D11BaseInputLayouts[kind] == nullptr) return -1;
  const UINT indexSize = indexFormat == DXGI_FORMAT_R32_UINT ? 4 : indexFormat == DXGI_FORMAT_R16_UINT ? 2 : 0;
  const UINT vertexBytes = VertexKindTable[kind].stride * static_cast<UINT>(vertexCount);
  const UINT indexBytes = indexSize * static_cast<UINT>(indexCount);
  // A draw of no bytes before the first real draw has no buffer to map (the map of a buffer never
  // made faults): nothing is made and nothing drawn. Indices with no vertex bytes would take the
  // vertices the map has just discarded, and an index format of neither size would reach the
  // device: neither is drawn. A draw of no indices into buffers that exist runs every step.
  if ((vertexBytes == 0 && Graphics_D3D11_CommonVertexBuffer() == nullptr) ||
      (indexBytes == 0 && g_CommonIndexBuffer == nullptr))
    return 0;
  if (indexCount != 0 && (vertexBytes == 0 || indexBytes == 0)) return 0;
  if (Graphics_D3D11_CommonVertexBuffer_Write(vertices, vertexBytes) != 0) return -1;
  if (Graphics_D3D11_CommonIndexBuffer_Grow(indexBytes) != 0 ||
      CopyInto(g_CommonIndexBuffer, indices, indexBytes) != 0)
    return -1;
  Graphics_D3D11_StateCache_SetPrimitiveTopology(topology);
  Graphics_D3D11_StateCache_SetInputLayout(D3D11BaseInputLayouts[kind]);
  if (useVertexShader) {
    // VERTEX3D draws light, fog and shade through the standard 3-D shaders; the other kinds take
    // their plain vertex shader.
    if (kind == kD3D11Vertex3DKind) {
      if (!Graphics_D3D11_Shader_Normal3DDraw_Setup()) return -1;
    } else {
      Graphics_D3D11_StateCache_SetVertexShader(D3D11BaseShaders.vertex[kind], 1);
      Graphics_D3D11_StateCache_ClearGeometryShader();
    }
  }
  Graphics_D3D11_StateCache_SetVertexBuffer(Graphics_D3D11_CommonVertexBuffer(), VertexKindTable[kind].stride);
  Graphics_D3D11_StateCache_SetIndexBuffer(g_CommonIndexBuffer, indexFormat);
  Graphics_D3D11_StateCache_ApplyPending();
  D3D11Api_Context_DrawIndexed(static_cast<UINT>(indexCount), 0, 0);
  ++GraphicsState.DrawCallCount;
  return 0;
}

int Graphics_D3D11_CreateVertexShaderList(const D3D11ShaderCode* list, ID3D11VertexShader** out, int count) {
  for (int i = 0; i < count; ++i) {
    if (D3D11Api_Device_CreateVertexShader(list[i].code, static_cast<SIZE_T>(list[i].size), &out[i]) != S_OK) {
      out[i] = nullptr;
      return -1;
    }
  }
  return 0;
}

}  // namespace VaDed
