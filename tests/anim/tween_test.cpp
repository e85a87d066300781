/*
 * Drives a TweenManager by hand and checks what its tweens write, when they finish and what their
 * callbacks may do. A tween is started with a setter that writes a local variable, time is passed
 * in through Advance, and the test then reads the local back. Advance takes two time steps, first
 * the scaled and then the unscaled one, and most tests pass the same value for both. The later
 * tests take the manager from a Runtime and let StepFrame drive it, which brings in transforms,
 * time scale and the lifetime of owners.
 */
#include "engine/anim/tween.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine {
namespace {

// Steps the manager as frames of equal length until `seconds` have passed or the tween
// finished; returns the frames stepped.
int StepUntilDone(TweenManager& m, TweenId id, float frame, float seconds) {
  int frames = 0;
  // The limit of one frame past `seconds` ends the loop even if the tween never finishes, so a
  // broken tween fails the test instead of hanging it.
  for (float t = 0.0f; t < seconds + frame && m.IsRunning(id); t += frame, ++frames) m.Advance(frame, frame);
  return frames;
}

struct LandingCase {
  const char* name;
  Ease ease;
  float duration, frame;
};

// 3.3 -> 0.1 is a pair for which 3.3 + (0.1 - 3.3) * 1 rounds to 0.0999999, so only a
// final step that sets the end value itself lands on 0.1.
constexpr float kFrom = 3.3f, kTo = 0.1f;

TEST(Tween, LandsExactlyOnItsEndValueWithAwkwardFrames) {
  // The frames mostly do not divide the duration: 0.5 / 0.0167 is about 29.9, so the 30th frame
  // overshoots. The last two rows cover a single frame longer than the whole tween and a duration
  // of exactly four frames.
  const LandingCase kCases[] = {
      {"linear 60 Hz", Ease::Linear, 0.5f, 0.0167f},
      {"out-back 60 Hz", Ease::OutBack, 0.5f, 0.0167f},
      {"in-out-sine 45 Hz", Ease::InOutSine, 0.25f, 1.0f / 45.0f},
      {"out-bounce one long frame", Ease::OutBounce, 0.3f, 0.7f},
      {"out-elastic exact frames", Ease::OutElastic, 0.5f, 0.125f},
  };
  for (const LandingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TweenManager m;
    // Neither end of the tween is -1, so a setter that was never called would show.
    float value = -1.0f;
    int completions = 0;
    const Tween tw = m.Value(kFrom, kTo, c.duration, [&](const float& v) { value = v; },
                             {.ease = c.ease, .onComplete = [&] { ++completions; }});
    // Twice the duration is only an upper limit. The frame count is later compared with the
    // rounded-up quotient, where 1e-4 is taken off first so that a division landing a hair above a
    // whole number does not demand one frame more.
    const int frames = StepUntilDone(m, tw.Id(), c.frame, c.duration * 2);
    EXPECT_EQ(value, kTo);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(m.IsRunning(tw.Id()));
    // It finished in the first frame that reached its duration, not a frame later.
    EXPECT_EQ(frames, static_cast<int>(std::ceil(c.duration / c.frame - 1e-4f)));
  }
}

TEST(Tween, FollowsItsEaseOrCurveOnTheWay) {
  TweenManager m;
  float eased = 0.0f, curved = 0.0f;
  m.Value(0.0f, 10.0f, 1.0f, [&](const float& v) { eased = v; }, {.ease = Ease::InQuad});
  // A curve that rises to 0.8 and ends there: progress is the curve's value, yet the
  // tween still ends on its end value.
  m.Value(0.0f, 10.0f, 1.0f, [&](const float& v) { curved = v; },
          {.curve = AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 0.8f)});
  // Halfway, InQuad gives 0.5 * 0.5 = 0.25 and so 2.5, while the curve has risen to 0.4 and gives
  // 4.
  m.Advance(0.5f, 0.5f);
  EXPECT_NEAR(eased, 2.5f, 1e-5f);
  EXPECT_NEAR(curved, 4.0f, 1e-5f);
  m.Advance(0.5f, 0.5f);
  // At the end the curve itself would give only 8; the finishing step writes the end value
  // regardless of it.
  EXPECT_EQ(eased, 10.0f);
  EXPECT_EQ(curved, 10.0f);
}

TEST(Tween, InterpolatesEveryValueType) {
  TweenManager m;
  Vec2 v2{0.0f};
  Vec3 v3{0.0f};
  Vec4 v4{0.0f};
  Color c;
  m.Value(Vec2(0, 0), Vec2(2, -4), 1.0f, [&](const Vec2& v) { v2 = v; });
  m.Value(Vec3(1, 1, 1), Vec3(3, 5, -1), 1.0f, [&](const Vec3& v) { v3 = v; });
  m.Value(Vec4(0), Vec4(4, 8, 12, 16), 1.0f, [&](const Vec4& v) { v4 = v; });
  m.Value(Color(1, 0, 0, 0), Color(0, 1, 0.5f, 1), 1.0f, [&](const Color& v) { c = v; });
  // A quarter of the way gives results that floats hold exactly, such as 1 + (5 - 1) * 0.25 = 2,
  // so the checks below can compare without a tolerance.
  m.Advance(0.25f, 0.25f);
  EXPECT_EQ(v2, Vec2(0.5f, -1.0f));
  EXPECT_EQ(v3, Vec3(1.5f, 2.0f, 0.5f));
  EXPECT_EQ(v4, Vec4(1, 2, 3, 4));
  EXPECT_EQ(c, Color(0.75f, 0.25f, 0.125f, 0.25f));
}

TEST(Tween, CancelStopsItWhereItIsWithoutCallback) {
  TweenManager m;
  float value = 0.0f;
  bool completed = false;
  const Tween tw = m.Value(0.0f, 1.0f, 1.0f, [&](const float& v) { value = v; },
                           {.onComplete = [&] { completed = true; }});
  m.Advance(0.4f, 0.4f);
  const float stopped = value;
  m.Cancel(tw.Id());
  EXPECT_FALSE(m.IsRunning(tw.Id()));
  // Two more seconds are far beyond the 0.6 s that were left, so a tween that was still alive
  // would have moved and completed by now.
  for (int i = 0; i < 5; ++i) m.Advance(0.4f, 0.4f);
  EXPECT_EQ(value, stopped);
  EXPECT_FALSE(completed);
  EXPECT_EQ(m.RunningCount(), 0u);
}

TEST(Tween, CancellingWhatIsGoneChangesNothing) {
  TweenManager m;
  float a = 0.0f, b = 0.0f;
  const TweenId done = m.Value(0.0f, 1.0f, 0.1f, [&](const float& v) { a = v; }).Id();
  m.Advance(0.2f, 0.2f);
  ASSERT_FALSE(m.IsRunning(done));
  const TweenId live = m.Value(0.0f, 1.0f, 1.0f, [&](const float& v) { b = v; }).Id();
  // Ids are never reused, so the finished id cannot reach the new tween.
  EXPECT_GT(live, done);
  // Cancel has to accept a finished id, the same id again, the null id and an id that was never
  // handed out, all without touching the live tween.
  m.Cancel(done);
  m.Cancel(done);
  m.Cancel(kNoTween);
  m.Cancel(live + 100);
  EXPECT_TRUE(m.IsRunning(live));
  EXPECT_FALSE(m.IsRunning(kNoTween));
  m.Advance(0.5f, 0.5f);
  EXPECT_NEAR(b, 0.5f, 1e-6f);
}

TEST(Tween, ChangesValuesAndCallsBackOnlyInsideAdvance) {
  TweenManager m;
  std::vector<std::string> log;
  float value = -1.0f;
  // With a duration of zero the tween is due at once, yet it still has to wait for Advance before
  // it sets anything or calls back.
  const Tween tw = m.Value(0.0f, 1.0f, 0.0f, [&](const float& v) { value = v; })
                       .OnComplete([&] {
                         log.push_back("complete");
                         // A tween started from a callback waits for the next step.
                         m.Value(0.0f, 1.0f, 0.0f, [&](const float&) { log.push_back("second set"); });
                       });
  EXPECT_EQ(value, -1.0f);
  EXPECT_TRUE(tw.IsRunning());
  m.Advance(0.0f, 0.0f);
  EXPECT_EQ(value, 1.0f);
  // The callback has already started the second tween, but its setter has not logged anything, so
  // the running Advance did not step it.
  EXPECT_EQ(log, std::vector<std::string>{"complete"});
  m.Advance(0.0f, 0.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"complete", "second set"}));
}

TEST(Tween, IsNotRunningInsideItsOwnCompletionAndCallbacksMayCancelOthers) {
  TweenManager m;
  float other = 0.0f;
  // Starts as true so that a completion that never ran fails the test too.
  bool runningInCallback = true;
  const TweenId otherId = m.Value(0.0f, 1.0f, 10.0f, [&](const float& v) { other = v; }).Id();
  // Declared before the tween because the callback captures it by reference. The id is assigned
  // once the tween has started, and the callback reads it only later, inside Advance.
  TweenId first = kNoTween;
  first = m.Value(0.0f, 1.0f, 0.1f, [](const float&) {})
              .OnComplete([&] {
                runningInCallback = m.IsRunning(first);
                m.Cancel(otherId);
              })
              .Id();
  m.Advance(0.2f, 0.2f);
  EXPECT_FALSE(runningInCallback);
  EXPECT_FALSE(m.IsRunning(otherId));
  // The test accepts whatever value the other tween had reached when it was cancelled and only
  // demands that it stays there. With a duration of 10 s it cannot have ended by itself.
  const float stopped = other;
  m.Advance(1.0f, 1.0f);
  EXPECT_EQ(other, stopped);
}

TEST(Tween, DelayHoldsTheStartAndReadsTheStartValueWhenItBegins) {
  TweenManager m;
  float target = 5.0f;
  // The start value comes from the getter and only the end value, 15, is fixed here.
  m.Start(1.0f, BindProperty<float>([&] { return target; }, [&](const float& v) { target = v; }, 15.0f),
          {.delay = 0.5f});
  m.Advance(0.3f, 0.3f);
  EXPECT_EQ(target, 5.0f);
  target = 7.0f;  // changed during the delay: the tween starts from here
  m.Advance(0.45f, 0.45f);  // 0.25 s into the tween
  // The frame crosses the end of the delay, and the rest of it counts: 0.3 + 0.45 - 0.5 = 0.25 s.
  // From 7 that gives 9; a start value read when the tween was created would have given 7.5.
  EXPECT_NEAR(target, 7.0f + 8.0f * 0.25f, 1e-5f);
}

TEST(Tween, ChoosesItsClockByIgnoreTimeScale) {
  TweenManager m;
  float scaled = 0.0f, unscaled = 0.0f;
  m.Value(0.0f, 1.0f, 1.0f, [&](const float& v) { scaled = v; });
  m.Value(0.0f, 1.0f, 1.0f, [&](const float& v) { unscaled = v; }, {.ignoreTimeScale = true});
  m.Advance(0.0f, 0.5f);  // time scale 0
  EXPECT_EQ(scaled, 0.0f);
  EXPECT_NEAR(unscaled, 0.5f, 1e-6f);
}

// Every cycle lasts one second. Ping-pong runs every second cycle backwards, so an even number of
// cycles ends on the start value and an odd number on the end value.
TEST(Tween, LoopsRestartOrPingPongAndEndOnTheMatchingEnd) {
  struct Case {
    const char* name;
    int loops;
    TweenLoop mode;
    float at1_25, end;  // value 1.25 s in, value after all cycles
  };
  const Case kCases[] = {
      {"restart x3", 3, TweenLoop::Restart, 0.25f, 1.0f},
      {"ping-pong x2", 2, TweenLoop::PingPong, 0.75f, 0.0f},
      {"ping-pong x3", 3, TweenLoop::PingPong, 0.75f, 1.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TweenManager m;
    float value = -1.0f;
    int completions = 0;
    const TweenId id = m.Value(0.0f, 1.0f, 1.0f, [&](const float& v) { value = v; },
                               {.loops = c.loops, .loop = c.mode, .onComplete = [&] { ++completions; }})
                           .Id();
    // One long step crosses a cycle boundary, and the 0.25 s left over must carry into the second
    // cycle: 0.25 after a restart, 0.75 on the way back.
    m.Advance(1.25f, 1.25f);
    EXPECT_NEAR(value, c.at1_25, 1e-6f);
    EXPECT_TRUE(m.IsRunning(id));
    // This brings the total to 4.25 s, past the longest case of three cycles. The completion must
    // have come once for the whole tween, neither per cycle nor again in the frames after the end.
    for (int i = 0; i < 10; ++i) m.Advance(0.3f, 0.3f);
    EXPECT_EQ(value, c.end);
    EXPECT_EQ(completions, 1);
  }
}

TEST(Tween, EndlessLoopNeverCompletes) {
  TweenManager m;
  bool completed = false;
  const TweenId id = m.Value(0.0f, 1.0f, 0.1f, [](const float&) {}, {.loops = -1, .onComplete = [&] {
                                                                       completed = true;
                                                                     }}).Id();
  // Five seconds make 50 cycles of 0.1 s; a negative loop count has no last one.
  for (int i = 0; i < 100; ++i) m.Advance(0.05f, 0.05f);
  EXPECT_TRUE(m.IsRunning(id));
  EXPECT_FALSE(completed);
}

TEST(Tween, AThrowingSetterDropsOnlyThatTween) {
  LogCapture logs;
  TweenManager m;
  float good = 0.0f;
  const TweenId bad = m.Value(0.0f, 1.0f, 1.0f, [](const float&) { throw std::runtime_error("boom"); }).Id();
  m.Value(0.0f, 1.0f, 1.0f, [&](const float& v) { good = v; });
  // The exception must not leave Advance. The failing tween is removed and its message logged, and
  // the tween started after it is still stepped in the same call.
  m.Advance(0.5f, 0.5f);
  EXPECT_FALSE(m.IsRunning(bad));
  EXPECT_NEAR(good, 0.5f, 1e-6f);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "boom"));
}

TEST(Tween, ACompletionThatThrowsAnythingIsOneErrorLineAndTheOthersGoOn) {
  LogCapture logs;
  TweenManager m;
  int completed = 0;
  TweenDesc throwing;
  // An int is not a std::exception, so a handler for that type alone would let it through.
  throwing.onComplete = [] { throw 42; };
  TweenDesc counting;
  counting.onComplete = [&] { ++completed; };
  m.Value(0.0f, 1.0f, 0.5f, [](const float&) {}, throwing);
  m.Value(0.0f, 1.0f, 0.5f, [](const float&) {}, counting);
  m.Advance(1.0f, 1.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(m.RunningCount(), 0u);
  EXPECT_EQ(logs.Count(LogLevel::Error), 1);
}

// ---- With a runtime: transforms, owners, the frame system ------------------------

class Marker : public ComponentBase<Marker> {};

class TweenRuntime : public ::testing::Test {
 protected:
  // Must stay above `tweens`, since members are initialised in declaration order and the reference
  // is taken from this runtime.
  Runtime rt;
  TweenManager& tweens = TweenManager::Of(rt);
};

TEST_F(TweenRuntime, IsTheRuntimesFrameSystemAndFollowsItsTimeScale) {
  EXPECT_EQ(&TweenManager::Of(rt), &tweens);
  float scaled = 0.0f, unscaled = 0.0f;
  bool unscaledDone = false;
  tweens.Value(0.0f, 1.0f, 0.5f, [&](const float& v) { scaled = v; });
  tweens.Value(0.0f, 1.0f, 0.5f, [&](const float& v) { unscaled = v; },
               {.ignoreTimeScale = true, .onComplete = [&] { unscaledDone = true; }});
  rt.SetTimeScale(0.5f);
  for (int i = 0; i < 30; ++i) rt.StepFrame(0.0167f);  // 0.501 s of real time
  EXPECT_TRUE(unscaledDone);
  EXPECT_EQ(unscaled, 1.0f);
  // Half speed gives 0.2505 s of scaled time, which is 0.501 of the 0.5 s duration, so the value
  // is about halfway while the unscaled tween is done.
  EXPECT_NEAR(scaled, 0.501f, 1e-3f);
}

TEST_F(TweenRuntime, TransformTweensEndExactlyOnTheirTargets) {
  SceneObject& parent = rt.CreateObject("parent");
  parent.Transform().SetPosition({10, 0, 0});
  parent.Transform().SetLocalScale(Vec3(2.0f));
  SceneObject& a = rt.CreateObject("a", &parent.Transform());
  SceneObject& b = rt.CreateObject("b", &parent.Transform());
  SceneObject& c = rt.CreateObject("c");

  // Move works in world space under a parent that is shifted and scaled by 2, so the position has
  // to be converted to local space. For x that is (13.3 - 10) / 2 = 1.65.
  tweens.Move(a.Transform(), {13.3f, 0.1f, -7.7f}, 0.5f, {.ease = Ease::OutBack});
  tweens.MoveLocal(b.Transform(), {3.3f, 0.1f, -7.7f}, 0.5f, {.ease = Ease::InOutCubic});
  tweens.Scale(c.Transform(), {0.1f, 0.1f, 0.1f}, 0.5f, {.ease = Ease::OutBounce});
  // Runs together with the MoveLocal on the same transform; tweens of different properties do not
  // replace each other.
  tweens.RotateLocal(b.Transform(), {0, 90, 0}, 0.5f);
  rt.StepFrame(0.25f);
  // Halfway: the local tween is at its mid point, the world tween relative to the parent.
  EXPECT_NEAR(b.Transform().LocalPosition().x, 1.65f, 1e-4f);
  EXPECT_NEAR(b.Transform().LocalEulerAngles().y, 45.0f, 1e-3f);
  for (int i = 0; i < 20; ++i) rt.StepFrame(0.0167f);

  // The world position is computed back through the parent and may round, hence the tolerance. The
  // local position and scale below are stored as set and must match exactly.
  EXPECT_NEAR(glm::distance(a.Transform().Position(), Vec3(13.3f, 0.1f, -7.7f)), 0.0f, 1e-5f);
  EXPECT_EQ(b.Transform().LocalPosition(), Vec3(3.3f, 0.1f, -7.7f));
  EXPECT_EQ(c.Transform().LocalScale(), Vec3(0.1f));
  EXPECT_NEAR(b.Transform().LocalEulerAngles().y, 90.0f, 1e-3f);
  EXPECT_EQ(tweens.RunningCount(), 0u);
}

TEST_F(TweenRuntime, DestroyedOwnerDropsItsTweensSilently) {
  SceneObject& moving = rt.CreateObject("moving");
  SceneObject& holder = rt.CreateObject("holder");
  bool completed = false;
  float value = 0.0f;
  // No owner is given here: a transform tween belongs to the object it moves, while a plain value
  // tween needs `.owner` to be tied to one.
  const TweenId move = tweens.Move(moving.Transform(), {1, 2, 3}, 1.0f, {.onComplete = [&] { completed = true; }}).Id();
  const TweenId owned = tweens.Value(0.0f, 1.0f, 1.0f, [&](const float& v) { value = v; },
                                     {.owner = holder.Handle(), .onComplete = [&] { completed = true; }})
                            .Id();
  rt.StepFrame(0.1f);
  rt.Destroy(moving);
  rt.Destroy(holder);
  rt.StepFrame(0.1f);  // destruction happens at the end of this frame
  // Read only after the frame that destroys the owners, because the tween may still be stepped
  // within that frame.
  const float last = value;
  // Two more seconds outlast both tweens, so a completion that was merely late would show up.
  for (int i = 0; i < 20; ++i) rt.StepFrame(0.1f);
  EXPECT_FALSE(tweens.IsRunning(move));
  EXPECT_FALSE(tweens.IsRunning(owned));
  EXPECT_FALSE(completed);
  EXPECT_EQ(value, last);
  EXPECT_EQ(tweens.RunningCount(), 0u);
}

TEST_F(TweenRuntime, AComponentOwnerEndsItsTweensWhenTheComponentAloneIsDestroyed) {
  SceneObject& host = rt.CreateObject("host");
  Marker& marker = host.AddComponent<Marker>();
  float value = 0.0f;
  // The owner is the component's own handle, not that of its object. The host stays alive, so only
  // the loss of the component can end this tween.
  const TweenId id = tweens.Value(0.0f, 1.0f, 1.0f, [&](const float& v) { value = v; },
                                  {.owner = marker.HandleAs<Marker>()}).Id();
  rt.StepFrame(0.1f);
  EXPECT_TRUE(tweens.IsRunning(id));
  rt.Destroy(marker);
  rt.StepFrame(0.1f);
  const float last = value;
  rt.StepFrame(0.1f);
  EXPECT_FALSE(tweens.IsRunning(id));
  EXPECT_EQ(value, last);
  EXPECT_LT(value, 1.0f);
}

TEST_F(TweenRuntime, CancelAllOfAnOwnerLeavesOthersRunning) {
  SceneObject& a = rt.CreateObject("a");
  SceneObject& b = rt.CreateObject("b");
  const TweenId a1 = tweens.Scale(a.Transform(), Vec3(2.0f), 1.0f).Id();
  const TweenId a2 = tweens.Value(0.0f, 1.0f, 1.0f, [](const float&) {}, {.owner = a.Handle()}).Id();
  const TweenId b1 = tweens.Scale(b.Transform(), Vec3(2.0f), 1.0f).Id();
  // Reaches both the Scale tween, tied to `a` through its transform, and the value tween that
  // names `a` as owner.
  tweens.CancelAll(a.Handle());
  EXPECT_FALSE(tweens.IsRunning(a1));
  EXPECT_FALSE(tweens.IsRunning(a2));
  EXPECT_TRUE(tweens.IsRunning(b1));
  rt.StepFrame(0.25f);
  // Cancelled before any frame was stepped, so the scale never left 1, while `b` has gone a
  // quarter of the way to 2.
  EXPECT_EQ(a.Transform().LocalScale(), Vec3(1.0f));
  EXPECT_NEAR(b.Transform().LocalScale().x, 1.25f, 1e-5f);
}

}  // namespace
}  // namespace engine
