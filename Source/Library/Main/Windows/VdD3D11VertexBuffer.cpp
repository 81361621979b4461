// The common vertex buffer: a dynamic buffer that only grows, for draws that send their own
// vertices at once.
#include <climits>
#include <cstdint>
#include <cstring>

#include "VdD3D11Device.h"
#include "VdD3D11StateCache.h"
#include "VdLog.h"

namespace VaDed {

namespace {

ID3D11Buffer* g_CommonVertexBuffer;
UINT g_CommonVertexBufferSize;

}  // namespace

ID3D11Buffer* Graphics_D3D11_CommonVertexBuffer() { return g_CommonVertexBuffer; }

uint64_t Graphics_D3D11_GrowingBufferWidth(UINT bytes) {
  // Some room beyond the request, so that a slowly growing need does not re-create it each time.
  return (uint64_t{bytes} + 16399) / 16 * 16;
}

UINT Graphics_D3D11_CreateGrowingBuffer(UINT bytes, UINT bindFlags, ID3D11Buffer** out) {
  const uint64_t width = Graphics_D3D11_GrowingBufferWidth(bytes);
  // A width no buffer description can hold is a buffer the device cannot make.
  if (width > UINT_MAX) {
    *out = nullptr;
    return 0;
  }
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = static_cast<UINT>(width);
  desc.Usage = D3D11_USAGE_DYNAMIC;
  desc.BindFlags = bindFlags;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  if (D3D11Api_Device_CreateBuffer(&desc, nullptr, out) != S_OK) {
    *out = nullptr;
    return 0;
  }
  return desc.ByteWidth;
}

int Graphics_D3D11_CommonVertexBuffer_Grow(UINT bytes) {
  if (bytes <= g_CommonVertexBufferSize) return 0;
  // Forgotten by the cache first, so that the new buffer is bound even where the old one lay.
  if (g_CommonVertexBuffer != nullptr && Graphics_D3D11_StateCache.vertexBuffer == g_CommonVertexBuffer) {
    Graphics_D3D11_StateCache_SetVertexBuffer(nullptr, 0);
  }
  g_CommonVertexBufferSize = 0;
  D3D11Api_ReleaseAndClear(g_CommonVertexBuffer, D3D11Api_Buffer_Release);
  if (!D3D11Api_FailsForTesting("CommonVertexBuffer")) {
    g_CommonVertexBufferSize = Graphics_D3D11_CreateGrowingBuffer(bytes, D3D11_BIND_VERTEX_BUFFER, &g_CommonVertexBuffer);
  }
  if (g_CommonVertexBufferSize == 0) {
    LogFormatUtf16(u"汎用描画用の頂点バッファの作成に失敗しました( サイズ %lld byte )\n",
                   static_cast<long long>(Graphics_D3D11_GrowingBufferWidth(bytes)));
    return -1;
  }
  return 0;
}

int Graphics_D3D11_CommonVertexBuffer_Write(const void* data, UINT bytes) {
  if (Graphics_D3D11_CommonVertexBuffer_Grow(bytes) != 0) return -1;
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (D3D11Api_Context_Map(g_CommonVertexBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) != S_OK) return -1;
  if (bytes > 0) memcpy(mapped.pData, data, bytes);
  D3D11Api_Context_Unmap_OnMainThread(g_CommonVertexBuffer, 0, 0);
  return 0;
}

int Graphics_D3D11_CommonVertexBuffer_Release() {
  D3D11Api_ReleaseAndClear(g_CommonVertexBuffer, D3D11Api_Buffer_Release);
  g_CommonVertexBufferSize = 0;
  return 0;
}

}  // namespace VaDed
