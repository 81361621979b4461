// Direct3D 11 device calls of the model base buffers: default-usage buffers filled from system
// copies, each uploaded once.
#include "VdD3D11Api.h"
#include "VdD3D11Draw2DIndexed.h"
#include "VdD3D11StateCache.h"
#include "VdMemory.h"
#include "VdModelBuffers.h"

namespace VaDed {

namespace {

// Creates, fills and releases the vertex and index buffers of a model, reached through the call
// table at the end. Creation puts two things in the record: a device buffer with no contents yet
// and a system block of the same size. The blocks must be filled before Finish, which uploads both
// and frees them. After that only the device buffers remain to be released.
ID3D11Buffer* Buffer(void* buffer) { return static_cast<ID3D11Buffer*>(buffer); }

// A released buffer leaves the cache, so a new one at the same address is bound again.
void ForgetVertexBuffer(void* buffer) {
  if (Graphics_D3D11_StateCache.vertexBuffer == buffer) Graphics_D3D11_StateCache.vertexBuffer = nullptr;
}

int CreateBufferD3D11(int bytes, UINT bind, void** buffer, void** copy, int async) {
  D3D11_BUFFER_DESC desc{};
  desc.ByteWidth = static_cast<UINT>(bytes);
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = bind;
  ID3D11Buffer* b = nullptr;
  if (D3D11Api_Device_CreateBuffer_OnMainThread(&desc, nullptr, &b, async) < 0 || !b) return -1;
  *buffer = b;
  *copy = TrackedAlloc(static_cast<size_t>(bytes), kModelD3D11Source, __LINE__);
  // On a failed allocation the device buffer is already stored through the pointer, so the record
  // still owns it and DiscardD3D11 can release it.
  return *copy ? 0 : -1;
}

int CreateVertexD3D11(ModelBufferRecord* r, int bytes, int async) {
  return CreateBufferD3D11(bytes, D3D11_BIND_VERTEX_BUFFER, &r->block.vertexBuffer, &r->vertexData, async);
}

int CreateIndexD3D11(ModelBufferRecord* r, int bytes, int async) {
  return CreateBufferD3D11(bytes, D3D11_BIND_INDEX_BUFFER, &r->block.indexBuffer, &r->indexData, async);
}

void FreeCopies(ModelBufferRecord* r) {
  if (r->vertexData) TrackedFree(r->vertexData);
  if (r->indexData) TrackedFree(r->indexData);
  // Cleared so that a discard after Finish does not free the blocks twice.
  r->vertexData = r->indexData = nullptr;
}

void Upload(void* buffer, const void* data, int bytes, int async) {
  // For a buffer the box counts bytes along x with an exclusive right edge; the other two extents
  // must be 1, since an empty box copies nothing.
  const D3D11_BOX box{0, 0, 0, static_cast<UINT>(bytes), 1, 1};
  D3D11Api_Context_UpdateSubresource_OnMainThread(Buffer(buffer), 0, &box, data, 0, 0, async);
}

void Finish(ModelBufferRecord* r, int async) {
  Upload(r->block.vertexBuffer, r->vertexData, r->vertexTotal * r->stride, async);
  // Indices take two bytes each, so 300 indices upload 600 bytes.
  Upload(r->block.indexBuffer, r->indexData, r->indexTotal * 2, async);
  FreeCopies(r);
}

void ReleaseD3D11(ModelBufferRecord* r, int async) {
  if (r->block.vertexBuffer) {
    ForgetVertexBuffer(r->block.vertexBuffer);
    D3D11Api_Buffer_Release_OnMainThread(Buffer(r->block.vertexBuffer), async);
  }
  if (r->block.indexBuffer) {
    Graphics_D3D11_StateCache_ForgetIndexBuffer(Buffer(r->block.indexBuffer));
    D3D11Api_Buffer_Release_OnMainThread(Buffer(r->block.indexBuffer), async);
  }
  r->block.vertexBuffer = r->block.indexBuffer = nullptr;
}

void DiscardD3D11(ModelBufferRecord* r, int async) {
  FreeCopies(r);
  ReleaseD3D11(r, async);
}

void ReleaseBufferD3D11(void* buffer) {
  ForgetVertexBuffer(buffer);
  D3D11Api_Buffer_Release(Buffer(buffer));
}

}  // namespace

// Filled by position: Finish, DiscardD3D11 and ReleaseD3D11 share one signature, so a swap would
// still compile.
const ModelBufferCalls ModelBufferCallsD3D11 = {1,       nullptr, CreateVertexD3D11, CreateIndexD3D11, Finish,
                                                DiscardD3D11, ReleaseD3D11, ReleaseBufferD3D11};

}  // namespace VaDed
