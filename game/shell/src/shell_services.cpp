#include "game/shell/shell_services.h"

#include <vector>

#include "game/shell/analytics.h"
#include "game/shell/boot.h"
#include "game/shell/feedback.h"
#include "game/shell/notifications.h"
#include "internal.h"

namespace Tessarin::Mobile {

namespace {
struct State {
  std::shared_ptr<engine::KeyValueStore> store;
  std::shared_ptr<const engine::Clock> clock;
  std::shared_ptr<const engine::Resources> resources;
};
State& Get() {
  static State state;
  return state;
}
std::vector<void (*)()>& Hooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}
}  // namespace

engine::KeyValueStore& ShellServices::Store() {
  auto& s = Get().store;
  if (!s) s = std::make_shared<engine::KeyValueStore>();
  return *s;
}
void ShellServices::SetStore(std::shared_ptr<engine::KeyValueStore> store) { Get().store = std::move(store); }

const engine::Clock& ShellServices::Clock() {
  auto& c = Get().clock;
  if (!c) c = std::make_shared<engine::SystemClock>();
  return *c;
}
void ShellServices::SetClock(std::shared_ptr<const engine::Clock> clock) { Get().clock = std::move(clock); }

const engine::Resources* ShellServices::Resources() { return Get().resources.get(); }
void ShellServices::SetResources(std::shared_ptr<const engine::Resources> resources) {
  Get().resources = std::move(resources);
}

void AddShellResetHook(void (*hook)()) {
  for (auto* h : Hooks())
    if (h == hook) return;
  Hooks().push_back(hook);
}

void ResetShell() {
  for (auto* hook : Hooks()) hook();
  AnalyticsManager::Reset();
  NotificationsManager::Reset();
  Notifications::NotificationsManager::Reset();
  ResetBootState();
  HapticsManager::ResetInstance();
  AudioManager::ResetInstance();
  AudioEffects::ResetInstance();
  Get() = State{};
}

}  // namespace Tessarin::Mobile
