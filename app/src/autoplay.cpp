#include "autoplay.h"

#include "engine/core/log.h"
#include "game/scenes/controls.h"
#include "game/shell/boot.h"

namespace miniva::app {

using engine::Log;
using engine::Str;

AutoplayFeed::AutoplayFeed(engine::Runtime& runtime, AutoplayDesc desc) : runtime_(runtime), desc_(desc) { QueueLevel(); }

void AutoplayFeed::QueueLevel() {
  const int n = levelsPlayed_ + 1;
  auto level = [n](const std::string& s) { return Str("level ", n, ": ", s); };
  steps_.push_back({level("menu: press Play"), "PlayButton", desc_.settleFrames});
  steps_.push_back({level("Building: continue to Water"), "ContinueButton", desc_.settleFrames * 2});
  steps_.push_back({level("Water: continue to Plant"), "ContinueButton", desc_.waterFrames});
  steps_.push_back({level("Plant: continue to Items"), "ContinueButton", desc_.settleFrames});
  steps_.push_back({level("Items: done"), "ContinueButton", desc_.settleFrames});
  steps_.push_back({level("Done: close the cover"), "CloseCoverButton", desc_.settleFrames});
  steps_.push_back({level("finished; back at the menu"), "PlayButton", 0});
}

void AutoplayFeed::Deliver(std::uint64_t frame, engine::Input& input) {
  if (releaseAt_ != 0 && frame >= releaseAt_) {
    input.Enqueue(engine::InputEvent::Up(releasePos_));
    releaseAt_ = 0;
    stepStarted_ = frame;
    return;
  }
  if (done_ || failed_ || releaseAt_ != 0) return;
  if (stepStarted_ == 0) stepStarted_ = frame;
  const Step& step = steps_[next_];
  const std::uint64_t waited = frame - stepStarted_;
  if (waited < static_cast<std::uint64_t>(step.waitFrames)) return;
  if (waited > static_cast<std::uint64_t>(step.waitFrames + desc_.stepTimeoutFrames)) {
    Log::Error(Str("autoplay: ", step.what, ": no '", step.control, "' to press after ", waited, " frames"));
    failed_ = true;
    return;
  }
  // Controls behind the fade cover are not pressable; wait for the scene change to end.
  if (Tessarin::Mobile::FadeUI::IsFading()) return;
  const auto centre = Tessarin::Miniva::Scenes::ControlCentre(runtime_, step.control);
  if (!centre) return;
  const bool last = next_ + 1 == steps_.size();
  if (last) {
    // Back at the menu: this level is played. Either queue the next or stop.
    ++levelsPlayed_;
    Log::Info(Str("autoplay: ", step.what));
    if (levelsPlayed_ >= desc_.levels) {
      done_ = true;
      return;
    }
    steps_.pop_back();
    QueueLevel();
    next_ = steps_.size() - 7;
    stepStarted_ = frame;
    return;
  }
  Log::Info(Str("autoplay: ", step.what));
  input.Enqueue(engine::InputEvent::Down(*centre));
  releaseAt_ = frame + 1;
  releasePos_ = *centre;
  ++next_;
}

}  // namespace miniva::app
