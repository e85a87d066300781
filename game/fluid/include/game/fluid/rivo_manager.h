#pragma once
// The scene-wide driver of the liquid: once per physics step the first enabled manager of a
// runtime advances every enabled simulation (forces, transport, the step hooks, wetness,
// OnUpdated) and then the read-back. Other modules plug their step work into the runtime's
// RivoStepHooks (rivo_context.h gives the order).
#include <cstdint>

#include "engine/core/component.h"
#include "game/fluid/rivo_context.h"

namespace engine {
class Runtime;
}

namespace RIVO {

enum class UpdateType : std::int32_t { EveryFrame = 0, EveryOtherFrame = 1 };

class RivoManager : public engine::ComponentBase<RivoManager> {
 public:
  struct Settings {
    UpdateType updateMode = UpdateType::EveryFrame;
  };

  RivoManager() = default;
  RivoManager(const RivoManager& other) : ComponentBase(other), settings(other.settings) {}
  ~RivoManager() override;

  void OnEnable() override;
  void OnDisable() override;
  void OnPhysicsStep() override;

  UpdateType UpdateMode() const { return settings.updateMode; }
  void SetUpdateMode(UpdateType mode) { settings.updateMode = mode; }
  bool PartiallyUpdated() const { return partiallyUpdated; }

  /// Creates an object "RivoManager" with a manager unless an enabled one exists in runtime.
  static void EnsureThisComponentExists(engine::Runtime& runtime);
  /// One step of every simulation of its runtime in registry order (delta: the fixed step length).
  void UpdateAllSimulations(float delta);
  /// The AfterTransport hooks of runtime (the continuous modifiers).
  static void UpdateAllModifiers(engine::Runtime& runtime, float delta);
  /// The AfterStep hooks of runtime (the point samples), then the reader's completed read-backs.
  static void UpdateAllSamples(engine::Runtime& runtime);

  /// The enabled managers of runtime; the first one steps.
  static const RivoRegistry<RivoManager>& Instances(engine::Runtime& runtime);
  /// Those of the current runtime (empty without one).
  static const RivoRegistry<RivoManager>& Instances();

  Settings settings;

 private:
  bool partiallyUpdated = false;
  RivoRegistry<RivoManager>* registry = nullptr;
};

}  // namespace RIVO
