// The model platform operations: each reads the back-end kind afresh and runs the Direct3D 9 or
// Direct3D 11 body; with the software renderer every one is a no-op answering 0. The Direct3D
// bodies of the draw and of the vertex buffers are not part of the player yet, so those
// operations answer as the software renderer does on every kind.
#include "VdGraphicsBackend.h"
#include "VdMemory.h"
#include "VdModel.h"

namespace VaDed {

ModelD3D11WorkBuffer ModelD3D11Work = {nullptr, 0};

namespace {

void FreeArray(void*& block) {
  if (block) {
    TrackedFree(block);
    block = nullptr;
  }
}

}  // namespace

int ModelBackend_BeginDraw(ModelEntry*) { return 0; }

void ModelBackend_DrawMesh(ModelMesh*, int) {}

int ModelBackend_EndDraw() { return 0; }

int ModelBackend_RefreshShapeVertices(int) { return 0; }

int ModelBackend_SetupBaseBuffers(int, int, int) { return 0; }

int ModelBackend_SetupModelBuffers(int, int) { return 0; }

int ModelBackend_ReleaseBaseBuffers(int) { return 0; }

int ModelBackend_ReleaseModelBuffers(int) { return 0; }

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
  if (GraphicsBackendKind == kBackendD3D11 && ModelD3D11Work.data) {
    TrackedFree(ModelD3D11Work.data);
    ModelD3D11Work = {nullptr, 0};
  }
  return 0;
}

}  // namespace VaDed
