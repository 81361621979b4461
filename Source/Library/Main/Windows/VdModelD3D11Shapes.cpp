// Shapes on Direct3D 11: a model's own vertex buffers (or, for free-weight lists, position arrays
// that the processor skinning reads) for the lists of shaped meshes, and their refresh from the
// shaped positions through the model work buffer.
#include "VdD3D11Api.h"
#include "VdMemory.h"
#include "VdModelBuffers.h"
#include "VdModelD3D11.h"
#include "VdModelMath.h"
#include "VdModelShapes.h"

namespace VaDed {

// Gives each shaped list its own storage once, a position array or a vertex buffer. Storage that
// already exists is kept, so a repeated call fills only the gaps. After the first failure the
// remaining lists are passed over and -1 is returned, while storage made before it stays in its
// holder.
int ModelD3D11_SetupModelBuffers(ModelEntry* model, int async) {
  if (!model->listBuffers) return 0;
  int result = 0;
  ForEachShapedList(model, [&](ModelFrame& frame, ModelMesh&, ModelTriangleList& list, int index) {
    if (result != 0) return;
    ModelListBuffers& holder = model->listBuffers[index];
    if (list.kind == kModelFreeWeights) {
      if (holder.positions) return;
      // Three floats a vertex: 100 vertices take 1200 bytes.
      holder.positions = TrackedAlloc(static_cast<size_t>(list.vertexCount) * 12, kModelD3D11Source, __LINE__);
      if (!holder.positions) {
        result = -1;
        return;
      }
    } else {
      const ModelBufferRecord* record = list.bufferRecord;
      if (holder.vertexBuffer || !record) return;
      D3D11_BUFFER_DESC desc{};
      desc.ByteWidth = static_cast<UINT>(list.vertexCount * record->stride);
      desc.Usage = D3D11_USAGE_DEFAULT;
      desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
      ID3D11Buffer* buffer = nullptr;
      if (D3D11Api_Device_CreateBuffer_OnMainThread(&desc, nullptr, &buffer, async) < 0 || !buffer) {
        result = -1;
        return;
      }
      holder.vertexBuffer = buffer;
    }
    // Reached only when storage was newly made. It holds no vertices yet, so model and frame are
    // marked for a refresh.
    model->shapeChanged = 1;
    frame.shapeRefresh = 1;
  });
  return result;
}

int ModelD3D11_RefreshShapeVertices(ModelEntry* model) {
  const ModelBaseEntry& base = *model->base;
  ModelShapes_Refresh(model, [&](ModelMesh& mesh, ModelTriangleList& list, ModelListBuffers* holder) {
    if (!holder) return;
    if (list.kind == kModelFreeWeights) {
      auto* positions = static_cast<float*>(holder->positions);
      if (!positions) return;
      // The work array holds six floats per mesh position, of which the first three are copied.
      // List vertex 2 at mesh position 5 reads floats 30 to 32 and writes 6 to 8.
      for (int i = 0; i < list.vertexCount; ++i)
        for (int c = 0; c < 3; ++c) positions[3 * i + c] = mesh.shapeWork[6 * ModelList_MeshVertex(list, i)->position + c];
      return;
    }
    if (!holder->vertexBuffer || !list.bufferRecord) return;
    const int bytes = list.vertexCount * list.bufferRecord->stride;
    if (MV1_D3D11_SetupWorkBuffer(bytes) != 0) return;
    ModelBuffers_WriteListVertices(base, list, true, ModelD3D11Work.data, mesh.shapeWork);
    // For a buffer the box counts bytes along x; bottom and back must be 1, since an empty box
    // copies nothing.
    const D3D11_BOX box{0, 0, 0, static_cast<UINT>(bytes), 1, 1};
    D3D11Api_Context_UpdateSubresource_OnMainThread(static_cast<ID3D11Buffer*>(holder->vertexBuffer), 0, &box,
                                                    ModelD3D11Work.data, 0, 0, 0);
  });
  return 0;
}

}  // namespace VaDed
