// The model module: start and end, use counts of bases and models, the device hooks, the default
// textures, slots and derived buffers, and the release of a model's Bullet physics world.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <string>
#include <vector>

#include "ModelFixture.h"
#include "VdGraphicsBackend.h"
#include "VdMemory.h"

using namespace VaDed;
using modelfix::ModelModuleFixture;
using modelfix::ModelPlan;
using modelfix::TestModel;

namespace VD_UNITY_ID {

// Start succeeds without hardware drawing too, but then leaves the module unstarted and its handle
// types unregistered. Later calls have to cope with that state, which the first half walks through
// before the flag is set.
TEST(ModelModuleStart, TypesAreRegisteredOnlyWithHardwareDrawing) {
  ASSERT_EQ(Gfx_StartSoftwareForTesting(64, 64, 32), 0);
  EXPECT_EQ(InitModelModule(), 0);
  EXPECT_EQ(ModelModule.started, 0);
  EXPECT_FALSE(HandleTables[HandleType_Model].registered);
  // Without type 13 the device restore fails before it flushes or draws anything.
  ModelEntry pending{};
  ModelModule.pendingModel = &pending;
  EXPECT_EQ(RecreateModelVertexBuffers(0), -1);
  // The pointer is left in place, which shows that the failure came before the flush.
  EXPECT_EQ(ModelModule.pendingModel, &pending);
  ModelModule.pendingModel = nullptr;
  EXPECT_EQ(TermModelModule(), 0);

  // The flag matters at the moment of the start. It is taken back at once, and the hooks and the
  // end below go by what was registered.
  GraphicsState.hardware = 1;
  EXPECT_EQ(InitModelModule(), 0);
  GraphicsState.hardware = 0;
  EXPECT_EQ(ModelModule.started, 1);
  EXPECT_TRUE(HandleTables[HandleType_ModelBase].registered);
  EXPECT_TRUE(HandleTables[HandleType_Model].registered);
  // -1 stands for a default texture that hasn't been made; the start makes none of them.
  EXPECT_EQ(ModelModule.whiteTexture, -1);
  EXPECT_EQ(ModelModule.greyRampTexture, -1);
  // The hooks and delete-alls over empty tables.
  EXPECT_EQ(ReleaseModelVertexBuffers(), 0);
  EXPECT_EQ(RecreateModelVertexBuffers(0), 0);
  EXPECT_EQ(DeleteAllModelHandles(), 0);
  EXPECT_EQ(DeleteAllModelBaseHandles(), 0);
  EXPECT_EQ(FlushPendingModelDraw(), 0);
  EXPECT_EQ(TermModelModule(), 0);
  EXPECT_EQ(ModelModule.started, 0);
  EXPECT_FALSE(HandleTables[HandleType_ModelBase].registered);
  EXPECT_FALSE(HandleTables[HandleType_Model].registered);
  Gfx_EndSoftwareForTesting();
}

TEST_F(ModelModuleFixture, BaseStaysWhileModelsUseIt) {
  // Counted before the base and models exist, so the equal count at the end covers their entries
  // and the data block of the base.
  const int before = GetTrackedAllocCount();
  ModelPlan plan{{-1}, {{0}}};
  TestModel first(plan);
  // A second model of the same base.
  const int second = NewHandle(HandleType_Model, 0, -1);
  auto* other = reinterpret_cast<ModelEntry*>(FindHandleEntry(second));
  other->base = first.base;
  other->baseHandle = first.baseHandle;
  other->frames = first.frames.data();  // a model has as many frames and meshes as its base
  other->meshes = first.meshes.data();
  other->previous = first.model;
  first.model->next = other;
  first.base->lastModel = other;
  first.base->modelCount = 2;
  // One use for the handle of the base itself and one for each of the two models.
  first.base->useCount = 3;
  // A block owned by the base, whose release has to free it along with the entry.
  first.base->mainData = TrackedAlloc(16, "test", __LINE__);

  // Deleting the handle of a base gives back one use, 3 to 2. The entry can still be found because
  // the two models hold the others.
  EXPECT_EQ(DeleteHandle(first.baseHandle), 0);
  EXPECT_EQ(first.base->useCount, 2);
  EXPECT_NE(FindHandleEntry(first.baseHandle), nullptr);
  EXPECT_EQ(DeleteHandle(first.handle), 0);
  EXPECT_EQ(first.base->useCount, 1);
  // The deleted model was the head of the list, so its successor becomes the head and loses its
  // link backwards.
  EXPECT_EQ(first.base->firstModel, other);
  EXPECT_EQ(other->previous, nullptr);
  EXPECT_EQ(first.base->modelCount, 1);
  EXPECT_EQ(DeleteHandle(second), 0);
  // The last model takes the count from 1 to 0, and that frees the base although its own handle
  // was deleted long before.
  EXPECT_EQ(FindHandleEntry(first.baseHandle), nullptr);
  EXPECT_EQ(GetTrackedAllocCount(), before);
}

TEST_F(ModelModuleFixture, EndDeletesModelsBeforeTheirBases) {
  ModelPlan plan{{-1, 0}, {{0}, {1}}};
  // On the heap because the object has to outlive the end of the module and be destroyed after its
  // handles have been cleared.
  auto* model = new TestModel(plan);
  // One use for the handle of the base, one for the model.
  model->base->useCount = 2;
  // Deleting the models alone gives back their uses; the base stays for its own handle.
  EXPECT_EQ(DeleteAllModelHandles(), 0);
  EXPECT_EQ(FindHandleEntry(model->handle), nullptr);
  ASSERT_NE(FindHandleEntry(model->baseHandle), nullptr);
  EXPECT_EQ(model->base->useCount, 1);
  EXPECT_EQ(model->base->modelCount, 0);
  // A new model on the kept base, then the end: the model goes first, so the base's use count
  // reaches 0 exactly once and the base is freed after it.
  const int again = NewHandle(HandleType_Model, 0, -1);
  auto* entry = reinterpret_cast<ModelEntry*>(FindHandleEntry(again));
  entry->base = model->base;
  entry->baseHandle = model->baseHandle;
  entry->frames = model->frames.data();
  entry->meshes = model->meshes.data();
  // A single model is both ends of the list.
  model->base->firstModel = model->base->lastModel = entry;
  model->base->modelCount = 1;
  // Back to one use for the base's handle and one for the new model, as the end expects to count
  // them down.
  model->base->useCount = 2;
  const int baseHandle = model->baseHandle;
  EXPECT_EQ(TermModelModule(), 0);
  EXPECT_EQ(ModelModule.started, 0);
  EXPECT_FALSE(HandleTables[HandleType_ModelBase].registered);
  EXPECT_EQ(FindHandleEntry(baseHandle), nullptr);
  // Both handles died before this point, so they are blanked ahead of the destructor.
  model->handle = model->baseHandle = -1;
  delete model;
}

// Both device hooks flush a pending draw, the release before the buffers go and the restore as
// well. A flush clears two things that belong together, the module's pointer and the model's own
// flag, so both are set anew for the second hook.
TEST_F(ModelModuleFixture, DeviceHooksDrawThePendingModel) {
  ModelPlan plan{{-1}, {{0}}};
  TestModel m(plan);
  m.model->drawPending = 1;
  ModelModule.pendingModel = m.model;
  EXPECT_EQ(ReleaseModelVertexBuffers(), 0);
  EXPECT_EQ(ModelModule.pendingModel, nullptr);
  EXPECT_EQ(m.model->drawPending, 0);
  m.model->drawPending = 1;
  ModelModule.pendingModel = m.model;
  EXPECT_EQ(RecreateModelVertexBuffers(0), 0);
  EXPECT_EQ(ModelModule.pendingModel, nullptr);
  EXPECT_EQ(m.model->drawPending, 0);
  // Deleting a pending model leaves nothing to draw.
  ModelModule.pendingModel = m.model;
  DeleteHandle(m.handle);
  EXPECT_EQ(ModelModule.pendingModel, nullptr);
}

uint32_t GraphPixel(int graph, int x, int y) {
  GraphEntry* entry = Gfx_FindGraphEntry(graph, 1);
  // Pitch counts bytes and a texel is read as four of them, so this suits 32-bit images only. The
  // mask drops the top byte, the alpha, and leaves red, green and blue for the comparison.
  const MEMIMG& image = entry->memImg;
  return *reinterpret_cast<const uint32_t*>(image.Pixels + y * image.Base->Pitch + x * 4) & 0xFFFFFF;
}

TEST_F(ModelModuleFixture, RampTexturesAreMadeOnceAndAgainAfterTheirGraphGoes) {
  // -2 selects the smooth grey ramp and -1 the stepped one; other numbers give -1 as an error,
  // checked on both sides of the pair at the end.
  const int grey = GetDefaultRampTexture(-2);
  ASSERT_GE(grey, 0);
  EXPECT_EQ(GetDefaultRampTexture(-2), grey);
  int width = 0, height = 0;
  Gfx_GetGraphSize(grey, &width, &height);
  EXPECT_EQ(width, 256);
  EXPECT_EQ(height, 8);
  // Texel x holds x in each channel, for example 0x808080 at 128. Row 7 is the last one, so the
  // fill must reach the bottom.
  for (int x : {0, 1, 128, 255}) EXPECT_EQ(GraphPixel(grey, x, 7), static_cast<uint32_t>(x * 0x010101)) << x;
  Gfx_DeleteGraph(grey);
  // Deleting the graph resets the stored handle. Without that the next request would hand out a
  // dead handle instead of making a new ramp.
  EXPECT_EQ(ModelModule.greyRampTexture, -1);
  const int again = GetDefaultRampTexture(-2);
  EXPECT_GE(again, 0);
  EXPECT_NE(again, grey);

  const int step = GetDefaultRampTexture(-1);
  ASSERT_GE(step, 0);
  EXPECT_EQ(GetDefaultRampTexture(-1), step);
  // Four bands of 64 texels, band x / 64 having the level 0x55 times its number: 63 is still in
  // band 0, 64 begins band 1, 191 ends band 2 at 0xAA, and 255 lies in band 3 at 0xFF.
  const struct {
    int x;
    uint32_t colour;
  } bands[] = {{0, 0x000000}, {63, 0x000000}, {64, 0x555555}, {128, 0xAAAAAA}, {191, 0xAAAAAA}, {255, 0xFFFFFF}};
  for (const auto& b : bands) EXPECT_EQ(GraphPixel(step, b.x, 3), b.colour) << b.x;

  EXPECT_EQ(GetDefaultRampTexture(0), -1);
  EXPECT_EQ(GetDefaultRampTexture(-3), -1);
}

TEST_F(ModelModuleFixture, PlainTexturesAreWhiteAndBlack) {
  // One call makes both textures and stores their handles in the module.
  CreatePlainModelTextures();
  ASSERT_GE(ModelModule.whiteTexture, 0);
  ASSERT_GE(ModelModule.blackTexture, 0);
  EXPECT_EQ(GraphPixel(ModelModule.whiteTexture, 7, 7), 0xFFFFFFu);
  EXPECT_EQ(GraphPixel(ModelModule.blackTexture, 0, 0), 0u);
  const int white = ModelModule.whiteTexture;
  Gfx_DeleteGraph(white);
  // As with the ramps, the deletion of the graph clears the handle the module keeps.
  EXPECT_EQ(ModelModule.whiteTexture, -1);
}

TEST_F(ModelModuleFixture, DerivedBuffersAndChainsAreChosenByFrameAndMeshIndex) {
  ModelPlan plan{{-1, 0}, {{0}, {1}, {1}}};
  TestModel m(plan);
  // The model's entry already exists here and is part of this count, which matters for the last
  // check.
  const int before = GetTrackedAllocCount();
  auto give = [](ModelDerivedBuffer& b) {
    b.data = TrackedAlloc(8, "test", __LINE__);
    b.valid = 1;
  };
  // Each slot gets a block of its own: four in the model, four in each of the two frames and two
  // in each of the three meshes, 18 together.
  for (auto& b : m.model->derived) give(b);
  for (auto& f : m.frames)
    for (auto& b : f.derived) give(b);
  for (auto& mesh : m.meshes)
    for (auto& b : mesh.derived) give(b);
  // Without a mesh the slot is first * 2 + second, so 1 and 0 choose slot 2; with a mesh it is
  // first alone. Frame -1 means the model itself, while frame 2 of two is an error unless a mesh
  // is named. Where the frame is out of range, the mesh index counts through the whole model.
  const struct {
    int frame, first, second, mesh, result;
    ModelDerivedBuffer* freed;
  } cases[] = {
      {-1, 0, 0, -1, 0, &m.model->derived[0]},
      {-1, 1, 1, -1, 0, &m.model->derived[3]},
      {1, 0, 1, -1, 0, &m.frames[1].derived[1]},
      {1, 1, 0, -1, 0, &m.frames[1].derived[2]},
      {1, 1, 1, 1, 0, &m.frames[1].meshes[1].derived[1]},  // a frame's own mesh; second selector unused
      {5, 0, 0, 2, 0, &m.meshes[2].derived[0]},            // a frame out of range: the model's mesh
      {-1, 0, 0, 0, 0, &m.meshes[0].derived[0]},
      {2, 0, 0, -1, -1, nullptr},
      {1, 0, 0, 2, -1, nullptr},  // frame 1 has two meshes
      {-1, 0, 0, 3, -1, nullptr},
  };
  int freed = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(FreeObjectDerivedBuffer(m.handle, c.frame, c.first, c.second, c.mesh), c.result)
        << c.frame << " " << c.mesh;
    if (c.freed) {
      EXPECT_EQ(c.freed->data, nullptr);
      EXPECT_EQ(c.freed->valid, 0);
      ++freed;
    }
  }
  // Seven of the cases name a buffer, so 11 of the 18 blocks are left; a refused call must free
  // nothing.
  EXPECT_EQ(GetTrackedAllocCount(), before + 4 + 8 + 6 - freed);
  // An empty slot is no error.
  EXPECT_EQ(FreeObjectDerivedBuffer(m.handle, -1, 0, 0, -1), 0);
  // The handle of a base isn't accepted in place of a model's.
  EXPECT_EQ(FreeObjectDerivedBuffer(m.baseHandle, -1, 0, 0, -1), -1);
  // A model without its base still has its own buffers, but no frame or mesh to choose.
  {
    // The base is taken away for a moment and put back below, since the model still counts as a
    // user of it when it is released.
    ModelBaseEntry* base = m.model->base;
    m.model->base = nullptr;
    give(m.model->derived[0]);
    EXPECT_EQ(FreeObjectDerivedBuffer(m.handle, -1, 0, 0, -1), 0);
    EXPECT_EQ(m.model->derived[0].data, nullptr);
    EXPECT_EQ(FreeObjectDerivedBuffer(m.handle, 0, 0, 0, -1), -1);
    EXPECT_EQ(FreeObjectDerivedBuffer(m.handle, -1, 0, 0, 0), -1);
    m.model->base = base;
  }

  // A record and two links, three tracked blocks, which one call has to free by following next.
  auto* chain = static_cast<ModelChainRecord*>(TrackedAlloc(sizeof(ModelChainRecord), "test", __LINE__));
  chain->first = static_cast<ModelBlockLink*>(TrackedAlloc(sizeof(ModelBlockLink), "test", __LINE__));
  chain->first->next = static_cast<ModelBlockLink*>(TrackedAlloc(sizeof(ModelBlockLink), "test", __LINE__));
  chain->first->next->next = nullptr;
  m.frames[1].chain = chain;
  EXPECT_EQ(FreeObjectChainRecord(m.handle, 1, -1), 0);
  EXPECT_EQ(m.frames[1].chain, nullptr);
  // The model's release frees everything left, and the entry.
  DeleteHandle(m.handle);
  // One less than at the start, because the entry of the model is gone together with its buffers.
  EXPECT_EQ(GetTrackedAllocCount(), before - 1);
}

TEST_F(ModelModuleFixture, DetachingASlotMarksItsFramesAndClearsItsRecords) {
  ModelPlan plan{{-1, 0, 0}, {{0}}};
  TestModel m(plan);
  // Cleared first, so that the bits found set later can come only from the detach.
  m.changeBits.assign(m.changeBits.size(), 0);
  std::vector<ModelAttachSlot> slots(2);
  // Records lie frame by frame, one per slot, so slot s of frame f is at f * 2 + s. They start out
  // non-zero to make the clearing visible.
  std::vector<ModelFrameSlotRecord> records(3 * 2, {1, 9});
  m.model->slots = slots.data();
  m.model->slotCount = 2;
  m.model->frameSlots = records.data();
  m.model->slotsInUse = 1;
  // Both marks start as current, since the detach has to withdraw them.
  m.model->matricesCurrent = m.model->slotBlendCurrent = 1;
  // Frame 2 isn't a target of the slot and asks for its update through its base alone, which keeps
  // the two ways a frame can be touched apart.
  m.frameBases[2].updateOnSlotDetach = 1;
  auto* instance = static_cast<ModelSlotInstance*>(TrackedAlloc(sizeof(ModelSlotInstance), "test", __LINE__));
  instance->targetCount = 2;
  instance->targets = static_cast<ModelSlotTarget*>(TrackedAlloc(2 * sizeof(ModelSlotTarget), "test", __LINE__));
  instance->targets[0].frame = &m.frames[1];
  // A target may have no frame, and the detach has to step over it.
  instance->targets[1].frame = nullptr;
  instance->shapeRateCount = 0;
  instance->shapeRates = nullptr;
  slots[1] = {1, instance, 0, 0.0f};
  // Taken after the instance and its target array were allocated, so their release lowers the
  // count by 2.
  const int before = GetTrackedAllocCount();

  // With two slots, 2 is the first index past the end; -1 is refused as well.
  EXPECT_EQ(DetachModelSlot(m.handle, 2), -1);
  EXPECT_EQ(DetachModelSlot(m.handle, -1), -1);
  EXPECT_EQ(DetachModelSlot(m.handle, 1), 0);
  EXPECT_EQ(GetTrackedAllocCount(), before - 2);
  EXPECT_EQ(slots[1].inUse, 0);
  EXPECT_EQ(slots[1].instance, nullptr);
  // The frame the slot was driving has its matrix marked as changed; frame 2, which wasn't driven,
  // doesn't.
  EXPECT_TRUE(BitList_IsSet(m.frames[1].matrixBits));
  EXPECT_FALSE(BitList_IsSet(m.frames[2].matrixBits));
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(records[f * 2 + 1].flag, 0);
    EXPECT_EQ(records[f * 2].flag, 1) << "slot 0 keeps its records";
  }
  EXPECT_EQ(m.frames[2].updateNeeded, 1);
  EXPECT_EQ(m.frames[1].updateNeeded, 0);
  EXPECT_EQ(m.model->slotsInUse, 0);
  EXPECT_EQ(m.model->slotLayoutChanged, 1);
  EXPECT_EQ(m.model->slotBlendCurrent, 0);
  EXPECT_EQ(m.model->matricesCurrent, 0);
  // The arrays belong to the vectors of this test, so they are unhooked before the model is
  // released.
  m.model->slots = nullptr;
  m.model->frameSlots = nullptr;
  m.model->slotCount = 0;
}

// ---- physics ---------------------------------------------------------------------------------------

std::vector<std::string>* DeleteLog;

// Adds a log entry to the destruction of a Bullet object. The override below compiles only if Base
// has a virtual destructor, which is also what makes a delete through a Bullet base pointer reach
// the entry. DeleteLog must point at a live vector by then.
template <class Base>
struct Logged : Base {
  template <class... A>
  explicit Logged(const char* name, A&&... args) : Base(std::forward<A>(args)...), name_(name) {}
  // The entry is written before the destructor of Base runs, so the log shows the order in which
  // the deletions begin.
  ~Logged() override { DeleteLog->push_back(name_); }
  std::string name_;
};

// The inherited constructors take no name, so the entry is a fixed one.
struct LoggedWorld : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  ~LoggedWorld() override { DeleteLog->push_back("world"); }
};

struct LoggedFilter : btOverlapFilterCallback {
  ~LoggedFilter() override { DeleteLog->push_back("filter"); }
  bool needBroadphaseCollision(btBroadphaseProxy*, btBroadphaseProxy*) const override { return true; }
};

// The order matters because of who refers to whom: joints point at bodies, the world at its
// objects and at the solver, broadphase and dispatcher, and the dispatcher at the configuration.
// What refers to others goes first, the reverse of the order of construction.
TEST(ModelPhysics, RemoveBodiesDeletesEverythingInOrder) {
  std::vector<std::string> log;
  DeleteLog = &log;
  ModelPhysicsWorld physics{};
  // A record without a world is reported as -1 rather than taken for an empty world.
  EXPECT_EQ(Physics_RemoveBodies(&physics), -1);

  auto* configuration = new Logged<btDefaultCollisionConfiguration>("configuration");
  auto* dispatcher = new Logged<btCollisionDispatcher>("dispatcher", configuration);
  auto* broadphase = new Logged<btDbvtBroadphase>("broadphase");
  auto* solver = new Logged<btSequentialImpulseConstraintSolver>("solver");
  auto* world = new LoggedWorld(dispatcher, broadphase, solver, configuration);
  physics = {configuration, dispatcher, broadphase, solver, world, new LoggedFilter};
  // One shape on the stack serves the bodies and the extra object, so the removal must leave
  // shapes alone.
  btBoxShape shape(btVector3(1, 1, 1));
  btRigidBody* bodies[3];
  for (int i = 0; i < 3; ++i) {
    // Body 1 has no motion state, so the removal has to manage without one; the expected log has
    // no entry for it.
    btMotionState* motion = i == 1 ? nullptr
                                   : new Logged<btDefaultMotionState>(i == 0 ? "motion 0" : "motion 2");
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, motion, &shape);
    bodies[i] = new Logged<btRigidBody>(i == 0 ? "body 0" : i == 1 ? "body 1" : "body 2", info);
    world->addRigidBody(bodies[i]);
  }
  // A plain collision object rather than a rigid body: it has no motion state to delete, but must
  // leave the world the same way.
  auto* ghost = new Logged<btCollisionObject>("object 3");
  ghost->setCollisionShape(&shape);
  world->addCollisionObject(ghost);
  world->addConstraint(new Logged<btPoint2PointConstraint>("joint 0", *bodies[0], *bodies[1], btVector3(0, 0, 0),
                                                           btVector3(0, 0, 0)));
  world->addConstraint(new Logged<btPoint2PointConstraint>("joint 1", *bodies[1], *bodies[2], btVector3(0, 0, 0),
                                                           btVector3(0, 0, 0)));

  EXPECT_EQ(Physics_RemoveBodies(&physics), 0);
  // Joints and objects go from the last to the first, so a removal doesn't disturb the indices
  // still to come. A motion state is deleted just before its body.
  const std::vector<std::string> expected = {"joint 1",  "joint 0",    "object 3", "motion 2",   "body 2",
                                             "body 1",   "motion 0",   "body 0",   "filter",     "world",
                                             "solver",   "broadphase", "dispatcher", "configuration"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(physics.world, nullptr);
  EXPECT_EQ(physics.configuration, nullptr);
  EXPECT_EQ(physics.filter, nullptr);
  // The pointers were cleared by the first call, so a second one ends at the missing world and
  // deletes nothing twice.
  EXPECT_EQ(Physics_RemoveBodies(&physics), -1);
}

TEST_F(ModelModuleFixture, ReleasingAModelReleasesItsOwnRigidBodiesAndWorld) {
  // Declared first and so destroyed last: the shared shape still writes to it when it goes out of
  // scope.
  std::vector<std::string> log;
  DeleteLog = &log;
  ModelPlan plan{{-1}, {{0}}};
  TestModel m(plan);
  m.base->rigidBodyCount = 2;
  m.base->jointCount = 2;
  std::vector<ModelRigidBody> bodies(2);
  // The first joint starts with 0 and is cleared by the release; the second starts with 1 and
  // keeps its 6.
  std::vector<ModelJoint> joints = {{0, 5}, {1, 6}};
  // The first field decides here as well: the body with 0 has its shape deleted and its links
  // cleared, the body with 1 keeps a shape that somebody else owns.
  bodies[0] = {0, new Logged<btSphereShape>("own shape", 1.0f), {&bodies, &joints}};
  // On the stack, so a release that deleted it would be an error and would also show in the log.
  Logged<btSphereShape> shared("shared shape", 1.0f);
  bodies[1] = {1, &shared, {&bodies, nullptr}};
  m.model->rigidBodies = bodies.data();
  m.model->joints = joints.data();
  auto* configuration = new Logged<btDefaultCollisionConfiguration>("configuration");
  auto* dispatcher = new Logged<btCollisionDispatcher>("dispatcher", configuration);
  auto* broadphase = new Logged<btDbvtBroadphase>("broadphase");
  auto* solver = new Logged<btSequentialImpulseConstraintSolver>("solver");
  // No bodies, joints or filter are in this world, which leaves just the world and its four parts
  // to be logged.
  m.model->physics = {configuration, dispatcher, broadphase, solver,
                      new LoggedWorld(dispatcher, broadphase, solver, configuration), nullptr};
  DeleteHandle(m.handle);
  EXPECT_EQ(log, (std::vector<std::string>{"own shape", "world", "solver", "broadphase", "dispatcher",
                                           "configuration"}));
  // The arrays are vectors of this test and outlive the model, so what the release did to them can
  // still be read.
  EXPECT_EQ(bodies[0].object, nullptr);
  EXPECT_EQ(bodies[0].links[0], nullptr);
  EXPECT_EQ(bodies[1].object, &shared);
  EXPECT_EQ(joints[0].after, 0);
  EXPECT_EQ(joints[1].after, 6);
  log.clear();
}

// ---- platform operations on the software renderer and the Direct3D 11 work buffer -----------------

TEST(ModelBackend, SoftwareKindTouchesNothingAndTerminateFreesTheD3D11WorkBufferOnce) {
  // The kind is a global of the whole process, so it is put back at the end for the tests that
  // follow.
  const int saved = GraphicsBackendKind;
  GraphicsBackendKind = kBackendSoftware;
  ModelTriangleList list{};
  // A pointer to a local, which no allocator could free: with the software kind the call has to
  // leave it as it is.
  int marker = 0;
  list.d3d9TransformedVertices = &marker;
  list.d3d11SkinnedVertices = &marker;
  EXPECT_EQ(ModelBackend_FreeTriangleListWork(&list), 0);
  EXPECT_EQ(list.d3d9TransformedVertices, &marker);
  EXPECT_EQ(ModelBackend_BaseReleaseHook(nullptr), 0);
  EXPECT_EQ(ModelBackend_ReleaseBaseBuffers(-1), 0);
  EXPECT_EQ(ModelBackend_EndDraw(), 0);

  const int before = GetTrackedAllocCount();
  // The kind selects which of the list's buffers are freed, so each back end is given its own
  // blocks.
  GraphicsBackendKind = kBackendD3D9;
  list = {};
  list.d3d9TransformedVertices = TrackedAlloc(8, "test", __LINE__);
  list.d3d9OutlineVertices = TrackedAlloc(8, "test", __LINE__);
  EXPECT_EQ(ModelBackend_FreeTriangleListWork(&list), 0);
  EXPECT_EQ(list.d3d9TransformedVertices, nullptr);
  EXPECT_EQ(list.d3d9OutlineVertices, nullptr);
  GraphicsBackendKind = kBackendD3D11;
  list.d3d11SkinnedVertices = TrackedAlloc(8, "test", __LINE__);
  EXPECT_EQ(ModelBackend_FreeTriangleListWork(&list), 0);
  EXPECT_EQ(list.d3d11SkinnedVertices, nullptr);
  // Ending with no work buffer allocated is no error.
  EXPECT_EQ(ModelBackend_Terminate(), 0);
  ModelD3D11Work = {TrackedAlloc(64, "test", __LINE__), 64};
  EXPECT_EQ(ModelBackend_Terminate(), 0);
  EXPECT_EQ(ModelD3D11Work.data, nullptr);
  // The capacity has to go back to 0 with the pointer, or a later request would seem to fit into a
  // buffer that is gone.
  EXPECT_EQ(ModelD3D11Work.capacity, 0);
  // The cleared pointer keeps this second end from freeing the block again; the count below would
  // show it.
  EXPECT_EQ(ModelBackend_Terminate(), 0);
  EXPECT_EQ(GetTrackedAllocCount(), before);
  GraphicsBackendKind = saved;
}

}  // namespace
