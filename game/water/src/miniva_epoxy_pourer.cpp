/*
 * Keeps a poured stream and the liquid under it in step. After each update the fall height sets
 * how long new particles live, and particles near the end of that life show where the stream
 * lands. The fluid object is switched on and moved there, and goes off when the stream runs thin
 * or this component is disabled.
 */
#include "game/water/miniva_epoxy_pourer.h"

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

namespace Tessarin::Miniva {

float MinivaEpoxyPourer::LifetimeFor(float pourerHeight, float fluidHeight) {
  return std::fabs(pourerHeight - fluidHeight) * LIFETIME_PER_UNIT;
}

void MinivaEpoxyPourer::OnCreate() {
  if (engine::ParticleSystem* stream = settings._particleSystem.Get()) _mainModule = stream->MainSettingsRef();
  _fluidObject = settings._fluidModifier;
}

void MinivaEpoxyPourer::OnAfterUpdate() {
  engine::ParticleSystem* stream = settings._particleSystem.Get();
  const RIVO::RivoSample* sample = settings._rivoSample.Get();
  engine::SceneObject* fluidObject = _fluidObject.Get();
  if (stream == nullptr || sample == nullptr || fluidObject == nullptr) return;

  _mainModule.SetStartLifetime(LifetimeFor(Transform().Position().y, sample->FluidHeight()));

  const int live = stream->GetParticles(particles_);
  if (live <= MIN_RUNNING_PARTICLES) {
    if (fluidObject->ActiveFlag()) fluidObject->SetActive(false);
    return;
  }
  // Positions are world positions for a world-space stream; a local one is turned into world.
  const bool local = stream->Main().simulationSpace == engine::ParticleSpace::Local;
  // Each particle close enough to its end overwrites the position, so the last such one in the
  // buffer decides. With none, the fluid object keeps its place and its on or off state.
  for (const engine::Particle& p : particles_) {
    if (p.remainingLifetime > END_LIFETIME) continue;
    if (!fluidObject->ActiveFlag()) fluidObject->SetActive(true);
    fluidObject->Transform().SetPosition(local ? stream->Transform().PointToWorld(p.position) : p.position);
  }
}

void MinivaEpoxyPourer::VisitReferences(engine::ReferenceVisitor& v) {
  v(settings._particleSystem);
  v(settings._rivoSample);
  v(settings._fluidModifier);
}

void MinivaEpoxyPourer::OnDisable() {
  if (engine::SceneObject* fluidObject = _fluidObject.Get())
    if (fluidObject->ActiveFlag()) fluidObject->SetActive(false);
}

}  // namespace Tessarin::Miniva
