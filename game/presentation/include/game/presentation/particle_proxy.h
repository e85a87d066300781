#pragma once
// The component through which a particle effect is started and stopped from UI and scene
// wiring, and through which the game learns where the effect's particles hit other objects.
// It sits on the scene object of an engine::ParticleSystem; derived classes refuse starts
// (IsStartOK) and handle hits (CollisionHandle).

#include <vector>

#include "engine/particles/particle_system.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"

namespace Tessarin::Miniva {

class ParticleProxy : public engine::ComponentBase<ParticleProxy> {
 public:
  ParticleProxy() = default;
  /// Copies nothing but the enabled flag: the copy takes its own object's system.
  ParticleProxy(const ParticleProxy& other);
  ~ParticleProxy() override;

  /// Takes the particle system of the same object and listens to its collision reports.
  void OnFirstFrame() override;
  void OnDestroy() override;

  /// Base: true. A derived class returns false to refuse a start.
  virtual bool IsStartOK();
  /// One collision event of particles with other. Base: nothing.
  virtual void CollisionHandle(engine::SceneObject& other, const engine::ParticleCollisionEvent& collisionEvent);

  /// Plays the system unless there is none, it already plays or IsStartOK() refuses.
  void ParticleStart();
  /// Stops the system's emission (live particles run out); nothing without a system.
  void ParticleStop();

  /// Particles of the system hit other in this frame: hands each of this frame's events with
  /// other to CollisionHandle, in the system's order. The system calls it after its step.
  void OnParticleHit(engine::SceneObject& other);

  engine::ParticleSystem* ParticleSystem() const { return _particleSystem.Get(); }

 protected:
  engine::Ref<engine::ParticleSystem> _particleSystem;
  /// Reused buffer for the collision events of one contact.
  std::vector<engine::ParticleCollisionEvent> _collisionEvents;

 private:
  void StopListening();
  engine::ListenerId listener_ = 0;
};

}  // namespace Tessarin::Miniva
