/*
 * Holds two components that steer the modifier on their own object. One measures the object's
 * motion on each physics step and turns it into the modifier's strength and, for uniform forces,
 * its angle. The other links the modifier to a container: it listens for volume changes to fill or
 * drain the container, and switches the modifier off when the container has no fluid to give or no
 * room left.
 */
#include "game/fluid/rivo_modifier_adapters.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/fluid/rivo_container.h"
#include "game/fluid/rivo_modifier.h"
#include "game/fluid/vx_helper.h"

namespace RIVO {

RivoModifier* RivoModifierSpeed::CachedModifier() const { return modifier.Get(); }

void RivoModifierSpeed::OnEnable() {
  RivoModifier* m = GetComponent<RivoModifier>();
  modifier = m != nullptr ? m->HandleAs<RivoModifier>() : engine::Ref<RivoModifier>();
  // Starting from the current position keeps a move made while disabled from counting as speed in
  // the first step.
  lastPosition = Transform().Position();
}

void RivoModifierSpeed::OnPhysicsStep() {
  const engine::Vec3 p = Transform().Position();
  const engine::Vec3 delta = lastPosition - p;
  const float v = glm::length(delta) / Time().FixedDeltaTime();
  // Moving 0.1 in a 0.02 s step is a speed of 5; with speedMax 10, f is 0.5, and a strength
  // setting of 2 gives the modifier 1. Without the clamp, faster motion goes beyond the set
  // strength.
  float f = VX::Common::VxHelper::Divide(v, settings.speedMax);
  if (settings.clamp) f = std::clamp(f, 0.0f, 1.0f);
  if (RivoModifier* m = modifier.Get()) {
    const bool uniform = m->Mode() == ModeType::AddForceUniform || m->Mode() == ModeType::RangeAddForceUniform;
    if (settings.rotation != RotationType::None && uniform) {
      // The heading of the motion from +z towards +x (delta points backwards, hence + pi).
      float a = std::atan2(delta.x, delta.z) + engine::math::kPi;
      if (settings.rotation == RotationType::LocalDelta) {
        // CalculateUniformAngle adds the object's heading again, so taking it off here makes the
        // force follow the motion. An object facing and moving along +x stores 90 - 90 = 0 and
        // ends up at 90 degrees.
        const engine::Vec3 forward = Transform().Forward();
        a -= std::atan2(forward.x, forward.z);
      }
      m->SetAngle(a * engine::math::kRad2Deg);
    }
    m->SetStrength(f * settings.strength);
  }
  lastPosition = p;
  lastSpeed = v;
}

RivoContainer* RivoModifierContainer::Container() const { return settings.container.Get(); }

void RivoModifierContainer::SetContainer(RivoContainer* value) {
  settings.container = value != nullptr ? value->HandleAs<RivoContainer>() : engine::Ref<RivoContainer>();
}

RivoModifier* RivoModifierContainer::CachedModifier() {
  // A failed lookup is remembered too, so a modifier added after the first call is not found.
  if (!lookedUp) {
    lookedUp = true;
    RivoModifier* m = GetComponent<RivoModifier>();
    modifier = m != nullptr ? m->HandleAs<RivoModifier>() : engine::Ref<RivoModifier>();
  }
  return modifier.Get();
}

void RivoModifierContainer::OnEnable() {
  RivoModifier* m = CachedModifier();
  if (m == nullptr) return;
  // The listener holds a handle: a destroyed adapter is skipped, never called.
  listener = m->OnFluidVolumeDelta().AddListener(
      [self = HandleAs<RivoModifierContainer>()](RivoSimulation* simulation, float delta) {
        if (RivoModifierContainer* c = self.Get()) c->HandleFluidVolumeDelta(simulation, delta);
      });
  // Remembers where the listener was added, so that OnDisable removes it from that same modifier.
  listened = m->HandleAs<RivoModifier>();
}

void RivoModifierContainer::OnDisable() {
  if (RivoModifier* m = listened.Get()) m->OnFluidVolumeDelta().RemoveListener(listener);
  listened = {};
  listener = 0;
}

// Adding needs fluid in the container and removing needs room in it; without a container both are
// switched off. Other modes keep their enabled state.
void RivoModifierContainer::OnFrame() {
  RivoModifier* m = CachedModifier();
  if (m == nullptr) return;
  const RivoContainer* c = settings.container.Get();
  if (m->AddsFluid()) {
    m->SetEnabled(c != nullptr && c->Volume() > 0.0f);
  } else if (m->RemovesFluid()) {
    m->SetEnabled(c != nullptr && c->Volume() < c->Capacity());
  }
}

void RivoModifierContainer::HandleFluidVolumeDelta(RivoSimulation* /*simulation*/, float delta) {
  // The signs are opposite: a modifier that adds 0.3 takes a container from 2.0 to 1.7, and one
  // that removes 0.3 brings it to 2.3.
  if (RivoContainer* c = settings.container.Get(); c != nullptr && delta != 0.0f) c->SetVolume(c->Volume() - delta);
}

}  // namespace RIVO
