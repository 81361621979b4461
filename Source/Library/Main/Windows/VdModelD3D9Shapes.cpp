// Shapes on Direct3D 9: a model's own vertex buffers for the lists of shaped meshes, and the
// refresh that applies the model's shape rates to them and to its shaped copies of the lists'
// base vertex data, which the fixed-function path reads.
#include <cstring>

#include "VdD3D9Api.h"
#include "VdD3D9Backend.h"
#include "VdGraphics.h"
#include "VdMemory.h"
#include "VdModelBuffers.h"
#include "VdModelD3D9.h"
#include "VdModelShapes.h"

namespace VaDed {

namespace {

bool RigidEligible() {
  return GraphicsState.hardware && !Gfx_IsSoftwareOnly() && (D3D9Backend.vertexShader20 || D3D9Backend.pixelShader20);
}

bool Eligible(const ModelTriangleList& list) {
  return list.kind == kModelRigid ? RigidEligible() : GraphicsState.shadersAvailable != 0;
}

int RecordSize(const ModelTriangleList& list) {
  switch (list.kind) {
    case kModelRigid:
      return sizeof(ModelRigidVertex);
    case kModelSkin4:
      return sizeof(ModelSkin4Vertex);
    case kModelSkin8:
      return sizeof(ModelSkin8Vertex);
    default:
      return list.positionStride;
  }
}

// Where a record's position lies in the base vertex data of its kind.
int PositionOffset(const ModelTriangleList& list) {
  switch (list.kind) {
    case kModelSkin4:
      return offsetof(ModelSkin4Vertex, position);
    case kModelSkin8:
      return offsetof(ModelSkin8Vertex, position);
    default:
      return 0;
  }
}

}  // namespace

int ModelD3D9_SetupModelBuffers(ModelEntry* model, int async) {
  if (!RigidEligible() && !GraphicsState.shadersAvailable) return 0;
  if (!model->listBuffers) return 0;
  ForEachShapedList(model, [&](ModelFrame& frame, ModelMesh&, ModelTriangleList& list, int index) {
    ModelListBuffers& holder = model->listBuffers[index];
    const ModelBufferRecord* record = list.bufferRecord;
    if (!Eligible(list) || holder.vertexBuffer || !record) return;
    IDirect3DVertexBuffer9* vb = nullptr;
    D3D9Api_Device_CreateVertexBuffer_OnMainThread(static_cast<UINT>(record->stride * list.vertexCount),
                                                   D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, record->block.fvf,
                                                   D3DPOOL_DEFAULT, &vb, nullptr, async);
    if (!vb) return;
    holder.vertexBuffer = vb;
    model->shapeChanged = 1;
    frame.shapeRefresh = 1;
  });
  return 0;
}

int ModelD3D9_RefreshShapeVertices(ModelEntry* model) {
  const ModelBaseEntry& base = *model->base;
  ModelShapes_Refresh(model, [&](ModelMesh& mesh, ModelTriangleList& list, ModelListBuffers* holder) {
    if (holder && holder->vertexBuffer && Eligible(list)) {
      void* data = nullptr;
      auto* vb = static_cast<IDirect3DVertexBuffer9*>(holder->vertexBuffer);
      if (D3D9Api_Buffer_Lock_OnMainThread(vb, 0, 0, &data, D3DLOCK_DISCARD, 0) >= 0 && data) {
        ModelBuffers_WriteListVertices(base, list, false, data, mesh.shapeWork);
        D3D9Api_Buffer_Unlock(vb);
      }
    }
    // A list with its own buffer still falls back to the fixed-function path where no model
    // shader serves it (a special material type, a device without shader model 3, a user shader
    // that does not bind), and that path reads the shaped copy: without it such a mesh would be
    // drawn unshaped. So the copy is kept for every list, not only for those without a buffer.
    if (!holder) return;
    const int size = RecordSize(list);
    if (!holder->shapedCopy) {
      holder->shapedCopy = TrackedAlloc(static_cast<size_t>(size) * list.vertexCount, kModelD3D9Source, __LINE__);
      if (!holder->shapedCopy) return;
      std::memcpy(holder->shapedCopy, list.vertices, static_cast<size_t>(size) * list.vertexCount);
    }
    auto* out = static_cast<uint8_t*>(holder->shapedCopy) + PositionOffset(list);
    for (int i = 0; i < list.vertexCount; ++i)
      std::memcpy(out + static_cast<size_t>(i) * size, mesh.shapeWork + 6 * ModelList_MeshVertex(list, i)->position, 12);
  });
  return 0;
}

}  // namespace VaDed
