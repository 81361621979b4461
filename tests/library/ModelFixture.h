// Model entries made through the handle manager, as a model reader would fill them: a base and
// one model with a frame hierarchy, meshes, materials and change bits. The records live in the
// fixture's own vectors, so the entries own no blocks of their own.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "VdGraphics.h"
#include "VdModel.h"

namespace modelfix {

using namespace VaDed;

struct MeshPlan {
  int frame;
  int material = 0;  // index of its material base
  float opacity = 1.0f;
  uint8_t lateDraw = 0;
};

struct ModelPlan {
  std::vector<int> parents;  // per frame: its parent's index (lower) or -1
  std::vector<MeshPlan> meshes;
  int materialCount = 1;
};

class TestModel {
 public:
  explicit TestModel(const ModelPlan& plan) {
    const int frameCount = static_cast<int>(plan.parents.size());
    const int meshCount = static_cast<int>(plan.meshes.size());
    baseHandle = NewHandle(HandleType_ModelBase, 0, -1);
    handle = NewHandle(HandleType_Model, 0, -1);
    base = reinterpret_cast<ModelBaseEntry*>(FindHandleEntry(baseHandle));
    model = reinterpret_cast<ModelEntry*>(FindHandleEntry(handle));
    frameBases.resize(frameCount);
    frames.resize(frameCount);
    materialBases.resize(plan.materialCount);
    materials.resize(meshCount);
    meshBases.resize(meshCount);
    meshes.resize(meshCount);
    // Bit 0 is the whole model; frame i has bit 1 + i, mesh j bit 1 + frames + j.
    const int bits = 1 + frameCount + meshCount;
    const int words = (bits + 31) / 32;
    changeBits.assign(words, 0);
    frameMaskWords.assign(frameCount, std::vector<uint32_t>(words, 0));
    frameMasks.resize(frameCount);
    meshMasks.resize(meshCount);
    auto setBit = [](std::vector<uint32_t>& w, int bit) { w[bit / 32] |= 1u << (bit % 32); };

    base->useCount = 2;
    base->modelCount = 1;
    base->firstModel = base->lastModel = model;
    base->frameCount = frameCount;
    base->meshCount = meshCount;
    base->materialCount = plan.materialCount;
    base->frames = frameBases.data();
    base->meshes = meshBases.data();
    base->materials = materialBases.data();
    model->base = base;
    model->baseHandle = baseHandle;
    model->frames = frames.data();
    model->meshes = meshes.data();
    model->materials = materials.data();
    model->changeBits = changeBits.data();
    model->changeBitsSize = words * 4;
    model->own = Visible();

    // Meshes are kept in frame order, so each frame's meshes are one run.
    std::vector<int> order(meshCount);
    for (int j = 0; j < meshCount; ++j) order[j] = j;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return plan.meshes[a].frame < plan.meshes[b].frame; });
    meshIndexOfPlan.resize(meshCount);
    for (int at = 0; at < meshCount; ++at) meshIndexOfPlan[order[at]] = at;

    for (int i = 0; i < frameCount; ++i) {
      ModelFrame& f = frames[i];
      f.model = model;
      f.base = &frameBases[i];
      frameBases[i].noBoxTest = 1;
      f.own = Visible();
      for (int r = 0; r < 3; ++r) f.localToWorld[r][r] = 1.0f;
      const int parent = plan.parents[i];
      f.parent = parent >= 0 ? &frames[parent] : nullptr;
    }
    // Children and siblings in index order.
    for (int i = frameCount - 1; i >= 0; --i) {
      ModelFrame& f = frames[i];
      if (f.parent) {
        f.nextSibling = f.parent->firstChild;
        f.parent->firstChild = &f;
      }
    }
    ModelFrame* rootList = nullptr;
    for (int i = frameCount - 1; i >= 0; --i) {
      if (!frames[i].parent) {
        frames[i].nextSibling = rootList;
        rootList = &frames[i];
      }
    }
    for (int at = 0; at < meshCount; ++at) {
      const MeshPlan& m = plan.meshes[order[at]];
      ModelMesh& mesh = meshes[at];
      mesh.frame = &frames[m.frame];
      mesh.base = &meshBases[at];
      mesh.material = &materials[at];
      mesh.own = Visible();
      mesh.own.opacity = m.opacity;
      mesh.blendMode = mesh.blendParam = -1;
      meshBases[at].lateDraw = m.lateDraw;
      ModelMaterial& material = materials[at];
      material = {};
      material.base = &materialBases[m.material];
      for (float& c : material.diffuse) c = 1;
      material.blendMode = 1;
      material.blendParam = 255;
      const int bit = 1 + frameCount + at;
      meshMasks[at] = {nullptr, 1, 1u << (bit % 32)};
      mesh.bits = {&meshMasks[at], &changeBits[bit / 32]};
      if (!frames[m.frame].meshes) frames[m.frame].meshes = &mesh;
      ++frameBases[m.frame].meshCount;
    }
    // A frame's mask covers its bit and everything below it; children have higher indices.
    for (int i = frameCount - 1; i >= 0; --i) {
      setBit(frameMaskWords[i], 1 + i);
      for (int j = 0; j < frameBases[i].meshCount; ++j)
        setBit(frameMaskWords[i], 1 + frameCount + static_cast<int>(&frames[i].meshes[j] - meshes.data()));
      if (const ModelFrame* p = frames[i].parent) {
        auto& up = frameMaskWords[p - frames.data()];
        for (int w = 0; w < words; ++w) up[w] |= frameMaskWords[i][w];
      }
    }
    for (int i = 0; i < frameCount; ++i) {
      const int first = (1 + i) / 32;
      frameMasks[i] = {frameMaskWords[i].data() + first, words - first, 1u << ((1 + i) % 32)};
      frames[i].drawBits = {&frameMasks[i], &changeBits[first]};
      frames[i].matrixBits = frames[i].drawBits;
    }
    changeBits.assign(words, ~0u);  // everything is new
  }

  ~TestModel() {
    DeleteHandle(handle);
    DeleteHandle(baseHandle);
  }

  static ModelDrawState Visible() {
    ModelDrawState s{};
    s.visible = 1;
    s.opacity = 1.0f;
    return s;
  }

  ModelMesh* Mesh(int planIndex) { return &meshes[meshIndexOfPlan[planIndex]]; }

  // The meshes of a draw list of the last draw, as indices of the plan.
  std::vector<int> List(int which) const {
    std::vector<int> out;
    ModelMesh** list = ModelModule.drawWork + which * ModelModule.drawWorkCapacity;
    for (int i = 0; i < ModelModule.drawListLength[which]; ++i) {
      const int at = static_cast<int>(list[i] - meshes.data());
      for (size_t s = 0; s < meshIndexOfPlan.size(); ++s)
        if (meshIndexOfPlan[s] == at) out.push_back(static_cast<int>(s));
    }
    return out;
  }

  int baseHandle = -1, handle = -1;
  ModelBaseEntry* base = nullptr;
  ModelEntry* model = nullptr;
  std::vector<ModelFrameBase> frameBases;
  std::vector<ModelFrame> frames;
  std::vector<ModelMaterialBase> materialBases;
  std::vector<ModelMaterial> materials;
  std::vector<ModelMeshBase> meshBases;
  std::vector<ModelMesh> meshes;
  std::vector<ModelTextureBase> textureBases;
  std::vector<ModelTexture> textures;
  std::vector<uint32_t> changeBits;
  std::vector<std::vector<uint32_t>> frameMaskWords;
  std::vector<ChangeBitMask> frameMasks, meshMasks;
  std::vector<int> meshIndexOfPlan;
};

// The software graphics front end with the model module started as on a hardware back end.
class ModelModuleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Gfx_StartSoftwareForTesting(640, 480, 32), 0);
    GraphicsState.hardware = 1;
    InitModelModule();
    GraphicsState.hardware = 0;
    ASSERT_EQ(ModelModule.started, 1);
  }
  void TearDown() override {
    TermModelModule();
    Gfx_EndSoftwareForTesting();
  }
};

}  // namespace modelfix
