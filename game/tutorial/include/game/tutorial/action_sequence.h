#pragma once
// A tutorial step completed by named actions, and the record of the actions the game has
// reported. The record belongs to the current runtime (a fresh runtime starts with none) and
// lives for the whole run, across level scenes: a key reported before a step starts still
// counts when that step checks it, unless a key block removed it in between. Completing a
// step does not remove its keys. The keys the game reports are listed in action_keys.h.

#include <string>
#include <string_view>
#include <vector>

#include "game/tutorial/sequence.h"

namespace Tutorials {

class ActionSequence : public engine::ComponentBase<ActionSequence, BlockSequence> {
 public:
  struct Settings {
    /// False: every key must have been reported (no keys: at once). True: any one of them
    /// (no keys: never).
    bool _waitOnlyForOne = false;
    std::vector<std::string> _actionKeys;
  };
  Settings settings;

  ActionSequence() = default;
  ActionSequence(const ActionSequence& other) : ComponentBase(other), settings(other.settings) {}

  /// False until the blocks are shown; then whether the keys were reported as settings say.
  bool CheckStatus() override;

  /// Records key unless it is already recorded (ordinal comparison). Any code may call it.
  static void CompleteAction(std::string_view key);
  /// Forgets key; nothing when it is not recorded.
  static void RemoveAction(std::string_view key);
  /// The recorded keys, in the order first reported.
  static const std::vector<std::string>& ActionsCompleted();
  /// Whether key is recorded.
  static bool IsReported(std::string_view key);

 protected:
  /// For steps that extend this one; the action part of their check.
  bool KeysSatisfied() const;
};

}  // namespace Tutorials
