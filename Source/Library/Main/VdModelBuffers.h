// Shared vertex and index buffers of a model base: its triangle lists are packed, per slot
// (vertex kind, tangent flag, UV slot), into chains of records, each one vertex buffer and one
// index buffer, filled in the active back end's vertex layout. The device calls come through a
// table so that either back end (or a test) supplies them.
#pragma once
#include <cstdint>

#include "VdModel.h"

namespace VaDed {

// The device objects of a record. Direct3D 11 leaves the vertex format 0.
struct ModelBufferBlock {
  uint32_t fvf;
  void* vertexBuffer;
  void* indexBuffer;
};

struct ModelBufferRecord {
  int vertexTotal;
  int indexTotal;  // 16-bit indices
  void* vertexData;  // writable while the record is filled: a locked buffer or a system copy
  void* indexData;
  int stride;
  ModelBufferBlock* buffers;  // the block below
  ModelBufferRecord* next;
  ModelBufferRecord* previous;
  ModelBufferBlock block;
};

inline constexpr int kModelBufferSlots = 54;
inline constexpr int kModelRecordVertexLimit = 0x60000;
inline constexpr int kModelRecordIndexLimit = 0xC0000;

inline int ModelBufferSlot(int kind, int tangent, int uvSlot) { return (kind * 2 + tangent) * 9 + uvSlot; }

// Device calls of one back end. The create calls make the buffer and leave its contents writable
// in the record's data pointer; a negative result means failure. `finish` makes a filled record
// drawable (unlock or upload) and drops the writable data; `discard` drops the writable data and
// releases whatever buffers exist; `release` releases the buffers of a finished record.
struct ModelBufferCalls {
  int d3d11;
  int (*shadersUsable)();
  int (*createVertexBuffer)(ModelBufferRecord* record, int bytes, int async);
  int (*createIndexBuffer)(ModelBufferRecord* record, int bytes, int async);
  void (*finish)(ModelBufferRecord* record, int async);
  void (*discard)(ModelBufferRecord* record, int async);
  void (*release)(ModelBufferRecord* record, int async);
  void (*releaseBuffer)(void* buffer);  // a model's own vertex buffer, on the calling thread
};
extern const ModelBufferCalls ModelBufferCallsD3D9;
extern const ModelBufferCalls ModelBufferCallsD3D11;
const ModelBufferCalls* ModelBufferCallsOf(int backendKind);

int ModelBuffers_SetupBase(ModelBaseEntry* base, int useVertexBuffer, int async, const ModelBufferCalls& calls);
int ModelBuffers_ReleaseBase(ModelBaseEntry* base, const ModelBufferCalls& calls);

// Copies of a list that one pack draw covers: its maximum, held to what 16-bit indices reach.
int ModelList_PackCopies(const ModelTriangleList& list);

// The Direct3D 9 layout stride of a slot and its vertex format (0 for layouts drawn only by shaders).
int ModelD3D9_VertexStride(int kind, int tangent, int uvSlot);
uint32_t ModelD3D9_VertexFormat(int kind, int tangent, int uvSlot);
// Position, normal, diffuse, specular and n texture sets of four floats.
uint32_t ModelD3D9_SoftwareVertexFormat(int sets);

// Copy 0 of a list's vertices in its record's layout; positions from the shape work array (6 floats
// per shaped vertex) when one is given.
void ModelBuffers_WriteListVertices(const ModelBaseEntry& base, const ModelTriangleList& list, bool d3d11,
                                    void* out, const float* shapeWork);

// The mesh vertex record that a list's vertex names.
inline const ModelMeshVertex* ModelList_MeshVertex(const ModelTriangleList& list, int vertex) {
  const ModelMeshBase* mb = list.meshBase;
  return reinterpret_cast<const ModelMeshVertex*>(mb->vertices +
                                                  static_cast<size_t>(list.vertexRecords[vertex]) * mb->vertexStride);
}
inline const ModelFreeWeightVertex* ModelList_FreeWeightVertex(const ModelTriangleList& list, const void* data,
                                                               int vertex) {
  return reinterpret_cast<const ModelFreeWeightVertex*>(static_cast<const uint8_t*>(data) +
                                                        static_cast<size_t>(vertex) * list.positionStride);
}

}  // namespace VaDed
