// Calls outside the shell's contracts (a scene outside the build list, a negative slot count,
// static calls with no runtime alive) are refused through ENGINE_CHECK with a message naming
// the call, and change nothing.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/check.h"
#include "engine/ui/builders.h"
#include "game/level/stage_bar.h"
#include "game/shell/analytics.h"
#include "game/shell/boot.h"
#include "game/shell/preferences.h"
#include "game/tutorial/action_sequence.h"
#include "shell_test_support.h"

namespace {

using Tessarin::Mobile::LevelLoader;

class ShellMisuse : public shelltest::ShellServicesTest {
 protected:
  /// The messages of the checks that fail while call runs.
  static std::vector<std::string> Refusals(const std::function<void()>& call) {
    std::vector<std::string> refused;
    // The handler is in place only until this function returns, so failures elsewhere in a test
    // are not recorded. It returns normally, so the call carries on after a failed check and has
    // to back out by itself.
    engine::ScopedCheckHandler record([&](const engine::CheckFailure& f) { refused.push_back(f.message); });
    call();
    return refused;
  }
};

TEST_F(ShellMisuse, ASceneOutsideTheBuildListOrANegativeSlotCountIsRefused) {
  Game();
  Rt().Scenes().LoadImmediate(0);
  // Waits until the menu is in and the loader is idle. Otherwise a load left over from the boot
  // could be mistaken for one started by a refused call.
  ASSERT_TRUE(StepUntil([&] { return Rt().Scenes().IsLoaded(1) && !LevelLoader::IsLoading(); }));
  auto& bar = Rt().CreateObject("Bar").AddComponent<Tessarin::Mobile::StageBar>();
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  // The build list runs from 0 to 4. Index 0 is refused because the manager scene is not a level
  // to switch to, and 5 is the first index past the end.
  const Case cases[] = {
      {"the manager scene", [] { LevelLoader::LoadLevel(0); },
       "LevelLoader::LoadLevel(): scene 0 is not a scene above the manager scene in the build list (1..4)"},
      {"past the build list", [] { LevelLoader::LoadLevel(5); },
       "LevelLoader::LoadLevel(): scene 5 is not a scene above the manager scene in the build list (1..4)"},
      {"negative slots", [&] { bar.Setup(-2); }, "StageBar::Setup(): -2 slots for 'Bar'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refused = Refusals(c.call);
    // Exactly one message is expected. The assertion also protects the access to refused[0] when a
    // call is accepted without complaint.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], c.message);
    EXPECT_FALSE(LevelLoader::IsLoading());
    EXPECT_TRUE(Rt().Scenes().IsLoaded(1));
    // A refused Setup() must leave the bar as it was created, with no slots.
    EXPECT_TRUE(bar.Slots().empty());
  }
}

TEST_F(ShellMisuse, StaticCallsWithNoRuntimeAliveAreRefused) {
  // Dropping the fixture's base ends its runtime. The next line makes sure of that, since with a
  // runtime alive the calls would reach real state and test nothing.
  base.reset();
  ASSERT_EQ(engine::Runtime::Current(), nullptr);
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {"a tutorial key", [] { Tutorials::ActionSequence::CompleteAction("StartedTerrain"); },
       "ActionSequence::CompleteAction(): called with no runtime alive"},
      {"a preference", [] { Tessarin::Mobile::PlayerPrefsHandler::SetCoins(5); },
       "ShellServices::Store(): called with no runtime alive"},
      {"an analytics switch", [] { Tessarin::Mobile::AnalyticsManager::SetShowLogs(true); },
       "AnalyticsManager: called with no runtime alive; its state is dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refused = Refusals(c.call);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], c.message);
  }
  // The store is held by the fixture and outlives the runtime, so it can still be read to show
  // that the 5 coins never arrived.
  EXPECT_EQ(store->GetInt(Tessarin::Mobile::PlayerPrefsHandler::KEY_PLAYER_COINS, 0), 0) << "no runtime, no store";
}

}  // namespace
