#include "game/fluid/rivo_container.h"

#include <algorithm>

#include "game/fluid/vx_helper.h"

namespace RIVO {

void RivoContainer::StoreVolume(float value) {
  volume = value;
  UpdateClamp();
}

void RivoContainer::SetClamp(bool value) {
  clamp = value;
  UpdateClamp();
}

float RivoContainer::Volume01() const {
  return std::clamp(VX::Common::VxHelper::Divide(volume, capacity), 0.0f, 1.0f);
}

void RivoContainer::SetVolume(float newVolume) {
  if (clamp) newVolume = std::max(0.0f, std::min(newVolume, capacity));
  if (newVolume == volume) return;
  volume = newVolume;
  if (onVolume) onVolume->Invoke(newVolume);
  if (onVolume01) onVolume01->Invoke(Volume01());
}

void RivoContainer::AddVolume(RivoSimulation* /*simulation*/, float delta) { AddVolume(delta); }

void RivoContainer::RemoveVolume(RivoSimulation* /*simulation*/, float delta) { RemoveVolume(delta); }

void RivoContainer::UpdateClamp() {
  if (clamp) volume = std::max(0.0f, std::min(volume, capacity));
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
