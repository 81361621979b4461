// Placement, creation, filling and release of a model base's shared buffers. Either back end's
// device calls come through a ModelBufferCalls table; the layouts are written here.
#include "VdModelBuffers.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "VdMemory.h"
#include "VdModelMath.h"

namespace VaDed {

// Packs the triangle lists of a model base into shared vertex and index buffers and takes them
// down again. Set-up runs in a fixed order: each list gets a slot by its vertex layout and a range
// in one of that slot's records, then the device buffers are created at the summed sizes, filled,
// and finished or discarded. Lists refer to records by plain pointer, so each path that frees a
// record also clears the lists that name it. Copy counts, strides and placements are worked out
// anew in each phase and must agree between them, or lists would overwrite each other.
int ModelList_PackCopies(const ModelTriangleList& list) {
  // A list of 1,000 vertices gets at most 65 copies, whose highest vertex number is 64,999. Above
  // 65,536 vertices the division gives 0, which is raised to 1 again; an empty list skips the
  // division.
  int copies = std::max(1, list.maxPackCopies);
  // Copy c's indices are raised by c x the vertex count; past 65,536 vertices they would wrap.
  if (list.vertexCount > 0) copies = std::min(copies, std::max(1, 65536 / list.vertexCount));
  return copies;
}

// Bytes per vertex, which must cover what WriteVertices puts. The four-bone layout without
// tangents takes 12 for the position, 4 bone bytes, 16 for weights, 12 for the normal and 8 for
// the colours, 52 in all; two UV sets of four floats make it 84.
int ModelD3D9_VertexStride(int kind, int tangent, int uvSlot) {
  static const int kBase[3][2] = {{64, 56}, {52, 76}, {72, 96}};
  return kBase[kind][tangent ? 1 : 0] + 16 * uvSlot;
}

uint32_t ModelD3D9_SoftwareVertexFormat(int sets) {
  constexpr uint32_t kPositionNormalColours = 0x002 | 0x010 | 0x040 | 0x080;
  // A flexible vertex format names at most eight sets; the size bits of a ninth would lie past
  // bit 31. Meshes with 7 or 8 UV sets ask for 9 or 10 with the two lighting sets; the device reads
  // the first eight of each vertex by the stride its caller passes.
  sets = std::clamp(sets, 0, 8);
  // The set count sits from bit 8 up and each set has two size bits from bit 16 up. Two sets give
  // 0xD2 | 0x200 | 0xA0000 = 0xA02D2.
  uint32_t fvf = kPositionNormalColours | (static_cast<uint32_t>(sets) << 8);
  for (int i = 0; i < sets; ++i) fvf |= 2u << (16 + 2 * i);  // four floats per set
  return fvf;
}

// Only the rigid layout without tangents gets a format code, the same layout that set-up still
// creates when the Direct3D 9 device has no usable shaders.
uint32_t ModelD3D9_VertexFormat(int kind, int tangent, int uvSlot) {
  return kind == 0 && !tangent ? ModelD3D9_SoftwareVertexFormat(uvSlot) : 0;
}

namespace {

struct Placement {
  int slot;  // -1: the list takes no slot
  int kind, tangent, uvSlot;
};

Placement PlaceOf(const ModelBaseEntry& base, const ModelTriangleList& list, bool d3d11) {
  Placement p{-1, 0, 0, 0};
  switch (list.kind) {
    case kModelRigid:
      // Pack drawing stores several copies in one buffer, so even a rigid vertex needs a bone
      // number to pick the matrix of its copy.
      p.kind = base.packDraw ? 1 : 0;
      break;
    case kModelSkin4:
      p.kind = 1;
      break;
    case kModelSkin8:
      p.kind = 2;
      break;
    case kModelFreeWeights:
      if (!d3d11) return p;  // drawn from system memory
      p.kind = 0;
      break;
    default:
      return p;
  }
  const ModelMeshBase* mb = list.meshBase;
  p.tangent = mb->material && mb->material->normalMapCount > 0 ? 1 : 0;
  if (!d3d11) {
    p.uvSlot = std::min(mb->uvSetCount, 8);
    // A mesh with one UV set shares the slot of those with two; WriteVertices fills the second set
    // by repeating the first pair.
    if (p.uvSlot == 1) p.uvSlot = 2;
  }
  // For example, a four-bone list with tangents and two UV sets on Direct3D 9 lands in slot (1 x 2
  // + 1) x 9 + 2 = 29.
  p.slot = ModelBufferSlot(p.kind, p.tangent, p.uvSlot);
  return p;
}

// Appends an empty record to the slot's chain. The zeroed block matters, since placement starts
// counting from its totals. If the allocation fails, the chain and the counts are left as they
// were.
ModelBufferRecord* NewRecord(ModelBaseEntry* base, int slot) {
  auto* r = static_cast<ModelBufferRecord*>(TrackedAllocZeroed(sizeof(ModelBufferRecord), kModelSource, __LINE__));
  if (!r) return nullptr;
  r->buffers = &r->block;
  r->previous = base->slotLast[slot];
  if (r->previous) r->previous->next = r;
  else base->slotFirst[slot] = r;
  base->slotLast[slot] = r;
  ++base->slotRecords[slot];
  ++base->recordTotal;
  return r;
}

void ForgetRecord(ModelBaseEntry* base, const ModelBufferRecord* r) {
  for (int i = 0; i < base->triangleListCount; ++i) {
    ModelTriangleList& l = base->triangleLists[i];
    if (l.bufferRecord == r) l.bufferRecord = nullptr, l.startVertex = l.startIndex = l.outlineStartIndex = 0;
  }
}

// Frees the record itself but not its device buffers; once those may exist, the caller has to
// discard them first.
void UnlinkRecord(ModelBaseEntry* base, int slot, ModelBufferRecord* r) {
  if (r->previous) r->previous->next = r->next;
  else base->slotFirst[slot] = r->next;
  if (r->next) r->next->previous = r->previous;
  else base->slotLast[slot] = r->previous;
  --base->slotRecords[slot];
  --base->recordTotal;
  ForgetRecord(base, r);
  TrackedFree(r);
}

// Drops the chain pointers without freeing anything, so the records must already be gone or never
// have been made.
void ClearSlots(ModelBaseEntry* base) {
  std::fill_n(base->slotFirst, kModelBufferSlots, nullptr);
  std::fill_n(base->slotLast, kModelBufferSlots, nullptr);
  std::fill_n(base->slotRecords, kModelBufferSlots, 0);
  base->recordTotal = 0;
}

// Every record of every slot goes, with whatever it holds; no list keeps a record.
void DropAllRecords(ModelBaseEntry* base, const ModelBufferCalls& calls, int async) {
  for (int s = 0; s < kModelBufferSlots; ++s) {
    for (ModelBufferRecord* r = base->slotFirst[s]; r;) {
      ModelBufferRecord* next = r->next;
      calls.discard(r, async);
      ForgetRecord(base, r);
      TrackedFree(r);
      r = next;
    }
  }
  ClearSlots(base);
}

// ---- vertex writing -------------------------------------------------------------------------------

struct SourceVertex {
  // Points into the list's own vertex data or the shape work array; nothing is copied.
  const float* position;
  int bones[8];
  float weights[8];
  int boneSlots;  // 0, 4 or 8
};

SourceVertex ReadSource(const ModelTriangleList& list, int i) {
  // Zeroed so that a rigid vertex written in the four-bone layout has bone 0 and weight 0 in the
  // places it doesn't use.
  SourceVertex v{};
  switch (list.kind) {
    case kModelRigid:
      v.position = static_cast<const ModelRigidVertex*>(list.vertices)[i].position;
      break;
    case kModelSkin4: {
      const ModelSkin4Vertex& s = static_cast<const ModelSkin4Vertex*>(list.vertices)[i];
      v.position = s.position;
      v.boneSlots = 4;
      // Stored weights 0.5, 0.3 and 0.1 leave 0.1 for the fourth bone. The remainder is complete
      // only once the last slot is reached.
      float rest = 1.0f;
      for (int k = 0; k < 4; ++k) {
        v.bones[k] = s.bones[k];
        v.weights[k] = k < 3 ? s.weights[k] : rest;
        if (k < 3) rest -= s.weights[k];
      }
      break;
    }
    case kModelSkin8: {
      const ModelSkin8Vertex& s = static_cast<const ModelSkin8Vertex*>(list.vertices)[i];
      v.position = s.position;
      v.boneSlots = 8;
      float rest = 1.0f;
      for (int k = 0; k < 8; ++k) {
        v.bones[k] = s.bones[k];
        v.weights[k] = k < 7 ? s.weights[k] : rest;
        if (k < 7) rest -= s.weights[k];
      }
      break;
    }
    default:
      v.position = ModelList_FreeWeightVertex(list, list.vertices, i)->position;
      break;
  }
  return v;
}

template <typename T>
void Put(uint8_t*& at, const T* values, int count) {
  std::memcpy(at, values, sizeof(T) * count);
  at += sizeof(T) * count;
}

// One copy of a list's vertices; bone numbers raised by `boneOffset`. A rigid list written in the
// four-bone layout takes bone `boneOffset` alone.
void WriteVertices(const ModelTriangleList& list, const Placement& p, bool d3d11, int stride, uint8_t* out,
                   int boneOffset, const float* shapeWork = nullptr) {
  const ModelMeshBase* mb = list.meshBase;
  for (int i = 0; i < list.vertexCount; ++i, out += stride) {
    SourceVertex src = ReadSource(list, i);
    // The work array holds six floats per shaped vertex, position first, so position index 4
    // starts at float 24.
    if (shapeWork) src.position = shapeWork + 6 * ModelList_MeshVertex(list, i)->position;
    if (p.kind > 0 && src.boneSlots == 0) {
      src.boneSlots = 4;
      src.bones[0] = boneOffset;
      src.weights[0] = 1.0f;
    } else {
      for (int k = 0; k < src.boneSlots; ++k) src.bones[k] += boneOffset;
    }
    const ModelMeshVertex* mv = ModelList_MeshVertex(list, i);
    const ModelNormalRecord& n = mb->normals[mv->normal];
    if (d3d11) {
      D3D11ModelVertexSource v{src.position, n.normal, mv->diffuse, mv->specular};
      if (mb->uvSetCount >= 1) v.uv0 = mv->uv[0];
      if (mb->uvSetCount >= 2) v.uv1 = reinterpret_cast<const float*>(mv->uv) + 2;
      if (p.tangent) v.tangent = n.tangent, v.binormal = n.binormal;
      if (p.kind >= 1) v.bones = src.bones, v.weights = src.weights;
      if (p.kind == 2) v.bones2 = src.bones + 4, v.weights2 = src.weights + 4;
      uint8_t* at = out;
      MV1_D3D11_WriteVertex(&at, v);
      continue;
    }
    uint8_t* at = out;
    Put(at, src.position, 3);
    const int slots = p.kind == 0 ? 0 : p.kind == 1 ? 4 : 8;
    // A matrix takes three rows of four floats, so the stored number is that of its first row:
    // bone 5 becomes 15. It has to fit a byte, which limits the raised bone number to 85.
    for (int k = 0; k < slots; ++k) *at++ = static_cast<uint8_t>(src.bones[k] * 3);
    Put(at, src.weights, slots);
    if (p.tangent) {
      Put(at, n.tangent, 3);
      Put(at, n.binormal, 3);
    }
    Put(at, n.normal, 3);
    Put(at, mv->diffuse, 4);
    Put(at, mv->specular, 4);
    const float* uv = reinterpret_cast<const float*>(mv->uv);
    for (int k = 0; k < p.uvSlot; ++k) {
      const int pair = mb->uvSetCount == 1 ? 0 : k;
      const float set[4] = {uv[pair * 2], uv[pair * 2 + 1], 1.0f, 1.0f};
      Put(at, set, 4);
    }
  }
}

// Copy c repeats the list with its indices moved past the earlier copies: with 100 vertices, index
// 7 becomes 207 in copy 2.
void WriteIndices(uint16_t* out, const uint16_t* in, int count, int copies, int vertexCount) {
  for (int c = 0; c < copies; ++c)
    for (int i = 0; i < count; ++i) *out++ = static_cast<uint16_t>(in[i] + c * vertexCount);
}

void FillList(const ModelBaseEntry& base, const ModelTriangleList& list, const Placement& p, bool d3d11) {
  ModelBufferRecord* r = list.bufferRecord;
  const int copies = base.packDraw ? ModelList_PackCopies(list) : 1;
  // Free-weight lists of a pack-drawn base on Direct3D 11 get their indices here but no vertices.
  if (!(d3d11 && base.packDraw && list.kind == kModelFreeWeights)) {
    auto* vertices = static_cast<uint8_t*>(r->vertexData) + static_cast<size_t>(list.startVertex) * r->stride;
    for (int c = 0; c < copies; ++c) {
      // A rigid copy uses one matrix, so copy c takes bone c. A skinned copy uses boneCount of
      // them: with 10 bones, copy 2 starts at bone 20.
      const int offset = list.kind == kModelRigid && base.packDraw ? c : c * list.boneCount;
      WriteVertices(list, p, d3d11, r->stride,
                    vertices + static_cast<size_t>(c) * list.vertexCount * r->stride, offset);
    }
  }
  auto* indices = static_cast<uint16_t*>(r->indexData);
  // The indices count from the list's own first vertex; startVertex is not added, so a draw has to
  // supply it.
  WriteIndices(indices + list.startIndex, list.indices, list.indexCount, copies, list.vertexCount);
  WriteIndices(indices + list.outlineStartIndex, list.outlineIndices, list.outlineIndexCount, copies,
               list.vertexCount);
}

}  // namespace

void ModelBuffers_WriteListVertices(const ModelBaseEntry& base, const ModelTriangleList& list, bool d3d11,
                                    void* out, const float* shapeWork) {
  const Placement p = PlaceOf(base, list, d3d11);
  // Writes a single copy, and only for a list that holds a record, whose stride sets the spacing;
  // the output needs room for vertexCount strides.
  if (p.slot < 0 || !list.bufferRecord) return;
  WriteVertices(list, p, d3d11, list.bufferRecord->stride, static_cast<uint8_t*>(out), 0, shapeWork);
}

namespace {

// These three undo the slot formula: slot 29 gives kind 1, tangent 1 and UV slot 2.
int SlotKind(int slot) { return slot / 18; }
int SlotTangent(int slot) { return slot / 9 % 2; }
int SlotUv(int slot) { return slot % 9; }

}  // namespace

int ModelBuffers_SetupBase(ModelBaseEntry* base, int useVertexBuffer, int async, const ModelBufferCalls& calls) {
  if (base->buffersSetUp) return 0;
  const bool d3d11 = calls.d3d11 != 0;
  base->useVertexBuffer = useVertexBuffer;
  ClearSlots(base);

  // Placement: lists of one slot share a record until either limit would be reached.
  for (int i = 0; i < base->triangleListCount; ++i) {
    ModelTriangleList& list = base->triangleLists[i];
    list.bufferRecord = nullptr;
    list.startVertex = list.startIndex = list.outlineStartIndex = 0;
    const Placement p = PlaceOf(*base, list, d3d11);
    if (p.slot < 0) continue;
    const int copies = base->packDraw ? ModelList_PackCopies(list) : 1;
    const int v = list.vertexCount * copies;
    const int n = (list.indexCount + list.outlineIndexCount) * copies;
    ModelBufferRecord* r = base->slotLast[p.slot];
    // Reaching a limit already counts as full, so a record's totals stay below both limits unless
    // a single list is that large.
    const bool full = r && (r->indexTotal + n >= kModelRecordIndexLimit ||
                            r->vertexTotal + v >= kModelRecordVertexLimit);
    // An empty record takes the list even when it is large, so no record is left without lists.
    if (!r || (full && (r->vertexTotal > 0 || r->indexTotal > 0))) r = NewRecord(base, p.slot);
    if (!r) {
      DropAllRecords(base, calls, async);
      return -1;
    }
    list.bufferRecord = r;
    // The totals before this list is added are its offsets. The outline indices follow all copies
    // of the ordinary ones, which is where FillList writes them.
    list.startVertex = r->vertexTotal;
    list.startIndex = r->indexTotal;
    list.outlineStartIndex = list.startIndex + list.indexCount * copies;
    r->vertexTotal += v;
    r->indexTotal += n;
  }
  for (int s = 0; s < kModelBufferSlots; ++s)
    if (ModelBufferRecord* last = base->slotLast[s]; last && last->indexTotal == 0) UnlinkRecord(base, s, last);

  // Creation: on Direct3D 9 only the rigid layout without tangents serves a device without shaders.
  const bool shaders = d3d11 || (calls.shadersUsable && calls.shadersUsable());
  for (int s = 0; s < kModelBufferSlots; ++s) {
    const int kind = SlotKind(s), tangent = SlotTangent(s), uv = SlotUv(s);
    // Skipped records stay in their chains without buffers until the last pass over the slots
    // discards them.
    if (!d3d11 && !(kind == 0 && !tangent) && !shaders) continue;
    for (ModelBufferRecord* r = base->slotFirst[s]; r; r = r->next) {
      r->stride = d3d11 ? MV1_D3D11_GetVertexStride(tangent, kind) : ModelD3D9_VertexStride(kind, tangent, uv);
      r->block.fvf = d3d11 ? 0 : ModelD3D9_VertexFormat(kind, tangent, uv);
      if (calls.createVertexBuffer(r, r->vertexTotal * r->stride, async) < 0 ||
          calls.createIndexBuffer(r, r->indexTotal * 2, async) < 0) {
        DropAllRecords(base, calls, async);
        return -1;
      }
    }
  }

  for (int i = 0; i < base->triangleListCount; ++i) {
    ModelTriangleList& list = base->triangleLists[i];
    const ModelBufferRecord* r = list.bufferRecord;
    // Lists share records, so all of them are filled before any record is finished below.
    if (r && r->block.vertexBuffer && r->block.indexBuffer) FillList(*base, list, PlaceOf(*base, list, d3d11), d3d11);
  }

  for (int s = 0; s < kModelBufferSlots; ++s) {
    for (ModelBufferRecord* r = base->slotFirst[s]; r;) {
      ModelBufferRecord* next = r->next;
      if (r->block.vertexBuffer && r->block.indexBuffer) {
        calls.finish(r, async);
      } else {
        calls.discard(r, async);
        UnlinkRecord(base, s, r);
      }
      r = next;
    }
  }

  // Set only after everything has succeeded; a failed set-up leaves it 0 with the slots emptied,
  // so it can be tried again.
  base->buffersSetUp = 1;
  ForEachLiveHandle(HandleType_Model, [&](int handle) {
    // FindHandleEntry is used because FindModelEntry would first run a pending load. Models that
    // are still loading are passed over.
    auto* model = reinterpret_cast<ModelEntry*>(FindHandleEntry(handle));
    if (model && model->base == base && model->header.asyncLoadCount == 0)
      ModelBackend_SetupModelBuffers(handle, async);
  });
  return 0;
}

int ModelBuffers_ReleaseBase(ModelBaseEntry* base, const ModelBufferCalls& calls) {
  if (!base->buffersSetUp) return 0;
  for (int s = 0; s < kModelBufferSlots; ++s) {
    for (ModelBufferRecord* r = base->slotFirst[s]; r;) {
      // Read before the record is freed, as the link lies inside it.
      ModelBufferRecord* next = r->next;
      calls.release(r, 0);
      TrackedFree(r);
      r = next;
    }
  }
  ClearSlots(base);
  // Since every record is gone, one pass over the lists clears them all, without a search per
  // record.
  for (int i = 0; i < base->triangleListCount; ++i) {
    ModelTriangleList& l = base->triangleLists[i];
    l.bufferRecord = nullptr;
    l.startVertex = l.startIndex = l.outlineStartIndex = 0;
  }
  base->buffersSetUp = 0;
  ForEachLiveHandle(HandleType_Model, [&](int handle) {
    auto* model = reinterpret_cast<ModelEntry*>(FindHandleEntry(handle));
    if (model && model->base == base && model->header.asyncLoadCount == 0) ModelBackend_ReleaseModelBuffers(handle);
  });
  return 0;
}

}  // namespace VaDed
