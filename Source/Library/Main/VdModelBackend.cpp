// The model platform operations: each reads the back-end kind afresh and runs the Direct3D 9 or
// Direct3D 11 body; with the software renderer every one is a no-op answering 0.
#include "VdGraphicsBackend.h"
#include "VdMemory.h"
#include "VdModel.h"
#include "VdModelBuffers.h"
#include "VdModelD3D11.h"
#include "VdModelD3D9.h"

namespace VaDed {

// Routes model drawing, shape refreshes and buffer set-up and release to the back end in use. The
// draw calls pass their entries straight on, while the shape and buffer operations take a handle,
// look its entry up and answer -1 when it leads to no usable one. A base's shared buffers go
// through a ModelBufferCalls table into common code, which calls back here to set up or release
// the buffers of the models made from that base. Memory that belongs to one back end is freed only
// while that back end is in use.
ModelD3D11WorkBuffer ModelD3D11Work = {nullptr, 0};

namespace {

// Takes the pointer by reference so that the owner's field is cleared along with the block; a
// second release then finds null and does nothing.
void FreeArray(void*& block) {
  if (block) {
    TrackedFree(block);
    block = nullptr;
  }
}

}  // namespace

int ModelBackend_BeginDraw(ModelEntry* model) {
  if (GraphicsBackendKind == kBackendD3D9) return ModelD3D9_BeginDraw(model);
  if (GraphicsBackendKind == kBackendD3D11) return ModelD3D11_BeginDraw(model);
  return 0;
}

void ModelBackend_DrawMesh(ModelMesh* mesh, int list) {
  if (GraphicsBackendKind == kBackendD3D9) ModelD3D9_DrawMesh(mesh, list);
  else if (GraphicsBackendKind == kBackendD3D11) ModelD3D11_DrawMesh(mesh, list);
}

int ModelBackend_EndDraw() {
  if (GraphicsBackendKind == kBackendD3D9) ModelD3D9_EndDraw();
  else if (GraphicsBackendKind == kBackendD3D11) ModelD3D11_EndDraw();
  return 0;
}

int ModelBackend_RefreshShapeVertices(int handle) {
  // Tested ahead of the handle, so with the software renderer even an invalid handle answers 0 and
  // not -1.
  if (GraphicsBackendKind != kBackendD3D9 && GraphicsBackendKind != kBackendD3D11) return 0;
  if (!ModelModule.started) return -1;
  ModelEntry* model = FindModelEntry(handle);
  if (!model || !model->base) return -1;
  return GraphicsBackendKind == kBackendD3D9 ? ModelD3D9_RefreshShapeVertices(model)
                                             : ModelD3D11_RefreshShapeVertices(model);
}

// Null stands for a renderer without model buffers; the callers turn it into an early 0.
const ModelBufferCalls* ModelBufferCallsOf(int backendKind) {
  if (backendKind == kBackendD3D9) return &ModelBufferCallsD3D9;
  if (backendKind == kBackendD3D11) return &ModelBufferCallsD3D11;
  return nullptr;
}

int ModelBackend_SetupBaseBuffers(int handle, int useVertexBuffer, int async) {
  const ModelBufferCalls* calls = ModelBufferCallsOf(GraphicsBackendKind);
  if (!calls) return 0;
  ModelBaseEntry* base = FindModelBaseEntry(handle);
  if (!base) return -1;
  return ModelBuffers_SetupBase(base, useVertexBuffer, async, *calls);
}

int ModelBackend_SetupModelBuffers(int handle, int async) {
  if (GraphicsBackendKind != kBackendD3D9 && GraphicsBackendKind != kBackendD3D11) return 0;
  if (!ModelModule.started) return -1;
  // Without the asynchronous flag a pending load is completed first.
  ModelEntry* model = async ? reinterpret_cast<ModelEntry*>(FindHandleEntry(handle)) : FindModelEntry(handle);
  // The type bits are tested before the base field is read, because FindHandleEntry is given no
  // type and its result is simply cast.
  if (!model || ((handle & kHandleTypeMask) >> kHandleTypeShift) != HandleType_Model || !model->base) return -1;
  return GraphicsBackendKind == kBackendD3D9 ? ModelD3D9_SetupModelBuffers(model, async)
                                             : ModelD3D11_SetupModelBuffers(model, async);
}

int ModelBackend_ReleaseBaseBuffers(int handle) {
  const ModelBufferCalls* calls = ModelBufferCallsOf(GraphicsBackendKind);
  if (!calls) return 0;
  ModelBaseEntry* base = FindModelBaseEntry(handle);
  if (!base) return -1;
  return ModelBuffers_ReleaseBase(base, *calls);
}

int ModelBackend_ReleaseModelBuffers(int handle) {
  const ModelBufferCalls* calls = ModelBufferCallsOf(GraphicsBackendKind);
  if (!calls) return 0;
  // A model whose load is still pending is released as it stands.
  HandleEntryHeader* entry = FindHandleEntry(handle);
  if (!entry || ((handle & kHandleTypeMask) >> kHandleTypeShift) != HandleType_Model) return -1;
  auto* model = reinterpret_cast<ModelEntry*>(entry);
  const ModelBaseEntry* base = model->base;
  if (!base || base->triangleListCount == 0 || !model->listBuffers) return 0;
  // Only the buffers go: the listBuffers array and each shapedCopy stay with the model. Cleared
  // pointers let a repeated release pass over lists that are already done.
  for (int i = 0; i < base->triangleListCount; ++i) {
    ModelListBuffers& b = model->listBuffers[i];
    if (GraphicsBackendKind == kBackendD3D11) FreeArray(b.positions);
    if (b.vertexBuffer) {
      calls->releaseBuffer(b.vertexBuffer);
      b.vertexBuffer = nullptr;
    }
  }
  return 0;
}

int ModelBackend_BaseReleaseHook(ModelBaseEntry*) { return 0; }

int ModelBackend_FreeTriangleListWork(ModelTriangleList* list) {
  switch (GraphicsBackendKind) {
    case kBackendD3D9:
      FreeArray(list->d3d9TransformedVertices);
      FreeArray(list->d3d9OutlineVertices);
      return 0;
    case kBackendD3D11:
      FreeArray(list->d3d11SkinnedVertices);
      return 0;
    default:
      return 0;
  }
}

int ModelBackend_Terminate() {
  // The capacity is reset together with the pointer, so it can't go on describing a block that has
  // been freed.
  if (GraphicsBackendKind == kBackendD3D11 && ModelD3D11Work.data) {
    TrackedFree(ModelD3D11Work.data);
    ModelD3D11Work = {nullptr, 0};
  }
  return 0;
}

}  // namespace VaDed
