// Direct3D 11 skinning on the processor for triangle lists whose vertices take any number of bones:
// the list keeps a system copy of its vertices, whose positions and normals are rewritten once per
// mesh draw and uploaded over the list's own vertex range.
#include <cstring>

#include "VdD3D11Api.h"
#include "VdGraphics.h"
#include "VdMemory.h"
#include "VdModelBuffers.h"
#include "VdModelD3D11.h"
#include "VdModelMath.h"

namespace VaDed {

namespace {

// Position (with translation) and normal (without) through a blended 3 x 4 matrix.
template <class T>
void TransformSoftware(const T (*m)[4], const float* p, const float* n, float result[6]) {
  for (int row = 0; row < 3; ++row) {
    result[row] = static_cast<float>(m[row][0] * p[0] + m[row][1] * p[1] + m[row][2] * p[2] + m[row][3]);
    result[3 + row] = static_cast<float>(m[row][0] * n[0] + m[row][1] * n[1] + m[row][2] * n[2]);
  }
}

}  // namespace

int MV1_D3D11_SkinVerticesSoftware(ModelEntry* model, ModelTriangleList* list, const ModelFrame* frame,
                                   const ModelListBuffers* holder) {
  if (list->skinnedThisDraw) return 0;
  const ModelBufferRecord* r = list->bufferRecord;
  const int stride = r->stride;
  if (!list->d3d11SkinnedVertices) {
    list->d3d11SkinnedVertices =
        TrackedAlloc(static_cast<size_t>(list->vertexCount) * static_cast<size_t>(stride), kModelD3D11Source, __LINE__);
    if (!list->d3d11SkinnedVertices) return -1;
    ModelBuffers_WriteListVertices(*model->base, *list, true, list->d3d11SkinnedVertices, nullptr);
  }
  auto* out = static_cast<uint8_t*>(list->d3d11SkinnedVertices);
  const auto* positions = holder ? static_cast<const float*>(holder->positions) : nullptr;
  for (int i = 0; i < list->vertexCount; ++i, out += stride) {
    const ModelFreeWeightVertex* v = ModelList_FreeWeightVertex(*list, list->vertices, i);
    const float* p = positions ? positions + 3 * i : v->position;
    float result[6];
    if (GraphicsState.doubleMatrices) {
      double m[3][4];
      if (!ModelBlendFreeWeights(frame->boneMatricesD, *v, list->maxWeights, m)) continue;
      TransformSoftware(m, p, v->normal, result);
    } else {
      float m[3][4];
      if (!ModelBlendFreeWeights(frame->boneMatrices, *v, list->maxWeights, m)) continue;
      TransformSoftware(m, p, v->normal, result);
    }
    std::memcpy(out, result, sizeof result);
  }
  list->skinnedThisDraw = 1;
  const bool own = holder && holder->vertexBuffer;
  const UINT first = static_cast<UINT>(own ? 0 : list->startVertex) * static_cast<UINT>(stride);
  const D3D11_BOX box{first, 0, 0, first + static_cast<UINT>(list->vertexCount * stride), 1, 1};
  D3D11Api_Context_UpdateSubresource_OnMainThread(
      static_cast<ID3D11Buffer*>(own ? holder->vertexBuffer : r->block.vertexBuffer), 0, &box,
      list->d3d11SkinnedVertices, 0, 0, 0);
  return 0;
}

}  // namespace VaDed
