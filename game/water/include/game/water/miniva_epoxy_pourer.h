#pragma once
// The pourer of the Water stage: every frame, after the per-frame updates, it matches the
// stream's particle lifetime to the fall from the pourer to the liquid surface below (read
// by a point sampler), moves the fluid-adding modifier's object to where the stream's
// particles end, and switches that object on while the stream runs and off when it stops.

#include <vector>

#include "engine/particles/particle_system.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "game/fluid_view/rivo_sample.h"

namespace Tessarin::Miniva {

class MinivaEpoxyPourer : public engine::ComponentBase<MinivaEpoxyPourer> {
 public:
  /// Seconds of stream per world unit of fall.
  static constexpr float LIFETIME_PER_UNIT = 0.46f;
  /// A particle with at most this much life left is where the stream ends, seconds.
  static constexpr float END_LIFETIME = 0.01f;
  /// The stream runs (adds liquid) only with more live particles than this.
  static constexpr int MIN_RUNNING_PARTICLES = 4;

  struct Settings {
    /// The poured stream; it should simulate in world space.
    engine::Ref<engine::ParticleSystem> _particleSystem;
    /// Samples the liquid below the pourer.
    engine::Ref<RIVO::RivoSample> _rivoSample;
    /// The scene object whose node carries the fluid-adding modifier.
    engine::Ref<engine::SceneObject> _fluidModifier;
  };

  MinivaEpoxyPourer() = default;
  MinivaEpoxyPourer(const MinivaEpoxyPourer& other) : ComponentBase(other), settings(other.settings) {}

  /// Fetches the stream's main settings and the modifier's scene object.
  void OnCreate() override;
  void OnAfterUpdate() override;
  /// Stops adding liquid.
  void OnDisable() override;
  void VisitReferences(engine::ReferenceVisitor& v) override;

  Settings settings;

  /// The stream's start lifetime for a pourer at this world height over that liquid height.
  static float LifetimeFor(float pourerHeight, float fluidHeight);

 private:
  engine::ParticleMainSettingsRef _mainModule;
  engine::Ref<engine::SceneObject> _fluidObject;
  std::vector<engine::Particle> particles_;
};

}  // namespace Tessarin::Miniva
