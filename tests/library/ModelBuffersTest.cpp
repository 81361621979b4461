// A model base's shared buffers: placement of its lists in records, the layouts written on either
// back end, pack copies, and the roll-back of a failed creation. The device calls are a fake
// table that makes plain memory blocks and can fail on request.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "VdMemory.h"
#include "VdModel.h"
#include "VdModelBuffers.h"

using namespace VaDed;

namespace VD_UNITY_ID {

// ---- fake device calls ------------------------------------------------------------------------------

struct FakeDevice {
  // Create raises this before it compares, so the first buffer asked for is creation 1. Vertex and
  // index buffers share the one count.
  int creations = 0;
  // The default cannot match, because the count starts at 0 and only rises.
  int failAt = -1;  // the creation (counted from 1) that fails
  int shaders = 1;
  // Create adds a buffer here and Release or ReleaseBuffer takes it out. A test that ends with
  // entries left has leaked a device buffer.
  std::set<void*> live;  // buffers made and not released
  int finished = 0;
  // Sizes in bytes as asked for, noted before Create can fail, so a refused request is listed too.
  std::vector<int> vertexBytes, indexBytes;
  // Blocks stay allocated after their release, until the device is reset or destroyed. No later
  // block can therefore reuse an address, and a stale pointer cannot pass for a live buffer.
  std::vector<std::unique_ptr<std::vector<uint8_t>>> storage;
};
// The calls in the tables are plain functions without a context argument, so they reach the
// current test's device through this pointer. The fixture sets it; a plain TEST runs with it null
// and must not use the tables.
FakeDevice* fake = nullptr;

void* MakeBlock(int bytes) {
  // The extra byte gives even a request for 0 bytes an address of its own. The 0xCD fill keeps
  // bytes that nobody wrote from reading as zeros.
  fake->storage.push_back(std::make_unique<std::vector<uint8_t>>(static_cast<size_t>(bytes) + 1, 0xCD));
  return fake->storage.back()->data();
}

// Answers 0 or -1. On failure neither output is written and nothing enters `live`, so the record
// keeps whatever pointers it had.
int Create(void** buffer, void** data, int bytes) {
  if (++fake->creations == fake->failAt) return -1;
  *buffer = MakeBlock(bytes);
  // The buffer handle and the write pointer are the same address. Tests can thus read the contents
  // through the handle after Finish has cleared the write pointer.
  fake->live.insert(*buffer);
  *data = *buffer;
  return 0;
}
int CreateVertex(ModelBufferRecord* r, int bytes, int) {
  fake->vertexBytes.push_back(bytes);
  return Create(&r->block.vertexBuffer, &r->vertexData, bytes);
}
int CreateIndex(ModelBufferRecord* r, int bytes, int) {
  fake->indexBytes.push_back(bytes);
  return Create(&r->block.indexBuffer, &r->indexData, bytes);
}
// Ends the writing but keeps the buffers: the handles stay set and stay in `live`. The count tells
// a test how many records were completed.
void Finish(ModelBufferRecord* r, int) {
  ++fake->finished;
  r->vertexData = r->indexData = nullptr;
}
// Copes with a half-made record by skipping a null handle, for example when the vertex buffer was
// made and the index buffer failed. Clearing the handles makes a second call on the same record do
// nothing.
void Release(ModelBufferRecord* r, int) {
  for (void** b : {&r->block.vertexBuffer, &r->block.indexBuffer}) {
    if (*b) {
      // Erasing answers how many entries went. A 0 means the buffer was released before or did not
      // come from Create, and the test fails.
      EXPECT_EQ(fake->live.erase(*b), 1u);
    }
    *b = nullptr;
  }
}
// Gives up a record still being written: it drops the write pointers as Finish does, then also
// returns the buffers.
void Discard(ModelBufferRecord* r, int async) {
  r->vertexData = r->indexData = nullptr;
  Release(r, async);
}
// Unlike Release it does not check that the buffer was live, so an unknown pointer passes
// unnoticed.
void ReleaseBuffer(void* b) { fake->live.erase(b); }
int Shaders() { return fake->shaders; }

// The tables are filled by position and must follow the member order of ModelBufferCalls. They
// differ in the leading back-end flag and in the shader query, which is null for Direct3D 11.
const ModelBufferCalls kFakeD3D9 = {0, Shaders, CreateVertex, CreateIndex, Finish, Discard, Release, ReleaseBuffer};
const ModelBufferCalls kFakeD3D11 = {1, nullptr, CreateVertex, CreateIndex, Finish, Discard, Release, ReleaseBuffer};

// ---- a base built in vectors ---------------------------------------------------------------------------

struct ListPlan {
  // Tests fill this by position, so a new field belongs at the end. {kModelRigid, 3, 3, 0, 1}
  // means 3 vertices, 3 indices, no outline and mesh 1.
  uint16_t kind = kModelRigid;
  int vertices = 3;
  int indices = 3;
  int outlineIndices = 0;
  int mesh = 0;
  int bones = 0;
  int packCopies = 1;
};

// Also filled by position: {2, 1} is two UV sets and one normal map, {0} is a mesh without UV
// sets.
struct MeshPlan {
  int uvSets = 1;
  int normalMaps = 0;
};

// Owns the arrays that the base, its meshes and its lists point into, so it must live until the
// base's buffers are released. The vectors get their final size before addresses are taken;
// growing one later would leave those pointers dangling.
class BaseBuilder {
 public:
  BaseBuilder(const std::vector<MeshPlan>& meshes, const std::vector<ListPlan>& lists) {
    base_ = std::make_unique<ModelBaseEntry>();
    materials_.resize(meshes.size());
    meshBases_.resize(meshes.size());
    meshVertices_.resize(meshes.size());
    // The largest vertex count of the lists sizes the shared arrays, so a list may name any of the
    // meshes.
    int most = 0;
    for (const ListPlan& l : lists) most = std::max(most, l.vertices);
    normals_.resize(1);
    // One normal record serves the vertices of all meshes, each of which names index 0.
    normals_[0] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    for (size_t m = 0; m < meshes.size(); ++m) {
      materials_[m].normalMapCount = meshes[m].normalMaps;
      ModelMeshBase& mb = meshBases_[m];
      mb.material = &materials_[m];
      mb.uvSetCount = meshes[m].uvSets;
      // Room for at least one UV pair is kept: 0 or 1 set gives 28 bytes, 2 sets give 36.
      mb.vertexStride = 20 + 8 * std::max(1, meshes[m].uvSets);
      mb.normals = normals_.data();
      // Vertex record v: colours and UV pairs that tell it apart.
      auto& bytes = meshVertices_[m];
      bytes.assign(static_cast<size_t>(most) * mb.vertexStride, 0);
      for (int v = 0; v < most; ++v) {
        auto* mv = reinterpret_cast<ModelMeshVertex*>(bytes.data() + static_cast<size_t>(v) * mb.vertexStride);
        mv->normal = 0;
        const uint8_t dif[4] = {1, 2, 3, static_cast<uint8_t>(v)};
        std::memcpy(mv->diffuse, dif, 4);
        float* uv = reinterpret_cast<float*>(mv->uv);
        // Vertex 1 gets (1.25, -1) in set 0 and (1.5, -2) in set 1, so a mixed-up vertex or set
        // shows in the values.
        for (int k = 0; k < meshes[m].uvSets; ++k) uv[2 * k] = v + 0.25f * (k + 1), uv[2 * k + 1] = -1.0f - k;
      }
      mb.vertices = bytes.data();
    }
    records_.resize(most);
    // An identity map shared by all lists: vertex v of a list takes mesh vertex v.
    for (int v = 0; v < most; ++v) records_[v] = v;
    lists_.resize(lists.size());
    data_.resize(lists.size());
    indexData_.resize(lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
      const ListPlan& p = lists[i];
      ModelTriangleList& l = lists_[i];
      l.kind = p.kind;
      l.vertexCount = p.vertices;
      l.meshBase = &meshBases_[p.mesh];
      l.vertexRecords = records_.data();
      l.indexCount = static_cast<uint16_t>(p.indices);
      l.outlineIndexCount = static_cast<uint16_t>(p.outlineIndices);
      l.boneCount = p.bones;
      l.maxPackCopies = p.packCopies;
      // Bytes from one vertex to the next in the list's own data; kinds other than the two skinned
      // ones get 32.
      const size_t recordSize = p.kind == kModelSkin8 ? 64 : p.kind == kModelSkin4 ? 48 : 32;
      l.positionStride = 32 + 16;
      // The size is in floats, hence the division by 4, with at least 48 bytes a vertex: 3 rigid
      // vertices get 36 floats. Kinds not filled below stay zero.
      data_[i].assign(static_cast<size_t>(p.vertices) * std::max<size_t>(recordSize, 48) / 4, 0.0f);
      for (int v = 0; v < p.vertices; ++v) {
        uint8_t* rec = reinterpret_cast<uint8_t*>(data_[i].data()) + v * recordSize;
        if (p.kind == kModelSkin4) {
          auto* s = reinterpret_cast<ModelSkin4Vertex*>(rec);
          s->bones[0] = 1, s->bones[1] = 2, s->bones[2] = 3, s->bones[3] = 4;
          s->weights[0] = 0.5f, s->weights[1] = 0.25f, s->weights[2] = 0.125f;
          s->position[0] = static_cast<float>(v);
        } else if (p.kind == kModelRigid) {
          reinterpret_cast<ModelRigidVertex*>(rec)->position[0] = static_cast<float>(v);
        }
      }
      l.vertices = data_[i].data();
      // One array holds the list's indices followed by its outline indices.
      indexData_[i].resize(p.indices + p.outlineIndices);
      // The numbering runs on into the outline part and wraps at the vertex count. With 5
      // vertices, 6 indices and 3 outline indices, the outline gets 1, 2, 3. The lower bound of 1
      // avoids a remainder by zero.
      for (int k = 0; k < p.indices + p.outlineIndices; ++k)
        indexData_[i][k] = static_cast<uint16_t>(k % std::max(1, p.vertices));
      l.indices = indexData_[i].data();
      l.outlineIndices = indexData_[i].data() + p.indices;
    }
    base_->triangleListCount = static_cast<int>(lists.size());
    base_->triangleLists = lists_.data();
  }

  ModelBaseEntry* base() { return base_.get(); }
  ModelTriangleList& list(int i) { return lists_[i]; }

  // Counts by walking the chain and also checks the count the base keeps, so a record linked
  // without being counted fails here.
  int RecordsIn(int slot) const {
    int n = 0;
    for (ModelBufferRecord* r = base_->slotFirst[slot]; r; r = r->next) ++n;
    EXPECT_EQ(n, base_->slotRecords[slot]);
    return n;
  }

 private:
  std::unique_ptr<ModelBaseEntry> base_;
  std::vector<ModelMaterialBase> materials_;
  std::vector<ModelMeshBase> meshBases_;
  std::vector<std::vector<uint8_t>> meshVertices_;
  std::vector<ModelNormalRecord> normals_;
  std::vector<int> records_;
  std::vector<ModelTriangleList> lists_;
  std::vector<std::vector<float>> data_;
  std::vector<std::vector<uint16_t>> indexData_;
};

class ModelBuffers : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &device;
    // Taken before the test builds anything; ExpectNothingLeft compares against it to find tracked
    // blocks that were not freed.
    allocsBefore = GetTrackedAllocCount();
  }
  void TearDown() override { fake = nullptr; }
  // Nothing of the base's buffers is left: no record, no device buffer, no tracked block.
  void ExpectNothingLeft(BaseBuilder& b) {
    ModelBaseEntry* base = b.base();
    EXPECT_EQ(base->recordTotal, 0);
    for (int s = 0; s < kModelBufferSlots; ++s) {
      EXPECT_EQ(base->slotFirst[s], nullptr) << s;
      EXPECT_EQ(base->slotLast[s], nullptr) << s;
      EXPECT_EQ(base->slotRecords[s], 0) << s;
    }
    for (int i = 0; i < base->triangleListCount; ++i) {
      EXPECT_EQ(b.list(i).bufferRecord, nullptr) << i;
      EXPECT_EQ(b.list(i).startVertex, 0) << i;
      EXPECT_EQ(b.list(i).startIndex, 0) << i;
    }
    EXPECT_TRUE(device.live.empty());
    EXPECT_EQ(GetTrackedAllocCount(), allocsBefore);
  }
  FakeDevice device;
  int allocsBefore = 0;
};

TEST_F(ModelBuffers, ListsShareARecordUntilTheVertexLimit) {
  // The first two lists together pass a record's vertex limit, so the second opens a new record;
  // 300000 + 10 still fits.
  BaseBuilder b({{0}}, {{kModelRigid, 300000, 3}, {kModelRigid, 300000, 6}, {kModelRigid, 10, 9}});
  ASSERT_EQ(ModelBuffers_SetupBase(b.base(), 1, 0, kFakeD3D11), 0);
  const int slot = ModelBufferSlot(0, 0, 0);
  EXPECT_EQ(b.RecordsIn(slot), 2);
  EXPECT_EQ(b.base()->recordTotal, 2);
  EXPECT_EQ(b.list(0).bufferRecord, b.base()->slotFirst[slot]);
  EXPECT_EQ(b.list(1).bufferRecord, b.base()->slotLast[slot]);
  EXPECT_EQ(b.list(1).startVertex, 0);
  EXPECT_EQ(b.list(1).startIndex, 0);
  // The third fits after the second.
  EXPECT_EQ(b.list(2).bufferRecord, b.list(1).bufferRecord);
  EXPECT_EQ(b.list(2).startVertex, 300000);
  EXPECT_EQ(b.list(2).startIndex, 6);
  // Sizes follow the totals of each record at 64 bytes a vertex and 2 bytes an index: the second
  // record has 6 + 9 indices, so 30 bytes.
  EXPECT_EQ(device.vertexBytes, (std::vector<int>{300000 * 64, 300010 * 64}));
  EXPECT_EQ(device.indexBytes, (std::vector<int>{6, 30}));
  EXPECT_EQ(device.finished, 2);
  EXPECT_EQ(b.base()->buffersSetUp, 1);
  // A second set-up changes nothing.
  device.creations = 0;
  // The count was set to 0 just before, so it shows the creations of this call alone.
  EXPECT_EQ(ModelBuffers_SetupBase(b.base(), 1, 0, kFakeD3D11), 0);
  EXPECT_EQ(device.creations, 0);
  EXPECT_EQ(ModelBuffers_ReleaseBase(b.base(), kFakeD3D11), 0);
  EXPECT_EQ(b.base()->buffersSetUp, 0);
  ExpectNothingLeft(b);
}

// A list that alone reaches a record's vertex limit still goes into the slot's first record: a new
// record for it would leave that first one without lists and without indices, and its empty
// buffers would fail the whole base.
TEST_F(ModelBuffers, ListAboveTheVertexLimitTakesTheFirstRecord) {
  // The 10 vertices cannot join the 400000, so they start a second record at vertex 0.
  BaseBuilder b({{0}}, {{kModelRigid, 400000, 3}, {kModelRigid, 10, 3}});
  ASSERT_EQ(ModelBuffers_SetupBase(b.base(), 1, 0, kFakeD3D11), 0);
  const int slot = ModelBufferSlot(0, 0, 0);
  EXPECT_EQ(b.RecordsIn(slot), 2);
  EXPECT_EQ(b.list(0).bufferRecord, b.base()->slotFirst[slot]);
  EXPECT_EQ(b.list(0).startVertex, 0);
  EXPECT_EQ(b.list(1).bufferRecord, b.base()->slotLast[slot]);
  EXPECT_EQ(b.list(1).startVertex, 0);
  EXPECT_EQ(device.vertexBytes, (std::vector<int>{400000 * 64, 10 * 64}));
  EXPECT_EQ(ModelBuffers_ReleaseBase(b.base(), kFakeD3D11), 0);
  ExpectNothingLeft(b);
}

TEST_F(ModelBuffers, FailedCreationLeavesNoHalfMadeRecord) {
  // Two slots (rigid and four-bone), two records in the first: eight creations in all.
  const std::vector<ListPlan> lists = {{kModelRigid, 300000, 3}, {kModelRigid, 300000, 3}, {kModelSkin4, 4, 6, 0, 0, 5}};
  // Three records with a vertex and an index buffer each make six creations, and each of them is
  // made to fail in turn.
  for (int failAt = 1; failAt <= 6; ++failAt) {
    SCOPED_TRACE(failAt);
    BaseBuilder b({{0}}, lists);
    device = {};
    device.failAt = failAt;
    // Both tables run on the same base, so the second set-up also shows that a failed one leaves
    // the base fit for another try. Resetting the count makes failAt apply afresh.
    for (const ModelBufferCalls* calls : {&kFakeD3D9, &kFakeD3D11}) {
      device.creations = 0;
      EXPECT_EQ(ModelBuffers_SetupBase(b.base(), 1, 0, *calls), -1);
      EXPECT_EQ(b.base()->buffersSetUp, 0);
      ExpectNothingLeft(b);
    }
  }
}

TEST_F(ModelBuffers, ListsWithoutIndicesOrSlotsGetNoRecord) {
  // Lists 0 to 3 use the mesh without UV sets; the last names mesh 1, with two sets and a normal
  // map.
  BaseBuilder b({{0}, {2, 1}},
                {{kModelRigid, 3, 0, 0}, {kModelFreeWeights, 3, 3}, {kModelSkin8, 3, 3}, {7, 3, 3}, {kModelRigid, 3, 3, 0, 1}});
  ASSERT_EQ(ModelBuffers_SetupBase(b.base(), 1, 0, kFakeD3D9), 0);
  EXPECT_EQ(b.list(0).bufferRecord, nullptr) << "no indices";
  EXPECT_EQ(b.list(1).bufferRecord, nullptr) << "free weights are drawn from system memory";
  ASSERT_NE(b.list(2).bufferRecord, nullptr);
  EXPECT_EQ(b.list(2).bufferRecord->stride, 72);
  EXPECT_EQ(b.list(3).bufferRecord, nullptr) << "unknown kind";
  // Two UV sets and normal maps: rigid, tangents, UV slot 2.
  ASSERT_NE(b.list(4).bufferRecord, nullptr);
  EXPECT_EQ(b.list(4).bufferRecord, b.base()->slotFirst[ModelBufferSlot(0, 1, 2)]);
  EXPECT_EQ(b.list(4).bufferRecord->stride, 56 + 32);
  EXPECT_EQ(b.list(4).bufferRecord->block.fvf, 0u) << "drawn only by shaders";
  EXPECT_EQ(b.base()->recordTotal, 2);
  EXPECT_EQ(ModelBuffers_ReleaseBase(b.base(), kFakeD3D9), 0);
  ExpectNothingLeft(b);

  // On Direct3D 11 free weights take the rigid slot.
  BaseBuilder c({{0}}, {{kModelFreeWeights, 3, 3}});
  ASSERT_EQ(ModelBuffers_SetupBase(c.base(), 1, 0, kFakeD3D11), 0);
  EXPECT_EQ(c.list(0).bufferRecord, c.base()->slotFirst[ModelBufferSlot(0, 0, 0)]);
  EXPECT_EQ(ModelBuffers_ReleaseBase(c.base(), kFakeD3D11), 0);
}

TEST_F(ModelBuffers, WithoutShadersOnlyPlainRigidListsKeepBuffers) {
  device.shaders = 0;
  // Of these, the four-bone list and the rigid list with a normal map need shaders. They go
  // without buffers, yet the set-up still succeeds.
  BaseBuilder b({{1}, {1, 1}}, {{kModelSkin4, 3, 3, 0, 0, 4}, {kModelRigid, 3, 3}, {kModelRigid, 3, 3, 0, 1}});
  ASSERT_EQ(ModelBuffers_SetupBase(b.base(), 1, 0, kFakeD3D9), 0);
  EXPECT_EQ(b.list(0).bufferRecord, nullptr);
  EXPECT_EQ(b.list(2).bufferRecord, nullptr);
  ASSERT_NE(b.list(1).bufferRecord, nullptr);
  EXPECT_EQ(b.base()->recordTotal, 1);
  // One record stands for two device buffers, a vertex and an index buffer.
  EXPECT_EQ(device.live.size(), 2u);
  EXPECT_EQ(ModelBuffers_ReleaseBase(b.base(), kFakeD3D9), 0);
  ExpectNothingLeft(b);
}

// Copying the bytes reads a float at any offset without asking for alignment.
float FloatAt(const uint8_t* p, int offset) {
  float f;
  std::memcpy(&f, p + offset, 4);
  return f;
}

TEST_F(ModelBuffers, OneUvSetIsRepeatedAsTheSecondOnD3D9) {
  BaseBuilder b({{1}}, {{kModelRigid, 3, 3}});
  ASSERT_EQ(ModelBuffers_SetupBase(b.base(), 1, 0, kFakeD3D9), 0);
  ModelBufferRecord* r = b.list(0).bufferRecord;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r, b.base()->slotFirst[ModelBufferSlot(0, 0, 2)]);
  EXPECT_EQ(r->stride, 96);
  // Position, texture sets 4 floats, device colour bytes as stored.
  EXPECT_EQ(r->block.fvf, 0x2D2u | (2u << 16) | (2u << 18));
  // One stride in, this is vertex 1. Its position starts at 0, the normal at 12, the diffuse
  // colour at 24 and the texture sets at 32.
  const auto* v1 = static_cast<const uint8_t*>(r->block.vertexBuffer) + 96;
  EXPECT_EQ(FloatAt(v1, 0), 1.0f);
  EXPECT_EQ(FloatAt(v1, 20), 1.0f) << "normal z";
  EXPECT_EQ(v1[24], 1);
  EXPECT_EQ(v1[27], 1) << "alpha byte of vertex 1";
  // Both sets must show the mesh's single pair, 1 + 0.25 and -1, with 1 as the third float.
  for (int set = 0; set < 2; ++set) {
    EXPECT_EQ(FloatAt(v1, 32 + 16 * set), 1.25f) << set;
    EXPECT_EQ(FloatAt(v1, 36 + 16 * set), -1.0f) << set;
    EXPECT_EQ(FloatAt(v1, 40 + 16 * set), 1.0f) << set;
  }
  EXPECT_EQ(ModelBuffers_ReleaseBase(b.base(), kFakeD3D9), 0);
}

TEST(ModelVertexFormat, SoftwareFormatsNameAtMostEightFourFloatSets) {
  constexpr uint32_t kBase = 0xD2;  // position, normal, diffuse, specular
  const struct {
    int sets;
    uint32_t expected;
  } cases[] = {
      {0, kBase},
      {2, kBase | 0x200 | 2u << 16 | 2u << 18},
      {8, kBase | 0x800 | 0xAAAA0000u},
      // Meshes with 7 and 8 UV sets plus the two lighting sets: still the eight-set format.
      {9, kBase | 0x800 | 0xAAAA0000u},
      {10, kBase | 0x800 | 0xAAAA0000u},
  };
  // The size codes fill bits 16 to 31, two bits a set, so eight sets use them up: code 2 eight
  // times is 0xAAAA0000. Counts of 9 and 10 must stop there.
  for (const auto& c : cases) EXPECT_EQ(ModelD3D9_SoftwareVertexFormat(c.sets), c.expected) << c.sets;
}

TEST_F(ModelBuffers, PackCopiesRaiseBonesAndIndices) {
  struct Case {
    const ModelBufferCalls* calls;
    int boneOffset, stride;
  };
  // The bone bytes lie right behind the position on Direct3D 9 and at byte 64 on Direct3D 11.
  for (const Case c : {Case{&kFakeD3D9, 12 + 0, 52}, Case{&kFakeD3D11, 64, 84}}) {
    SCOPED_TRACE(c.calls->d3d11);
    device = {};
    BaseBuilder b({{0}}, {{kModelSkin4, 5, 6, 3, 0, 10, 4}});
    // Must be set before the set-up, which lays out the copies.
    b.base()->packDraw = 1;
    ASSERT_EQ(ModelBuffers_SetupBase(b.base(), 1, 0, *c.calls), 0);
    const ModelTriangleList& l = b.list(0);
    ModelBufferRecord* r = l.bufferRecord;
    ASSERT_NE(r, nullptr);
    // 5 vertices times 4 copies. The indices are (6 + 3) x 4 = 36, with the main indices of all
    // copies first, so the outline part starts at 6 x 4 = 24.
    EXPECT_EQ(r->vertexTotal, 20);
    EXPECT_EQ(r->indexTotal, 36);
    EXPECT_EQ(l.outlineStartIndex, 24);
    const auto* vertices = static_cast<const uint8_t*>(r->block.vertexBuffer);
    // Copy 2, vertex 0: bones 1..4 raised by 2 x 10, each stored as index x 3.
    const uint8_t* bones = vertices + 10 * c.stride + c.boneOffset;
    // Bone 1 of copy 2 is stored as (1 + 20) x 3 = 63.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(bones[k], (k + 1 + 20) * 3) << k;
    const auto* indices = static_cast<const uint16_t*>(r->block.indexBuffer);
    // Copy 2 starts at index 12 and its values are raised by 2 x 5 vertices, so the list's index 1
    // becomes 11.
    EXPECT_EQ(indices[2 * 6 + 1], 1 + 10);
    EXPECT_EQ(indices[24 + 2 * 3 + 2], 3 + 10) << "outline copy 2";
    EXPECT_EQ(ModelBuffers_ReleaseBase(b.base(), *c.calls), 0);
  }
}

TEST_F(ModelBuffers, RigidListOfAPackedBaseTakesOneBonePerCopy) {
  BaseBuilder b({{0}}, {{kModelRigid, 2, 3, 0, 0, 0, 3}});
  b.base()->packDraw = 1;
  ASSERT_EQ(ModelBuffers_SetupBase(b.base(), 1, 0, kFakeD3D9), 0);
  ModelBufferRecord* r = b.list(0).bufferRecord;
  // Packed, the rigid list moves from slot (0, 0, 0) to (1, 0, 0), since its vertices now carry a
  // bone.
  ASSERT_EQ(r, b.base()->slotFirst[ModelBufferSlot(1, 0, 0)]);
  const auto* v = static_cast<const uint8_t*>(r->block.vertexBuffer);
  for (int copy = 0; copy < 3; ++copy) {
    // Vertex 1 of each copy, at places 1, 3 and 5; its bone byte reads 0, 3 and 6, with the full
    // weight of 1 on that bone.
    const uint8_t* at = v + (copy * 2 + 1) * r->stride;
    EXPECT_EQ(at[12], copy * 3) << copy;
    EXPECT_EQ(at[13], 0);
    EXPECT_EQ(FloatAt(at, 16), 1.0f);
    EXPECT_EQ(FloatAt(at, 20), 0.0f);
  }
  EXPECT_EQ(ModelBuffers_ReleaseBase(b.base(), kFakeD3D9), 0);
}

TEST(ModelPackCopies, CopiesStayWithinSixteenBitIndices) {
  struct Case {
    int vertices, maxCopies, copies;
  };
  // 65536 vertices is the most 16-bit indices reach: 4 x 16384 just fits, while 4 x 16385 = 65540
  // does not and falls to 3. The answer stays at least 1, even for 70000 vertices or a maximum of
  // 0.
  const Case cases[] = {{10, 4, 4}, {16384, 4, 4}, {16385, 4, 3}, {40000, 8, 1}, {70000, 2, 1}, {10, 0, 1}};
  for (const Case& c : cases) {
    ModelTriangleList l{};
    l.vertexCount = c.vertices;
    l.maxPackCopies = c.maxCopies;
    EXPECT_EQ(ModelList_PackCopies(l), c.copies) << c.vertices << " x " << c.maxCopies;
  }
}

}  // namespace
