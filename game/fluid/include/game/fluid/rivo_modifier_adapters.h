#pragma once
// Two drivers of a RivoModifier on the same object: RivoModifierSpeed sets its strength (and
// the heading of uniform forces) from how fast the object moves; RivoModifierContainer drains
// or fills a RivoContainer by the volume the modifier moved and switches it off when empty/full.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/math/types.h"

namespace RIVO {

class RivoContainer;
class RivoModifier;
class RivoSimulation;

enum class RotationType : std::int32_t { None = 0, WorldDelta = 1, LocalDelta = 2 };

class RivoModifierSpeed : public engine::ComponentBase<RivoModifierSpeed> {
 public:
  struct Settings {
    float speedMax = 10;
    float strength = 1;
    bool clamp = true;
    RotationType rotation = RotationType::None;
  };

  RivoModifierSpeed() = default;
  RivoModifierSpeed(const RivoModifierSpeed& other) : ComponentBase(other), settings(other.settings) {}

  /// Finds the modifier of its object and starts measuring from the current position.
  void OnEnable() override;
  /// Speed over the last fixed step -> the modifier's strength (and uniform-force heading).
  void OnPhysicsStep() override;

  /// World units per second that give the full strength.
  float SpeedMax() const { return settings.speedMax; }
  void SetSpeedMax(float v) { settings.speedMax = v; }
  /// The modifier's strength at SpeedMax.
  float Strength() const { return settings.strength; }
  void SetStrength(float v) { settings.strength = v; }
  /// Keep the speed factor within 0 .. 1.
  bool Clamp() const { return settings.clamp; }
  void SetClamp(bool v) { settings.clamp = v; }
  /// Turn (Range)AddForceUniform modifiers along the motion (world or relative to the node).
  RotationType Rotation() const { return settings.rotation; }
  void SetRotation(RotationType v) { settings.rotation = v; }
  /// World units per second over the last step.
  float Speed() const { return lastSpeed; }
  RivoModifier* CachedModifier() const;

  Settings settings;

 private:
  engine::Ref<RivoModifier> modifier;
  engine::Vec3 lastPosition{0.0f};
  float lastSpeed = 0;
};

class RivoModifierContainer : public engine::ComponentBase<RivoModifierContainer> {
 public:
  struct Settings {
    engine::Ref<RivoContainer> container;
  };

  RivoModifierContainer() = default;
  RivoModifierContainer(const RivoModifierContainer& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings.container); }

  /// Listens to the modifier's volume deltas (the modifier must measure: MonitorFluidDepth).
  void OnEnable() override;
  void OnDisable() override;
  /// AddFluid modes run while the container holds liquid, RemoveFluid modes while it has room.
  void OnFrame() override;

  RivoContainer* Container() const;
  void SetContainer(RivoContainer* value);
  /// The modifier of its own object, looked up once.
  RivoModifier* CachedModifier();
  /// Liquid added to the simulation leaves the container; liquid removed enters it.
  void HandleFluidVolumeDelta(RivoSimulation* simulation, float delta);

  Settings settings;

 private:
  engine::Ref<RivoModifier> modifier;
  bool lookedUp = false;
  engine::Ref<RivoModifier> listened;
  engine::ListenerId listener = 0;
};

}  // namespace RIVO
