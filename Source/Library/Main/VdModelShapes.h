// Shapes of a model, common to both back ends: the walk over the lists of its shaped meshes, and
// the refresh that applies its shape rates to the meshes' work arrays before a back end rebuilds
// each list's vertices from them.
#pragma once
#include <functional>

#include "VdModel.h"

namespace VaDed {

// Each shaped mesh of a frame with shapes, with the index of the base list of each of its lists.
template <class Op>
void ForEachShapedList(ModelEntry* model, Op op) {
  ModelBaseEntry* base = model->base;
  for (int f = 0; f < base->frameCount; ++f) {
    ModelFrame& frame = model->frames[f];
    if (!frame.base->hasShapes) continue;
    for (int m = 0; m < frame.base->meshCount; ++m) {
      ModelMesh& mesh = frame.meshes[m];
      if (!mesh.base->hasShapes) continue;
      for (int l = 0; l < mesh.base->triangleListCount; ++l) {
        ModelTriangleList& list = mesh.base->triangleLists[l];
        op(frame, mesh, list, static_cast<int>(&list - base->triangleLists));
      }
    }
  }
}

// When the model's shapes changed: resets the work arrays of the frames to refresh to the base
// positions and normals, adds each shape at its rate (unless the model's shapes are off), and calls
// `rebuild` for every list of those frames' shaped meshes with the model's holder of the list.
void ModelShapes_Refresh(ModelEntry* model,
                         const std::function<void(ModelMesh&, ModelTriangleList&, ModelListBuffers*)>& rebuild);

}  // namespace VaDed
