#pragma once
// A volume account with a capacity, optional clamping and change events; modifiers fill or
// drain it through RivoModifierContainer.
#include <memory>

#include "engine/core/component.h"
#include "engine/core/event.h"

namespace RIVO {

class RivoSimulation;

class RivoContainer : public engine::ComponentBase<RivoContainer> {
 public:
  /// The account as configured; a copy starts with the same volume.
  struct Settings {
    float volume = 0;
    float capacity = 100;
    bool clamp = false;
  };

  RivoContainer() = default;
  /// Copies the settings; the copy starts without listeners.
  RivoContainer(const RivoContainer& other) : ComponentBase(other), settings(other.settings) {}

  float Volume() const { return settings.volume; }
  /// The Volume property's setter: stores value (clamped to 0 .. capacity when Clamp) and
  /// raises no event. SetVolume is the operation that raises them.
  void StoreVolume(float value);
  float Capacity() const { return settings.capacity; }
  /// Stores value; no clamping, no event.
  void SetCapacity(float value) { settings.capacity = value; }
  bool Clamp() const { return settings.clamp; }
  /// Stores value; turning it on clamps the volume at once (no event).
  void SetClamp(bool value);
  /// volume / capacity clamped to 0 .. 1; 0 when the capacity is 0.
  float Volume01() const;

  /// Stores newVolume (clamped when Clamp); when it differs from the current volume, raises
  /// OnVolume(new volume) then OnVolume01(Volume01()), each only if it was ever accessed.
  void SetVolume(float newVolume);
  void AddVolume(float delta) { SetVolume(settings.volume + delta); }
  void RemoveVolume(float delta) { SetVolume(settings.volume - delta); }
  /// The forms bound to the modifiers' volume events; simulation is not used.
  void AddVolume(RivoSimulation* simulation, float delta);
  void RemoveVolume(RivoSimulation* simulation, float delta);
  /// Clamps the volume when Clamp (no event).
  void UpdateClamp();

  /// Created on first access.
  engine::Event<float>& OnVolume();
  engine::Event<float>& OnVolume01();

  Settings settings;

 private:
  std::unique_ptr<engine::Event<float>> onVolume;
  std::unique_ptr<engine::Event<float>> onVolume01;
};

}  // namespace RIVO
