// The deferred model draw: the flush in front of every draw, the sorting of a model's visible
// meshes into the opaque and the two semi-transparent lists, and the inherited draw state that
// frames and meshes take from their parents, recomputed only where change bits are set.
#include <cmath>
#include <cstring>

#include "VdBase.h"
#include "VdCamera.h"
#include "VdGraphics.h"
#include "VdMatrix.h"
#include "VdMemory.h"
#include "VdModel.h"
#include "VdMovie.h"

namespace VaDed {

// A mask without words covers a single bit, its own one in target[0]. A mask with words covers a
// whole group, which is cleared together.
void BitList_Clear(const ChangeBitList* list) {
  const ChangeBitMask* mask = list->mask;
  if (!mask->words) {
    list->target[0] &= ~mask->ownMask;
    return;
  }
  for (int i = 0; i < mask->wordCount; ++i) list->target[i] &= ~mask->words[i];
}

void BitList_Set(const ChangeBitList* list) {
  const ChangeBitMask* mask = list->mask;
  // The own bit answers for the whole group: once it is set, the other words are taken as set too
  // and left alone. Code that clears bits must therefore not leave an own bit set over a partly
  // cleared group.
  if (list->target[0] & mask->ownMask) return;
  if (!mask->words) {
    list->target[0] |= mask->ownMask;
    return;
  }
  for (int i = 0; i < mask->wordCount; ++i) list->target[i] |= mask->words[i];
}

namespace {

// Clears just the one bit even when the mask has words, unlike BitList_Clear.
void ClearOwnBit(const ChangeBitList& list) { list.target[0] &= ~list.mask->ownMask; }

// The child's effective state from its own and its parent's effective state.
void Inherit(ModelDrawState& effective, const ModelDrawState& own, const ModelDrawState& parent) {
  // With neither scale set, the old numbers stay in effective.colorScale and the zero flag tells
  // readers to ignore them. With one set, that one is copied; with both, they multiply element by
  // element, so 0.5 under 0.5 gives 0.25.
  if (!parent.colorScaleSet) {
    if (own.colorScaleSet) std::memcpy(effective.colorScale, own.colorScale, sizeof(own.colorScale));
    effective.colorScaleSet = own.colorScaleSet;
  } else if (!own.colorScaleSet) {
    std::memcpy(effective.colorScale, parent.colorScale, sizeof(parent.colorScale));
    effective.colorScaleSet = 1;
  } else {
    for (int i = 0; i < 16; ++i) effective.colorScale[i] = parent.colorScale[i] * own.colorScale[i];
    effective.colorScaleSet = 1;
  }
  // Opacity multiplies down the tree, so 0.8 under a parent at 0.5 gives 0.4, and one invisible
  // ancestor hides everything below it.
  effective.opacity = parent.opacity * own.opacity;
  effective.visible = own.visible && parent.visible ? 1 : 0;
}

// A root frame takes the model's own state as its parent, which is how model-wide opacity, colour
// scale and visibility enter the tree.
const ModelDrawState& ParentState(const ModelFrame* frame) {
  return frame->parent ? frame->parent->effective : frame->model->own;
}

void InheritMesh(ModelMesh* mesh) {
  Inherit(mesh->effective, mesh->own, mesh->frame->effective);
  // The cached answer of IsMeshSemiTransparent depends on the effective opacity and colour scale,
  // so it must be dropped whenever these are recomputed.
  mesh->semiTransparentKnown = 0;
}

// The parent's effective state must already be current. The change bits are not touched here;
// clearing them is left to RefreshInheritedDrawState.
void RefreshFrame(ModelFrame* f) {
  Inherit(f->effective, f->own, ParentState(f));
  f->refreshed = 0;
  for (int i = 0; i < f->base->meshCount; ++i) InheritMesh(&f->meshes[i]);
}

// Frames are refreshed depth first, each before its children and a frame's subtree before its next
// sibling. The walk follows the frames' own links, so a hierarchy of any depth is refreshed whole
// without a pending list that might fail to grow.
void RefreshSubtree(ModelFrame* top) {
  // For a top with children A and B, where A has a child C, the order is top, A, C, B.
  ModelFrame* f = top;
  for (;;) {
    RefreshFrame(f);
    if (f->firstChild) {
      f = f->firstChild;
      continue;
    }
    while (f != top && !f->nextSibling) f = f->parent;
    // The climb ends at top before its sibling link is looked at, so neighbours of the subtree are
    // left alone.
    if (f == top) return;
    f = f->nextSibling;
  }
}

}  // namespace

// Takes either a frame or, with a null frame, a mesh whose owning frame is then used. A call for a
// frame also recomputes its meshes and all frames below it.
void RefreshInheritedDrawState(ModelFrame* frame, ModelMesh* mesh) {
  ModelFrame* at = frame ? frame : mesh->frame;
  ModelEntry* model = at->model;
  // The frame's state is current here, so only this mesh has to be recomputed and only its own bit
  // cleared.
  if (!frame && !BitList_IsSet(at->drawBits)) {
    InheritMesh(mesh);
    ClearOwnBit(mesh->bits);
    return;
  }
  // Bit 0 of the first word marks a change to the model itself. Every frame inherits from it, so
  // all bits are wiped and each root, linked as a sibling of frame 0, is walked.
  if (model->changeBits[0] & 1) {
    FillBytes(model->changeBits, 0, static_cast<size_t>(model->changeBitsSize));
    for (ModelFrame* root = &model->frames[0]; root; root = root->nextSibling) RefreshSubtree(root);
  } else {
    while (at->parent && BitList_IsSet(at->parent->drawBits)) at = at->parent;
    // The loop has climbed to the highest frame in the unbroken run of changed ancestors. Starting
    // lower would multiply in a stale parent state; starting here covers the requested frame and
    // clears the group's bits at once.
    BitList_Clear(&at->drawBits);
    RefreshSubtree(at);
  }
}

// Returns 1 or 0, or -1 when the module is not started, the handle finds no model with a base, or
// the index is out of range.
int IsMeshSemiTransparent(int modelHandle, int meshIndex) {
  if (!ModelModule.started) return -1;
  ModelEntry* model = FindModelEntry(modelHandle);
  if (!model || !model->base || meshIndex < 0 || meshIndex >= model->base->meshCount) return -1;
  ModelMesh* mesh = &model->meshes[meshIndex];
  // This must come before the cache test, because the refresh is what invalidates a cached answer
  // that no longer holds.
  if (BitList_IsSet(mesh->bits)) RefreshInheritedDrawState(nullptr, mesh);
  if (mesh->semiTransparentKnown) return mesh->semiTransparent;
  const ModelMaterial* material = mesh->material;
  // A mesh value of -1 means that the material decides; mode and parameter are overridden
  // independently.
  const int blendMode = mesh->blendMode != -1 ? mesh->blendMode : material->blendMode;
  const int blendParam = mesh->blendParam != -1 ? mesh->blendParam : material->blendParam;
  bool opaque = blendMode == 1 && blendParam == 255;
  if (opaque) {
    // Alpha comes from one source only: the material's diffuse colour with the colour scale, or
    // the vertices' alpha flag when the mesh uses vertex colours.
    if (!mesh->base->useVertexDiffuse) {
      opaque =
          material->diffuse[3] == 1.0f && (!mesh->effective.colorScaleSet || mesh->effective.colorScale[3] == 1.0f);
    } else {
      opaque = mesh->base->vertexAlpha == 0;
    }
  }
  opaque = opaque && mesh->effective.opacity == 1.0f;
  // Only the texture of the first diffuse layer is examined. The texture in effect is found by
  // precedence: override, then the instance's graph, then a replacement on the base, then the
  // base's own.
  if (opaque && material->diffuseLayerCount > 0) {
    const ModelTexture& t = model->textures[material->firstLayerTexture];
    const int alpha = t.overrideSet        ? t.overrideAlpha
                      : t.instanceGraphSet ? t.instanceAlpha
                      : t.base->replaced   ? t.base->replacementAlpha
                                           : t.base->alpha;
    opaque = alpha == 0;
  }
  mesh->semiTransparent = opaque ? 0 : 1;
  mesh->semiTransparentKnown = 1;
  return mesh->semiTransparent;
}

int FlushPendingModelDraw() {
  ModelEntry* pending = ModelModule.pendingModel;
  if (!pending) return 0;
  // The pointer is cleared before drawing, so a flush reached from inside the draw finds nothing
  // pending and cannot start the same draw again.
  ModelModule.pendingModel = nullptr;
  return DrawModelNow(pending);
}

namespace {

void UpdateMovieTextures(ModelEntry* model) {
  for (int i = 0; i < model->base->textureCount; ++i) {
    const ModelTexture& t = model->textures[i];
    // Only override graphs are checked for a movie. Its frame is updated before any mesh is drawn.
    if (!t.overrideSet) continue;
    GraphEntry* entry = Gfx_FindGraphEntry(t.overrideGraph, 0);
    if (entry && entry->origImage && entry->origImage->movie != -1) UpdateMovieFrame(entry->origImage->movie, 0);
  }
}

// One block holds all the lists, each with room for every mesh, since all of them may land in the
// same list. Old contents are not kept because each draw refills the lists. A failed allocation
// leaves capacity 0, so a later draw tries again.
bool EnsureDrawWork(int meshCount) {
  if (ModelModule.drawWorkCapacity >= meshCount) return true;
  TrackedFree(ModelModule.drawWork);
  ModelModule.drawWork = static_cast<ModelMesh**>(
      TrackedAlloc(sizeof(ModelMesh*) * kModelListCount * static_cast<size_t>(meshCount), kModelSource, __LINE__));
  ModelModule.drawWorkCapacity = ModelModule.drawWork ? meshCount : 0;
  return ModelModule.drawWork != nullptr;
}

template <class T>
T FrameRowApply(const T* row, const float* p) {
  // A row is three axis factors followed by the translation.
  return p[0] * row[0] + p[1] * row[1] + p[2] * row[2] + row[3];
}

bool FrameOutsideView(const ModelFrame& frame) {
  // The box is stored as two opposite corners, b[0..2] and b[3..5], and all eight corners are
  // transformed because rotation can make any of them the outermost.
  const float* b = frame.base->box;
  const float corners[8][3] = {{b[0], b[1], b[2]}, {b[3], b[1], b[2]}, {b[3], b[4], b[2]}, {b[0], b[4], b[2]},
                               {b[0], b[4], b[5]}, {b[0], b[1], b[5]}, {b[3], b[1], b[5]}, {b[3], b[4], b[5]}};
  VectorF points[8];
  const bool doubles = GraphicsState.doubleMatrices != 0;
  for (int i = 0; i < 8; ++i) {
    const float* c = corners[i];
    float out[3];
    for (int r = 0; r < 3; ++r)
      out[r] = static_cast<float>(doubles ? FrameRowApply(frame.localToWorldD[r], c) : FrameRowApply(frame.localToWorld[r], c));
    points[i] = {out[0], out[1], out[2]};
  }
  return Gfx_IsBoxOutsideView(points) == 1;
}

int MaterialIndex(const ModelMesh* mesh, const ModelBaseEntry* base) {
  // The material's position in the base's array, found by pointer distance, so the mesh must
  // belong to this base.
  return static_cast<int>(mesh->material->base - base->materials);
}

}  // namespace

int DrawModelNow(ModelEntry* model) {
  if (!ModelModule.started) return -1;
  ModelBaseEntry* base = model->base;
  UpdateMovieTextures(model);
  if (!EnsureDrawWork(base->meshCount)) return -1;
  const int capacity = ModelModule.drawWorkCapacity;
  // The lists are spaced by capacity, not by this model's mesh count: with a capacity of 10 they
  // start at 0, 10 and 20.
  ModelMesh** lists[kModelListCount] = {ModelModule.drawWork, ModelModule.drawWork + capacity,
                                        ModelModule.drawWork + 2 * capacity};
  int* length = ModelModule.drawListLength;
  for (int i = 0; i < kModelListCount; ++i) length[i] = 0;
  const int handle = model->header.handle;
  if (base->shapeCount != 0) ModelBackend_RefreshShapeVertices(handle);
  // The add colour is saved before the back end begins and put back after it ends, so the caller's
  // setting survives the draw.
  Gfx_GetDrawAddColor(&ModelModule.savedAddColor[0], &ModelModule.savedAddColor[1], &ModelModule.savedAddColor[2]);
  ModelBackend_BeginDraw(model);
  for (int f = 0; f < base->frameCount; ++f) {
    ModelFrame& frame = model->frames[f];
    // A frame without meshes keeps its change bits; a later refresh of a frame below climbs to it
    // if needed.
    if (frame.base->meshCount < 1) continue;
    if (BitList_IsSet(frame.drawBits)) RefreshInheritedDrawState(&frame, nullptr);
    if (!frame.effective.visible) continue;
    if (!base->noBoxTest && !frame.base->noBoxTest && FrameOutsideView(frame)) continue;
    for (int i = 0; i < frame.base->meshCount; ++i) {
      ModelMesh* mesh = &frame.meshes[i];
      // Catches a mesh changed on its own while its frame was current.
      if (BitList_IsSet(mesh->bits)) RefreshInheritedDrawState(nullptr, mesh);
      if (!mesh->effective.visible) continue;
      // Material order puts every visible mesh in the first list by insertion sort and leaves the
      // other lists empty. Equal materials keep their frame order: indices 2, 0, 2, 1 become 0, 1,
      // 2, 2.
      if (base->materialOrder) {
        ModelMesh** list = lists[kModelListOpaque];
        const int index = MaterialIndex(mesh, base);
        int at = length[kModelListOpaque]++;
        for (; at > 0 && MaterialIndex(list[at - 1], base) > index; --at) list[at] = list[at - 1];
        list[at] = mesh;
        continue;
      }
      const int semi = mesh->semiTransparentKnown
                           ? mesh->semiTransparent
                           : IsMeshSemiTransparent(handle, static_cast<int>(mesh - model->meshes));
      // Anything but 1 goes to the opaque list, including the error result -1. The late flag
      // matters only for semi-transparent meshes.
      const int which = semi != 1 ? kModelListOpaque : mesh->base->lateDraw ? kModelListLate : kModelListSemi;
      lists[which][length[which]++] = mesh;
    }
  }
  for (int which = 0; which < kModelListCount; ++which)
    for (int i = 0; i < length[which]; ++i) ModelBackend_DrawMesh(lists[which][i], -1);
  ModelBackend_EndDraw();
  Gfx_SetDrawAddColor(ModelModule.savedAddColor[0], ModelModule.savedAddColor[1], ModelModule.savedAddColor[2]);
  model->drawPending = 0;
  return 0;
}

// Returns the material's outline width in world units, widened where needed so that the line
// covers at least the wanted number of pixels at the frame's origin.
float ModelOutlineWidth(const ModelMesh* mesh) {
  const ModelMaterial& m = *mesh->material;
  const ModelFrame* f = mesh->frame;
  // The translation of the frame's matrix, in the precision the front end's matrices have.
  double p0[3];
  for (int r = 0; r < 3; ++r) p0[r] = GraphicsState.doubleMatrices ? f->localToWorldD[r][3] : f->localToWorld[r][3];
  float w = m.outlineWidth;
  const double* view = GraphicsState.draw.viewMatrix;
  double s0[3], s1[3];
  Gfx_ProjectToScreen(p0[0], p0[1], p0[2], s0);
  // The second point lies one outline width along the view's x axis, so the horizontal screen
  // distance measures that width in pixels.
  Gfx_ProjectToScreen(p0[0] + w * view[0], p0[1] + w * view[4], p0[2] + w * view[8], s1);
  const double d = std::fabs(s0[0] - s1[0]);
  double dot = m.outlineDotWidth;
  if (dot < 1e-7) dot = 1.125;
  // The width grows by the ratio of wanted to measured pixels: 0.02 measuring 0.5 pixels against
  // 1.125 becomes 0.045. A distance near zero uses a fixed factor instead of dividing by it, and a
  // width of 0 stays 0.
  if (dot > d) w = static_cast<float>(w * (d < 1e-8 ? 1e7 : dot / d));
  return w;
}

}  // namespace VaDed
