// The Direct3D 11 bodies of the vertex, index and shader constant buffer handles: a run of
// elements written into the buffer in place, and the buffers released with their handles.
#include "VdD3D11Api.h"
#include "VdD3D11Draw2DIndexed.h"
#include "VdD3D11Platform.h"
#include "VdD3D11StateCache.h"
#include "VdShader.h"

namespace VaDed {

int Graphics_D3D11_Buffer_SetData(void* entry, int first, const void* data, int count) {
  auto* buffer = static_cast<BufferEntry*>(entry);
  if (D3D11Api.device == nullptr || buffer == nullptr || buffer->deviceBuffer == nullptr) return -1;
  const UINT size = static_cast<UINT>(buffer->elementSize);
  const D3D11_BOX box{static_cast<UINT>(first) * size, 0, 0, static_cast<UINT>(first + count) * size, 1, 1};
  D3D11Api_Context_UpdateSubresource(static_cast<ID3D11Buffer*>(buffer->deviceBuffer), 0, &box, data, 0, 0);
  return 0;
}

int Graphics_D3D11_ReleaseBuffer(void* entry) {
  auto* buffer = static_cast<BufferEntry*>(entry);
  if (buffer == nullptr || buffer->deviceBuffer == nullptr) return 0;
  auto* object = static_cast<ID3D11Buffer*>(buffer->deviceBuffer);
  // Forgotten by the cache first, so a buffer made later at the same address is bound again.
  Graphics_D3D11_StateCache_ForgetIndexBuffer(object);
  if (Graphics_D3D11_StateCache.vertexBuffer == object) Graphics_D3D11_StateCache.vertexBuffer = nullptr;
  D3D11Api_Buffer_Release(object);
  buffer->deviceBuffer = nullptr;
  return 0;
}

int Graphics_D3D11_ReleaseShaderConstBuffer(void* entry) {
  auto* constants = static_cast<ShaderConstantBufferEntry*>(entry);
  if (constants == nullptr || constants->deviceRecord == nullptr) return 0;
  Graphics_D3D11_ConstantBuffer_Delete(static_cast<Graphics_D3D11_ConstantBufferRecord*>(constants->deviceRecord));
  constants->deviceRecord = nullptr;
  return 0;
}

}  // namespace VaDed
