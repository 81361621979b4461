/*
 * Recomputes the morphed vertices of a model after a shape change. Each affected mesh's work array
 * is first reset to its base positions and normals, then every active shape adds its offsets
 * scaled by its rate, and finally the caller's callback rebuilds the triangle lists from the
 * result. Flags on the model and on each frame limit the work to what has changed.
 */
#include "VdModelShapes.h"

#include <cstring>

namespace VaDed {

namespace {

// What the animations attached to the model's slots add to a shape, each at its slot's blend rate.
float AttachedShapeRate(const ModelEntry& model, int shape) {
  float rate = 0.0f;
  for (int i = 0; i < model.slotCount; ++i) {
    const ModelAttachSlot& slot = model.slots[i];
    const ModelSlotInstance* instance = slot.instance;
    // An animation may hold fewer rates than the model has shapes, so a shape outside its range
    // adds nothing.
    if (!slot.inUse || slot.excludeShapes || !instance || shape < 0 || shape >= instance->shapeRateCount) continue;
    rate += instance->shapeRates[shape] * slot.blendRate;
  }
  return rate;
}

}  // namespace

void ModelShapes_Refresh(ModelEntry* model,
                         const std::function<void(ModelMesh&, ModelTriangleList&, ModelListBuffers*)>& rebuild) {
  if (!model->shapeChanged) return;
  model->shapeChanged = 0;
  ModelBaseEntry* base = model->base;
  // Back to the base positions for every shaped mesh whose frame is to be refreshed.
  for (int f = 0; f < base->frameCount; ++f) {
    ModelFrame& frame = model->frames[f];
    if (!frame.base->hasShapes || !frame.shapeRefresh) continue;
    for (int m = 0; m < frame.base->meshCount; ++m) {
      ModelMesh& mesh = frame.meshes[m];
      if (!mesh.base->hasShapes || !mesh.shapeWork) continue;
      // Six floats per vertex: position, then normal.
      std::memcpy(mesh.shapeWork, mesh.base->shapeBase, sizeof(float) * 6 * mesh.base->shapedVertexCount);
    }
  }
  // This is a separate pass because a shape names its meshes by model-wide index and may reach
  // another frame's mesh; resetting inside this loop could wipe offsets already added.
  for (int f = 0; f < base->frameCount; ++f) {
    ModelFrame& frame = model->frames[f];
    if (!frame.base->hasShapes || !frame.shapeRefresh) continue;
    frame.shapeRefresh = 0;
    if (!model->shapesOff) {
      for (int s = 0; s < frame.shapeStateCount; ++s) {
        const ModelShapeState& state = frame.shapeStates[s];
        if (state.kind != 0 && state.kind != 1) continue;
        // Kind 0 adds the animations' share to its own rate, while kind 1 uses its own rate alone.
        const float rate = state.kind == 0 ? state.rate + AttachedShapeRate(*model, state.shape) : state.rate;
        // Written as a negated test so that a NaN rate is skipped along with zero and negative
        // ones.
        if (!(rate >= 1e-7f)) continue;
        const ModelShapeBase& shape = base->shapes[state.shape];
        for (int k = 0; k < shape.meshCount; ++k) {
          const ModelShapeMesh& sm = shape.meshes[k];
          float* work = model->meshes[sm.mesh].shapeWork;
          if (!work) continue;
          for (int v = 0; v < sm.vertexCount; ++v) {
            const ModelShapeVertex& sv = sm.vertices[v];
            for (int c = 0; c < 3; ++c) {
              // Offsets accumulate, so shapes at rates 0.5 and 0.25 moving the same vertex by 2
              // and 4 shift it by 2 in total.
              work[sv.vertex * 6 + c] += rate * sv.position[c];
              work[sv.vertex * 6 + 3 + c] += rate * sv.normal[c];
            }
          }
        }
      }
    }
    for (int m = 0; m < frame.base->meshCount; ++m) {
      ModelMesh& mesh = frame.meshes[m];
      if (!mesh.base->hasShapes || !mesh.shapeWork) continue;
      for (int l = 0; l < mesh.base->triangleListCount; ++l) {
        ModelTriangleList& list = mesh.base->triangleLists[l];
        // The list's position in the base's array picks the model's own buffers; a model without
        // them passes null.
        rebuild(mesh, list, model->listBuffers ? &model->listBuffers[&list - base->triangleLists] : nullptr);
      }
    }
  }
}

}  // namespace VaDed
