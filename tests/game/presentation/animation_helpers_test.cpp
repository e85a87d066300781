// The animation controller as the presentation helpers use it: a state that loops, its speed
// from the "Speed" parameter, LoopCounter stopping the controller after its loops, transitions
// on triggers, refused parameter names; the pointer picture that removes itself.
#include <gtest/gtest.h>

#include "engine/anim/animation_controller.h"
#include "engine/core/check.h"
#include "engine/core/transform.h"
#include "engine/testkit/fixture.h"
#include "game/presentation/loop_counter.h"
#include "game/presentation/mouse_pointer.h"

namespace {

using engine::AnimationController;
using namespace Tessarin::Platforms::Mobile::MouseView;
using Animations::LoopCounter;
using Animations::Speed;

// A 0.5 s looping "Wiggle" that moves the object from x 0 to 1, and an "Idle" state.
AnimationController& AddController(engine::SceneObject& o, std::shared_ptr<LoopCounter> counter = nullptr) {
  auto& c = o.AddComponent<AnimationController>();
  c.settings.parameters = {{"Speed", engine::AnimatorParameterType::Float, 1.0f},
                           {"Down", engine::AnimatorParameterType::Trigger, 0.0f}};
  engine::AnimatorState wiggle{.name = "Wiggle",
                               .clip = {.length = 0.5f, .loop = true,
                                        .curves = {{"", engine::AnimatedProperty::PositionX, engine::AnimationCurve::Linear(0, 0, 0.5f, 1)}}},
                               .speed = 1.0f, .speedParameter = "Speed", .behaviours = {}};
  if (counter) wiggle.behaviours.push_back(counter);
  c.settings.states = {wiggle, {.name = "Idle", .clip = {.length = 1.0f, .loop = false, .curves = {}}, .speed = 1.0f,
                                .speedParameter = "", .behaviours = {}}};
  c.settings.transitions = {{.from = "Wiggle", .to = "Idle", .conditions = {{"Down", engine::AnimatorCondition::Mode::If, 0}},
                             .exitTime = std::nullopt}};
  return c;
}

class AnimationHelpers : public ::testing::Test {
 protected:
  // Frames of 1/16 s: a 0.5 s pass is exactly 8 frames.
  engine::testkit::EngineFixture fixture{{.frameTime = 0.0625f}};
  // Built inactive, so that creation runs on the finished configuration, as in a loaded scene.
  engine::SceneObject& Inactive(const char* name) {
    engine::SceneObject& o = Rt().CreateObject(name);
    o.SetActive(false);
    return o;
  }
  engine::Runtime& Rt() { return fixture.Rt(); }
};

TEST_F(AnimationHelpers, LoopCounterStopsTheControllerOnceTheStateLoopedItsLimit) {
  auto counter = std::make_shared<LoopCounter>();
  counter->_animationNameToCount = "Wiggle";
  EXPECT_EQ(counter->_countLimit, 3);
  engine::SceneObject& o = Inactive("Pointer");
  AnimationController& c = AddController(o, counter);
  o.SetActive(true);
  // Three loops of 0.5 s are 24 frames; the controller stops in the frame the normalised time
  // reaches 3.
  for (int frame = 1; frame <= 23; ++frame) {
    fixture.StepFrames(1);
    ASSERT_TRUE(c.Enabled()) << "stopped after " << frame << " frames";
  }
  fixture.StepFrames(1);
  EXPECT_FALSE(c.Enabled());
  EXPECT_NEAR(c.CurrentStateInfo().normalizedTime, 3.0f, 1e-3f);
  const float x = o.Transform().LocalPosition().x;
  fixture.StepFrames(5);
  EXPECT_EQ(o.Transform().LocalPosition().x, x) << "a stopped controller moves nothing";

  // A counter for another state never stops this one.
  auto other = std::make_shared<LoopCounter>();
  other->_animationNameToCount = "Idle";
  other->_countLimit = 1;
  engine::SceneObject& o2 = Inactive("Other");
  AnimationController& d = AddController(o2, other);
  o2.SetActive(true);
  fixture.StepFrames(40);
  EXPECT_TRUE(d.Enabled());
}

TEST_F(AnimationHelpers, SpeedSetsTheParameterTheStatePlaysAt) {
  engine::SceneObject& o = Inactive("Animated");
  AnimationController& c = AddController(o);
  Speed& speed = o.AddComponent<Speed>();
  speed.settings._startSpeed = 2.0f;
  o.SetActive(true);
  fixture.StepFrames(1);
  EXPECT_FLOAT_EQ(speed.GetSpeed(123.0f), 2.0f) << "the start speed, whatever the argument";
  EXPECT_FLOAT_EQ(c.GetFloat(Speed::_SpeedNameHash), 2.0f);
  const float before = c.CurrentStateInfo().normalizedTime;
  fixture.StepFrames(1);
  EXPECT_NEAR(c.CurrentStateInfo().normalizedTime - before, 2.0f * 0.0625f / 0.5f, 1e-4f);
  speed.SetSpeed(0.0f);
  const float held = c.CurrentStateInfo().normalizedTime;
  fixture.StepFrames(3);
  EXPECT_FLOAT_EQ(c.CurrentStateInfo().normalizedTime, held);

  // Without a controller the helper says so once and reads 0.
  engine::LogCapture log;
  engine::ScopedCheckHandler quiet([](const engine::CheckFailure&) {});
  Speed& lone = Rt().CreateObject("Lone").AddComponent<Speed>();
  fixture.StepFrames(1);
  EXPECT_EQ(lone.GetSpeed(0.0f), 0.0f);
}

TEST_F(AnimationHelpers, TriggersTakeTransitionsOnceAndUnknownParametersAreRefused) {
  engine::SceneObject& o = Rt().CreateObject("Animated");
  AnimationController& c = AddController(o);
  fixture.StepFrames(2);
  EXPECT_TRUE(c.CurrentStateInfo().IsName("Wiggle"));
  c.SetTrigger(MousePointer::KEY_Down);
  fixture.StepFrames(1);
  EXPECT_TRUE(c.CurrentStateInfo().IsName("Idle"));
  EXPECT_FALSE(c.GetBool("Down")) << "the transition used up the trigger";

  std::vector<std::string> refused;
  engine::ScopedCheckHandler record([&](const engine::CheckFailure& f) { refused.push_back(f.message); });
  c.SetFloat("Spede", 3.0f);
  EXPECT_EQ(c.GetFloat("Spede"), 0.0f);
  c.Play("Nowhere");
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_NE(refused[0].find("'Animated' has no parameter"), std::string::npos) << refused[0];
  EXPECT_NE(refused[2].find("no state 'Nowhere'"), std::string::npos) << refused[2];
  EXPECT_TRUE(c.CurrentStateInfo().IsName("Idle"));
}

TEST_F(AnimationHelpers, APointerPictureRemovesItselfWhenCreated) {
  engine::SceneObject& o = Rt().CreateObject("MousePointer");
  MousePointer& p = o.AddComponent<MousePointer>();
  EXPECT_EQ(p.settings._dampFactor, 9999999.0f);
  EXPECT_FALSE(p.Enabled()) << "disabled at creation";
  const auto handle = o.Handle();
  fixture.StepFrames(1);
  EXPECT_FALSE(handle.IsAlive());
}

}  // namespace
