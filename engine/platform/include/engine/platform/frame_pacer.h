#pragma once
// Paces a real-time frame loop to a target frame rate: after each frame it says how long to
// wait before the next one starts, so a window that could run at 150 frames per second runs at
// the rate the game asks for and leaves the processor idle in between. Time is an input, so the
// schedule is tested with made-up times. The headless and stepped runs use a fixed step instead.

namespace engine {

class FramePacer {
 public:
  /// Call once per frame, after its work, with a monotonic time in seconds. Returns the seconds
  /// to wait before starting the next frame (0: at once). targetFrameRate <= 0 paces nothing.
  /// Frames start on a fixed schedule of 1/rate; a frame that overran its slot starts the next
  /// at once and the schedule restarts from then, so a stall is never followed by a burst.
  double AfterFrame(double now, int targetFrameRate);

  /// Forgets the schedule (after a pause, say): the next frame starts a fresh one.
  void Reset() { started_ = false; }

 private:
  bool started_ = false;
  double nextStart_ = 0.0;
  int rate_ = 0;
};

}  // namespace engine
