/*
 * Checks routines, delayed calls and events against a frame length of mostly 0.1 s. Host's
 * routines write to its trace when they start, resume or end, and its OnAfterUpdate adds "after",
 * which shows where in the frame a routine was resumed. Many entries carry the frame number after
 * an "@", so a test can tell in which frame a wait ended. The event tests at the end need no
 * runtime and invoke an Event directly.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/testkit/fixture.h"

using namespace engine;
using engine::testkit::EngineFixture;

namespace {

class Host : public ComponentBase<Host> {
 public:
  std::vector<std::string> trace;

  // Logs f0 as soon as the routine is started and one more entry for each frame after that. "done"
  // follows n frames after the start, since the last pass waits as well.
  Routine Frames(int n) {
    for (int i = 0; i < n; ++i) {
      trace.push_back("f" + std::to_string(i));
      co_await NextFrame();
    }
    trace.push_back("done");
  }
  Routine Timed(float s) {
    co_await Seconds(s);
    trace.push_back("timed@" + std::to_string(Time().FrameCount()));
  }
  Routine RealTimed(float s) {
    co_await RealSeconds(s);
    trace.push_back("real@" + std::to_string(Time().FrameCount()));
  }
  // The flag is read through the pointer each time the condition is tested, so the caller's
  // variable has to outlive the wait.
  Routine WaitFlag(const bool* flag) {
    co_await Until([flag] { return *flag; });
    trace.push_back("flag@" + std::to_string(Time().FrameCount()));
  }
  Routine Child() {
    trace.push_back("child-start");
    co_await NextFrame();
    trace.push_back("child-end");
  }
  Routine Instant() {
    trace.push_back("instant");
    // Makes this a coroutine although it waits for nothing, so a parent can await it like any
    // other.
    co_return;
  }
  Routine Parent() {
    trace.push_back("parent-start");
    co_await Child();
    trace.push_back("parent-after-child");
    co_await Instant();
    trace.push_back("parent-end");
  }
  Routine EndOfFrameThenFrame() {
    co_await EndOfFrame();
    trace.push_back("eof@" + std::to_string(Time().FrameCount()));
  }
  void OnAfterUpdate() override { trace.push_back("after"); }
};

// The fixture must stay declared before host: members are initialized in order, and host is
// created in the fixture's runtime, which also owns it.
struct Rig {
  EngineFixture f{{.frameTime = 0.1f}};
  Host& host = f.Rt().CreateObject("host").AddComponent<Host>();
};

TEST(Routines, RunToFirstAwaitThenOncePerFrame) {
  Rig r;
  r.host.StartRoutine("_Frames", r.host.Frames(2));
  EXPECT_EQ(r.host.trace, (std::vector<std::string>{"f0"}));
  r.f.StepFrames(1);
  EXPECT_EQ(r.host.trace, (std::vector<std::string>{"f0", "f1", "after"}))
      << "resumed after the per-frame callbacks and before the after-update callbacks";
  r.f.StepFrames(1);
  EXPECT_EQ(r.host.trace.back(), "after");
  // The trace is now f0, f1, after, done, after, so the routine ended in the second frame, again
  // ahead of the after-update callback.
  EXPECT_EQ(r.host.trace[3], "done");
  EXPECT_FALSE(r.host.IsRoutineRunning("_Frames"));
}

TEST(Routines, TimeWaitsScaledAndReal) {
  Rig r;
  r.f.Rt().SetTimeScale(0.5f);
  r.host.StartRoutine(r.host.Timed(0.25f));      // 0.05 scaled per frame: due at frame 5
  r.host.StartRoutine(r.host.RealTimed(0.25f));  // 0.1 real per frame: due at frame 3
  r.f.StepFrames(6);
  std::vector<std::string> waits;
  for (auto& t : r.host.trace)
    if (t != "after") waits.push_back(t);
  // The real wait was started second but ends first: it passes 0.25 s at 0.3 s in frame 3, while
  // scaled time reaches 0.25 s in frame 5.
  EXPECT_EQ(waits, (std::vector<std::string>{"real@3", "timed@5"}));
}

TEST(Routines, UntilAndEndOfFrame) {
  Rig r;
  bool flag = false;
  r.host.StartRoutine(r.host.WaitFlag(&flag));
  r.f.StepFrames(2);
  // Changed between frames 2 and 3, so the condition is first found true in frame 3.
  flag = true;
  r.f.StepFrames(1);
  r.host.StartRoutine(r.host.EndOfFrameThenFrame());
  r.f.StepFrames(1);
  std::vector<std::string> waits;
  for (auto& t : r.host.trace)
    if (t != "after") waits.push_back(t);
  EXPECT_EQ(waits, (std::vector<std::string>{"flag@3", "eof@4"}));
  // End-of-frame work comes after the after-update callback of the same frame.
  EXPECT_EQ(r.host.trace.back(), "eof@4");
}

TEST(Routines, AwaitingAChildResumesWhenItEnds) {
  Rig r;
  r.host.StartRoutine("_Parent", r.host.Parent());
  // Starting the parent runs on into the child without a frame in between, up to the child's
  // NextFrame.
  EXPECT_EQ(r.host.trace, (std::vector<std::string>{"parent-start", "child-start"}));
  r.f.StepFrames(1);
  std::vector<std::string> expected{"parent-start", "child-start", "child-end", "parent-after-child", "instant",
                                    "parent-end", "after"};
  EXPECT_EQ(r.host.trace, expected) << "a synchronous child lets the parent go straight on";
  EXPECT_EQ(r.f.Rt().RunningRoutineCount(), 0u);
}

TEST(Routines, StopByNameDisableDeactivateDestroy) {
  struct Case {
    const char* what;
    bool expectRunning;
    void (*act)(Host&);
  };
  // Disabling the component is the one case that leaves the routine running. The object itself
  // going inactive, directly or through its parent, ends it.
  const Case cases[] = {
      {"stop by name", false, [](Host& h) { h.StopRoutine("_Frames"); }},
      {"disable component", true, [](Host& h) { h.SetEnabled(false); }},
      {"deactivate object", false, [](Host& h) { h.Object().SetActive(false); }},
      {"deactivate parent", false,
       [](Host& h) { h.Object().Transform().Parent()->Object().SetActive(false); }},
      {"stop all", false, [](Host& h) { h.StopAllRoutines(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFixture f{{.frameTime = 0.1f}};
    SceneObject& parent = f.Rt().CreateObject("parent");
    Host& h = f.Rt().CreateObject("h", &parent.Transform()).AddComponent<Host>();
    h.StartRoutine("_Frames", h.Frames(100));
    f.StepFrames(2);
    c.act(h);
    // Measured after the action, so what follows is the work of the next two frames.
    const auto before = h.trace.size();
    f.StepFrames(2);
    EXPECT_EQ(h.IsRoutineRunning("_Frames"), c.expectRunning);
    std::size_t resumed = 0;
    // Entries of Frames begin with 'f' and those of OnAfterUpdate with 'a'. The routine has 100
    // frames to go, so if it still runs, two frames add exactly two.
    for (std::size_t i = before; i < h.trace.size(); ++i) resumed += h.trace[i][0] == 'f';
    EXPECT_EQ(resumed, c.expectRunning ? 2u : 0u);
  }
}

TEST(Routines, DestroyedHostStopsItsRoutines) {
  EngineFixture f{{.frameTime = 0.1f}};
  Host& h = f.Rt().CreateObject("h").AddComponent<Host>();
  h.StartRoutine("_Frames", h.Frames(100));
  f.Rt().Destroy(h.Object());
  f.StepFrames(3);
  EXPECT_EQ(f.Rt().RunningRoutineCount(), 0u);
}

TEST(Routines, NotStartedOnInactiveObject) {
  LogCapture capture;
  EngineFixture f;
  Host& h = f.Rt().CreateObject("h").AddComponent<Host>();
  h.Object().SetActive(false);
  // 0 is the id for a routine that was not started. The trace stays empty because calling Frames
  // only makes the routine; its body begins in StartRoutine.
  EXPECT_EQ(h.StartRoutine("_Frames", h.Frames(3)), 0u);
  EXPECT_TRUE(h.trace.empty());
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "not active"));
}

class Caller : public ComponentBase<Caller> {
 public:
  std::vector<std::string> calls;
};

TEST(DelayedCalls, RunWhenDueInOrderAndSurviveDisable) {
  EngineFixture f{{.frameTime = 0.1f}};
  Caller& c = f.Rt().CreateObject("c").AddComponent<Caller>();
  // Scheduled first but due later, so the order of the results comes from the due times: 0.15 s is
  // passed in frame 2 and 0.35 s in frame 4.
  c.ScheduleCall("_Late", 0.35f, [&] { c.calls.push_back("late@" + std::to_string(c.Time().FrameCount())); });
  c.ScheduleCall("_Early", 0.15f, [&] { c.calls.push_back("early@" + std::to_string(c.Time().FrameCount())); });
  c.SetEnabled(false);
  EXPECT_TRUE(c.IsCallPending("_Late"));
  f.StepFrames(5);
  EXPECT_EQ(c.calls, (std::vector<std::string>{"early@2", "late@4"}));
  EXPECT_FALSE(c.IsCallPending("_Late"));
}

TEST(DelayedCalls, CancelledByNameOrDestructionAndCancelIsIdempotent) {
  EngineFixture f{{.frameTime = 0.1f}};
  Caller& c = f.Rt().CreateObject("c").AddComponent<Caller>();
  int stopWater = 0, other = 0;
  c.ScheduleCall("_StopWater", 0.2f, [&] { ++stopWater; });
  c.ScheduleCall("_Other", 0.2f, [&] { ++other; });
  // Cancelling the same name twice, or one that was never scheduled, does nothing and leaves
  // "_Other" pending.
  c.CancelCall("_StopWater");
  c.CancelCall("_StopWater");
  c.CancelCall("_Unknown");
  f.StepFrames(3);
  EXPECT_EQ(stopWater, 0);
  EXPECT_EQ(other, 1);

  Caller& d = f.Rt().CreateObject("d").AddComponent<Caller>();
  int fired = 0;
  d.ScheduleCall("_Done", 0.25f, [&] { ++fired; });
  // Destroyed before the call is due at 0.25 s; the three frames reach 0.3 s, so a call that
  // survived its component would have fired.
  f.Rt().Destroy(d.Object());
  f.StepFrames(3);
  EXPECT_EQ(fired, 0);
}

TEST(DelayedCalls, RepeatingUntilCancelled) {
  EngineFixture f{{.frameTime = 0.1f}};
  Caller& c = f.Rt().CreateObject("c").AddComponent<Caller>();
  int n = 0;
  c.ScheduleRepeating("_Tick", 0.1f, 0.2f, [&] { ++n; });
  f.StepFrames(6);  // due at 0.1, 0.3, 0.5
  EXPECT_EQ(n, 3);
  c.CancelCall("_Tick");
  // These frames run on to 1.0 s, past the next calls at 0.7 and 0.9 s.
  f.StepFrames(4);
  EXPECT_EQ(n, 3);
}

TEST(Events, ListenersChangingDuringInvoke) {
  Event<int> e;
  std::vector<int> seen;
  ListenerId second = 0;
  // Captures second by reference, since its id is known only after the next AddListener.
  e.AddListener([&](int v) {
    seen.push_back(v);
    e.RemoveListener(second);
    e.AddListener([&](int w) { seen.push_back(100 + w); });
  });
  second = e.AddListener([&](int v) { seen.push_back(-v); });
  e.Invoke(1);
  // The second listener is removed before its turn and not called, and the one just added waits
  // for the next Invoke.
  EXPECT_EQ(seen, (std::vector<int>{1}));
  seen.clear();
  e.Invoke(2);
  // The listener added in the first round now gives 100 + 2. The one added in this round waits,
  // and removing the second listener again does no harm.
  EXPECT_EQ(seen, (std::vector<int>{2, 102}));
}

TEST(Events, ThrowingListenerLeavesTheEventConsistent) {
  Event<> e;
  int calls = 0;
  ListenerId thrower = e.AddListener([] { throw std::runtime_error("listener"); });
  e.AddListener([&] { ++calls; });
  // Unlike a component's callback, a listener's exception reaches the caller, and the listeners
  // after it are not called in that round.
  EXPECT_THROW(e.Invoke(), std::runtime_error);
  e.RemoveListener(thrower);
  EXPECT_EQ(e.ListenerCount(), 1u);
  e.Invoke();
  EXPECT_EQ(calls, 1);
}

}  // namespace
