/*
 * Checks loading and unloading of scenes through the scene manager. BuildList supplies three small
 * scenes whose recorders share one log, so the entries tell which scene's objects were created or
 * destroyed. An asynchronous load takes two frames here, one to build the objects and one to
 * activate them, and the tests step frames one or two at a time to look in between. The last test
 * drives the same loads from a routine.
 */
#include <gtest/gtest.h>

#include "engine/testkit/fixture.h"

using namespace engine;
using engine::testkit::CallLog;
using engine::testkit::EngineFixture;
using engine::testkit::Recorder;

namespace {

// The position in the returned list is the build index: manager 0, menu 1, level 2.
std::vector<SceneDef> BuildList(std::shared_ptr<CallLog> log) {
  // Log and name are captured by value because the builder runs when the scene is loaded, long
  // after this function has returned.
  auto scene = [log](std::string name) {
    return SceneDef{name, [log, name](Runtime& rt, Scene& s) {
                      for (const char* part : {"x", "y"}) {
                        SceneObject& o = rt.CreateObjectIn(s, name + "." + part);
                        o.AddComponent<Recorder>(log, name + "." + part);
                      }
                    }};
  };
  return {scene("manager"), scene("menu"), scene("level")};
}

TEST(Scenes, AsyncLoadSpreadsOverFramesAndCreatesBeforeFirstFrames) {
  auto log = std::make_shared<CallLog>();
  EngineFixture f({.buildList = BuildList(log)});
  auto& sm = f.Rt().Scenes();
  EXPECT_EQ(sm.BuildListSize(), 3);
  AsyncOperation op = sm.LoadAsync(1);
  int loadedEvents = 0;
  // Added after LoadAsync was called but still in time, as the load makes no progress until a
  // frame is stepped.
  sm.sceneLoaded.AddListener([&](Scene& s) {
    EXPECT_EQ(s.BuildIndex(), 1);
    ++loadedEvents;
  });
  bool completed = false;
  op.OnCompleted([&] { completed = true; });
  EXPECT_FALSE(sm.IsLoaded(1));

  f.StepFrames(1);
  EXPECT_FALSE(op.IsDone());
  // The objects are built by now and the load is held at 0.9 until the next frame activates them.
  EXPECT_FLOAT_EQ(op.Progress(), 0.9f);
  EXPECT_TRUE(log->empty()) << "objects of a scene being built get no callbacks";

  f.StepFrames(1);
  EXPECT_TRUE(op.IsDone());
  EXPECT_TRUE(completed);
  EXPECT_EQ(loadedEvents, 1);
  EXPECT_TRUE(sm.IsLoaded(1));
  // Every creation of the scene before any of its first-frame callbacks.
  const CallLog head(log->begin(), log->begin() + 6);
  EXPECT_EQ(head, (CallLog{"menu.x:OnCreate", "menu.x:OnEnable", "menu.y:OnCreate", "menu.y:OnEnable",
                           "menu.x:OnFirstFrame", "menu.y:OnFirstFrame"}));
}

TEST(Scenes, UnloadDestroysOnlyThatSceneAndKeepsTheActiveSceneValid) {
  auto log = std::make_shared<CallLog>();
  EngineFixture f({.buildList = BuildList(log)});
  auto& sm = f.Rt().Scenes();
  sm.LoadImmediate(0);
  sm.LoadAsync(2);
  f.StepFrames(2);
  ASSERT_TRUE(sm.IsLoaded(2));
  // The scene about to be unloaded is made the active one, so the manager has to fall back to
  // scene 0.
  sm.SetActiveScene(sm.LoadedScene(2));
  log->clear();

  AsyncOperation op = sm.UnloadAsync(2);
  // Unloading is only requested here; the scene stays loaded until the next frame.
  EXPECT_TRUE(sm.IsLoaded(2));
  f.StepFrames(1);
  EXPECT_TRUE(op.IsDone());
  EXPECT_FALSE(sm.IsLoaded(2));
  EXPECT_TRUE(sm.IsLoaded(0));
  EXPECT_EQ(sm.ActiveScene(), sm.LoadedScene(0));
  EXPECT_NE(std::find(log->begin(), log->end(), "level.x:OnDestroy"), log->end());
  EXPECT_EQ(std::find(log->begin(), log->end(), "manager.x:OnDestroy"), log->end());
  SceneObject& o = f.Rt().CreateObject("new");
  EXPECT_EQ(o.GetScene(), sm.LoadedScene(0)) << "new objects go to the active scene";
}

TEST(Scenes, LoadsQueueInOrderAndBadIndexIsAnError) {
  LogCapture capture;
  auto log = std::make_shared<CallLog>();
  EngineFixture f({.buildList = BuildList(log)});
  auto& sm = f.Rt().Scenes();
  AsyncOperation a = sm.LoadAsync(1);
  AsyncOperation b = sm.LoadAsync(2);
  // Refused at the call with an invalid operation. It takes no place in the queue, so the two
  // loads before it finish as usual.
  AsyncOperation bad = sm.LoadAsync(7);
  EXPECT_FALSE(bad.Valid());
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "build index 7"));
  f.StepFrames(2);
  EXPECT_TRUE(a.IsDone());
  // Loads run one after the other: the first takes frames 1 and 2, the second frames 3 and 4.
  EXPECT_FALSE(b.IsDone());
  f.StepFrames(2);
  EXPECT_TRUE(b.IsDone());
  EXPECT_EQ(sm.LoadedScenes().size(), 2u);
}

class Loader : public ComponentBase<Loader> {
 public:
  int loaded = 0;
  // Waits on operations that live in the loop body; run under AddressSanitizer this catches
  // a wait that mishandles the operation's shared state.
  Routine LoadEach(std::vector<int> indices) {
    // The list is a parameter by value and so lives in the coroutine. A reference would dangle
    // after the first wait, as the caller passes a temporary.
    for (int index : indices) {
      AsyncOperation op = GetRuntime().Scenes().LoadAsync(index);
      co_await WaitFor(op);
      if (op.IsDone()) ++loaded;
    }
  }
};

TEST(Scenes, ARoutineWaitsForEachLoadInTurn) {
  auto log = std::make_shared<CallLog>();
  EngineFixture f({.buildList = BuildList(log)});
  f.Rt().Scenes().LoadImmediate(0);
  Loader& l = f.Rt().CreateObject("loader").AddComponent<Loader>();
  l.StartRoutine("_Load", l.LoadEach({1, 2}));
  f.StepFrames(1);
  EXPECT_EQ(l.loaded, 0) << "built, not yet activated";
  f.StepFrames(1);
  EXPECT_EQ(l.loaded, 1) << "resumed in the routine phase of the frame the load completed";
  // The second load was requested when the routine resumed in frame 2, so it needs frames 3 and 4.
  f.StepFrames(2);
  EXPECT_EQ(l.loaded, 2);
  EXPECT_FALSE(l.IsRoutineRunning("_Load"));
}

}  // namespace
