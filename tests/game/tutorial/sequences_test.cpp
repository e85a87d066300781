// The tutorial's manager, flow and sequences on a scripted clock with scripted actions: steps
// run in order and one at a time, complete by their keys or after their time, can be started
// again, and the configuration is checked when the flow is created.
#include <gtest/gtest.h>

#include "game/tutorial/action_keys.h"
#include "tutorial_test_rig.h"

namespace {

using Tutorials::ActionSequence;
using Tutorials::TimeSequence;
using tutorialtest::TutorialRig;
namespace ui = engine::ui;

TEST(TutorialSequences, TheFlowRunsItsStepsInOrderOneAtATimeEachOnItsKeys) {
  TutorialRig rig;
  auto& a = rig.KeyStep("A", {"MovedController"});
  auto& b = rig.KeyStep("B", {"StartedWater"});
  auto& c = rig.KeyStep("C", {"PouredWater"});
  auto& flow = rig.Flow({&a, &b, &c});
  rig.Go();

  // Frame by frame: which step runs, and the frames at which each started and was released.
  std::vector<std::string> started;
  std::vector<std::pair<std::string, int>> starts, releases;
  std::string running;
  int frame = 0;
  auto step = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      rig.fx.StepFrames(1);
      ++frame;
      const std::string now = rig.Current();
      if (now == running) continue;
      if (!running.empty()) releases.emplace_back(running, frame);
      if (!now.empty()) starts.emplace_back(now, frame);
      running = now;
    }
  };

  // B is reported first: it counts later, but A must go first.
  ActionSequence::CompleteAction("StartedWater");
  step(40);

  EXPECT_EQ(running, "A") << "A waits for its own key";
  EXPECT_TRUE(a.IsInited());
  ActionSequence::CompleteAction("MovedController");
  step(40);
  EXPECT_EQ(running, "C") << "B, reported before it started, completes as soon as it is shown";
  step(40);
  EXPECT_EQ(running, "C");
  EXPECT_FALSE(flow.IsOver());
  ActionSequence::CompleteAction("PouredWater");
  step(40);
  EXPECT_TRUE(flow.IsOver());
  EXPECT_EQ(flow.TutorialIndex(), 3);

  ASSERT_EQ(starts.size(), 3u);
  ASSERT_EQ(releases.size(), 3u);
  EXPECT_EQ(starts[0].first, "A");
  EXPECT_EQ(starts[1].first, "B");
  EXPECT_EQ(starts[2].first, "C");
  for (std::size_t i = 1; i < starts.size(); ++i)
    EXPECT_GE(starts[i].second, releases[i - 1].second) << starts[i].first << " starts only once the one before is released";
  // Completing a step keeps its keys.
  EXPECT_TRUE(ActionSequence::IsReported("MovedController"));
  EXPECT_TRUE(ActionSequence::IsReported("StartedWater"));
}

struct ConditionCase {
  const char* what;
  bool waitOnlyForOne;
  std::vector<std::string> keys;
  std::vector<std::string> reported;
  bool completes;
};

TEST(TutorialSequences, AnActionSequenceCompletesOnAllOfItsKeysOrOnAnyOneOfThem) {
  const ConditionCase cases[] = {
      {"all of no keys: at once", false, {}, {}, true},
      {"one of no keys: never", true, {}, {"A"}, false},
      {"all of two, one reported", false, {"A", "B"}, {"A"}, false},
      {"all of two, both reported", false, {"A", "B"}, {"B", "A"}, true},
      {"one of two, the second reported", true, {"A", "B"}, {"B"}, true},
      {"one of two, another key reported", true, {"A", "B"}, {"C"}, false},
  };
  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(c.what);
    TutorialRig rig;
    auto& step = rig.KeyStep("Step", c.keys);
    step.settings._waitOnlyForOne = c.waitOnlyForOne;
    for (const std::string& key : c.reported) ActionSequence::CompleteAction(key);
    rig.Go();
    rig.manager->StartSequence(step);
    rig.fx.StepSeconds(3.0f);
    EXPECT_EQ(step.IsCompleted(), c.completes);
    EXPECT_EQ(rig.manager->IsRunning(), !c.completes);
  }
}

TEST(TutorialSequences, AKeyIsRecordedOnceAndRemovingAnAbsentKeyDoesNothing) {
  TutorialRig rig;
  ActionSequence::CompleteAction("MovedController");
  ActionSequence::CompleteAction("StartedWater");
  ActionSequence::CompleteAction("MovedController");
  EXPECT_EQ(ActionSequence::ActionsCompleted(), (std::vector<std::string>{"MovedController", "StartedWater"}));
  ActionSequence::RemoveAction("PlacedItem");
  ActionSequence::RemoveAction("MovedController");
  EXPECT_EQ(ActionSequence::ActionsCompleted(), (std::vector<std::string>{"StartedWater"}));
}

// The timer starts once the blocks are shown and the step ends in the first frame in which it
// is strictly greater than the step's time: with quarter-second frames, 1.0 s is not enough.
TEST(TutorialSequences, ATimeSequenceEndsOnlyOnceItsTimeIsExceeded) {
  TutorialRig rig(0.25f);
  auto& step = rig.AddStep<TimeSequence>("Timed");
  step.settings._time = 1.0f;
  rig.AddFade(step, rig.FixedTarget("Target"), 0.25f);
  rig.Go();
  rig.manager->StartSequence(step);
  ASSERT_TRUE(rig.StepUntil([&] { return step.IsInited(); }));
  EXPECT_EQ(step.Timer(), 0.0f) << "the timer waits for the blocks";
  std::vector<float> timers;
  while (!rig.manager->WaitingForClear() && timers.size() < 10) {
    rig.fx.StepFrames(1);
    timers.push_back(step.Timer());
  }
  EXPECT_EQ(timers, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.25f}));
  ASSERT_TRUE(rig.StepUntil([&] { return !rig.manager->IsRunning(); }));
  EXPECT_TRUE(step.IsCompleted());
}

// A step started again after it completed is shown again and, its keys still being recorded,
// completes as soon as it is shown; a key its own key block reports is forgotten at each start,
// so that run waits for a new report.
TEST(TutorialSequences, AStepStartedTwiceIsShownAgainAndChecksItsKeysAfresh) {
  TutorialRig rig;
  auto& seen = rig.KeyStep("Seen", {"KeyA"});
  auto& confirmed = rig.KeyStep("Confirmed", {"Confirm"});
  auto& key = confirmed.Object().AddComponent<Tutorials::KeyActionBlock>();
  key.settings._key = "Confirm";

  rig.Go();
  ActionSequence::CompleteAction("KeyA");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    rig.manager->StartSequence(seen);
    EXPECT_FALSE(rig.manager->WaitingForClear());
    ASSERT_TRUE(rig.StepUntil([&] { return seen.IsInited(); }));
    rig.fx.StepFrames(1);
    EXPECT_TRUE(rig.manager->WaitingForClear()) << "checked and completing in the frame after it was shown";
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.manager->IsRunning(); }));
    EXPECT_TRUE(seen.IsCompleted());
  }

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    rig.manager->StartSequence(confirmed);
    EXPECT_FALSE(ActionSequence::IsReported("Confirm")) << "the key block forgets its key at the start";
    rig.fx.StepSeconds(2.0f);
    EXPECT_TRUE(confirmed.IsInited());
    EXPECT_FALSE(confirmed.IsCompleted());
    key.Complete();
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.manager->IsRunning(); }));
    EXPECT_TRUE(confirmed.IsCompleted());
  }
}

// A sequence whose object is destroyed while it clears leaves the manager free (a destroyed
// sequence counts as none). The next one started must run as a new sequence: checked, then
// cleared, then released, neither taken for the one that was clearing nor left waiting forever.
TEST(TutorialSequences, StartingASequenceBeginsItAfreshAfterOneWasDestroyedWhileClearing) {
  TutorialRig rig;
  auto& gone = rig.KeyStep("Gone", {"KeyA"});
  gone.Object().GetComponent<Tutorials::DialogActionBlock>()->settings._time = 2.0f;
  auto& next = rig.KeyStep("Next", {"KeyA"});
  ActionSequence::CompleteAction("KeyA");
  rig.Go();
  rig.manager->StartSequence(gone);
  ASSERT_TRUE(rig.StepUntil([&] { return rig.manager->WaitingForClear(); }));
  rig.fx.StepFrames(2);
  ASSERT_FALSE(gone.IsCompleted()) << "still clearing its dialog";
  rig.Rt().Destroy(gone.Object());
  rig.fx.StepFrames(1);
  ASSERT_FALSE(rig.manager->IsRunning());

  rig.manager->StartSequence(next);
  EXPECT_FALSE(rig.manager->WaitingForClear()) << "the new sequence starts Running";
  rig.fx.StepFrames(1);
  EXPECT_FALSE(next.IsInited());
  EXPECT_FALSE(rig.manager->WaitingForClear()) << "not taken for one that is clearing";
  ASSERT_TRUE(rig.StepUntil([&] { return next.IsInited(); }));
  ASSERT_TRUE(rig.StepUntil([&] { return !rig.manager->IsRunning(); }, 200)) << "checked, cleared and released";
  EXPECT_TRUE(next.IsCompleted());
}

TEST(TutorialSequences, ASecondStartWhileOneRunsIsRefusedWithOneErrorLine) {
  TutorialRig rig;
  auto& first = rig.KeyStep("First", {"KeyA"});
  auto& second = rig.KeyStep("Second", {});
  rig.Go();
  rig.manager->StartSequence(first);
  rig.fx.StepFrames(3);
  rig.manager->StartSequence(second);
  EXPECT_EQ(rig.logs.Count(engine::LogLevel::Error), 1);
  EXPECT_TRUE(rig.logs.Contains(engine::LogLevel::Error,
                                "TutorialManager: Cannot start a new TutorialSequence while another one is running"));
  EXPECT_EQ(rig.Current(), "First");
  ActionSequence::CompleteAction("KeyA");
  ASSERT_TRUE(rig.StepUntil([&] { return !rig.manager->IsRunning(); }));
  EXPECT_TRUE(first.IsCompleted());
  EXPECT_FALSE(second.IsCompleted()) << "never started";
}

// A block sequence with no blocks is shown within the frame it starts, found complete in the
// manager's next frame, cleared in that frame and released one frame later.
TEST(TutorialSequences, ASequenceWithoutBlocksPassesInTwoFrames) {
  TutorialRig rig;
  auto& empty = rig.AddStep<ActionSequence>("Empty");
  rig.Go();
  rig.manager->StartSequence(empty);
  EXPECT_TRUE(empty.IsInited());
  rig.fx.StepFrames(1);
  EXPECT_TRUE(rig.manager->WaitingForClear());
  EXPECT_TRUE(empty.IsCompleted());
  EXPECT_TRUE(rig.manager->IsRunning());
  rig.fx.StepFrames(1);
  EXPECT_FALSE(rig.manager->IsRunning());
}

struct BadFlow {
  const char* what;
  std::function<void(TutorialRig&, ActionSequence& bad)> spoil;
  const char* error;
};

TEST(TutorialSequences, AFlowWithABadStepFailsAtCreationNamingTheStepAndDoesNotRun) {
  const BadFlow cases[] = {
      {"no highlight", [](TutorialRig&, ActionSequence& bad) {
         if (auto* fade = bad.Object().GetComponent<Tutorials::FadeActionBlock>()) fade->settings._target = {};
       }, "step 2 'Bad' has no target"},
      {"an unknown key", [](TutorialRig&, ActionSequence& bad) { bad.settings._actionKeys = {"StartedWater", "MovedHandel"}; },
       "step 2 'Bad': unknown action key \"MovedHandel\""},
      {"one of no keys", [](TutorialRig&, ActionSequence& bad) {
         bad.settings._actionKeys.clear();
         bad.settings._waitOnlyForOne = true;
       }, "step 2 'Bad' waits for one of no keys"},
      {"a key block without its key", [](TutorialRig&, ActionSequence& bad) {
         bad.Object().AddComponent<Tutorials::KeyActionBlock>();
       }, "step 2 'Bad': a key block has no key"},
      {"a highlight that follows no name", [](TutorialRig&, ActionSequence& bad) {
         if (auto* fade = bad.Object().GetComponent<Tutorials::FadeActionBlock>())
           if (ui::RectNode* target = fade->settings._target.Get()) target->Object().AddComponent<Tutorials::TutorialTarget>();
       }, "step 2 'Bad': its target follows no anchor name"},
      {"a piece of the manager missing", [](TutorialRig& rig, ActionSequence&) { rig.manager->settings._dialogText = {}; },
       "_dialogText is not set"},
  };
  for (const BadFlow& c : cases) {
    SCOPED_TRACE(c.what);
    TutorialRig rig;
    auto& good = rig.KeyStep("Good", {std::string(Tutorials::ActionKeys::StartedTerrain)});
    auto& bad = rig.KeyStep("Bad", {std::string(Tutorials::ActionKeys::MovedController)});
    c.spoil(rig, bad);
    Tutorials::TutorialFlow& flow = rig.Flow({&good, &bad});
    rig.Go();
    rig.fx.StepFrames(3);
    EXPECT_EQ(rig.logs.Count(engine::LogLevel::Error), 1);
    EXPECT_TRUE(rig.logs.Contains(engine::LogLevel::Error, c.error)) << (rig.logs.Records().empty() ? "" : rig.logs.Records().back().message);
    EXPECT_FALSE(flow.Enabled());
    EXPECT_FALSE(rig.manager->IsRunning()) << "the flow does not run";
  }
}

// Keys the game reports and keys the flow's own key blocks report are both known.
TEST(TutorialSequences, AFlowAcceptsTheGamesKeysAndItsOwnKeyBlocksKeys) {
  TutorialRig rig;
  std::vector<Tutorials::Sequence*> steps;
  for (std::string_view key : Tutorials::ActionKeys::kGameKeys) steps.push_back(&rig.KeyStep(std::string(key), {std::string(key)}));
  auto& ok = rig.KeyStep("Ok", {"ReadIt"});
  ok.Object().AddComponent<Tutorials::KeyActionBlock>().settings._key = "ReadIt";
  steps.push_back(&ok);
  Tutorials::TutorialFlow& flow = rig.Flow(steps);
  rig.Go();
  rig.fx.StepFrames(2);
  EXPECT_EQ(rig.logs.Count(engine::LogLevel::Error), 0);
  EXPECT_TRUE(flow.Validate().Ok()) << flow.Validate().Error();
  EXPECT_EQ(rig.Current(), "StartedTerrain");
}

}  // namespace
