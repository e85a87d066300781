#pragma once
// What the shell's static services read from the program: the key-value store behind the
// preferences, the clock of scheduled reminders and the resources of data assets. The
// program sets them once at start; tests set fakes and call ResetShell() between cases.

#include <memory>

#include "engine/platform/clock.h"
#include "engine/platform/key_value_store.h"
#include "engine/platform/resources.h"

namespace Tessarin::Mobile {

class ShellServices {
 public:
  /// The preference store; an in-memory store until one is set.
  static engine::KeyValueStore& Store();
  static void SetStore(std::shared_ptr<engine::KeyValueStore> store);
  /// The wall clock for reminders; the system clock until one is set.
  static const engine::Clock& Clock();
  static void SetClock(std::shared_ptr<const engine::Clock> clock);
  /// The data assets; null until set (then nothing is loaded from assets).
  static const engine::Resources* Resources();
  static void SetResources(std::shared_ptr<const engine::Resources> resources);
};

/// Resets every static of the shell, the level and the tutorial's action list: services
/// above, analytics, notifications, registered instances. For tests and a second runtime.
void ResetShell();

/// Registers a reset function that ResetShell() runs (modules above the shell add theirs).
void AddShellResetHook(void (*hook)());

}  // namespace Tessarin::Mobile
