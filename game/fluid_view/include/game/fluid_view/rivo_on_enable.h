#pragma once
// Two one-line components that raise an event when their object is switched on or off.
#include "engine/core/component.h"
#include "engine/core/event.h"

namespace RIVO {

/// Raises Action() whenever it is enabled.
class RivoOnEnable : public engine::ComponentBase<RivoOnEnable> {
 public:
  struct Settings {
    /// Bound by builders; a copy keeps the handlers.
    engine::Event<> action;
  };
  RivoOnEnable() = default;
  RivoOnEnable(const RivoOnEnable& other) = default;
  void OnEnable() override;
  engine::Event<>& Action() { return settings.action; }
  Settings settings;
};

/// Raises Action() whenever it is disabled.
class RivoOnDisable : public engine::ComponentBase<RivoOnDisable> {
 public:
  struct Settings {
    /// Bound by builders; a copy keeps the handlers.
    engine::Event<> action;
  };
  RivoOnDisable() = default;
  RivoOnDisable(const RivoOnDisable& other) = default;
  void OnDisable() override;
  engine::Event<>& Action() { return settings.action; }
  Settings settings;
};

}  // namespace RIVO
