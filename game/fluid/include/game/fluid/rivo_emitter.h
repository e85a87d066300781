#pragma once
// Throws particles of a fluid into the nearest simulation at a fixed interval, each with a
// random volume, speed, lifetime and direction inside a cone.
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/references.h"
#include "engine/math/types.h"

namespace engine {
class NodeTransform;
class Random;
class Runtime;
}  // namespace engine

namespace RIVO {

class RivoFluid;
class RivoSimulation;

class RivoEmitter : public engine::ComponentBase<RivoEmitter> {
 public:
  struct Settings {
    engine::Ref<RivoFluid> fluid;
    engine::Ref<RivoSimulation> simulation;
    float volumeMin = 1;
    float volumeMax = 1;
    float speedMin = 1;
    float speedMax = 1.5f;
    float lifeMin = 4;
    float lifeMax = 5;
    float spread = 10;
    engine::Vec3 direction{0, 0, 1};
    float interval = 0.1f;
  };

  RivoEmitter() = default;
  /// Copies the settings; the copy's age starts at 0.
  RivoEmitter(const RivoEmitter& other) : ComponentBase(other), settings(other.settings) {}

  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.fluid, settings.simulation); }

  /// Emits once per frame at most, when more than Interval seconds have passed since the last.
  void OnFrame() override;
  /// Emits one particle into the simulation at the emitter (Simulation preferred); nothing
  /// without a simulation under it (and then no random number is drawn).
  void EmitNow();

  RivoFluid* Fluid() const;
  void SetFluid(RivoFluid* value);
  RivoSimulation* Simulation() const;
  void SetSimulation(RivoSimulation* value);
  float VolumeMin() const { return settings.volumeMin; }
  void SetVolumeMin(float v) { settings.volumeMin = v; }
  float VolumeMax() const { return settings.volumeMax; }
  void SetVolumeMax(float v) { settings.volumeMax = v; }
  float SpeedMin() const { return settings.speedMin; }
  void SetSpeedMin(float v) { settings.speedMin = v; }
  float SpeedMax() const { return settings.speedMax; }
  void SetSpeedMax(float v) { settings.speedMax = v; }
  /// Seconds.
  float LifeMin() const { return settings.lifeMin; }
  void SetLifeMin(float v) { settings.lifeMin = v; }
  float LifeMax() const { return settings.lifeMax; }
  void SetLifeMax(float v) { settings.lifeMax = v; }
  /// Half-angle of the launch cone, degrees.
  float Spread() const { return settings.spread; }
  void SetSpread(float v) { settings.spread = v; }
  /// Launch direction in the emitter's local space (normalised when used).
  engine::Vec3 Direction() const { return settings.direction; }
  void SetDirection(const engine::Vec3& v) { settings.direction = v; }
  /// Seconds between emissions; must be positive (anything else is refused by a check).
  float Interval() const { return settings.interval; }
  void SetInterval(float v);
  /// Seconds since the last emission.
  float Age() const { return age; }

  /// The generator of the draws of the current runtime's emitters (not owned; null:
  /// engine::Random::Shared()); RivoSettings::emitterRandom. Tests inject one.
  static void SetRandom(engine::Random* random);

  Settings settings;

  /// A new object "Emitter" with a RivoEmitter, in the active scene of runtime.
  static RivoEmitter& Create(engine::Runtime& runtime, int layer = 0, engine::NodeTransform* parent = nullptr);
  static RivoEmitter& Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                             const engine::Vec3& localPosition, const engine::Quat& localRotation,
                             const engine::Vec3& localScale);

 private:
  float age = 0;
};

}  // namespace RIVO
