#include "game/water/fluid_color_changer.h"

#include "engine/core/runtime.h"
#include "engine/platform/input.h"

namespace Tessarin::Miniva {

// Read only once, so a colour set elsewhere later is overwritten by the next press and not brought
// back.
void FluidColorChanger::OnCreate() {
  if (const RIVO::RivoModifier* modifier = settings._rivoModifier.Get()) _initialColor1 = modifier->Color();
  if (const RIVO::RivoFluid* fluid = settings._rivoFluid.Get()) _initialColor2 = fluid->Color();
  if (engine::ParticleSystemRenderer* renderer = settings._particleSystem.Get())
    if (const auto material = renderer->Material()) _initialParticleColor = engine::Color(material->GetVector(KEY_Tint));
}

void FluidColorChanger::VisitReferences(engine::ReferenceVisitor& v) {
  v(settings._rivoModifier);
  v(settings._rivoFluid);
  v(settings._particleSystem);
}

void FluidColorChanger::OnFrame() {
  const engine::Input* input = engine::Input::Find(GetRuntime());
  if (input == nullptr || !input->KeyPressed(engine::Key::I)) return;
  if (!_changed)
    Apply(settings._color1, settings._color2, settings._particleColor);
  else
    Apply(_initialColor1, _initialColor2, _initialParticleColor);
  // Flips even when a target was missing, so the next press still goes the other way.
  _changed = !_changed;
}

void FluidColorChanger::Apply(const engine::Color& modifier, const engine::Color& fluid, const engine::Color& particles) {
  if (RIVO::RivoModifier* m = settings._rivoModifier.Get()) m->SetColor(modifier);
  if (RIVO::RivoFluid* f = settings._rivoFluid.Get()) f->SetColor(fluid);
  if (engine::ParticleSystemRenderer* renderer = settings._particleSystem.Get())
    if (const auto material = renderer->Material()) material->SetColor(KEY_Tint, particles);
}

}  // namespace Tessarin::Miniva
