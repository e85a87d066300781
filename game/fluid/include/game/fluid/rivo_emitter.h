#pragma once
// Throws particles of a fluid into the nearest simulation at a fixed interval, each with a
// random volume, speed, lifetime and direction inside a cone.
#include "engine/core/component.h"
#include "engine/core/handle.h"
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
  RivoEmitter() = default;
  RivoEmitter(const RivoEmitter& other) = default;

  /// Emits once per frame at most, when more than Interval seconds have passed since the last.
  void OnFrame() override;
  /// Emits one particle into the simulation at the emitter (Simulation preferred); nothing
  /// without a simulation under it (and then no random number is drawn).
  void EmitNow();

  RivoFluid* Fluid() const;
  void SetFluid(RivoFluid* value);
  RivoSimulation* Simulation() const;
  void SetSimulation(RivoSimulation* value);
  float VolumeMin() const { return volumeMin; }
  void SetVolumeMin(float v) { volumeMin = v; }
  float VolumeMax() const { return volumeMax; }
  void SetVolumeMax(float v) { volumeMax = v; }
  float SpeedMin() const { return speedMin; }
  void SetSpeedMin(float v) { speedMin = v; }
  float SpeedMax() const { return speedMax; }
  void SetSpeedMax(float v) { speedMax = v; }
  /// Seconds.
  float LifeMin() const { return lifeMin; }
  void SetLifeMin(float v) { lifeMin = v; }
  float LifeMax() const { return lifeMax; }
  void SetLifeMax(float v) { lifeMax = v; }
  /// Half-angle of the launch cone, degrees.
  float Spread() const { return spread; }
  void SetSpread(float v) { spread = v; }
  /// Launch direction in the emitter's local space (normalised when used).
  engine::Vec3 Direction() const { return direction; }
  void SetDirection(const engine::Vec3& v) { direction = v; }
  /// Seconds between emissions; must be positive.
  float Interval() const { return interval; }
  void SetInterval(float v) { interval = v; }
  /// Seconds since the last emission.
  float Age() const { return age; }

  /// The generator of the draws (not owned; null: engine::Random::Shared()). Tests inject one.
  static void SetRandom(engine::Random* random);

  /// A new object "Emitter" with a RivoEmitter, in the active scene of runtime.
  static RivoEmitter& Create(engine::Runtime& runtime, int layer = 0, engine::NodeTransform* parent = nullptr);
  static RivoEmitter& Create(engine::Runtime& runtime, int layer, engine::NodeTransform* parent,
                             const engine::Vec3& localPosition, const engine::Quat& localRotation,
                             const engine::Vec3& localScale);

 private:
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
  float age = 0;
};

}  // namespace RIVO
