/*
 * Keeps the action keys reported so far in a service of the current runtime, and lets a step end
 * once the keys it names are among them. CompleteAction adds a key and RemoveAction takes it off;
 * checking a step reads the list without using keys up, so one report can satisfy several steps.
 */
#include "game/tutorial/action_sequence.h"

#include <algorithm>

#include "engine/core/check.h"

namespace Tutorials {

namespace {

struct CompletedActions {
  std::vector<std::string> keys;
};

/// The current runtime's record; null, refusing the call, when no runtime is alive.
std::vector<std::string>* Completed(const char* who) {
  engine::Runtime* rt = engine::Runtime::Current();
  if (!ENGINE_CHECK(rt != nullptr, "ActionSequence::", who, "(): called with no runtime alive")) return nullptr;
  return &rt->Services().GetOrAdd<CompletedActions>().keys;
}

bool Contains(const std::vector<std::string>& list, std::string_view key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

}  // namespace

bool ActionSequence::CheckStatus() { return _isInited && KeysSatisfied(); }

bool ActionSequence::KeysSatisfied() const {
  const std::vector<std::string>& done = ActionsCompleted();
  const auto reported = [&](const std::string& key) { return Contains(done, key); };
  const std::vector<std::string>& keys = settings._actionKeys;
  // With no keys set, any_of is false and all_of is true: such a step never holds in wait-for-one
  // mode and otherwise holds as soon as it is shown.
  if (settings._waitOnlyForOne) return std::any_of(keys.begin(), keys.end(), reported);
  return std::all_of(keys.begin(), keys.end(), reported);
}

void ActionSequence::CompleteAction(std::string_view key) {
  std::vector<std::string>* list = Completed("CompleteAction");
  // A key is stored once however often it is reported, so the single erase in RemoveAction is
  // enough to clear it.
  if (list != nullptr && !Contains(*list, key)) list->emplace_back(key);
}

void ActionSequence::RemoveAction(std::string_view key) {
  std::vector<std::string>* list = Completed("RemoveAction");
  if (list == nullptr) return;
  auto it = std::find(list->begin(), list->end(), key);
  if (it != list->end()) list->erase(it);
}

const std::vector<std::string>& ActionSequence::ActionsCompleted() {
  static const std::vector<std::string> kNone;
  const std::vector<std::string>* list = Completed("ActionsCompleted");
  return list != nullptr ? *list : kNone;
}

bool ActionSequence::IsReported(std::string_view key) { return Contains(ActionsCompleted(), key); }

}  // namespace Tutorials
