#pragma once
// A stepped runtime with a main camera looking down at the origin, a scripted pointer and
// helpers to put colliders under it: what the stand and motion tests share.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "engine/math/euler.h"
#include "engine/physics/collider.h"
#include "engine/platform/input.h"
#include "engine/testkit/fixture.h"

namespace presentation_test {

using engine::Vec2;
using engine::Vec3;

/// Seconds per stepped frame: drag turns and tilts scale with it.
constexpr float kFrame = 0.02f;

class PointerTest : public ::testing::Test {
 protected:
  PointerTest() {
    fixture_.SetFrameTime(kFrame);
    input_ = &engine::Input::Install(Rt());
    engine::SceneObject& o = Rt().CreateObject("Main Camera");
    o.SetTag("MainCamera");
    o.Transform().SetPosition(Vec3(0.0f, 8.0f, -8.0f));
    o.Transform().SetRotation(engine::math::FacingRotation(-o.Transform().Position()));
    camera_ = &o.AddComponent<engine::gfx::Camera>();
  }

  engine::Runtime& Rt() { return fixture_.Rt(); }
  void Step(int frames = 1) { fixture_.StepFrames(frames); }

  /// The pointer goes down, moves or goes up, and a frame runs.
  void Press(Vec2 p) {
    input_->Enqueue(engine::InputEvent::Down(p));
    Step();
  }
  void Move(Vec2 p) {
    input_->Enqueue(engine::InputEvent::Move(p));
    Step();
  }
  void Release(Vec2 p) {
    input_->Enqueue(engine::InputEvent::Up(p));
    Step();
  }

  Vec2 Screen(const Vec3& world) const {
    const Vec3 s = camera_->WorldToScreen(world);
    return {s.x, s.y};
  }
  /// Where the camera sees the origin, and a point of empty sky above it.
  Vec2 Centre() const { return Screen(Vec3(0.0f)); }
  static Vec2 Sky() { return {270.0f, 930.0f}; }

  /// A flat box on `layer` around the origin, under Centre().
  engine::SceneObject& Slab(int layer, const char* name = "Slab") {
    engine::SceneObject& o = Rt().CreateObject(name);
    o.SetLayer(layer);
    o.Transform().SetPosition(Vec3(0.0f, -0.5f, 0.0f));
    o.AddComponent<engine::BoxCollider>(Vec3(4.0f, 1.0f, 4.0f));
    return o;
  }

  engine::testkit::EngineFixture fixture_;
  engine::Input* input_ = nullptr;
  engine::gfx::Camera* camera_ = nullptr;
};

}  // namespace presentation_test
