#pragma once
// The reveal of a finished piece: a timeline played after a short delay, held at a frame until
// the player swipes, then played to its end, after which the game returns to the menu; and the
// bobbing of the hint shown while it waits.

#include <cstdint>

#include "engine/anim/timeline.h"
#include "engine/core/event.h"
#include "engine/core/runtime.h"
#include "engine/math/types.h"

namespace Tessarin::Miniva {

/// Bobs its object up and down about where it was created, in real time:
/// position = start - up * _rangeModifier * sin((now - enabled) * _speedModifier).
class AutoMove : public engine::ComponentBase<AutoMove> {
 public:
  struct Settings {
    float _rangeModifier = 0.5f;
    /// Radians per second.
    float _speedModifier = 2.0f;
  };
  AutoMove() = default;
  AutoMove(const AutoMove& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;

  void OnCreate() override;
  void OnEnable() override;
  void OnFrame() override;

  /// (now - when last enabled) * _speedModifier, real time.
  float RunTime() const;
  /// World up times _rangeModifier.
  engine::Vec3 Range() const { return engine::Vec3(0.0f, 1.0f, 0.0f) * settings._rangeModifier; }

 private:
  engine::Vec3 _startPos{0.0f};
  double _startTime = 0.0;
};

/// Drives the reveal timeline through its states, one after the other and never back:
///   StartDelay: _startDelay seconds, then the player starts;
///   Playing:    until the loop-start frame, where it holds (manual time at the action-start
///               frame), enables the hint and fires _onWaitForInput;
///   Held:       a swipe to the left scrubs from the action-start to the action-end frame;
///               once it has covered half the screen's width the timeline plays on with game
///               time and _onOpenMoment fires;
///   Released:   playing to the end frame; the pointer is ignored;
///   Finished:   _onEndMoment fired, "_BackToMenu" scheduled after _backToMenuDelay seconds,
///               this component disabled.
/// A swipe to the right is ignored; after the release no swipe does anything.
class TimelineController : public engine::ComponentBase<TimelineController> {
 public:
  enum class RevealState : std::uint8_t { StartDelay, Playing, Held, Released, Finished };

  struct Settings {
    /// Seconds before the timeline starts.
    float _startDelay = 0.3f;
    engine::Ref<engine::TimelinePlayer> _director;
    /// Frames per second the frame numbers count at.
    std::int32_t _originalFrameRate = 25;
    std::int32_t _loopStartFrame = 30;
    std::int32_t _actionStartFrame = 32;
    std::int32_t _actionEndFrame = 42;
    std::int32_t _endFrame = 57;
    float _backToMenuDelay = 4.0f;
    /// The hint enabled while waiting; may be absent.
    engine::Ref<AutoMove> _autoMove;
    /// Bound in the scene to components (Event::AddListener with a target), so that a copy of
    /// the reveal calls the copies.
    engine::Event<> _onWaitForInput, _onOpenMoment, _onEndMoment;
  };

  TimelineController() = default;
  TimelineController(const TimelineController& other) : ComponentBase(other), settings(other.settings) {}
  Settings settings;
  void VisitReferences(engine::ReferenceVisitor& v) override {
    v(settings._director, settings._autoMove, settings._onWaitForInput, settings._onOpenMoment, settings._onEndMoment);
  }

  /// The four frames as times (frame / _originalFrameRate); the swipe needed, half the screen's width.
  void OnCreate() override;
  /// The player at time 0, evaluated, its graph rebuilt.
  void OnFirstFrame() override;
  void OnFrame() override;

  RevealState State() const { return _state; }
  double LoopStartTime() const { return _loopStartTime; }
  double ActionStartTime() const { return _actionStartTime; }
  double ActionEndTime() const { return _actionEndTime; }
  double EndTime() const { return _endTime; }
  float Dragged() const { return _dragged; }
  float DragNeeded() const { return _dragNeeded; }

 private:
  void Hold(engine::TimelinePlayer& director);
  void Scrub(engine::TimelinePlayer& director);
  void Finish();
  void BackToMenu();

  RevealState _state = RevealState::StartDelay;
  double _loopStartTime = 0.0, _actionStartTime = 0.0, _actionEndTime = 0.0, _endTime = 0.0;
  engine::Vec2 _lastInput{0.0f};
  float _dragNeeded = 0.0f;
  float _dragged = 0.0f;
  float _delayTime = 0.0f;
};

}  // namespace Tessarin::Miniva
