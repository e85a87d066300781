#pragma once
// Frame systems: engine services (physics world, input, renderer, tweens) that the
// runtime calls at fixed points of every frame. See docs/architecture.md for the order.

namespace engine {

class Runtime;

class FrameSystem {
 public:
  virtual ~FrameSystem() = default;
  /// After time advanced, before scene work (phase 1).
  virtual void OnFrameBegin(Runtime&) {}
  /// Every fixed step, after the components' OnPhysicsStep (phase 3).
  virtual void OnPhysicsWorldStep(Runtime&, float /*fixedDeltaSeconds*/) {}
  /// Input sampling and UI event dispatch (phase 4).
  virtual void OnInput(Runtime&) {}
  /// After OnFrame, routines and delayed calls, before OnAfterUpdate (phase 5).
  virtual void OnUpdate(Runtime&) {}
  /// Rendering (phase 7).
  virtual void OnRender(Runtime&) {}
  /// After end-of-frame routines and deferred destruction (phase 8).
  virtual void OnFrameEnd(Runtime&) {}
  /// Systems of equal order run in the order they were added; lower first.
  virtual int Order() const { return 0; }
};

}  // namespace engine
