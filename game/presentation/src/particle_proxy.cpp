/*
 * Connects the particle system on its object to two hooks: IsStartOK is asked before playing, and
 * CollisionHandle gets each collision event of a hit. The versions here allow the start and ignore
 * the event. OnFirstFrame finds the system and subscribes to its hits; before that, ParticleStart
 * and ParticleStop do nothing.
 */
#include "game/presentation/particle_proxy.h"

#include "engine/core/scene_object.h"

namespace Tessarin::Miniva {

// Copies no subscription or system handle, so a copy never removes the original's listener.
ParticleProxy::ParticleProxy(const ParticleProxy& other) : ComponentBase(other) {}

ParticleProxy::~ParticleProxy() { StopListening(); }

void ParticleProxy::OnFirstFrame() {
  // Must come before _particleSystem is replaced, since the old listener is removed through the
  // old handle.
  StopListening();
  engine::ParticleSystem* system = GetComponent<engine::ParticleSystem>();
  _particleSystem = system != nullptr ? system->HandleAs<engine::ParticleSystem>() : engine::Ref<engine::ParticleSystem>();
  _collisionEvents.clear();
  if (system == nullptr) return;
  // The listener holds a handle instead of this, so a hit arriving after the component is gone
  // does nothing.
  const engine::Ref<ParticleProxy> self = HandleAs<ParticleProxy>();
  listener_ = system->OnParticleHit().AddListener([self](engine::SceneObject& other) {
    if (ParticleProxy* proxy = self.Get()) proxy->OnParticleHit(other);
  });
}

void ParticleProxy::OnDestroy() { StopListening(); }

void ParticleProxy::StopListening() {
  // Zero means not subscribed, which lets OnDestroy and the destructor both call this.
  if (listener_ == 0) return;
  if (engine::ParticleSystem* system = _particleSystem.Get()) system->OnParticleHit().RemoveListener(listener_);
  listener_ = 0;
}

bool ParticleProxy::IsStartOK() { return true; }

void ParticleProxy::CollisionHandle(engine::SceneObject&, const engine::ParticleCollisionEvent&) {}

void ParticleProxy::ParticleStart() {
  engine::ParticleSystem* system = _particleSystem.Get();
  if (system == nullptr || system->IsPlaying() || !IsStartOK()) return;
  system->Play();
}

void ParticleProxy::ParticleStop() {
  if (engine::ParticleSystem* system = _particleSystem.Get()) system->Stop();
}

void ParticleProxy::OnParticleHit(engine::SceneObject& other) {
  engine::ParticleSystem* system = _particleSystem.Get();
  if (system == nullptr) return;
  const int n = system->CollisionEventsWith(other, _collisionEvents);
  // A handler that fetches again refills the buffer; never read past what it holds.
  for (int i = 0; i < n && static_cast<std::size_t>(i) < _collisionEvents.size(); ++i)
    CollisionHandle(other, _collisionEvents[static_cast<std::size_t>(i)]);
}

}  // namespace Tessarin::Miniva
