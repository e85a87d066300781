/*
 * Tracks a container's volume, optionally limited to its capacity, and tells listeners when it
 * changes. StoreVolume() and SetClamp() adjust the value silently, while SetVolume() raises the
 * events. Each event object is created when first asked for, so SetVolume() tests for null.
 */
#include "game/fluid/rivo_container.h"

#include <algorithm>

#include "game/fluid/vx_helper.h"

namespace RIVO {

void RivoContainer::StoreVolume(float value) {
  settings.volume = value;
  UpdateClamp();
}

void RivoContainer::SetClamp(bool value) {
  settings.clamp = value;
  UpdateClamp();
}

float RivoContainer::Volume01() const {
  // Divide() yields 0 for zero capacity, so such a container reads as empty.
  return std::clamp(VX::Common::VxHelper::Divide(settings.volume, settings.capacity), 0.0f, 1.0f);
}

void RivoContainer::SetVolume(float newVolume) {
  // Clamping before the comparison means that asking for 12 in a container already full at 10
  // raises no event.
  if (settings.clamp) newVolume = std::max(0.0f, std::min(newVolume, settings.capacity));
  if (newVolume == settings.volume) return;
  settings.volume = newVolume;
  if (onVolume) onVolume->Invoke(newVolume);
  if (onVolume01) onVolume01->Invoke(Volume01());
}

void RivoContainer::AddVolume(RivoSimulation* /*simulation*/, float delta) { AddVolume(delta); }

void RivoContainer::RemoveVolume(RivoSimulation* /*simulation*/, float delta) { RemoveVolume(delta); }

void RivoContainer::UpdateClamp() {
  if (settings.clamp) settings.volume = std::max(0.0f, std::min(settings.volume, settings.capacity));
}

engine::Event<float>& RivoContainer::OnVolume() {
  if (!onVolume) onVolume = std::make_unique<engine::Event<float>>();
  return *onVolume;
}

engine::Event<float>& RivoContainer::OnVolume01() {
  if (!onVolume01) onVolume01 = std::make_unique<engine::Event<float>>();
  return *onVolume01;
}

}  // namespace RIVO
