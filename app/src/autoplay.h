#pragma once
// The scripted player of --autoplay: plays whole levels through the input layer, pressing
// the same controls a person would, and says what it does in the log.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/platform/input.h"

namespace miniva::app {

struct AutoplayDesc {
  int levels = 1;
  /// Frames the player waits after each tap before it looks for the next control.
  int settleFrames = 30;
  /// Frames spent in the Water stage before moving on (the liquid runs meanwhile).
  int waterFrames = 135;
  /// Gives up (with an error line) when one step takes longer than this.
  int stepTimeoutFrames = 45 * 40;
};

/// An input feed that taps the game's controls in order. Ask Done() each frame; when it is,
/// the level count has been played and the menu is back.
class AutoplayFeed : public engine::InputFeed {
 public:
  AutoplayFeed(engine::Runtime& runtime, AutoplayDesc desc);
  void Deliver(std::uint64_t frame, engine::Input& input) override;
  bool Done() const { return done_; }
  bool Failed() const { return failed_; }
  int LevelsPlayed() const { return levelsPlayed_; }

 private:
  struct Step {
    std::string what;      ///< for the log
    std::string control;   ///< object name to tap; empty: just wait
    int waitFrames = 0;    ///< frames to wait before the tap
  };
  void QueueLevel();
  engine::Runtime& runtime_;
  AutoplayDesc desc_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::uint64_t stepStarted_ = 0;
  std::uint64_t releaseAt_ = 0;
  engine::Vec2 releasePos_{0.0f};
  int levelsPlayed_ = 0;
  bool done_ = false;
  bool failed_ = false;
};

}  // namespace miniva::app
