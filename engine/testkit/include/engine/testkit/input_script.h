#pragma once
// Scripted pointer and key input for tests on the engine fixture. Events go to the
// runtime's Input (installed on first use) and take effect in the next stepped frame, the
// way a window's events between two frames do.
#include <memory>

#include "engine/platform/input.h"
#include "engine/testkit/fixture.h"

namespace engine::testkit {

class InputDriver {
 public:
  explicit InputDriver(EngineFixture& fixture);

  Input& GetInput() { return *input_; }
  /// The frame count the next StepFrames will run first.
  std::uint64_t NextFrame() const;

  // Queued for the next frame; nothing is stepped.
  void Press(Vec2 p, int id = 0) { input_->Enqueue(InputEvent::Down(p, id)); }
  void Move(Vec2 p, int id = 0) { input_->Enqueue(InputEvent::Move(p, id)); }
  void Release(Vec2 p, int id = 0) { input_->Enqueue(InputEvent::Up(p, id)); }
  void KeyDown(Key k) { input_->Enqueue(InputEvent::KeyDown(k)); }
  void KeyUp(Key k) { input_->Enqueue(InputEvent::KeyUp(k)); }

  /// Press and step one frame, release and step one frame.
  void Tap(Vec2 p, int id = 0);
  /// Press and step; move to `to` in `frames` equal steps, one frame each; release and step.
  void Drag(Vec2 from, Vec2 to, int frames, int id = 0);
  /// A script fed to Input by frame number (absolute, see NextFrame()).
  InputScript& Script();

 private:
  EngineFixture* fixture_;
  Input* input_;
  std::shared_ptr<InputScript> script_;
};

}  // namespace engine::testkit
