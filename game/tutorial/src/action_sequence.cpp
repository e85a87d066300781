#include "game/tutorial/action_sequence.h"

#include <algorithm>

namespace Tutorials {

namespace {
std::vector<std::string>& Completed() {
  static std::vector<std::string> actions;
  return actions;
}
}  // namespace

void ActionSequence::CompleteAction(std::string_view key) {
  auto& list = Completed();
  if (std::find(list.begin(), list.end(), key) == list.end()) list.emplace_back(key);
}

void ActionSequence::RemoveAction(std::string_view key) {
  auto& list = Completed();
  auto it = std::find(list.begin(), list.end(), key);
  if (it != list.end()) list.erase(it);
}

const std::vector<std::string>& ActionSequence::ActionsCompleted() { return Completed(); }

void ActionSequence::ClearActions() { Completed().clear(); }

}  // namespace Tutorials
