/*
 * Looks up the key-value store, clock and resources among a runtime's services, supplying a
 * default for the first two when the lookup gives null. The overloads without a runtime argument
 * fetch the current one and forward to those that take it. Install sets the store and clock under
 * the same types the lookups ask for.
 */
#include "game/shell/shell_services.h"

#include "engine/core/check.h"
#include "engine/core/runtime.h"

namespace Tessarin::Mobile {

namespace {

engine::Runtime* CurrentOrReport(const char* who) {
  engine::Runtime* rt = engine::Runtime::Current();
  ENGINE_CHECK(rt != nullptr, who, ": called with no runtime alive");
  return rt;
}

}  // namespace

engine::KeyValueStore& ShellServices::Store(engine::Runtime& runtime) {
  if (auto* store = runtime.Services().Require<engine::KeyValueStore>("ShellServices::Store()")) return *store;
  return runtime.Services().Emplace<engine::KeyValueStore>();
}

engine::KeyValueStore& ShellServices::Store() {
  if (engine::Runtime* rt = CurrentOrReport("ShellServices::Store()")) return Store(*rt);
  // Built on the first call without a runtime and shared by later ones, so values written here
  // never reach a runtime's own store.
  static engine::KeyValueStore orphan;
  return orphan;
}

const engine::Clock& ShellServices::Clock(engine::Runtime& runtime) {
  if (const engine::Clock* clock = runtime.Services().Require<engine::Clock>("ShellServices::Clock()")) return *clock;
  return *runtime.Services().Set<engine::Clock>(std::make_shared<engine::SystemClock>());
}

const engine::Clock& ShellServices::Clock() {
  if (engine::Runtime* rt = CurrentOrReport("ShellServices::Clock()")) return Clock(*rt);
  static const engine::SystemClock orphan;
  return orphan;
}

// Has no fallback, so callers must handle null.
const engine::Resources* ShellServices::Resources(engine::Runtime& runtime) {
  return runtime.Services().Require<engine::Resources>("ShellServices::Resources()");
}

const engine::Resources* ShellServices::Resources() {
  engine::Runtime* rt = CurrentOrReport("ShellServices::Resources()");
  return rt != nullptr ? Resources(*rt) : nullptr;
}

// References already obtained from Store or Clock do not switch to these objects.
void ShellServices::Install(engine::Runtime& runtime, std::shared_ptr<engine::KeyValueStore> store,
                            std::shared_ptr<engine::Clock> clock) {
  runtime.Services().Set<engine::KeyValueStore>(std::move(store));
  runtime.Services().Set<engine::Clock>(std::move(clock));
}

}  // namespace Tessarin::Mobile
