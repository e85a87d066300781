#pragma once
// The scene-wide driver of the liquid: once per physics step it advances every enabled
// simulation (forces, transport, continuous modifiers, particles, wetness, OnUpdated) and
// then the point samples.
#include <cstdint>
#include <functional>
#include <list>
#include <optional>

#include "engine/core/component.h"

namespace engine {
class Runtime;
}

namespace RIVO {

enum class UpdateType : std::int32_t { EveryFrame = 0, EveryOtherFrame = 1 };

class RivoManager : public engine::ComponentBase<RivoManager> {
 public:
  RivoManager() = default;
  RivoManager(const RivoManager& other) : ComponentBase(other), updateMode(other.updateMode) {}
  ~RivoManager() override;

  void OnEnable() override;
  void OnDisable() override;
  void OnPhysicsStep() override;

  UpdateType UpdateMode() const { return updateMode; }
  void SetUpdateMode(UpdateType mode) { updateMode = mode; }
  bool PartiallyUpdated() const { return partiallyUpdated; }

  /// Creates an object "RivoManager" with a manager unless an enabled one exists.
  static void EnsureThisComponentExists(engine::Runtime& runtime);
  /// One step of every simulation in registry order (delta: the fixed step length).
  void UpdateAllSimulations(float delta);
  /// The continuous modifiers, in their registry order.
  static void UpdateAllModifiers(float delta);
  /// Point samples and the reader's completed read-backs.
  static void UpdateAllSamples();

  /// The work of the modifier, particle and sample modules, which plug into the step here;
  /// each may be empty. Particles receive the simulation and delta.
  struct StepHooks {
    std::function<void(float)> modifiers;
    std::function<void(class RivoSimulation&, float)> particles;
    std::function<void()> samples;
  };
  static void SetStepHooks(StepHooks hooks);
  static const StepHooks& GetStepHooks();

  static const std::list<RivoManager*>& Instances();

 private:
  UpdateType updateMode = UpdateType::EveryFrame;
  bool partiallyUpdated = false;
  std::optional<std::list<RivoManager*>::iterator> instanceNode;
};

}  // namespace RIVO
