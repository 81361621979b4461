// System-memory vertices of the Direct3D 9 fixed-function model path: the copy of a triangle list
// with its colours and texture sets, and the outline position array.
#include <cstring>

#include "VdMemory.h"
#include "VdModelBuffers.h"
#include "VdModelD3D9.h"

namespace VaDed {

// Builds two zeroed blocks for a triangle list, each made once and kept on the list, so a repeated
// call returns true at once. The vertex copy takes rigid positions and normals, plus colours and
// texture sets from the mesh vertices; the outline array holds rigid positions pushed out along
// their normals. For other kinds, positions and normals stay zero here.
bool MV1_D3D9_SetupSoftwareVertices(ModelTriangleList* list) {
  if (list->d3d9TransformedVertices) return true;
  const ModelMeshBase* mb = list->meshBase;
  const int sets = mb->uvSetCount;
  // Position, normal and two colours fill 32 bytes, each texture set adds 16, and the last 32
  // bytes stay zero: two sets give a stride of 96.
  const int stride = (sets + 4) * 16;
  list->softwareStride = static_cast<uint16_t>(stride);
  auto* out = static_cast<uint8_t*>(
      TrackedAllocZeroed(static_cast<size_t>(list->vertexCount) * stride, kModelD3D9Source, __LINE__));
  if (!out) return false;
  for (int i = 0; i < list->vertexCount; ++i) {
    uint8_t* v = out + static_cast<size_t>(i) * stride;
    const ModelMeshVertex* mv = ModelList_MeshVertex(*list, i);
    if (list->kind == kModelRigid) {
      const ModelRigidVertex& p = static_cast<const ModelRigidVertex*>(list->vertices)[i];
      std::memcpy(v, p.position, 12);
      std::memcpy(v + 12, p.normal, 12);
    }
    std::memcpy(v + 24, mv->diffuse, 4);
    std::memcpy(v + 28, mv->specular, 4);
    const float* uv = reinterpret_cast<const float*>(mv->uv);
    for (int k = 0; k < sets; ++k) {
      const float set[4] = {uv[2 * k], uv[2 * k + 1], 1.0f, 1.0f};
      std::memcpy(v + 32 + 16 * k, set, 16);
    }
  }
  list->d3d9TransformedVertices = out;
  return true;
}

bool MV1_D3D9_SetupOutlinePositions(ModelTriangleList* list) {
  if (list->d3d9OutlineVertices) return true;
  auto* block = static_cast<uint8_t*>(
      TrackedAllocZeroed(static_cast<size_t>(list->vertexCount + 1) * 16, kModelD3D9Source, __LINE__));
  if (!block) return false;
  list->d3d9OutlineVertices = block;
  if (list->kind == kModelRigid) {
    const float w = list->meshBase->material->outlineWidth;
    // The extra element allocated leaves room to skip up to 15 bytes to a 16-byte boundary. The
    // list keeps the unrounded block address, so a reader of the array must repeat this step.
    auto* out = reinterpret_cast<float*>(block + ((16 - reinterpret_cast<uintptr_t>(block) % 16) % 16));
    for (int i = 0; i < list->vertexCount; ++i) {
      const ModelRigidVertex& p = static_cast<const ModelRigidVertex*>(list->vertices)[i];
      for (int k = 0; k < 3; ++k) out[i * 4 + k] = p.position[k] + p.normal[k] * w;
    }
  }
  return true;
}

}  // namespace VaDed
