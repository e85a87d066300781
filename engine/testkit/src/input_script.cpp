/*
 * Plays taps and drags by stepping one fixture frame after each press, move and release.
 */
#include "engine/testkit/input_script.h"

namespace engine::testkit {

InputDriver::InputDriver(EngineFixture& fixture) : fixture_(&fixture), input_(&Input::Install(fixture.Rt())) {}

std::uint64_t InputDriver::NextFrame() const { return fixture_->Rt().Time().FrameCount() + 1; }

void InputDriver::Tap(Vec2 p, int id) {
  Press(p, id);
  fixture_->StepFrames(1);
  Release(p, id);
  fixture_->StepFrames(1);
}

void InputDriver::Drag(Vec2 from, Vec2 to, int frames, int id) {
  Press(from, id);
  fixture_->StepFrames(1);
  // Zero or fewer frames still make one move, straight to the end; 4 frames land at 0.25, 0.5,
  // 0.75 and 1.
  const int steps = frames > 0 ? frames : 1;
  for (int i = 1; i <= steps; ++i) {
    Move(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)), id);
    fixture_->StepFrames(1);
  }
  Release(to, id);
  fixture_->StepFrames(1);
}

InputScript& InputDriver::Script() {
  // Created and set as the feed once; later calls return the same script.
  if (!script_) {
    script_ = std::make_shared<InputScript>();
    input_->SetFeed(script_);
  }
  return *script_;
}

}  // namespace engine::testkit
