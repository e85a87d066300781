/*
 * Checks when components get their callbacks and what becomes of objects that are switched off,
 * copied, searched for or destroyed. Recorder components write "label:Callback" entries to the
 * fixture's shared log. The tests step frames of a fixed length and compare the entries, often
 * clearing the log first so that setup calls do not count. Small local components act from inside
 * OnFrame, where the engine has to cope with destruction, exceptions and new objects in the middle
 * of a frame.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/testkit/fixture.h"

using namespace engine;
using engine::testkit::CallLog;
using engine::testkit::EngineFixture;
using engine::testkit::Filter;
using engine::testkit::Recorder;

namespace {

// The colon ends the label, so asking for "v" would not bring in the entries of "vc".
CallLog Calls(const EngineFixture& f, const std::string& label) { return Filter(*f.Log(), label + ":"); }

TEST(Lifecycle, FirstFrameOrderWithinAndAcrossFrames) {
  // Two steps use 0.04 s of the first frame and leave 0.01 s in the accumulator, which is why the
  // second frame gets three.
  EngineFixture f({.frameTime = 0.05f});  // 0.05 s per frame: 2 or 3 physics steps
  f.RecordedObject("a");
  CallLog expectedCreate{"a:OnCreate", "a:OnEnable"};
  EXPECT_EQ(*f.Log(), expectedCreate) << "creation and enable run when a live object gets its component";
  f.Log()->clear();

  f.StepFrames(1);
  // 0.05 s holds two whole 0.02 s steps; the first frame callback precedes both.
  const CallLog frame1{"a:OnFirstFrame", "a:OnPhysicsStep", "a:OnPhysicsStep", "a:OnFrame", "a:OnAfterUpdate"};
  EXPECT_EQ(*f.Log(), frame1);
  f.Log()->clear();

  f.StepFrames(1);  // accumulator 0.01 + 0.05 = 0.06: three steps
  const CallLog frame2{"a:OnPhysicsStep", "a:OnPhysicsStep", "a:OnPhysicsStep", "a:OnFrame", "a:OnAfterUpdate"};
  EXPECT_EQ(*f.Log(), frame2);
}

TEST(Lifecycle, PhysicsStepsPerFrameFollowTheAccumulator) {
  struct Case {
    float frameTime;
    int frames;
    int expectedSteps;
  };
  // The total is what has to come out: 10 frames of 0.01 s make 0.1 s, or 5 steps of 0.02 s. One
  // frame of 1 s is cut to 0.333 s, which holds 16 whole steps.
  constexpr Case cases[] = {
      {0.01f, 10, 5},   // 0..1 steps per frame
      {0.02f, 10, 10},  // exactly one
      {0.05f, 4, 10},   // two or three
      {1.0f, 1, 16},    // capped at the maximum frame delta of 1/3 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameTime);
    // A fresh fixture for each case, so that no time left in one accumulator counts towards the
    // next.
    EngineFixture f({.frameTime = c.frameTime});
    f.RecordedObject("a");
    f.StepFrames(c.frames);
    int steps = 0;
    // The comparison adds 1 for a physics step and 0 for other entries.
    for (const auto& l : *f.Log()) steps += l == "a:OnPhysicsStep";
    EXPECT_EQ(steps, c.expectedSteps);
  }
}

// A capture frame rate makes every frame exactly 1 / fps long, whatever the host passes and
// beyond the usual cap; physics still catches up at most the cap's worth of steps per frame.
TEST(Lifecycle, ACaptureFrameRateFixesTheFrameLength) {
  EngineFixture f({.frameTime = 0.01f});
  f.RecordedObject("a");
  // From here each frame is 1 s long, although the fixture goes on passing 0.01 s.
  f.Rt().SetCaptureFrameRate(1);
  EXPECT_EQ(f.Rt().Time().CaptureFrameRate(), 1);
  f.StepFrames(3);
  EXPECT_DOUBLE_EQ(f.Rt().Time().Time(), 3.0);
  EXPECT_FLOAT_EQ(f.Rt().Time().DeltaTime(), 1.0f);
  int steps = 0;
  for (const auto& l : *f.Log()) steps += l == "a:OnPhysicsStep";
  // The first 0.3333 s hold 16 steps and leave 0.0133 s. That makes 0.3467 s in the second frame,
  // 17 steps with 0.0067 s left, and 0.34 s in the third, 17 again.
  EXPECT_EQ(steps, 50) << "a third of a second of steps per frame: 16, 17, 17";
  f.Rt().SetCaptureFrameRate(0);
  f.StepFrames(1);
  EXPECT_FLOAT_EQ(f.Rt().Time().DeltaTime(), 0.01f) << "time is the host's again";
}

TEST(Lifecycle, ObjectCreatedInactiveGetsCallbacksWhenActivated) {
  EngineFixture f;
  SceneObject& o = f.Rt().CreateObject("a");
  // Switched off before the component is added; on an active object AddComponent would run
  // OnCreate and OnEnable at once.
  o.SetActive(false);
  o.AddComponent<Recorder>(f.Log(), "a");
  f.StepFrames(2);
  EXPECT_TRUE(f.Log()->empty());

  o.SetActive(true);
  // Both calls run inside SetActive, before any frame is stepped.
  EXPECT_EQ(*f.Log(), (CallLog{"a:OnCreate", "a:OnEnable"}));
  f.Log()->clear();
  o.SetActive(false);
  EXPECT_EQ(*f.Log(), (CallLog{"a:OnDisable"}));
  f.Log()->clear();
  f.StepFrames(1);
  EXPECT_TRUE(f.Log()->empty()) << "an inactive object gets no frame callbacks";
  // The object was switched off again before it saw a frame, so its OnFirstFrame is still owed. It
  // comes once, after the new OnEnable, and OnCreate is not repeated.
  o.SetActive(true);
  f.StepFrames(1);
  EXPECT_EQ(Calls(f, "a").front(), "a:OnEnable");
  EXPECT_EQ(std::count(f.Log()->begin(), f.Log()->end(), "a:OnFirstFrame"), 1);
}

TEST(Lifecycle, DisabledComponentStillCreatedButNotEnabled) {
  EngineFixture f;
  SceneObject& o = f.Rt().CreateObject("a");
  o.SetActive(false);
  auto& r = o.AddComponent<Recorder>(f.Log(), "a");
  // Disabled while the object is still inactive. Activation then runs OnCreate, which depends on
  // the object, but holds back OnEnable and the frame callbacks, which also need the component
  // enabled.
  r.SetEnabled(false);
  o.SetActive(true);
  EXPECT_EQ(*f.Log(), (CallLog{"a:OnCreate"}));
  f.StepFrames(1);
  EXPECT_EQ(*f.Log(), (CallLog{"a:OnCreate"}));
  r.SetEnabled(true);
  f.StepFrames(1);
  EXPECT_EQ(Filter(*f.Log(), "a:OnFirst"), (CallLog{"a:OnFirstFrame"}));
}

TEST(Lifecycle, ParentDeactivationReachesOnlyActiveDescendants) {
  EngineFixture f;
  SceneObject& parent = f.RecordedObject("p");
  SceneObject& child = f.RecordedObject("c", &parent.Transform());
  SceneObject& off = f.RecordedObject("off", &parent.Transform());
  // Its own flag is now false, so switching the parent off and on changes nothing for it and logs
  // nothing.
  off.SetActive(false);
  f.Log()->clear();
  parent.SetActive(false);
  EXPECT_EQ(*f.Log(), (CallLog{"p:OnDisable", "c:OnDisable"}));
  // ActiveInTree takes the parents into account, while ActiveFlag keeps the object's own setting.
  // The kept flag is what brings the child back with its parent.
  EXPECT_FALSE(child.ActiveInTree());
  EXPECT_TRUE(child.ActiveFlag());
  f.Log()->clear();
  parent.SetActive(true);
  EXPECT_EQ(*f.Log(), (CallLog{"p:OnEnable", "c:OnEnable"}));
}

// Destroys its target from inside OnFrame. Once the target is gone Get returns null, so later
// frames do nothing and the recorded flag stays as it was.
class Destroyer : public ComponentBase<Destroyer> {
 public:
  Ref<SceneObject> target;
  // True if the target was still alive right after Destroy returned.
  bool destroyedAtCall = false;
  void OnFrame() override {
    if (SceneObject* t = target.Get()) {
      GetRuntime().Destroy(*t);
      destroyedAtCall = target.IsAlive();
    }
  }
};

TEST(Lifecycle, DestroyDuringCallbackIsDeferredToEndOfFrame) {
  EngineFixture f;
  SceneObject& victim = f.RecordedObject("v");
  SceneObject& child = f.RecordedObject("vc", &victim.Transform());
  // Taken while the child exists. After the frame the plain references to victim and child dangle,
  // and these handles are what can still be asked.
  const Ref<SceneObject> childRef = child.Handle();
  auto& d = f.Rt().CreateObject("d").AddComponent<Destroyer>();
  d.target = victim.Handle();
  f.RecordedObject("late");  // after the destroyer in the frame list
  f.Log()->clear();

  f.StepFrames(1);
  EXPECT_TRUE(d.destroyedAtCall) << "the object lives until the end of the frame";
  const CallLog& log = *f.Log();
  // The victim still gets this frame's callbacks, then is disabled and destroyed at the end.
  auto pos = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
  // The last recorder's OnAfterUpdate comes before the victim's OnDisable, so the destruction
  // waits until the update callbacks of the frame are through.
  EXPECT_LT(pos("late:OnAfterUpdate"), pos("v:OnDisable"));
  EXPECT_LT(pos("v:OnDisable"), pos("v:OnDestroy"));
  // pos gives the log's size for an entry that is not there, so any other value means the child's
  // OnDestroy was logged.
  EXPECT_NE(pos("vc:OnDestroy"), static_cast<long>(log.size())) << "children are destroyed with their parent";
  EXPECT_FALSE(d.target.IsAlive());
  EXPECT_FALSE(childRef.IsAlive());
  f.StepFrames(2);  // and nothing dangles afterwards
}

class Thrower : public ComponentBase<Thrower> {
 public:
  int frames = 0;
  void OnFrame() override {
    // Counted before the throw, so the count shows that a component which threw is called again in
    // the next frame.
    ++frames;
    throw std::runtime_error("boom");
  }
};

TEST(Lifecycle, ExceptionInCallbackIsLoggedAndFrameGoesOn) {
  // Declared before the fixture, so it is capturing when the runtime starts and is destroyed after
  // it.
  LogCapture capture;
  EngineFixture f;
  auto& t = f.Rt().CreateObject("Bomb").AddComponent<Thrower>();
  f.RecordedObject("after");
  f.StepFrames(2);
  EXPECT_EQ(t.frames, 2);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "'Bomb'"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "OnFrame threw: boom"));
  EXPECT_EQ(std::count(f.Log()->begin(), f.Log()->end(), "after:OnFrame"), 2);
}

class Enabler : public ComponentBase<Enabler> {
 public:
  std::shared_ptr<CallLog> log;
  void OnFrame() override {
    // Without this guard each frame would create another object, and their entries would mix with
    // those the test compares.
    if (!spawned) {
      spawned = true;
      SceneObject& o = GetRuntime().CreateObject("spawn");
      o.AddComponent<Recorder>(log, "spawn");
    }
  }
  bool spawned = false;
};

TEST(Lifecycle, ComponentAddedDuringFrameStartsNextFrame) {
  EngineFixture f;
  // The log has to be set before the first step, because the spawned Recorder is given this
  // pointer in OnFrame.
  auto& e = f.Rt().CreateObject("e").AddComponent<Enabler>();
  e.log = f.Log();
  f.StepFrames(1);
  // OnCreate and OnEnable run inside AddComponent, so they appear even though the frame is already
  // under way.
  EXPECT_EQ(*f.Log(), (CallLog{"spawn:OnCreate", "spawn:OnEnable"}))
      << "no first-frame or per-frame call in the frame it was added during OnFrame";
  f.Log()->clear();
  f.StepFrames(1);
  ASSERT_FALSE(f.Log()->empty());
  EXPECT_EQ(f.Log()->front(), "spawn:OnFirstFrame");
}

struct Linked : ComponentBase<Linked> {
  Ref<SceneObject> inside;
  Ref<SceneObject> outside;
  int createdCount = 0;
  void OnCreate() override { ++createdCount; }
  // Both references are visited alike. Whether one is moved to the copy depends on its target
  // being inside the copied tree, not on anything said here.
  void VisitReferences(engine::ReferenceVisitor& v) override {
    v(inside);
    v(outside);
  }
};

TEST(Templates, CopyKeepsConfigurationAndRemapsInternalReferences) {
  EngineFixture f;
  SceneObject& world = f.Rt().CreateObject("world");
  SceneObject& tpl = f.Rt().CreateTemplate("item");
  // Parented to the template, so it belongs to the template's tree and is copied with it.
  SceneObject& part = f.Rt().CreateObject("part", &tpl.Transform());
  part.SetLayer(10);
  part.Transform().SetLocalPosition({0, 2, 0});
  auto& link = tpl.AddComponent<Linked>();
  link.inside = part.Handle();
  link.outside = world.Handle();
  EXPECT_EQ(link.createdCount, 0) << "templates get no callbacks";

  // The root of the copy goes to {5, 0, 0} without rotation, so the part, 2 up from it, lands at
  // (5, 2, 0).
  SceneObject& copy = f.Rt().Copy(tpl, {5, 0, 0}, Quat(1, 0, 0, 0));
  auto* copiedLink = copy.GetComponent<Linked>();
  ASSERT_NE(copiedLink, nullptr);
  // The count was 0 in the template and is copied as 0; the copy's own OnCreate makes it 1.
  EXPECT_EQ(copiedLink->createdCount, 1);
  ASSERT_TRUE(copiedLink->inside);
  EXPECT_NE(copiedLink->inside.Get(), &part) << "a reference inside the tree points at the copy";
  EXPECT_EQ(copiedLink->inside->Layer(), 10);
  EXPECT_EQ(copiedLink->inside->Transform().Position(), Vec3(5, 2, 0));
  EXPECT_EQ(copiedLink->outside.Get(), &world) << "a reference outside the tree is kept";
  EXPECT_FALSE(copy.IsTemplate());
  EXPECT_TRUE(tpl.IsTemplate());
}

TEST(Handles, ReadNullAfterDestructionAndSlotsAreNotConfused) {
  EngineFixture f;
  SceneObject& a = f.Rt().CreateObject("a");
  auto& r = a.AddComponent<Recorder>();
  Ref<SceneObject> ra = a.Handle();
  Ref<Recorder> rr = r.HandleAs<Recorder>();
  // A handle to a component type converts to one of its base, and the two compare equal while they
  // name the same component.
  Ref<Component> rc = rr;
  EXPECT_EQ(rr.Get(), &r);
  EXPECT_TRUE(rc == rr);
  f.Rt().Destroy(a);
  // Destroy only marks the object; the handles turn null once the frame has ended.
  f.StepFrames(1);
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rr);
  // A new object may reuse the slot; the old handle must not see it.
  SceneObject& b = f.Rt().CreateObject("b");
  EXPECT_FALSE(ra);
  EXPECT_NE(ra.Get(), &b);
}

TEST(Find, ByTypeRespectsInactiveAndDestroyed) {
  EngineFixture f;
  SceneObject& a = f.Rt().CreateObject("a");
  a.AddComponent<Recorder>(nullptr, "a");
  SceneObject& b = f.Rt().CreateObject("b");
  b.AddComponent<Recorder>(nullptr, "b");
  b.SetActive(false);
  // Inactive objects are left out unless the argument is true.
  EXPECT_EQ(f.Rt().FindAllByType<Recorder>().size(), 1u);
  EXPECT_EQ(f.Rt().FindAllByType<Recorder>(true).size(), 2u);
  EXPECT_EQ(f.Rt().FindByType<Recorder>(false)->Label(), "a");
  f.Rt().Destroy(a);
  // No frame has been stepped, so the object still exists, yet a search passes over it from the
  // moment Destroy is called. Even the search that includes inactive objects finds "b" instead.
  EXPECT_EQ(f.Rt().FindByType<Recorder>(false), nullptr);
  EXPECT_EQ(f.Rt().FindByType<Recorder>(true)->Label(), "b");
}

TEST(Lifecycle, TimedAndImmediateDestruction) {
  EngineFixture f({.frameTime = 0.1f});
  SceneObject& later = f.RecordedObject("later");
  SceneObject& now = f.RecordedObject("now");
  SceneObject& child = f.RecordedObject("child", &now.Transform());
  const Ref<SceneObject> laterRef = later.Handle(), nowRef = now.Handle(), childRef = child.Handle();
  // At 0.1 s a frame the delay is passed in the third, at 0.3 s.
  f.Rt().Destroy(later, 0.25f);
  f.StepFrames(2);
  EXPECT_TRUE(laterRef) << "0.2 s of the 0.25 s have passed";
  f.StepFrames(1);
  EXPECT_FALSE(laterRef) << "destroyed at the end of the frame its time came";

  f.Log()->clear();
  f.Rt().DestroyImmediate(now);
  EXPECT_FALSE(nowRef);
  EXPECT_FALSE(childRef);
  // The whole tree is disabled, parent first, before the first OnDestroy runs. It is done when the
  // call returns, without a frame.
  EXPECT_EQ(*f.Log(), (CallLog{"now:OnDisable", "child:OnDisable", "now:OnDestroy", "child:OnDestroy"}));
  EXPECT_EQ(f.Rt().FindObjectByName("now"), nullptr);
  f.StepFrames(1);
}

}  // namespace

namespace engine {
namespace {

struct Counter : ComponentBase<Counter> {
  int calls = 0;
  int last = 0;
  void Hit(int value) {
    ++calls;
    last = value;
  }
};
// Fires its event; listeners bound to components follow copies of the tree.
struct Caller : ComponentBase<Caller> {
  Event<int> fired;
  // Handing over the event lets its bound listeners be moved along with the copied tree.
  void VisitReferences(ReferenceVisitor& v) override { v(fired); }
};

TEST(Events, ABoundListenerCallsTheCopyOfItsTargetAndSkipsAGoneOne) {
  EngineFixture f;
  SceneObject& tpl = f.Rt().CreateTemplate("Tpl");
  auto& counter = tpl.AddComponent<Counter>();
  SceneObject& child = f.Rt().CreateObject("Child", &tpl.Transform());
  auto& caller = child.AddComponent<Caller>();
  // Bound by handle and method, so the target can be exchanged in a copy. The counter sits on the
  // parent, which shows that the target may be anywhere in the copied tree.
  caller.fired.AddListener(counter.HandleAs<Counter>(), &Counter::Hit);
  SceneObject& outside = f.Rt().CreateObject("Outside");
  auto& outsideCounter = outside.AddComponent<Counter>();
  caller.fired.AddListener(outsideCounter.HandleAs<Counter>(), &Counter::Hit);

  SceneObject& copy = f.Rt().Copy(tpl);
  auto* copyCounter = copy.GetComponent<Counter>();
  auto* copyCaller = copy.GetComponentInChildren<Caller>();
  ASSERT_NE(copyCounter, nullptr);
  ASSERT_NE(copyCaller, nullptr);
  copyCaller->fired.Invoke(7);
  EXPECT_EQ(copyCounter->calls, 1) << "the copy's caller calls the copy's counter";
  EXPECT_EQ(copyCounter->last, 7);
  EXPECT_EQ(counter.calls, 0) << "not the template's";
  EXPECT_EQ(outsideCounter.calls, 1) << "a target outside the copied tree stays the same";

  // The destruction needs the end of a frame, so one is stepped before the event fires again.
  f.Rt().Destroy(outside);
  f.StepFrames(1);
  copyCaller->fired.Invoke(8);
  EXPECT_EQ(copyCounter->calls, 2);
  EXPECT_EQ(copyCaller->fired.ListenerCount(), 2u) << "a gone target is skipped, not removed";
}

}  // namespace
}  // namespace engine
