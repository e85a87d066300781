/*
 * Pushes a rigid body with the liquid measured at its sample points. Each physics step,
 * ApplyForces turns the latest sample results into one force per point, then damps the spin and
 * turns the body towards the direction chosen by TorqueTarget. It only reads results the samples
 * already hold, so without a sampled point the step changes nothing. The body is looked up in
 * OnEnable.
 */
#include "game/fluid_view/rivo_float.h"

#include <cmath>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/euler.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "game/fluid_view/rivo_sample.h"

namespace RIVO {

void RivoFloat::OnEnable() {
  engine::RigidBody* body = GetComponent<engine::RigidBody>();
  cachedRigidbody = body != nullptr ? body->HandleAs<engine::RigidBody>() : engine::Ref<engine::RigidBody>{};
}

engine::RigidBody* RivoFloat::CachedRigidbody() const { return cachedRigidbody.Get(); }

void RivoFloat::ResetSamples() {
  settings.samples.clear();
  for (RivoSample* s : Object().GetComponentsInChildren<RivoSample>(true)) settings.samples.push_back(s->HandleAs<RivoSample>());
}

void RivoFloat::OnPhysicsStep() {
  ApplyForces(engine::PhysicsWorld::Of(GetRuntime()).Gravity(), Time().FixedDeltaTime());
}

engine::Vec3 RivoFloat::TorqueTarget(const engine::Vec3& bodyUp) const {
  engine::Vec3 target(0.0f, 1.0f, 0.0f);
  if (settings.torqueMode == TorqueType::NormalUp || settings.torqueMode == TorqueType::NormalUpBidirectional) {
    // Strength-weighted mean of the normals: strengths 1 and 3 weigh 0.25 and 0.75. Without any
    // positive strength the result is the zero vector, which ApplyForces takes as no torque.
    float total = 0.0f;
    for (const engine::Ref<RivoSample>& ref : settings.samples) {
      const RivoSample* s = ref.Get();
      if (s != nullptr && s->Sampled() && s->Strength() > 0.0f) total += s->Strength();
    }
    target = engine::Vec3(0.0f);
    if (total <= 0.0f) return target;
    for (const engine::Ref<RivoSample>& ref : settings.samples) {
      const RivoSample* s = ref.Get();
      if (s != nullptr && s->Sampled() && s->Strength() > 0.0f) target += s->FluidNormal() * (s->Strength() / total);
    }
  }
  const bool either = settings.torqueMode == TorqueType::WorldUpBidirectional ||
                      settings.torqueMode == TorqueType::NormalUpBidirectional;
  // Flipping the target when the body points away from it lets an overturned body settle upside
  // down instead of rolling all the way round.
  if (either && glm::dot(bodyUp, target) < 0.0f) target = -target;
  return target;
}

void RivoFloat::ApplyForces(const engine::Vec3& gravity, float delta) {
  engine::RigidBody* body = cachedRigidbody.Get();
  if (body == nullptr) return;
  int sampled = 0;
  float totalStrength = 0.0f;
  for (const engine::Ref<RivoSample>& ref : settings.samples) {
    const RivoSample* s = ref.Get();
    if (s == nullptr || !s->Sampled()) continue;
    ++sampled;
    totalStrength += std::max(s->Strength(), 0.0f);
  }
  if (sampled == 0) return;

  float submerged = 0.0f;
  for (const engine::Ref<RivoSample>& ref : settings.samples) {
    const RivoSample* s = ref.Get();
    // Skipping points without positive strength also keeps the division below from meeting a total
    // of zero.
    if (s == nullptr || !s->Sampled() || !(s->Strength() > 0.0f)) continue;
    const engine::Vec3 p = s->Transform().Position();
    const float w = s->Strength() / totalStrength;
    const float share = s->Submersion() * s->Overlap() * w;
    engine::Vec3 f(0.0f);
    if (settings.buoyancy != 0.0f) f -= gravity * settings.buoyancy;
    // Drag acts on the point's velocity relative to the liquid; fluidDrag scales how much of the
    // flow carries the body along.
    if (settings.drag != 0.0f) f -= settings.drag * (body->GetPointVelocity(p) - settings.fluidDrag * s->FluidVelocity());
    if (share != 0.0f) body->AddForceAt(f * share, p, engine::ForceMode::Acceleration);
    submerged += share;
  }
  // Every sampled point counts here, also those of no strength.
  const float mean = submerged / static_cast<float>(sampled);

  if (settings.angularDrag != 0.0f) {
    // The exponential slows the spin without reversing it: delta 0.02, mean 0.5 and angularDrag 2
    // give exp(-0.04), a factor of about 0.96.
    body->SetAngularVelocity(body->AngularVelocity() *
                             std::exp(-(delta * mean * settings.angularDrag * settings.angularDrag)));
  }
  if (settings.torque != 0.0f && mean != 0.0f) {
    const engine::Vec3 up = Transform().Up();
    const engine::Vec3 target = TorqueTarget(up);
    // No liquid normal to turn towards (no strength under any result): nothing to aim at.
    if (glm::dot(target, target) <= 1e-12f) return;
    const engine::Quat q = engine::math::RotationBetween(up, target);
    // A unit quaternion's vector part is the axis times the sine of half the angle, so the torque
    // fades as the body lines up.
    body->AddTorque(engine::Vec3(q.x, q.y, q.z) * mean * settings.torque, engine::ForceMode::Acceleration);
  }
}

}  // namespace RIVO
