// The release of a model's physics world: its rigid bodies, joints and the Bullet objects that
// make up the world.
#include <btBulletDynamicsCommon.h>

#include "VdModel.h"

namespace VaDed {

namespace {

template <class T>
void DeleteAndClear(T*& object) {
  delete object;
  object = nullptr;
}

}  // namespace

// Constraints go first because they refer to the bodies, and the world goes before the solver,
// broadphase, dispatcher and configuration it works with. Without a world the result is -1 and
// nothing is touched, so a second call does no harm.
int Physics_RemoveBodies(ModelPhysicsWorld* physics) {
  btDynamicsWorld* world = physics->world;
  if (!world) return -1;
  // Counting down keeps the remaining indices valid while Bullet takes entries out of its array.
  for (int i = world->getNumConstraints() - 1; i >= 0; --i) {
    btTypedConstraint* constraint = world->getConstraint(i);
    world->removeConstraint(constraint);
    delete constraint;
  }
  for (int i = world->getNumCollisionObjects() - 1; i >= 0; --i) {
    btCollisionObject* object = world->getCollisionObjectArray()[i];
    btRigidBody* body = btRigidBody::upcast(object);
    // A Bullet body does not delete its motion state, so it is freed here, before the body that
    // points to it.
    if (body && body->getMotionState()) delete body->getMotionState();
    world->removeCollisionObject(object);
    delete object;
  }
  DeleteAndClear(physics->filter);
  DeleteAndClear(physics->world);
  DeleteAndClear(physics->solver);
  DeleteAndClear(physics->broadphase);
  DeleteAndClear(physics->dispatcher);
  DeleteAndClear(physics->configuration);
  return 0;
}

int Physics_ReleaseWorld(ModelEntry* model) {
  const ModelBaseEntry* base = model->base;
  if (model->rigidBodies) {
    for (int i = 0; i < base->rigidBodyCount; ++i) {
      ModelRigidBody& body = model->rigidBodies[i];
      // A shared body keeps its object and links.
      if (body.shared) continue;
      DeleteAndClear(body.object);
      body.links[0] = body.links[1] = nullptr;
    }
  }
  if (model->joints) {
    for (int i = 0; i < base->jointCount; ++i)
      if (model->joints[i].flag == 0) model->joints[i].after = 0;
  }
  Physics_RemoveBodies(&model->physics);
  return 0;
}

}  // namespace VaDed
