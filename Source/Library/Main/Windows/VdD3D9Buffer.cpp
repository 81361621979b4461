// Vertex and index buffer handles on Direct3D 9. Their buffers live in the default pool, so a
// device loss takes them; the handles keep their elements in system memory, and the restore makes
// the buffers again and writes those elements back.
#include <windows.h>
#include <d3d9.h>

#include <cstring>

#include "VdD3D9Buffer.h"

#include "VdASyncLoad.h"
#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdD3D9State.h"
#include "VdLog.h"
#include "VdGraphicsApiObject.h"
#include "VdHandle.h"
#include "VdShader.h"

namespace VaDed {

namespace {

// Position, normal, diffuse, specular and two texture-coordinate sets.
constexpr DWORD kVertexKind0Format = 0x2D2;

template <typename Buffer>
int SetData(void* entry, int first, const void* data, int count, const char16_t* lockFailure) {
  auto* buffer = static_cast<BufferEntry*>(entry);
  if (!buffer || !buffer->deviceBuffer) return 0;
  const UINT size = static_cast<UINT>(buffer->elementSize);
  void* bits = nullptr;
  auto* object = static_cast<Buffer*>(buffer->deviceBuffer);
  if (object->Lock(static_cast<UINT>(first) * size, static_cast<UINT>(count) * size, &bits, 0) != D3D_OK || !bits) {
    LogAddLineUtf16(lockFailure);
    return -1;
  }
  std::memcpy(bits, data, static_cast<size_t>(count) * size);
  object->Unlock();
  return 0;
}

// Every live entry of a buffer type, after its own load.
template <typename Visit>
void ForEachBuffer(int type, Visit visit) {
  HandleTypeTable& table = HandleTables[type];
  if (!table.registered || !table.entries) return;
  for (int i = table.lowestIndex; i <= table.highestIndex && i < table.maxCount; ++i) {
    HandleEntryHeader* header = table.entries[i];
    if (!header) continue;
    WaitHandleAsyncLoad(header->handle);
    visit(reinterpret_cast<BufferEntry*>(header));
  }
}

}  // namespace

int Graphics_D3D9_SetVertexBufferData(void* entry, int first, const void* data, int count) {
  return SetData<IDirect3DVertexBuffer9>(entry, first, data, count, u"頂点バッファのロックに失敗しました\n");
}

int Graphics_D3D9_SetIndexBufferData(void* entry, int first, const void* data, int count) {
  return SetData<IDirect3DIndexBuffer9>(entry, first, data, count, u"インデックスバッファのロックに失敗しました\n");
}

int Graphics_D3D9_ReleaseBuffer(void* entry) {
  auto* buffer = static_cast<BufferEntry*>(entry);
  if (!buffer || !buffer->deviceBuffer) return 0;
  // Forgotten by the state cache first, so a buffer made later at the same address is bound again.
  D3D9StateCacheRecord& cache = Graphics_D3D9_StateCache;
  if (cache.vertexBuffer == buffer->deviceBuffer) cache.vertexBuffer = nullptr;
  if (cache.indexBuffer == buffer->deviceBuffer) cache.indexBuffer = nullptr;
  // Once the device has gone (the library's end), its buffers went with it and its library too.
  if (D3D9Api.device) GraphicsApi_ReleaseObject(static_cast<IUnknown*>(buffer->deviceBuffer));
  buffer->deviceBuffer = nullptr;
  return 0;
}

void Graphics_D3D9_ReleaseBufferObjects() {
  ForEachBuffer(HandleType_VertexBuffer, [](BufferEntry* b) { Graphics_D3D9_ReleaseBuffer(b); });
  ForEachBuffer(HandleType_IndexBuffer, [](BufferEntry* b) { Graphics_D3D9_ReleaseBuffer(b); });
}

void Graphics_D3D9_RecreateBuffers() {
  if (!D3D9Backend.vertexShader20 && !D3D9Backend.pixelShader20) return;
  ForEachBuffer(HandleType_VertexBuffer, [](BufferEntry* b) {
    if (b->kind != 0 && b->kind != 1) return;
    IDirect3DVertexBuffer9* object = nullptr;
    const UINT bytes = static_cast<UINT>(b->elementSize) * static_cast<UINT>(b->elementCount);
    if (D3D9Api_Device_CreateVertexBuffer_OnMainThread(bytes, D3DUSAGE_WRITEONLY, b->kind == 0 ? kVertexKind0Format : 0,
                                                       D3DPOOL_DEFAULT, &object, nullptr, 0) != D3D_OK ||
        !object) {
      LogAddLineUtf16(u"頂点バッファの作成に失敗しました\n");
      return;
    }
    b->deviceBuffer = object;
    // The kept elements are already the handle's: only the device buffer is written.
    Graphics_D3D9_SetVertexBufferData(b, 0, b->data, b->elementCount);
  });
  ForEachBuffer(HandleType_IndexBuffer, [](BufferEntry* b) {
    IDirect3DIndexBuffer9* object = nullptr;
    const UINT bytes = static_cast<UINT>(b->elementSize) * static_cast<UINT>(b->elementCount);
    if (D3D9Api_Device_CreateIndexBuffer_OnMainThread(bytes, D3DUSAGE_WRITEONLY,
                                                      b->kind == 1 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                                      &object, nullptr, 0) != D3D_OK ||
        !object) {
      LogAddLineUtf16(u"インデックスバッファの作成に失敗しました\n");
      return;
    }
    b->deviceBuffer = object;
    Graphics_D3D9_SetIndexBufferData(b, 0, b->data, b->elementCount);
  });
}

}  // namespace VaDed
