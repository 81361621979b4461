// Direct3D 9 device calls of the model base buffers: buffers in the default pool, written through
// a lock that stays open while the record is filled.
#include "VdD3D9Api.h"
#include "VdGraphics.h"
#include "VdModelBuffers.h"

namespace VaDed {

namespace {

// Supplies the Direct3D 9 side of a table of buffer calls that share one ModelBufferRecord. A
// create call stores the new buffer in the record and leaves it locked, with the mapped address
// beside it for the filling code. The unlock call must follow before the buffer is drawn from.
// Release clears the handles, so releasing the same record twice does no harm.
IDirect3DResource9* Resource(void* buffer) { return static_cast<IDirect3DResource9*>(buffer); }

int ShadersUsable() { return GraphicsState.shadersAvailable; }

int CreateVertexD3D9(ModelBufferRecord* r, int bytes, int async) {
  IDirect3DVertexBuffer9* vb = nullptr;
  if (D3D9Api_Device_CreateVertexBuffer_OnMainThread(static_cast<UINT>(bytes), D3DUSAGE_WRITEONLY, r->block.fvf,
                                                     D3DPOOL_DEFAULT, &vb, nullptr, async) < 0 || !vb)
    return -1;
  r->block.vertexBuffer = vb;
  // The handle is already in the record here, so after a failed lock DiscardD3D9 can still release
  // the buffer.
  return D3D9Api_Buffer_Lock_OnMainThread(vb, 0, 0, &r->vertexData, 0, async) < 0 ? -1 : 0;
}

int CreateIndexD3D9(ModelBufferRecord* r, int bytes, int async) {
  IDirect3DIndexBuffer9* ib = nullptr;
  if (D3D9Api_Device_CreateIndexBuffer_OnMainThread(static_cast<UINT>(bytes), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                    D3DPOOL_DEFAULT, &ib, nullptr, async) < 0 || !ib)
    return -1;
  r->block.indexBuffer = ib;
  return D3D9Api_Buffer_Lock_OnMainThread(ib, 0, 0, &r->indexData, 0, async) < 0 ? -1 : 0;
}

void UnlockD3D9(ModelBufferRecord* r, int async) {
  // A mapped address marks an open lock. Clearing both below makes a second unlock do nothing.
  if (r->vertexData) D3D9Api_Buffer_Unlock_OnMainThread(Resource(r->block.vertexBuffer), async);
  if (r->indexData) D3D9Api_Buffer_Unlock_OnMainThread(Resource(r->block.indexBuffer), async);
  r->vertexData = r->indexData = nullptr;
}

void ReleaseD3D9(ModelBufferRecord* r, int async) {
  if (r->block.vertexBuffer) D3D9Api_Release_OnMainThread(static_cast<IUnknown*>(r->block.vertexBuffer), async);
  if (r->block.indexBuffer) D3D9Api_Release_OnMainThread(static_cast<IUnknown*>(r->block.indexBuffer), async);
  r->block.vertexBuffer = r->block.indexBuffer = nullptr;
}

void DiscardD3D9(ModelBufferRecord* r, int async) {
  // Unlocking comes first because it needs the handles that the release sets to null.
  UnlockD3D9(r, async);
  ReleaseD3D9(r, async);
}

void ReleaseBufferD3D9(void* buffer) { D3D9Api_Release_OnMainThread(static_cast<IUnknown*>(buffer), 0); }

}  // namespace

const ModelBufferCalls ModelBufferCallsD3D9 = {0,      ShadersUsable, CreateVertexD3D9, CreateIndexD3D9, UnlockD3D9,
                                               DiscardD3D9, ReleaseD3D9,      ReleaseBufferD3D9};

}  // namespace VaDed
