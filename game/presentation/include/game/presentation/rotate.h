#pragma once
// Spins its own node at a constant rate: every frame it turns by rotateVector x frame time
// (Euler degrees, about its own axes). In the global namespace, as the scenes name it.

#include "engine/core/component.h"
#include "engine/math/types.h"

class rotate : public engine::ComponentBase<rotate> {
 public:
  struct Settings {
    /// Euler degrees per second.
    engine::Vec3 rotateVector{0.0f};
  };

  rotate() = default;
  rotate(const rotate& other) = default;

  Settings settings;
  void OnFrame() override;
};
