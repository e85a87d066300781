// The collider and rigid body components: they register with their runtime's world while
// enabled and hand it their settings.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/check.h"
#include "engine/core/runtime.h"
#include "internal.h"

namespace engine {

using physics_detail::FromBt;
using physics_detail::ToBt;

// --- Colliders ----------------------------------------------------------------------

Collider::~Collider() {
  // Covers a collider destroyed while still registered. The derived part is already gone here, so
  // UnregisterCollider must not call the pure virtual Shape() or ColliderSettings() on this path.
  if (world_ != nullptr) world_->UnregisterCollider(*this);
}

void Collider::OnEnable() { PhysicsWorld::Of(GetRuntime()).RegisterCollider(*this); }

void Collider::OnDisable() {
  if (world_ != nullptr) world_->UnregisterCollider(*this);
}

void Collider::SetTrigger(bool isTrigger) {
  // An unchanged flag returns before the world is told, so it never waits for ray batches in
  // flight.
  if (ColliderSettings().isTrigger == isTrigger) return;
  ColliderSettings().isTrigger = isTrigger;
  NotifyChanged();
}

void Collider::NotifyChanged() {
  // While unregistered, a setter only stores its value; the world reads it once the collider
  // registers.
  if (world_ != nullptr) world_->ColliderChanged(*this);
}

RigidBody* Collider::AttachedBody() const {
  // Walks from the collider's own object up to the root. A body without a world is passed over and
  // does not end the search: with a disabled body on the child and an enabled one on its parent,
  // the parent's is returned.
  for (const SceneObject* o = &Object(); o != nullptr;
       o = o->Transform().Parent() ? &o->Transform().Parent()->Object() : nullptr)
    for (RigidBody* rb : o->GetComponents<RigidBody>())
      if (rb->World() != nullptr) return rb;
  return nullptr;
}

namespace {
void Positive(float v, const char* where) {
  // Written as a negated comparison so that NaN, for which v > 0 is false, throws just as 0 and
  // negative values do.
  if (!(v > 0.0f)) throw std::invalid_argument(std::string(where) + ": must be above 0, got " + std::to_string(v));
}
}  // namespace

void BoxCollider::SetSize(const Vec3& size) {
  // All three axes are checked before the size is stored, so a throw leaves the old size in place
  // and the world untold.
  Positive(size.x, "BoxCollider::SetSize() x");
  Positive(size.y, "BoxCollider::SetSize() y");
  Positive(size.z, "BoxCollider::SetSize() z");
  settings.size = size;
  NotifyChanged();
}
void BoxCollider::SetCenter(const Vec3& center) {
  settings.center = center;
  NotifyChanged();
}

void SphereCollider::SetRadius(float radius) {
  Positive(radius, "SphereCollider::SetRadius()");
  settings.radius = radius;
  NotifyChanged();
}
void SphereCollider::SetCenter(const Vec3& center) {
  settings.center = center;
  NotifyChanged();
}

void CapsuleCollider::SetRadius(float radius) {
  // The radius is not compared with the height, so the two can be set in either order. Radius 1.5
  // with height 2 is accepted, and as 2 is below 3 the capsule counts as a sphere.
  Positive(radius, "CapsuleCollider::SetRadius()");
  settings.shape.radius = radius;
  NotifyChanged();
}
void CapsuleCollider::SetHeight(float height) {
  Positive(height, "CapsuleCollider::SetHeight()");
  settings.shape.height = height;
  NotifyChanged();
}
void CapsuleCollider::SetDirection(int axis) {
  if (axis < 0 || axis > 2)
    throw std::invalid_argument("CapsuleCollider::SetDirection(): axis must be 0, 1 or 2, got " + std::to_string(axis));
  settings.shape.direction = axis;
  NotifyChanged();
}
void CapsuleCollider::SetCenter(const Vec3& center) {
  settings.center = center;
  NotifyChanged();
}

void MeshCollider::SetMesh(const ColliderMesh& mesh) {
  // Checked before the copy, so a rejected mesh leaves the current one in use.
  physics_detail::CheckMesh(mesh, "MeshCollider::SetMesh");
  settings.mesh = std::make_shared<const ColliderMesh>(mesh);
  NotifyChanged();
}

void MeshCollider::SetMesh(std::shared_ptr<const ColliderMesh> mesh) {
  // Null skips the check and is stored, which leaves the collider empty. A shared mesh is checked
  // only here, so its owner must not alter it afterwards.
  if (mesh) physics_detail::CheckMesh(*mesh, "MeshCollider::SetMesh");
  settings.mesh = std::move(mesh);
  NotifyChanged();
}

void MeshCollider::ClearMesh() {
  if (!settings.mesh) return;
  settings.mesh.reset();
  NotifyChanged();
}

// --- Rigid bodies -------------------------------------------------------------------

RigidBody::~RigidBody() {
  if (world_ != nullptr) world_->UnregisterBody(*this);
}

void RigidBody::OnEnable() {
  // Settings a builder wrote directly have not been through the setters' checks.
  if (!ENGINE_CHECK(settings.mass > 0.0f && std::isfinite(settings.mass), "RigidBody::OnEnable(): mass ",
                    settings.mass, " of '", Object().Name(), "' is not above 0; using 1"))
    settings.mass = 1.0f;
  // The 0 has to come first: std::max returns its first argument when the comparison fails, so NaN
  // becomes 0 as -2 does.
  settings.drag = std::max(0.0f, settings.drag);
  settings.angularDrag = std::max(0.0f, settings.angularDrag);
  // Registers last, so that the world sees the corrected settings.
  PhysicsWorld::Of(GetRuntime()).RegisterBody(*this);
}

void RigidBody::OnDisable() {
  if (world_ != nullptr) world_->UnregisterBody(*this);
}

namespace {
btRigidBody* Live(const RigidBody& rb, PhysicsWorld* world) {
  // Null tells the callers there is no Bullet body to act on: getters then fall back to the stored
  // velocity and forces are dropped. The body is looked up afresh on each call, so callers don't
  // keep the pointer.
  if (world == nullptr) return nullptr;
  auto& impl = world->Impl();
  impl.EnsureSimulation();
  physics_detail::BodyRecord* b = impl.BodyOf(rb);
  return b ? b->body.get() : nullptr;
}
}  // namespace

void RigidBody::SetMass(float mass) {
  Positive(mass, "RigidBody::SetMass()");
  settings.mass = mass;
  if (world_) world_->BodyChanged(*this);
}
// Unlike the mass, a new drag is only stored; BodyChanged is not called for it.
void RigidBody::SetDrag(float drag) { settings.drag = std::max(0.0f, drag); }
void RigidBody::SetAngularDrag(float drag) { settings.angularDrag = std::max(0.0f, drag); }
void RigidBody::SetUseGravity(bool use) {
  if (settings.useGravity == use) return;
  settings.useGravity = use;
  if (world_) world_->BodyChanged(*this);
}
void RigidBody::SetKinematic(bool kinematic) {
  if (settings.kinematic == kinematic) return;
  settings.kinematic = kinematic;
  if (world_) world_->BodyChanged(*this);
}

Vec3 RigidBody::Velocity() const {
  if (btRigidBody* b = Live(*this, world_)) return FromBt(b->getLinearVelocity());
  return velocity_;
}
void RigidBody::SetVelocity(const Vec3& v) {
  // Stored even without a live body, so that the velocity is there when the body registers.
  velocity_ = v;
  if (btRigidBody* b = Live(*this, world_)) b->setLinearVelocity(ToBt(v));
}
Vec3 RigidBody::AngularVelocity() const {
  if (btRigidBody* b = Live(*this, world_)) return FromBt(b->getAngularVelocity());
  return angularVelocity_;
}
void RigidBody::SetAngularVelocity(const Vec3& w) {
  angularVelocity_ = w;
  if (btRigidBody* b = Live(*this, world_)) b->setAngularVelocity(ToBt(w));
}

Vec3 RigidBody::WorldCenterOfMass() const { return Transform().Position(); }

Vec3 RigidBody::GetPointVelocity(const Vec3& worldPoint) const {
  // Adds the spin's share, w x r. With velocity (1, 0, 0), spin (0, 0, 2) and a point at offset
  // (0, 1, 0), the cross product is (-2, 0, 0) and the result (-1, 0, 0).
  return Velocity() + glm::cross(AngularVelocity(), worldPoint - WorldCenterOfMass());
}

void RigidBody::AddForce(const Vec3& force, ForceMode mode) {
  btRigidBody* b = Live(*this, world_);
  if (b == nullptr || settings.kinematic) return;
  const btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force: b->applyCentralForce(f); break;
    // Bullet divides the force by the mass during the step, so multiplying here cancels it:
    // acceleration 3 on mass 4 applies 12, and 12 / 4 is 3 again.
    case ForceMode::Acceleration: b->applyCentralForce(f * settings.mass); break;
    case ForceMode::Impulse: b->applyCentralImpulse(f); break;
    case ForceMode::VelocityChange: b->setLinearVelocity(b->getLinearVelocity() + f); break;
  }
}

void RigidBody::AddForceAt(const Vec3& force, const Vec3& worldPoint, ForceMode mode) {
  btRigidBody* b = Live(*this, world_);
  if (b == nullptr || settings.kinematic) return;
  // Bullet expects the offset from the centre of mass in world axes, not the world point itself.
  const btVector3 rel = ToBt(worldPoint) - b->getCenterOfMassPosition();
  const btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force: b->applyForce(f, rel); break;
    case ForceMode::Acceleration: b->applyForce(f * settings.mass, rel); break;
    case ForceMode::Impulse: b->applyImpulse(f, rel); break;
    // The linear velocity changes by exactly the given vector, whatever the mass. The spin gained
    // still depends on the offset and the body's inertia.
    case ForceMode::VelocityChange: b->applyImpulse(f * settings.mass, rel); break;
  }
}

void RigidBody::AddTorque(const Vec3& torque, ForceMode mode) {
  btRigidBody* b = Live(*this, world_);
  if (b == nullptr || settings.kinematic) return;
  const btVector3 t = ToBt(torque);
  switch (mode) {
    case ForceMode::Force: b->applyTorque(t); break;
    // Inverting the inverse inertia gives the inertia, which cancels Bullet's own multiplication
    // in the step. With inertia 2 about an axis, 3 rad/s^2 becomes torque 6, and 6 / 2 is 3. The
    // world-space tensor is used because the torque is in world axes.
    case ForceMode::Acceleration: b->applyTorque(b->getInvInertiaTensorWorld().inverse() * t); break;
    case ForceMode::Impulse: b->applyTorqueImpulse(t); break;
    case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + t); break;
  }
}

}  // namespace engine
