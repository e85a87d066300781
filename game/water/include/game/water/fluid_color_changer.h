#pragma once
// Switches the poured liquid between two colour sets when the key I is pressed: the adding
// modifier's colour, the fluid's colour and the stream material's "_tint". The first press
// shows the configured alternative set, the next restores the colours found at creation.

#include <string>

#include "engine/particles/particle_renderer.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/math/types.h"
#include "game/fluid/rivo_fluid.h"
#include "game/fluid/rivo_modifier.h"

namespace Tessarin::Miniva {

class FluidColorChanger : public engine::ComponentBase<FluidColorChanger> {
 public:
  /// The stream material's colour variable.
  static inline const std::string KEY_Tint = "_tint";

  struct Settings {
    engine::Ref<RIVO::RivoModifier> _rivoModifier;
    engine::Ref<RIVO::RivoFluid> _rivoFluid;
    /// The stream's particle renderer.
    engine::Ref<engine::ParticleSystemRenderer> _particleSystem;
    /// The alternative set: modifier colour and fluid colour (gamma), stream tint (linear).
    engine::Color _color1{1, 1, 1, 1};
    engine::Color _color2{1, 1, 1, 1};
    engine::Color _particleColor{1, 1, 1, 1};
  };

  FluidColorChanger() = default;
  /// Copies the settings; the copy captures its own initial colours at creation.
  FluidColorChanger(const FluidColorChanger& other) : ComponentBase(other), settings(other.settings) {}

  /// Captures the initial colours (the renderer gets its own material copy here).
  void OnCreate() override;
  void OnFrame() override;
  void VisitReferences(engine::ReferenceVisitor& v) override;

  Settings settings;

  bool Changed() const { return _changed; }
  engine::Color InitialColor1() const { return _initialColor1; }
  engine::Color InitialColor2() const { return _initialColor2; }
  engine::Color InitialParticleColor() const { return _initialParticleColor; }

 private:
  void Apply(const engine::Color& modifier, const engine::Color& fluid, const engine::Color& particles);

  engine::Color _initialColor1{1, 1, 1, 1};
  engine::Color _initialColor2{1, 1, 1, 1};
  engine::Color _initialParticleColor{1, 1, 1, 1};
  bool _changed = false;
};

}  // namespace Tessarin::Miniva
