// The model module's handle types, start and end, delete-alls, device hooks and the release of
// model and model-base entries with everything they own.
#include "VdModel.h"

#include "VdASyncLoad.h"
#include "VdGraphics.h"
#include "VdGraphicsBackend.h"
#include "VdMemory.h"

namespace VaDed {

// Registers the model and model-base handle types, turns handles into entries and takes entries
// apart when they are released. A model leans on its base for the counts of frames, meshes,
// textures and lists, so its release frees everything sized by those counts first, then leaves the
// base's list of models and deletes its base handle. The base frees its own data only when its use
// count runs out. One deferred draw is shared through ModelModule and is made before buffers or
// the model it needs go away.
ModelModuleState ModelModule = {0, nullptr, 0, {0, 0, 0}, nullptr, -1, -1, -1, -1, {0, 0, 0}, 0, 0, 0};

namespace {

// Null for an unregistered type, a negative handle, a handle of another type or one with no entry.
// An entry still waiting on an asynchronous load has that load run first, so the caller does not
// get it half loaded.
template <class Entry>
Entry* FindEntryOfType(int handle, int type) {
  if (!HandleTables[type].registered || handle < 0) return nullptr;
  if (((handle & kHandleTypeMask) >> kHandleTypeShift) != type) return nullptr;
  HandleEntryHeader* entry = FindHandleEntry(handle);
  if (entry && entry->asyncLoadCount > 0 && entry->asyncLoadRequest >= 0) {
    // The load may end by deleting the entry: it is looked up again.
    RunAsyncLoadNow(entry->asyncLoadRequest);
    entry = FindHandleEntry(handle);
  }
  return reinterpret_cast<Entry*>(entry);
}

// Clearing the pointer makes a second release of the same field do nothing. This overload takes
// plain void pointers; the template below takes typed ones, which cannot bind to a void*&.
void FreeAndClear(void*& block) {
  if (block) TrackedFree(block);
  block = nullptr;
}

template <class T>
void FreeAndClear(T*& block) {
  if (block) TrackedFree(block);
  block = nullptr;
}

// Data that is not owned keeps its pointer and is left alone.
void FreeOwned(ModelOwnedData& data) {
  if (data.owned) FreeAndClear(data.data);
}

void FreeChain(ModelBlockLink*& first) {
  while (first) {
    // The link has to be read before the block holding it is freed. The loop ends with the
    // caller's pointer null.
    ModelBlockLink* next = first->next;
    TrackedFree(first);
    first = next;
  }
}

int InitNothing(HandleEntryHeader*) { return 0; }

void DrawPendingModel() {
  if (ModelEntry* pending = ModelModule.pendingModel) {
    // Cleared before the draw, so that anything the draw calls finds no pending model and cannot
    // draw it a second time.
    ModelModule.pendingModel = nullptr;
    DrawModelNow(pending);
  }
}

}  // namespace

ModelBaseEntry* FindModelBaseEntry(int handle) {
  return FindEntryOfType<ModelBaseEntry>(handle, HandleType_ModelBase);
}

ModelEntry* FindModelEntry(int handle) { return FindEntryOfType<ModelEntry>(handle, HandleType_Model); }

// Without graphics hardware nothing is registered and started stays 0, yet the answer is still 0.
// A second call while started changes nothing.
int InitModelModule() {
  if (ModelModule.started || !GraphicsState.hardware) return 0;
  RegisterHandleType(HandleType_ModelBase, sizeof(ModelBaseEntry), 0x8000, InitNothing, ReleaseModelBaseEntry, nullptr,
                     L"ModelBase");
  RegisterHandleType(HandleType_Model, sizeof(ModelEntry), 0x8000, InitNothing, ReleaseModelEntry, nullptr, L"Model");
  ModelModule.whiteTexture = -1;
  ModelModule.stepRampTexture = -1;
  ModelModule.greyRampTexture = -1;
  ModelModule.started = 1;
  return 0;
}

int TermModelModule() {
  if (!ModelModule.started) return 0;
  // Models go before bases, because releasing a model reads its base and deletes its base handle.
  // Both need the types registered and started still set: DetachModelSlot refuses to work without
  // it.
  DeleteAllModelHandles();
  DeleteAllModelBaseHandles();
  FreeAndClear(ModelModule.drawWork);
  ModelModule.drawWorkCapacity = 0;
  ModelBackend_Terminate();
  UnregisterHandleType(HandleType_Model);
  UnregisterHandleType(HandleType_ModelBase);
  ModelModule.started = 0;
  return 0;
}

int DeleteAllModelHandles() { return DeleteHandlesOfType(HandleType_Model, nullptr); }

int DeleteAllModelBaseHandles() { return DeleteHandlesOfType(HandleType_ModelBase, nullptr); }

int ReleaseModelVertexBuffers() {
  // Batched vertices and the deferred draw are issued while the buffers still exist. Each handle's
  // load is then waited for, so that it is not still running when its buffers are released.
  FlushVertexBatch(0);
  DrawPendingModel();
  ForEachLiveHandle(HandleType_ModelBase, [](int handle) {
    WaitHandleAsyncLoad(handle);
    ModelBackend_ReleaseBaseBuffers(handle);
  });
  ForEachLiveHandle(HandleType_Model, [](int handle) {
    WaitHandleAsyncLoad(handle);
    ModelBackend_ReleaseModelBuffers(handle);
  });
  return 0;
}

// Sets up the buffers of the bases only; the models' own buffers are not touched here. Gives -1
// when the base type is not registered.
int RecreateModelVertexBuffers(int async) {
  if (!HandleTables[HandleType_ModelBase].registered) return -1;
  FlushVertexBatch(0);
  DrawPendingModel();
  ForEachLiveHandle(HandleType_ModelBase, [async](int handle) {
    WaitHandleAsyncLoad(handle);
    ModelBackend_SetupBaseBuffers(handle, 1, async);
  });
  return 0;
}

// Gives -1 for a bad handle, a model without a base or a slot out of range. Detaching a slot that
// is not in use succeeds, and still marks the blend and the matrices as out of date.
int DetachModelSlot(int modelHandle, int slot) {
  if (!ModelModule.started) return -1;
  ModelEntry* model = FindModelEntry(modelHandle);
  if (!model || !model->base || slot < 0 || slot >= model->slotCount) return -1;
  ModelAttachSlot& s = model->slots[slot];
  if (s.inUse) {
    if (ModelSlotInstance* instance = s.instance) {
      for (int i = 0; i < instance->targetCount; ++i) {
        // A target may have no frame. Each frame the slot was driving is flagged, so that its
        // matrix is worked out again without the slot.
        if (ModelFrame* frame = instance->targets[i].frame) {
          model->matricesCurrent = 0;
          BitList_Set(&frame->matrixBits);
        }
      }
      FreeAndClear(instance->targets);
      TrackedFree(instance);
    }
    s.instance = nullptr;
    s.inUse = 0;
    const int frames = model->base->frameCount;
    // The table runs frame by frame, one entry a slot: with 3 slots, slot 1 of frame 2 is at 2 * 3
    // + 1 = 7.
    for (int f = 0; f < frames; ++f) model->frameSlots[f * model->slotCount + slot] = {0, 0};
    model->slotLayoutChanged = 1;
    for (int f = 0; f < frames; ++f)
      if (model->frames[f].base->updateOnSlotDetach) model->frames[f].updateNeeded = 1;
    --model->slotsInUse;
  }
  model->slotBlendCurrent = 0;
  model->matricesCurrent = 0;
  return 0;
}

namespace {

// The model, one of its frames or one of its meshes, as the frame and mesh indices select.
struct SelectedObject {
  ModelDerivedBuffer* derived = nullptr;  // four for the model or a frame, two for a mesh
  bool mesh = false;
  // The address of the owner's chain field, so that freeing the record can also null it there.
  ModelChainRecord** chain = nullptr;
};

// Both indices negative select the model itself, a frame alone selects that frame, and a mesh
// index selects a mesh. False leaves out unset.
bool SelectObject(ModelEntry* model, int frame, int mesh, SelectedObject& out) {
  if (mesh < 0 && frame < 0) {
    out.derived = model->derived;
    out.chain = &model->chain;
    return true;
  }
  // Frames and meshes are counted by the base: a model without one has none.
  const ModelBaseEntry* base = model->base;
  if (!base) return false;
  const bool frameValid = frame >= 0 && frame < base->frameCount;
  ModelMesh* selected = nullptr;
  if (mesh < 0) {
    if (!frameValid) return false;
    out.derived = model->frames[frame].derived;
    out.chain = &model->frames[frame].chain;
    return true;
  }
  // With a valid frame the mesh index counts within that frame; otherwise it counts over the whole
  // model. In a model of 10 frames, frame 99 with mesh 3 therefore selects the model's mesh 3.
  if (frameValid) {
    if (mesh >= model->frames[frame].base->meshCount) return false;
    selected = &model->frames[frame].meshes[mesh];
  } else {
    if (mesh >= base->meshCount) return false;
    selected = &model->meshes[mesh];
  }
  out.derived = selected->derived;
  out.mesh = true;
  out.chain = &selected->chain;
  return true;
}

}  // namespace

int FreeObjectDerivedBuffer(int modelHandle, int frame, int first, int second, int mesh) {
  ModelEntry* model = FindModelEntry(modelHandle);
  SelectedObject object;
  if (!model || !SelectObject(model, frame, mesh, object)) return -1;
  // A mesh has two buffers and ignores second; a model or frame has four, with first worth 2 and
  // second worth 1. Any nonzero value counts as 1, so first = 2, second = 0 gives index 2.
  const int index = object.mesh ? (first ? 1 : 0) : (second ? 1 : 0) + (first ? 2 : 0);
  ModelDerivedBuffer& buffer = object.derived[index];
  FreeAndClear(buffer.data);
  buffer.valid = 0;
  return 0;
}

int FreeObjectChainRecord(int modelHandle, int frame, int mesh) {
  ModelEntry* model = FindModelEntry(modelHandle);
  SelectedObject object;
  if (!model || !SelectObject(model, frame, mesh, object)) return -1;
  if (ModelChainRecord* record = *object.chain) {
    FreeChain(record->first);
    TrackedFree(record);
    *object.chain = nullptr;
  }
  return 0;
}

int ReleaseModelBaseEntry(HandleEntryHeader* entry) {
  auto* base = reinterpret_cast<ModelBaseEntry*>(entry);
  // While uses remain, 1 is returned with nothing freed: a count of 3 drops to 2 and the base
  // stays whole.
  if (--base->useCount > 0) return 1;
  ModelBackend_ReleaseBaseBuffers(entry->handle);
  ModelBackend_BaseReleaseHook(base);
  FreeAndClear(base->vertexBlock);
  base->vertexBlockSize = 0;
  base->vertexCount = 0;
  if (base->textures) {
    for (int i = 0; i < base->textureCount; ++i) {
      ModelTextureBase& t = base->textures[i];
      if (t.ownsImages) {
        FreeAndClear(t.images[0]);
        FreeAndClear(t.images[1]);
      }
      // -1 means no graph, and is put back after the delete.
      if (t.graph != -1) Gfx_DeleteGraph(t.graph);
      t.graph = -1;
      for (auto& pair : t.optionalPairs) {
        FreeAndClear(pair[0]);
        FreeAndClear(pair[1]);
      }
      FreeAndClear(t.furtherBlocks[0]);
      FreeAndClear(t.furtherBlocks[1]);
    }
    // What the textures hold is released either way; the table itself goes only if the base owns
    // it.
    if (base->ownsTextureTable) FreeAndClear(base->textures);
  }
  if (base->shapes)
    for (int i = 0; i < base->shapeCount; ++i) FreeOwned(base->shapes[i].data);
  if (base->frames)
    for (int i = 0; i < base->frameCount; ++i) FreeOwned(base->frames[i].data);
  if (base->meshes)
    for (int i = 0; i < base->meshCount; ++i) FreeOwned(base->meshes[i].data);
  if (base->triangleLists) {
    for (int i = 0; i < base->triangleListCount; ++i) {
      ModelTriangleList& list = base->triangleLists[i];
      FreeAndClear(list.ownedBlocks[0]);
      FreeAndClear(list.ownedBlocks[1]);
      ModelBackend_FreeTriangleListWork(&list);
    }
  }
  if (base->extraRecords) {
    for (int i = 0; i < base->extraRecordCount; ++i) {
      FreeAndClear(base->extraRecords[i].blocks[0]);
      FreeAndClear(base->extraRecords[i].blocks[1]);
    }
  }
  FreeChain(base->extraBlocks);
  // Last, once nothing above has to read the base's arrays any more; those of shapes, frames,
  // meshes and lists get no free of their own here.
  FreeAndClear(base->mainData);
  return 0;
}

int ReleaseModelEntry(HandleEntryHeader* entry) {
  auto* model = reinterpret_cast<ModelEntry*>(entry);
  // A deferred draw must never reach a freed model: it is made now, while the model is whole, as
  // the next draw or state change would have made it.
  if (ModelModule.pendingModel == model) {
    ModelModule.pendingModel = nullptr;
    DrawModelNow(model);
  }
  if (ModelBaseEntry* base = model->base) {
    const int handle = entry->handle;
    // Done before the slot tables are freed below, since detaching writes to both. It finds the
    // model through its handle, which must still resolve at this point.
    for (int slot = 0; slot < model->slotCount; ++slot) DetachModelSlot(handle, slot);
    ModelBackend_ReleaseModelBuffers(handle);
    if (model->listBuffers)
      for (int i = 0; i < base->triangleListCount; ++i) FreeAndClear(model->listBuffers[i].shapedCopy);
    FreeAndClear(model->slots);
    FreeAndClear(model->frameSlots);
    model->slotCount = 0;
    // Bit 2 of which becomes first and bit 1 becomes second, so 0 to 3 reach all four buffers.
    for (int which = 0; which < 4; ++which) FreeObjectDerivedBuffer(handle, -1, which & 2, which & 1, -1);
    for (int f = 0; f < base->frameCount; ++f)
      for (int which = 0; which < 4; ++which) FreeObjectDerivedBuffer(handle, f, which & 2, which & 1, -1);
    for (int m = 0; m < base->meshCount; ++m) {
      FreeObjectDerivedBuffer(handle, -1, 0, 0, m);
      FreeObjectDerivedBuffer(handle, -1, 1, 0, m);
    }
    FreeObjectChainRecord(handle, -1, -1);
    for (int f = 0; f < base->frameCount; ++f) FreeObjectChainRecord(handle, f, -1);
    for (int m = 0; m < base->meshCount; ++m) FreeObjectChainRecord(handle, -1, m);
    if (base->rigidBodyCount > 0) Physics_ReleaseWorld(model);
    if (model->textures) {
      for (int i = 0; i < base->textureCount; ++i) {
        ModelTexture& t = model->textures[i];
        // Only a texture given a graph of its own for this model has something to release here.
        if (!t.instanceGraphSet) continue;
        for (void*& image : t.instanceImages) FreeAndClear(image);
        Gfx_DeleteGraph(t.instanceGraph);
        t.instanceGraph = -1;
        t.instanceGraphSet = 0;
      }
      if (model->ownsTextureTable) FreeAndClear(model->textures);
    }
    // Unlinks the model from the base's doubly linked list; at either end the base's first or last
    // pointer moves instead.
    if (model->previous) model->previous->next = model->next;
    else base->firstModel = model->next;
    if (model->next) model->next->previous = model->previous;
    else base->lastModel = model->previous;
    model->previous = model->next = nullptr;
    --base->modelCount;
    model->base = nullptr;
    // The base may be released by this call, so it comes after the last use of base and after the
    // model has dropped its pointer.
    DeleteHandle(model->baseHandle);
  }
  FreeAndClear(model->mainData);
  return 0;
}

}  // namespace VaDed
