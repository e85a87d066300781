#pragma once
// What the shell's static services read from the runtime they run in (Runtime::Current()):
// the key-value store behind the preferences, the wall clock of scheduled reminders, and the
// data assets (the runtime's engine::Resources, shared with the engine). The program installs
// them before the manager scene loads; tests install fakes in their fresh runtime. The shell's
// own state (analytics, notifications, registered instances, the boot's pending load) lives in
// the same runtime's services, so a fresh runtime is a fresh shell. Main thread only.

#include <memory>

#include "engine/platform/clock.h"
#include "engine/platform/key_value_store.h"
#include "engine/platform/resources.h"

namespace engine {
class Runtime;
}

namespace Tessarin::Mobile {

class ShellServices {
 public:
  /// The preference store. A runtime without one logs one error line naming it and keeps its
  /// preferences in memory from then on.
  static engine::KeyValueStore& Store();
  static engine::KeyValueStore& Store(engine::Runtime& runtime);
  /// The wall clock for reminders. A runtime without one logs one error line naming it and uses
  /// the system clock from then on.
  static const engine::Clock& Clock();
  static const engine::Clock& Clock(engine::Runtime& runtime);
  /// The data assets; null, with one error line per runtime, when the runtime has none.
  static const engine::Resources* Resources();
  static const engine::Resources* Resources(engine::Runtime& runtime);

  /// Makes store and clock runtime's (null removes one). The resources are the runtime's
  /// engine::Resources service, installed with the engine's services.
  static void Install(engine::Runtime& runtime, std::shared_ptr<engine::KeyValueStore> store,
                      std::shared_ptr<engine::Clock> clock);
};

}  // namespace Tessarin::Mobile
