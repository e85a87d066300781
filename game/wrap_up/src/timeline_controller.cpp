/*
 * Bobs a hint object by the real-time clock and runs the reveal as a state machine stepped once
 * per frame. OnCreate turns frame numbers into seconds, which the later states compare with the
 * player's time. Hold takes the clock away from the player, Scrub sets its time from the pointer
 * and gives the clock back when the swipe is long enough, and Finish schedules the way out.
 */
#include "game/wrap_up/timeline_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/platform/input.h"
#include "game/shell/boot.h"
#include "game/shell/feedback.h"

namespace Tessarin::Miniva {

// AutoMove ---------------------------------------------------------------------------------

void AutoMove::OnCreate() { _startPos = Transform().Position(); }

// Restarting the clock on each enable makes the sine begin at 0, so the hint sets off from its
// start position whenever Hold enables it.
void AutoMove::OnEnable() { _startTime = Time().RealTime(); }

float AutoMove::RunTime() const { return static_cast<float>(Time().RealTime() - _startTime) * settings._speedModifier; }

// Offsets the stored start rather than the current position, so no error builds up. With the
// defaults it is 0.5 below the start after about 0.79 seconds.
void AutoMove::OnFrame() { Transform().SetPosition(_startPos - Range() * std::sin(RunTime())); }

// TimelineController -----------------------------------------------------------------------

void TimelineController::OnCreate() {
  // A rate below 1 counts as 1, which rules out a division by zero. Being a double, it keeps
  // fractions: frame 30 at 25 per second is 1.2, not 1.
  const double rate = std::max(settings._originalFrameRate, 1);
  _loopStartTime = settings._loopStartFrame / rate;
  _actionStartTime = settings._actionStartFrame / rate;
  _actionEndTime = settings._actionEndFrame / rate;
  _endTime = settings._endFrame / rate;
  _dragNeeded = 0.5f * static_cast<float>(GetRuntime().App().screenWidth);
}

void TimelineController::OnFirstFrame() {
  if (engine::TimelinePlayer* director = settings._director.Get()) {
    director->SetTime(0.0);
    director->Evaluate();
    director->RebuildGraph();
  }
}

void TimelineController::OnFrame() {
  engine::TimelinePlayer* director = settings._director.Get();
  switch (_state) {
    case RevealState::StartDelay:
      _delayTime += Time().DeltaTime();
      if (_delayTime >= settings._startDelay) {
        if (director != nullptr) director->Play();
        _state = RevealState::Playing;
      }
      return;
    case RevealState::Playing:
      if (director == nullptr) return;
      // Tested before the hold: a frame long enough to jump past the end time finishes the reveal
      // without waiting for a swipe.
      if (director->Time() >= _endTime) {
        Finish();
        return;
      }
      if (director->Time() >= _loopStartTime) Hold(*director);
      return;
    case RevealState::Held:
      if (director != nullptr) Scrub(*director);
      return;
    case RevealState::Released:
      // A player that stopped at the end of a shorter timeline counts as at the end too.
      if (director == nullptr || director->Time() >= _endTime || director->State() == engine::PlayState::Stopped)
        Finish();
      return;
    case RevealState::Finished:
      return;
  }
}

void TimelineController::Hold(engine::TimelinePlayer& director) {
  _state = RevealState::Held;
  if (AutoMove* hint = settings._autoMove.Get()) hint->SetEnabled(true);
  // Manual mode has to come before the wait, or the player would run on by itself between swipes.
  director.SetTimeUpdateMode(engine::TimelineUpdate::Manual);
  director.SetTime(_actionStartTime);
  director.Evaluate();
  director.RebuildGraph();
  // A finger already down when the hold begins scrubs from where it is.
  _lastInput = Mobile::ClickInput::GetClickPosition();
  settings._onWaitForInput.Invoke();
}

// Turns pointer travel to the left into timeline time. _dragged only grows, so the reveal cannot
// be pulled back, and several short swipes add up.
void TimelineController::Scrub(engine::TimelinePlayer& director) {
  const engine::Input* input = engine::Input::Find(GetRuntime());
  if (input == nullptr) return;
  const engine::Vec2 pointer = Mobile::ClickInput::GetClickPosition();
  if (input->PointerPressed()) {
    _lastInput = pointer;
  } else if (input->PointerHeld()) {
    const float moved = _lastInput.x - pointer.x;
    if (moved > 0.0f) {
      _dragged += moved;
      // With 540 needed and 270 dragged, k is 0.5, and between 1.28 and 1.68 seconds the time
      // becomes 1.48. A needed distance of 0 gives 1, and the first move to the left releases.
      const double k = _dragNeeded > 0.0f ? std::clamp(static_cast<double>(_dragged / _dragNeeded), 0.0, 1.0) : 1.0;
      director.SetTime(_actionStartTime + k * (_actionEndTime - _actionStartTime));
      if (_dragged >= _dragNeeded) {
        _state = RevealState::Released;
        if (AutoMove* hint = settings._autoMove.Get()) hint->SetEnabled(false);
        director.SetTimeUpdateMode(engine::TimelineUpdate::GameTime);
        director.Evaluate();
        director.RebuildGraph();
        director.Play();
        settings._onOpenMoment.Invoke();
        return;
      }
      director.Evaluate();
      director.RebuildGraph();
    }
    // Follows moves to the right too, so a swipe that turns back counts from its turning point.
    _lastInput = pointer;
  }
}

void TimelineController::Finish() {
  _state = RevealState::Finished;
  settings._onEndMoment.Invoke();
  // The scheduled call has to outlast the disabling that follows it.
  ScheduleCall("_BackToMenu", settings._backToMenuDelay, [this] { BackToMenu(); });
  SetEnabled(false);
}

void TimelineController::BackToMenu() { Mobile::LevelLoader::LoadLevel(1); }

}  // namespace Tessarin::Miniva
