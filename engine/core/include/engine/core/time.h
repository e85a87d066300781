#pragma once
#include <cstdint>

namespace engine {

/// The clocks of one frame, as the runtime advanced them. Seconds throughout.
class FrameTime {
 public:
  /// Scaled seconds since the last frame; inside a physics step, the fixed step length.
  float DeltaTime() const { return inPhysicsStep_ ? fixedDeltaTime_ * timeScale_ : deltaTime_; }
  /// Seconds since the last frame, not scaled (capped at MaximumDeltaTime()).
  float UnscaledDeltaTime() const { return unscaledDeltaTime_; }
  float TimeScale() const { return timeScale_; }
  /// Scaled seconds since start; inside a physics step, the time of that step.
  double Time() const { return inPhysicsStep_ ? fixedTime_ : time_; }
  double UnscaledTime() const { return unscaledTime_; }
  /// Real (wall-clock) seconds since the runtime started, from the injected clock.
  double RealTime() const { return realtime_; }
  float FixedDeltaTime() const { return fixedDeltaTime_; }
  double FixedTime() const { return fixedTime_; }
  float MaximumDeltaTime() const { return maximumDeltaTime_; }
  /// Frames per second of a capture (Runtime::SetCaptureFrameRate); 0: time follows the host.
  int CaptureFrameRate() const { return captureFrameRate_; }
  /// Frames begun since start; the first frame is 1.
  std::uint64_t FrameCount() const { return frameCount_; }
  bool InPhysicsStep() const { return inPhysicsStep_; }

 private:
  friend class Runtime;
  float deltaTime_ = 0.0f;
  float unscaledDeltaTime_ = 0.0f;
  float timeScale_ = 1.0f;
  double time_ = 0.0;
  double unscaledTime_ = 0.0;
  double realtime_ = 0.0;
  float fixedDeltaTime_ = 0.02f;
  double fixedTime_ = 0.0;
  float maximumDeltaTime_ = 1.0f / 3.0f;
  int captureFrameRate_ = 0;
  std::uint64_t frameCount_ = 0;
  bool inPhysicsStep_ = false;
};

}  // namespace engine
