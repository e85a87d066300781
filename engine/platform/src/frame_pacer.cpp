/*
 * Computes how long to wait after each frame to hold a target frame rate.
 */
#include "engine/platform/frame_pacer.h"

namespace engine {

double FramePacer::AfterFrame(double now, int targetFrameRate) {
  if (targetFrameRate <= 0) {
    started_ = false;
    return 0.0;
  }
  const double period = 1.0 / static_cast<double>(targetFrameRate);
  if (!started_ || targetFrameRate != rate_) {
    started_ = true;
    rate_ = targetFrameRate;
    nextStart_ = now + period;
    return 0.0;
  }
  // A late frame restarts the schedule from now, so lost time is not made up by a burst of short
  // frames.
  if (now >= nextStart_) {
    nextStart_ = now + period;
    return 0.0;
  }
  const double wait = nextStart_ - now;
  // Advances from the planned start, not from now, so small timing errors do not add up. At 50
  // frames per second, with starts planned for 1.02, a call at 1.005 returns 0.015 and plans 1.04.
  nextStart_ += period;
  return wait;
}

}  // namespace engine
