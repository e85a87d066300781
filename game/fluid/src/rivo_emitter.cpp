/*
 * Launches liquid particles into a simulation at a regular interval. OnFrame() accumulates time
 * and calls EmitNow(), which looks up a simulation for the emitter's position, draws random values
 * within the configured ranges and adds one particle. The random source is the one stored in the
 * runtime's settings, or the shared generator when none is set.
 */
#include "game/fluid/rivo_emitter.h"

#include <cmath>

#include "engine/core/check.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/euler.h"
#include "engine/platform/random.h"
#include "game/fluid/rivo_context.h"
#include "game/fluid/rivo_fluid.h"
#include "game/fluid/rivo_simulation.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {
// Only the pointer is stored, so the generator must outlive its use here; null returns to the
// shared one.
void RivoEmitter::SetRandom(engine::Random* random) {
  if (engine::Runtime* runtime = CurrentRuntime("RivoEmitter::SetRandom()")) RivoSettings::Of(*runtime).emitterRandom = random;
}

RivoFluid* RivoEmitter::Fluid() const { return settings.fluid.Get(); }

RivoSimulation* RivoEmitter::Simulation() const { return settings.simulation.Get(); }

void RivoEmitter::SetFluid(RivoFluid* value) {
  settings.fluid = value != nullptr ? value->HandleAs<RivoFluid>() : engine::Ref<RivoFluid>();
}

void RivoEmitter::SetSimulation(RivoSimulation* value) {
  settings.simulation = value != nullptr ? value->HandleAs<RivoSimulation>() : engine::Ref<RivoSimulation>();
}

void RivoEmitter::SetInterval(float v) {
  // A zero interval would make fmod() in OnFrame() return NaN, after which age > interval never
  // holds and emission stops.
  if (!ENGINE_CHECK(v > 0.0f, "RivoEmitter::SetInterval(): ", v, " s on '", Object().Name(), "' is not positive")) return;
  settings.interval = v;
}

void RivoEmitter::OnFrame() {
  age += Time().DeltaTime();
  if (age > settings.interval) {
    // Keeps the remainder so the rhythm does not drift, but a long frame still emits once: with an
    // interval of 0.1 s, an age of 0.35 s becomes about 0.05 s and the skipped emissions are not
    // made up.
    age = std::fmod(age, settings.interval);
    EmitNow();
  }
}

void RivoEmitter::EmitNow() {
  const engine::NodeTransform& t = Transform();
  const engine::Vec3 position = t.Position();
  RivoSimulation* sim = RivoSimulation::FindSimulation(GetRuntime(), position, settings.simulation.Get());
  if (sim == nullptr) return;
  engine::Random* injected = RivoSettings::Of(GetRuntime()).emitterRandom;
  engine::Random& rng = injected != nullptr ? *injected : engine::Random::Shared();
  // The draws run in a fixed order (two angles, volume, speed, life), so reordering them changes
  // what a seeded generator produces.
  const float ax = rng.Range(-settings.spread, settings.spread);
  const float ay = rng.Range(-settings.spread, settings.spread);
  const engine::Quat cone = engine::math::EulerToQuat(engine::Vec3(ax, ay, 0.0f));
  const float length = glm::length(settings.direction);
  // A direction too short to normalise becomes zero, so the particle starts without velocity
  // instead of with NaN.
  const engine::Vec3 d = length > 1e-5f ? settings.direction / length : engine::Vec3(0.0f);
  // The random tilt is applied in the emitter's local space first, then the object's rotation
  // carries the result into the world.
  const engine::Vec3 launch = t.Rotation() * (cone * d);
  const float volume = rng.Range(settings.volumeMin, settings.volumeMax);
  const float speed = rng.Range(settings.speedMin, settings.speedMax);
  const float life = rng.Range(settings.lifeMin, settings.lifeMax);
  sim->AddParticle(settings.fluid.Get(), volume * sim->Resolution(), position, launch * speed, life, 0.0f);
}

RivoEmitter& RivoEmitter::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent) {
  return Create(runtime, layer, parent, engine::Vec3(0.0f), engine::Quat(1, 0, 0, 0), engine::Vec3(1.0f));
}

RivoEmitter& RivoEmitter::Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                                 const engine::Vec3& localPosition, const engine::Quat& localRotation,
                                 const engine::Vec3& localScale) {
  engine::SceneObject& object = VX::Common::VxHelper::CreateSceneObject(runtime, "Emitter", layer, parent,
                                                                        localPosition, localRotation, localScale);
  return object.AddComponent<RivoEmitter>();
}

}  // namespace RIVO
