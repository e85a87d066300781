#pragma once
// A floating body: every physics step the rigid body on the same object is pushed up at each
// of its sample points in proportion to how deep the point is in the liquid, dragged towards
// the liquid's current, its spin damped and turned upright (or along the surface). The forces
// are accelerations (independent of mass): a body with buoyancy b rests where its weighted
// submersion is 1 / b, whatever it weighs; buoyancy plays the part of the body's density.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/types.h"

namespace engine {
class RigidBody;
}

namespace RIVO {

class RivoSample;

enum class TorqueType : std::int32_t {
  WorldUp = 0,               ///< turn the body's up towards world up
  WorldUpBidirectional = 1,  ///< towards world up or down, whichever is nearer
  NormalUp = 2,              ///< towards the liquid's surface normal under the samples
  NormalUpBidirectional = 3, ///< towards that normal or against it, whichever is nearer
};

class RivoFloat : public engine::ComponentBase<RivoFloat> {
 public:
  struct Settings {
    /// The sample points of the body (ResetSamples collects them).
    std::vector<engine::Ref<RivoSample>> samples;
    float buoyancy = 1.5f;
    float drag = 0.0f;
    float fluidDrag = 1.0f;
    float angularDrag = 0.0f;
    float torque = 0.0f;
    TorqueType torqueMode = TorqueType::WorldUp;
  };

  RivoFloat() = default;
  RivoFloat(const RivoFloat& other) : ComponentBase(other), settings(other.settings) {}

  void OnEnable() override;
  void OnPhysicsStep() override;
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.samples); }

  std::vector<engine::Ref<RivoSample>>& Samples() { return settings.samples; }
  /// Upward acceleration at full submersion, as a multiple of gravity.
  float Buoyancy() const { return settings.buoyancy; }
  void SetBuoyancy(float v) { settings.buoyancy = v; }
  /// Linear drag (per second) of the body's velocity towards FluidDrag x the liquid's velocity.
  float Drag() const { return settings.drag; }
  void SetDrag(float v) { settings.drag = v; }
  float FluidDrag() const { return settings.fluidDrag; }
  void SetFluidDrag(float v) { settings.fluidDrag = v; }
  /// Spin damping: the angular velocity falls by e^-(step x mean submersion x AngularDrag^2).
  float AngularDrag() const { return settings.angularDrag; }
  void SetAngularDrag(float v) { settings.angularDrag = v; }
  /// Strength of the turning towards the target direction of TorqueMode.
  float Torque() const { return settings.torque; }
  void SetTorque(float v) { settings.torque = v; }
  TorqueType TorqueMode() const { return settings.torqueMode; }
  void SetTorqueMode(TorqueType v) { settings.torqueMode = v; }

  /// Empties Samples and fills it with every RivoSample on this object and its children.
  void ResetSamples();
  /// The rigid body on this object, fetched when enabled (null without one).
  engine::RigidBody* CachedRigidbody() const;

  /// One step of the forces for a step of delta seconds under gravity; what OnPhysicsStep runs.
  void ApplyForces(const engine::Vec3& gravity, float delta);
  /// The target direction the torque turns the body's up towards (not normalised), for the body
  /// whose up is bodyUp; (0, 0, 0) when no sample with a positive strength has a result.
  engine::Vec3 TorqueTarget(const engine::Vec3& bodyUp) const;

  Settings settings;

 private:
  engine::Ref<engine::RigidBody> cachedRigidbody;
};

}  // namespace RIVO
