// Rigid bodies on Bullet's discrete dynamics world. Colliders without a body are static
// collision objects there; the colliders of a body become children of its compound shape.
// The dynamics world is rebuilt from the registry when its make-up changes (colliders or
// bodies added, removed, rescaled or reshaped), which is rare next to the steps between.
#include <cmath>

#include "engine/core/scene_object.h"
#include "internal.h"

namespace engine::physics_detail {
namespace {

// Returns null for a mesh collider whose mesh is missing; both callers skip such a record, so it
// stays out of the simulation.
std::unique_ptr<btCollisionShape> BuildSimShape(const ColliderRecord& r, bool dynamicBody) {
  switch (r.kind) {
    case Kind::Box:
      return std::make_unique<btBoxShape>(ToBt(r.halfExtents));
    case Kind::Sphere:
      return std::make_unique<btSphereShape>(r.radius);
    case Kind::Capsule: {
      const auto& c = std::get<CapsuleShape>(r.shape);
      // Bullet's capsule height is the distance between the cap centres, caps excluded. With
      // radius 0.5 and a segment of length 1 the capsule is 2 long overall.
      const float cylinder = glm::length(r.segB - r.segA);
      if (c.direction == 0) return std::make_unique<btCapsuleShapeX>(r.radius, cylinder);
      if (c.direction == 2) return std::make_unique<btCapsuleShapeZ>(r.radius, cylinder);
      return std::make_unique<btCapsuleShape>(r.radius, cylinder);
    }
    case Kind::Mesh: {
      if (!r.mesh) return nullptr;
      if (dynamicBody) {
        // Bullet cannot move a concave mesh dynamically; the body collides with its hull.
        auto hull = std::make_unique<btConvexHullShape>();
        // Passing false puts off the bounding box update for each point; recalcLocalAabb does it
        // once after the loop.
        for (const Vec3& p : r.mesh->mesh->positions) hull->addPoint(ToBt(p * r.scale), false);
        hull->recalcLocalAabb();
        return hull;
      }
      // The scaled shape only refers to the triangle tree held by r.mesh, so that mesh has to
      // outlive the shape.
      return std::make_unique<btScaledBvhTriangleMeshShape>(r.mesh->bvh.get(), ToBt(r.scale));
    }
  }
  return nullptr;
}

btTransform NodeFrame(const NodeTransform& t) { return btTransform(ToBt(t.Rotation()), ToBt(t.Position())); }

// Tolerates a shift of 1e-4 units (1e-8 squared) and a turn of roughly 0.16 degrees, so rounding
// does not count as movement. The inner fabs is there because q and -q are the same rotation.
bool SameFrame(const btTransform& a, const btTransform& b) {
  if ((a.getOrigin() - b.getOrigin()).length2() > 1e-8f) return false;
  const btQuaternion qa = a.getRotation(), qb = b.getRotation();
  return std::fabs(std::fabs(qa.dot(qb)) - 1.0f) < 1e-6f;
}

}  // namespace

// Climbs from the collider's own object through its parents, so the nearest registered body wins.
// The owner comparison rejects a body whose index belongs to a different world's list. Returns -1
// when no ancestor has a body, which makes the collider static.
int WorldImpl::FindBodyFor(const Collider& c) const {
  for (const SceneObject* o = &c.Object(); o != nullptr;
       o = o->Transform().Parent() ? &o->Transform().Parent()->Object() : nullptr) {
    for (RigidBody* rb : o->GetComponents<RigidBody>()) {
      const int i = rb->bodyIndex_;
      if (i >= 0 && static_cast<std::size_t>(i) < bodies.size() && bodies[static_cast<std::size_t>(i)].alive &&
          bodies[static_cast<std::size_t>(i)].owner.Get() == rb)
        return i;
    }
  }
  return -1;
}

// Unlike FindBodyFor this does not compare owners, so callers first check that rb.world_ is this
// world.
BodyRecord* WorldImpl::BodyOf(const RigidBody& rb) {
  if (rb.bodyIndex_ < 0 || static_cast<std::size_t>(rb.bodyIndex_) >= bodies.size()) return nullptr;
  BodyRecord& b = bodies[static_cast<std::size_t>(rb.bodyIndex_)];
  return b.alive ? &b : nullptr;
}

// Needs the compound's children and the body's world transform in place, because the inertia is
// computed from them.
void WorldImpl::ApplyBodySettings(BodyRecord& b, RigidBody& rb) {
  btRigidBody& body = *b.body;
  const bool hasChildren = b.compound && b.compound->getNumChildShapes() > 0;
  if (rb.settings.kinematic) {
    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.setMassProps(0.0f, btVector3(0, 0, 0));
  } else {
    body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    // Fallback for a body without children: the inertia of a solid cube of side 1, mass / 6 on
    // each axis.
    btVector3 inertia(rb.settings.mass / 6.0f, rb.settings.mass / 6.0f, rb.settings.mass / 6.0f);
    if (hasChildren && b.compound->getNumChildShapes() == 1) {
      // One child: its own inertia moved to the body's origin (parallel axes).
      b.compound->getChildShape(0)->calculateLocalInertia(rb.settings.mass, inertia);
      const btVector3 d = b.compound->getChildTransform(0).getOrigin();
      // Each axis gains mass * (|d|² - d²) for its own component of d. Mass 2 with the child at
      // (0, 3, 0) adds (18, 0, 18): nothing about y, the axis the offset lies on.
      inertia += rb.settings.mass * (btVector3(d.length2(), d.length2(), d.length2()) - d * d);
    } else if (hasChildren) {
      b.compound->calculateLocalInertia(rb.settings.mass, inertia);
    }
    // Bullet turns a zero inertia component into a zero inverse, which would lock rotation about
    // that axis.
    inertia.setMax(btVector3(1e-6f, 1e-6f, 1e-6f));
    body.setMassProps(rb.settings.mass, inertia);
  }
  body.updateInertiaTensor();
  if (rb.settings.useGravity && !rb.settings.kinematic) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    // Bullet stores gravity as a force using the current mass, so this follows setMassProps.
    body.setGravity(ToBt(gravity));
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
  // Bullet's own damping stays off because Step applies drag to the velocities itself.
  body.setDamping(0.0f, 0.0f);
  body.setActivationState(DISABLE_DEACTIVATION);
}

void WorldImpl::EnsureSimulation() {
  if (!simDirty) return;
  BeginMutation();
  RebuildSimulation();
}

// Detaches everything, assigns each solid collider to a body or to none, then builds the static
// objects and finally the compounds. The btRigidBody objects themselves survive, so velocities
// carry across a rebuild.
void WorldImpl::RebuildSimulation() {
  Sync();
  for (BodyRecord& b : bodies) {
    if (b.inWorld) dynamics->removeRigidBody(b.body.get());
    b.inWorld = false;
    // The body holds a raw shape pointer; the empty shape replaces it before the compound is
    // destroyed.
    if (b.body) b.body->setCollisionShape(b.empty.get());
    b.compound.reset();
  }
  for (auto& rp : records) {
    ColliderRecord& r = *rp;
    // The world keeps raw pointers, so the object leaves it before being freed, and the object
    // goes before the shape it points to.
    if (r.staticObject) dynamics->removeCollisionObject(r.staticObject.get());
    r.staticObject.reset();
    r.simShape.reset();
    r.body = -1;
    if (!r.alive || !r.enabled || r.trigger) continue;
    if (Collider* c = r.owner.Get()) r.body = FindBodyFor(*c);
  }
  for (auto& rp : records) {
    ColliderRecord& r = *rp;
    if (!r.alive || !r.enabled || r.trigger || r.body >= 0) continue;
    r.simShape = BuildSimShape(r, false);
    if (!r.simShape) continue;
    r.staticObject = std::make_unique<btCollisionObject>();
    r.staticObject->setCollisionShape(r.simShape.get());
    r.staticObject->setWorldTransform(r.ShapeFrame());
    // Static objects collide with every group except other static ones.
    dynamics->addCollisionObject(r.staticObject.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
  }
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    BodyRecord& b = bodies[i];
    if (!b.alive) continue;
    RigidBody* rb = b.owner.Get();
    if (rb == nullptr) continue;
    const btTransform frame = NodeFrame(rb->Transform());
    const btTransform inverse = frame.inverse();
    b.compound = std::make_unique<btCompoundShape>(false);
    for (auto& rp : records) {
      ColliderRecord& r = *rp;
      if (r.body != static_cast<int>(i)) continue;
      r.simShape = BuildSimShape(r, !rb->settings.kinematic);
      if (!r.simShape) continue;
      // The collider's pose in the body's space: with no rotation, a body at x = 5 and a collider
      // at x = 7 give a child at x = 2.
      r.childTransform = inverse * r.ShapeFrame();
      b.compound->addChildShape(r.childTransform, r.simShape.get());
    }
    const bool hasChildren = b.compound->getNumChildShapes() > 0;
    b.body->setCollisionShape(hasChildren ? static_cast<btCollisionShape*>(b.compound.get()) : b.empty.get());
    b.body->setWorldTransform(frame);
    b.body->setInterpolationWorldTransform(frame);
    // Must precede addRigidBody, which reads the kinematic and gravity flags to choose the
    // collision group and whether to apply world gravity.
    ApplyBodySettings(b, *rb);
    if (hasChildren) {
      dynamics->addRigidBody(b.body.get());
    } else {
      // Group and mask 0 match nothing, yet the body is still integrated and can fall.
      dynamics->addRigidBody(b.body.get(), 0, 0);  // nothing to touch
    }
    b.inWorld = true;
    b.lastPosition = rb->Transform().Position();
    b.lastRotation = rb->Transform().Rotation();
  }
  simDirty = false;
}

void WorldImpl::Step(float dt) {
  BeginMutation();
  Sync();
  // A collider moved relative to its body reshapes the body.
  for (auto& rp : records) {
    const ColliderRecord& r = *rp;
    // Once a rebuild is due, the stored body indices and child transforms may be out of date, so
    // the check stops.
    if (simDirty) break;
    if (!r.alive || r.body < 0 || !r.simShape) continue;
    const BodyRecord& b = bodies[static_cast<std::size_t>(r.body)];
    RigidBody* rb = b.owner.Get();
    if (rb != nullptr && !SameFrame(NodeFrame(rb->Transform()).inverse() * r.ShapeFrame(), r.childTransform))
      simDirty = true;
  }
  if (simDirty) RebuildSimulation();

  for (BodyRecord& b : bodies) {
    if (!b.alive || !b.inWorld) continue;
    RigidBody* rb = b.owner.Get();
    if (rb == nullptr) continue;
    const NodeTransform& t = rb->Transform();
    const Vec3 p = t.Position();
    const Quat q = t.Rotation();
    // A dynamic body takes its node's pose only if something moved the node since the last
    // write-back; otherwise Bullet's pose stands. Velocity is kept through such a move.
    if (rb->settings.kinematic || p != b.lastPosition || q != b.lastRotation) {
      const btTransform frame(ToBt(q), ToBt(p));
      b.body->setWorldTransform(frame);
      b.body->setInterpolationWorldTransform(frame);
      b.lastPosition = p;
      b.lastRotation = q;
    }
    if (!rb->settings.kinematic) {
      // Dividing instead of subtracting keeps non-negative drag from reversing the motion, however
      // large dt is. With dt 0.02 and drag 5, a speed of 11 becomes 10.
      b.body->setLinearVelocity(b.body->getLinearVelocity() / (1.0f + dt * rb->settings.drag));
      b.body->setAngularVelocity(b.body->getAngularVelocity() / (1.0f + dt * rb->settings.angularDrag));
    }
  }

  // Zero substeps makes Bullet advance by exactly dt in one step, so a long dt is not split up.
  if (dt > 0.0f) dynamics->stepSimulation(dt, 0);

  for (BodyRecord& b : bodies) {
    if (!b.alive || !b.inWorld) continue;
    RigidBody* rb = b.owner.Get();
    if (rb == nullptr || rb->settings.kinematic) continue;
    NodeTransform& t = rb->Transform();
    const btTransform& frame = b.body->getWorldTransform();
    t.SetPositionAndRotation(FromBt(frame.getOrigin()), glm::normalize(FromBt(frame.getRotation())));
    // Stores what the node reports, not Bullet's values, so that conversion rounding does not look
    // like a move in the exact comparison of the next step.
    b.lastPosition = t.Position();
    b.lastRotation = t.Rotation();
  }
  Sync();
}

}  // namespace engine::physics_detail

namespace engine {

using physics_detail::BodyRecord;

void PhysicsWorld::Step(float dt) { impl_->Step(dt); }

void PhysicsWorld::RegisterBody(RigidBody& rb) {
  if (rb.world_ == this) return;
  impl_->BeginMutation();
  auto& w = *impl_;
  int index = -1;
  if (!w.freeBodies.empty()) {
    // Freed slots are reused rather than erased, because bodies and colliders refer to bodies by
    // index.
    index = w.freeBodies.back();
    w.freeBodies.pop_back();
  } else {
    index = static_cast<int>(w.bodies.size());
    w.bodies.emplace_back();
  }
  BodyRecord& b = w.bodies[static_cast<std::size_t>(index)];
  b = BodyRecord{};
  b.alive = true;
  b.owner = rb.HandleAs<RigidBody>();
  b.empty = std::make_unique<btEmptyShape>();
  // There is no motion state, so Step copies poses both ways. The inertia here is provisional
  // until the rebuild applies the settings.
  btRigidBody::btRigidBodyConstructionInfo info(rb.settings.mass, nullptr, b.empty.get(), btVector3(1, 1, 1));
  b.body = std::make_unique<btRigidBody>(info);
  const NodeTransform& t = rb.Transform();
  b.body->setWorldTransform(btTransform(physics_detail::ToBt(t.Rotation()), physics_detail::ToBt(t.Position())));
  b.body->setLinearVelocity(physics_detail::ToBt(rb.velocity_));
  b.body->setAngularVelocity(physics_detail::ToBt(rb.angularVelocity_));
  b.lastPosition = t.Position();
  b.lastRotation = t.Rotation();
  rb.world_ = this;
  rb.bodyIndex_ = index;
  // The body joins the dynamics world at the next rebuild, not here.
  w.simDirty = true;
}

void PhysicsWorld::UnregisterBody(RigidBody& rb) {
  if (rb.world_ != this) return;
  BodyRecord* b = impl_->BodyOf(rb);
  if (b != nullptr) {
    impl_->BeginMutation();
    // Saved so that registering the body again resumes with the same motion.
    rb.velocity_ = physics_detail::FromBt(b->body->getLinearVelocity());
    rb.angularVelocity_ = physics_detail::FromBt(b->body->getAngularVelocity());
    if (b->inWorld) impl_->dynamics->removeRigidBody(b->body.get());
    *b = BodyRecord{};
    impl_->freeBodies.push_back(rb.bodyIndex_);
    // Colliders still hold the freed index until the rebuild reassigns them to another body or
    // makes them static.
    impl_->simDirty = true;
  }
  rb.world_ = nullptr;
  rb.bodyIndex_ = -1;
}

// Mass, kinematic and gravity settings reach Bullet through the rebuild; drag does not depend on
// it, since Step reads it directly.
void PhysicsWorld::BodyChanged(RigidBody& rb) {
  if (rb.world_ != this || impl_->BodyOf(rb) == nullptr) return;
  impl_->BeginMutation();
  impl_->simDirty = true;
}

}  // namespace engine
