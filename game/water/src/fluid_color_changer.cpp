#include "game/water/fluid_color_changer.h"

#include "engine/core/runtime.h"
#include "engine/platform/input.h"

namespace Tessarin::Miniva {

void FluidColorChanger::OnCreate() {
  if (const RIVO::RivoModifier* modifier = _rivoModifier.Get()) _initialColor1 = modifier->Color();
  if (const RIVO::RivoFluid* fluid = _rivoFluid.Get()) _initialColor2 = fluid->Color();
  if (engine::ParticleSystemRenderer* renderer = _particleSystem.Get())
    if (const auto material = renderer->Material()) _initialParticleColor = engine::Color(material->GetVector(KEY_Tint));
}

void FluidColorChanger::VisitReferences(engine::ReferenceVisitor& v) {
  v(_rivoModifier);
  v(_rivoFluid);
  v(_particleSystem);
}

void FluidColorChanger::OnFrame() {
  const engine::Input* input = engine::Input::Find(GetRuntime());
  if (input == nullptr || !input->KeyPressed(engine::Key::I)) return;
  if (!_changed)
    Apply(_color1, _color2, _particleColor);
  else
    Apply(_initialColor1, _initialColor2, _initialParticleColor);
  _changed = !_changed;
}

void FluidColorChanger::Apply(const engine::Color& modifier, const engine::Color& fluid, const engine::Color& particles) {
  if (RIVO::RivoModifier* m = _rivoModifier.Get()) m->SetColor(modifier);
  if (RIVO::RivoFluid* f = _rivoFluid.Get()) f->SetColor(fluid);
  if (engine::ParticleSystemRenderer* renderer = _particleSystem.Get())
    if (const auto material = renderer->Material()) material->SetColor(KEY_Tint, particles);
}

}  // namespace Tessarin::Miniva
