/*
 * Checks how analytics events travel from the static AnalyticsManager to the providers registered
 * with it: held back until every provider's set-up has ended, then replayed in order, and
 * forwarded directly from then on. LoggingProvider writes its calls into a log shared by all
 * providers of a test, so the order across providers can be compared. Further tests put
 * RuntimeAnalytics behind the manager and read what arrives at a recording backend or in a file.
 * The last group boots the publisher's variant and checks which providers remain for each way the
 * services can answer. The order of registering, raising events and calling Init is what many of
 * these tests are about.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "engine/platform/data_directory.h"
#include "game/shell/analytics.h"
#include "game/shell/plox.h"
#include "game/shell/preferences.h"
#include "shell_test_support.h"

namespace {

using engine::LogLevel;
using engine::services::Task;
using engine::services::TaskSource;
using Tessarin::Mobile::AnalyticsManager;
using Tessarin::Mobile::AnalyticsParameters;
using Tessarin::Mobile::IAnalyticsProvider;
using Tessarin::Mobile::PlayerPrefsHandler;
using Tessarin::Mobile::RuntimeAnalytics;
using Outcome = engine::services::RecordingAnalyticsBackend::Outcome;

/// A provider that writes "<key>:<event>(<args>)" to a shared log, and can hold its Init.
class LoggingProvider : public IAnalyticsProvider {
 public:
  LoggingProvider(std::string key, std::shared_ptr<std::vector<std::string>> log) : key_(std::move(key)), log_(std::move(log)) {}
  std::string ProviderKey() const override { return key_; }
  Task Init() override {
    // Logged before the provider throws or waits, so the log shows that Init was called even when
    // it fails.
    log_->push_back(key_ + ":Init");
    // Fails inside the call itself. The other way to fail is to return a pending task and end it
    // later with held.SetError; the manager has to cope with both.
    if (throwOnInit) throw std::runtime_error("no network");
    return hold ? held.GetTask() : Task::Completed();
  }
  void GameLoaded(AnalyticsParameters& e) override { Add("GameLoaded", "", e); }
  void ChangedSettings(const std::string& t, const AnalyticsParameters& v, AnalyticsParameters& e) override {
    Add("ChangedSettings", t + "=" + v.dump(), e);
  }
  void OpenedFromNotification(AnalyticsParameters& e) override { Add("OpenedFromNotification", "", e); }
  void OnNotification(const std::string& id, AnalyticsParameters& e) override { Add("OnNotification", id, e); }
  void LevelStarted(std::int32_t l, AnalyticsParameters& e) override { Add("LevelStarted", std::to_string(l), e); }
  void LevelFailed(std::int32_t l, AnalyticsParameters& e) override { Add("LevelFailed", std::to_string(l), e); }
  void LevelCompleted(std::int32_t l, AnalyticsParameters& e) override { Add("LevelCompleted", std::to_string(l), e); }
  void StageStarted(std::int32_t l, std::int32_t s, AnalyticsParameters& e) override {
    Add("StageStarted", std::to_string(l) + "," + std::to_string(s), e);
  }
  void StageFailed(std::int32_t l, std::int32_t s, AnalyticsParameters& e) override {
    Add("StageFailed", std::to_string(l) + "," + std::to_string(s), e);
  }
  void StageCompleted(std::int32_t l, std::int32_t s, AnalyticsParameters& e) override {
    Add("StageCompleted", std::to_string(l) + "," + std::to_string(s), e);
  }
  void ChallengeCompleted(const std::string& id, AnalyticsParameters& e) override { Add("ChallengeCompleted", id, e); }
  void ItemBought(const std::string& id, AnalyticsParameters& e) override { Add("ItemBought", id, e); }

  // Makes Init return the pending task of held, which the test ends itself with SetResult or
  // SetError. It has to be set before the manager calls Init.
  bool hold = false;
  bool throwOnInit = false;
  // Makes the provider write into the parameters it was handed, to show whether anybody else sees
  // the change.
  bool addsKey = false;
  TaskSource held;

 private:
  void Add(const char* what, const std::string& args, AnalyticsParameters& e) {
    // Parameters follow the bracket as JSON only when there are some: "A:GameLoaded()" without,
    // "A:LevelStarted(2){"source":"late"}" with one.
    log_->push_back(key_ + ":" + what + "(" + args + ")" + (e.empty() ? "" : e.dump()));
    // Done after the line is logged, so a provider's own line never shows its addition; only a
    // later provider's line or the caller's object could.
    if (addsKey) e["added"] = key_;
  }
  std::string key_;
  std::shared_ptr<std::vector<std::string>> log_;
};

class ShellAnalytics : public shelltest::ShellServicesTest {
 protected:
  std::shared_ptr<LoggingProvider> Provider(const std::string& key) {
    auto p = std::make_shared<LoggingProvider>(key, log);
    // Registering before the manager's Init does not start the provider, so a test can still set
    // hold, throwOnInit or addsKey on the returned object.
    AnalyticsManager::RegisterProvider(p);
    return p;
  }
  std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
};

// One event is raised before Init and two while A is still starting, so both kinds of waiting are
// covered.
TEST_F(ShellAnalytics, EventsBeforeInitAreReplayedOnceInOrderAfterEveryProviderIsUp) {
  auto a = Provider("A");
  auto b = Provider("B");
  a->hold = true;
  AnalyticsManager::GameLoaded();
  AnalyticsManager::Init();
  AnalyticsManager::LevelStarted(3);
  AnalyticsManager::StageStarted(3, 1);
  // B's Init has been called although A's is pending: the providers start side by side, not one
  // after another.
  EXPECT_EQ(*log, (std::vector<std::string>{"A:Init", "B:Init"})) << "nothing is forwarded while A initialises";
  EXPECT_FALSE(AnalyticsManager::IsInitialized());

  // Ending A's task completes the manager's set-up within this call, as no frame is stepped. The
  // three waiting events come out first, each to A and then B, and StageCompleted follows them.
  a->held.SetResult();
  AnalyticsManager::StageCompleted(3, 1);
  const std::vector<std::string> expected = {
      "A:Init", "B:Init",
      "A:GameLoaded()", "B:GameLoaded()",
      "A:LevelStarted(3)", "B:LevelStarted(3)",
      "A:StageStarted(3,1)", "B:StageStarted(3,1)",
      "A:StageCompleted(3,1)", "B:StageCompleted(3,1)",
  };
  EXPECT_EQ(*log, expected);
  EXPECT_TRUE(AnalyticsManager::IsInitialized());
}

TEST_F(ShellAnalytics, AReplayedEventKeepsTheCallersOwnParameters) {
  auto a = Provider("A");
  auto params = std::make_shared<AnalyticsParameters>(AnalyticsParameters::object());
  AnalyticsManager::LevelStarted(2, params);
  (*params)["source"] = "late";  // changed after the call: the replay sees the same object
  AnalyticsManager::Init();
  EXPECT_EQ(log->back(), R"(A:LevelStarted(2){"source":"late"})");
}

// Both objects write the same key, so the test shows that one of them is registered and gets each
// event once, but not which one.
TEST_F(ShellAnalytics, ProvidersWithEqualKeysAreOneProvider) {
  auto first = Provider("Same");
  auto second = Provider("Same");
  EXPECT_EQ(AnalyticsManager::ProviderCount(), 1u);
  AnalyticsManager::Init();
  AnalyticsManager::ItemBought("boat");
  EXPECT_EQ(*log, (std::vector<std::string>{"Same:Init", "Same:ItemBought(boat)"}));

  // The argument is matched by its key and not by its address.
  AnalyticsManager::UnregisterProvider(*second);  // equal key removes the first
  EXPECT_EQ(AnalyticsManager::ProviderCount(), 0u);
  AnalyticsManager::UnregisterProvider(*second);  // none left: nothing happens
}

// A is registered first and so gets the event first. If it shared the parameters with B, the
// "added" entry it writes would turn up in B's line, and if it shared them with the caller, in
// params.
TEST_F(ShellAnalytics, EachProviderGetsItsOwnCopyOfTheParameters) {
  auto a = Provider("A");
  auto b = Provider("B");
  a->addsKey = true;
  AnalyticsManager::Init();
  auto params = std::make_shared<AnalyticsParameters>(AnalyticsParameters{{"k", 1}});
  AnalyticsManager::ChallengeCompleted("c1", params);
  // Entries 0 and 1 of the log are the two Init lines.
  EXPECT_EQ(log->at(2), R"(A:ChallengeCompleted(c1){"k":1})");
  EXPECT_EQ(log->at(3), R"(B:ChallengeCompleted(c1){"k":1})");
  EXPECT_EQ(*params, (AnalyticsParameters{{"k", 1}}));
}

// Covers both ways to fail: Broken throws from Init, Failing returns a task that ends with an
// error later. Neither may keep Good from its events.
TEST_F(ShellAnalytics, AProviderThatFailsToStartIsNamedAndTheOthersStillGetEveryEvent) {
  auto broken = Provider("Broken");
  auto failing = Provider("Failing");
  auto good = Provider("Good");
  broken->throwOnInit = true;
  failing->hold = true;
  AnalyticsManager::GameLoaded();
  AnalyticsManager::Init();
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "Broken"));
  EXPECT_FALSE(AnalyticsManager::IsInitialized()) << "Failing has not ended yet";

  // Failing was the last one awaited, so its error also completes the set-up and sets off the
  // replay. The exception's text has to reach the log along with the provider's key.
  failing->held.SetError(std::make_exception_ptr(std::runtime_error("timeout")));
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "Failing"));
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "timeout"));
  ASSERT_TRUE(AnalyticsManager::IsInitialized());
  // Counted rather than searched for, so that a second replay would fail the test.
  EXPECT_EQ(std::count(log->begin(), log->end(), "Good:GameLoaded()"), 1);
  AnalyticsManager::LevelCompleted(4);
  EXPECT_EQ(log->back(), "Good:LevelCompleted(4)");
}

TEST_F(ShellAnalytics, LogLinesOnlyWithShowLogs) {
  // Built directly and not through Provider(), because registering after Init starts the provider
  // at once and throwOnInit has to be set by then.
  auto late = std::make_shared<LoggingProvider>("Late", log);
  late->throwOnInit = true;
  AnalyticsManager::Init();
  AnalyticsManager::RegisterProvider(late);  // initialised at once; its error is a log line
  AnalyticsManager::StageStarted(2, 3);
  // Log lines are off until SetShowLogs(true), and that includes the error of the late provider. A
  // provider that fails during the manager's Init is logged as an error without it, as the test
  // before this one shows.
  EXPECT_EQ(logs.Count(LogLevel::Info), 0);
  EXPECT_EQ(AnalyticsManager::ProviderCount(), 1u) << "a late provider whose Init throws is still registered";

  AnalyticsManager::SetShowLogs(true);
  auto other = std::make_shared<LoggingProvider>("Other", log);
  other->throwOnInit = true;
  AnalyticsManager::RegisterProvider(other);
  AnalyticsManager::StageStarted(2, 3);
  AnalyticsManager::ChangedSettings("Sound", false);
  EXPECT_TRUE(logs.Contains(LogLevel::Info, "[Tessarin] Analytics: Error on init of new provider:\n no network"));
  EXPECT_TRUE(logs.Contains(LogLevel::Info, "[Tessarin] Analytics: Provider registered (Other)"));
  EXPECT_TRUE(logs.Contains(LogLevel::Info, "[Tessarin] Analytics: StageStarted Event fired (2, 3)"));
  // The value is written as "False" with a capital, unlike the JSON false that providers receive.
  EXPECT_TRUE(logs.Contains(LogLevel::Info, "[Tessarin] Analytics: ChangedSettings Event fired (Sound: False)"));
}

TEST_F(ShellAnalytics, WithNoProvidersInitEndsAtOnce) {
  AnalyticsManager::Init();
  EXPECT_TRUE(AnalyticsManager::IsInitialized());
  AnalyticsManager::GameLoaded();
  EXPECT_TRUE(log->empty());
}

TEST_F(ShellAnalytics, TheFirstRunStoresARandomUserIdAndLaterRunsKeepIt) {
  AnalyticsManager::Init();
  const std::string id = PlayerPrefsHandler::UserId();
  // The pattern is that of a random (version 4) UUID: the third group starts with 4 and the fourth
  // with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << id;
  // The stored preferences outlive NewRun while the manager's set-up does not, which is what lets
  // the id be compared across runs.
  NewRun();
  EXPECT_FALSE(AnalyticsManager::IsInitialized()) << "a new run starts a new analytics set-up";
  AnalyticsManager::Init();
  EXPECT_EQ(PlayerPrefsHandler::UserId(), id);
  EXPECT_NE(Tessarin::Mobile::NewUserId(), Tessarin::Mobile::NewUserId());
  for (const auto& r : logs.Records()) EXPECT_EQ(r.message.find(id), std::string::npos) << "the id is never logged";
}

// RuntimeAnalytics ---------------------------------------------------------------------

class ShellRuntimeAnalytics : public shelltest::ShellServicesTest {
 protected:
  // The base set-up comes first because the services used here come from it. The user id is stored
  // before the provider starts, so the events can be expected to carry "user-1".
  void SetUp() override {
    ShellServicesTest::SetUp();
    PlayerPrefsHandler::SetUserId("user-1");
    AnalyticsManager::RegisterProvider(std::make_shared<RuntimeAnalytics>());
    AnalyticsManager::Init();
  }
  // Gives the names in the order the event holds them, so comparing with a vector checks the order
  // as well as the presence. An index past the last event throws and fails the test.
  std::vector<std::string> Keys(std::size_t i) const {
    std::vector<std::string> keys;
    for (const auto& [k, v] : analytics->Events().at(i).parameters.items()) keys.push_back(k);
    return keys;
  }
};

TEST_F(ShellRuntimeAnalytics, EventsCarryThePrefixAndTheUserIdFirst) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    const char* event;
    std::vector<std::string> keys;
  };
  // The event names do not always follow the method names: GameLoaded arrives as GameStarted,
  // OnNotification as NotificationClicked, and ChangedHaptics as SettingsChanged with the setting
  // in its parameters.
  const Case cases[] = {
      {"game", [] { AnalyticsManager::GameLoaded(); }, "Tessarin_GameStarted", {"CustomUserId"}},
      {"opened", [] { AnalyticsManager::OpenedFromNotification(); }, "Tessarin_OpenedFromNotification", {"CustomUserId"}},
      {"notification", [] { AnalyticsManager::OnNotification("17"); }, "Tessarin_NotificationClicked",
       {"CustomUserId", "NotificationClicked"}},
      {"settings", [] { AnalyticsManager::ChangedHaptics(); }, "Tessarin_SettingsChanged",
       {"CustomUserId", "SettingsType", "SettingsValue"}},
      {"level", [] { AnalyticsManager::LevelStarted(3); }, "Tessarin_LevelStarted", {"CustomUserId", "Level"}},
      {"levelFailed", [] { AnalyticsManager::LevelFailed(3); }, "Tessarin_LevelFailed", {"CustomUserId", "Level"}},
      {"levelDone", [] { AnalyticsManager::LevelCompleted(3); }, "Tessarin_LevelCompleted", {"CustomUserId", "Level"}},
      {"stage", [] { AnalyticsManager::StageStarted(3, 2); }, "Tessarin_StageStarted", {"CustomUserId", "Level", "Stage"}},
      {"stageFailed", [] { AnalyticsManager::StageFailed(3, 2); }, "Tessarin_StageFailed", {"CustomUserId", "Level", "Stage"}},
      {"stageDone", [] { AnalyticsManager::StageCompleted(3, 2); }, "Tessarin_StageCompleted",
       {"CustomUserId", "Level", "Stage"}},
      {"challenge", [] { AnalyticsManager::ChallengeCompleted("c"); }, "Tessarin_ChallengeCompleted",
       {"CustomUserId", "ChallengeId"}},
      {"item", [] { AnalyticsManager::ItemBought("i"); }, "Tessarin_ItemBought", {"CustomUserId", "ItemId"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that exactly one event, at index 0, belongs to the call under
    // test.
    analytics->Clear();
    c.raise();
    ASSERT_EQ(analytics->Events().size(), 1u);
    EXPECT_EQ(analytics->Events()[0].name, c.event);
    EXPECT_EQ(Keys(0), c.keys);
    EXPECT_EQ(analytics->Events()[0].parameters["CustomUserId"], "user-1");
  }
}

TEST_F(ShellRuntimeAnalytics, CallerParametersWinExceptTheUserId) {
  // The caller's Level of 99 replaces the 3 passed to LevelStarted, "extra" is kept, and the
  // caller's CustomUserId is overridden by the stored one.
  auto params = std::make_shared<AnalyticsParameters>(
      AnalyticsParameters{{"Level", 99}, {"CustomUserId", "spoofed"}, {"extra", true}});
  AnalyticsManager::LevelStarted(3, params);
  const auto& p = analytics->Events().at(0).parameters;
  EXPECT_EQ(p["Level"], 99);
  EXPECT_EQ(p["CustomUserId"], "user-1");
  // The user id comes first although the caller listed Level before it.
  EXPECT_EQ(Keys(0), (std::vector<std::string>{"CustomUserId", "Level", "extra"}));

  AnalyticsManager::OnNotification("42");
  EXPECT_EQ(analytics->Events().at(1).parameters["NotificationClicked"], "42");
  // ChangedSound takes no value; the event reports what the preference holds, so that is set
  // first.
  PlayerPrefsHandler::SetSound(false);
  AnalyticsManager::ChangedSound();
  EXPECT_EQ(analytics->Events().at(2).parameters["SettingsType"], "Sound");
  EXPECT_EQ(analytics->Events().at(2).parameters["SettingsValue"], false);
}

TEST(ShellRuntimeAnalyticsInit, ConsentRefusalEndsWellAndOtherFailuresFail) {
  struct Case {
    // init and consent are what the backend is told to answer at the two steps of the set-up; the
    // fields after them are the starting state and the expected result.
    Outcome init, consent;
    bool alreadyUp;
    Task::Status status;
    int initCalls;
  };
  // A consent refusal at either step still ends as Succeeded, while any other failure at either
  // step ends as Failed. In the last row the services are already up, so the set-up succeeds
  // without an initialise call even though both steps are set to fail.
  const Case cases[] = {
      {Outcome::Succeed, Outcome::Succeed, false, Task::Status::Succeeded, 1},
      {Outcome::Succeed, Outcome::FailConsent, false, Task::Status::Succeeded, 1},
      {Outcome::FailConsent, Outcome::Succeed, false, Task::Status::Succeeded, 1},
      {Outcome::FailOther, Outcome::Succeed, false, Task::Status::Failed, 1},
      {Outcome::Succeed, Outcome::FailOther, false, Task::Status::Failed, 1},
      {Outcome::FailOther, Outcome::FailOther, true, Task::Status::Succeeded, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.init) << "/" << static_cast<int>(c.consent) << "/" << c.alreadyUp);
    auto backend = std::make_shared<engine::services::RecordingAnalyticsBackend>();
    backend->SetInitializeOutcome(c.init);
    backend->SetConsentOutcome(c.consent);
    if (c.alreadyUp) backend->SetState(engine::services::OnlineServicesState::Initialized);
    // Each case gets a runtime of its own, so no service state carries over. The services are
    // installed before the user id is stored through the preferences.
    engine::Runtime rt;
    engine::services::AnalyticsService::Install(rt, backend);
    Tessarin::Mobile::ShellServices::Install(rt, std::make_shared<engine::KeyValueStore>(),
                                             std::make_shared<engine::SystemClock>());
    PlayerPrefsHandler::SetUserId("u");
    // The provider is a temporary, gone by the next statement, and the task is read without
    // stepping a frame: with these outcomes it has already ended.
    const Task t = RuntimeAnalytics().Init();
    EXPECT_EQ(t.GetStatus(), c.status);
    EXPECT_EQ(backend->InitializeCalls(), c.initCalls);
    // The external user id is handed over on the way to initialising, so it is not checked when
    // the services were already up.
    if (c.initCalls > 0) {
      EXPECT_EQ(backend->ExternalUserId(), "u");
    }
  }
}

// The event log file -------------------------------------------------------------------

TEST_F(ShellAnalytics, TheDesktopBackendWritesOneOrderedJsonLinePerEvent) {
  const auto dir = std::filesystem::path(MINIVA_TEST_OUTPUT_DIR) / "shell_analytics_log";
  // Removes what an earlier run wrote, so that the count of two lines is this run's alone.
  std::filesystem::remove_all(dir);
  const engine::DataDirectory data(dir);
  auto file = std::make_shared<engine::services::FileAnalyticsBackend>(
      engine::services::FileAnalyticsBackend::DefaultFile(data), *clock);
  // Installed before the provider is registered and started, so that both events go to the file.
  engine::services::AnalyticsService::Install(*base, file);
  PlayerPrefsHandler::SetUserId("0f0e0d0c-0b0a-4908-8706-050403020100");
  AnalyticsManager::RegisterProvider(std::make_shared<RuntimeAnalytics>());
  AnalyticsManager::LevelStarted(3);  // buffered, then replayed by Init
  AnalyticsManager::Init();
  AnalyticsManager::StageStarted(3, 1);

  // The file is read while the backend is still alive, so each event must have been written out by
  // the time its call returns, not when the backend closes.
  std::ifstream in(dir / "analytics" / "events.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  // The whole line is compared as text, which also fixes the order name, parameters, time and the
  // UTC format with milliseconds. The time comes from the clock given to the backend, so it is the
  // same in every run.
  EXPECT_EQ(lines[0],
            R"({"name":"Tessarin_LevelStarted","parameters":{"CustomUserId":"0f0e0d0c-0b0a-4908-8706-050403020100","Level":3},"time":"2024-03-09T14:00:00.000Z"})");
  // ordered_json keeps the keys as they stand in the file; the plain json type would sort them and
  // hide a wrong order.
  const auto second = nlohmann::ordered_json::parse(lines[1]);
  EXPECT_EQ(second["name"], "Tessarin_StageStarted");
  std::vector<std::string> keys;
  for (const auto& [k, v] : second["parameters"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"CustomUserId", "Level", "Stage"}));
}

// The publisher's variant ---------------------------------------------------------------

class ShellPublisher : public shelltest::ShellServicesTest {
 protected:
  /// Creates a PLOXGameManager as the manager scene would.
  void Boot() {
    Game({.publisherBoot = true});
    Rt().Scenes().LoadImmediate(0);
  }
  std::vector<std::string> EventNames() const { return analytics->EventNames(); }
};

TEST_F(ShellPublisher, WhichProvidersRunDependsOnWhoBroughtTheServicesUp) {
  // The first fields say how the services answer. runtimeProvider tells whether RuntimeAnalytics
  // is expected beside the publisher's provider, and analyticsInited whether the manager finishes
  // its set-up.
  struct Case {
    const char* name;
    bool alreadyUp;
    Outcome init, consent;
    bool runtimeProvider;
    bool analyticsInited;
  };
  // RuntimeAnalytics is registered only when this boot itself brings the services up with consent.
  // Services that were already up leave it out too, although nothing failed.
  const Case cases[] = {
      {"consented", false, Outcome::Succeed, Outcome::Succeed, true, true},
      {"already up", true, Outcome::Succeed, Outcome::Succeed, false, true},
      {"consent refused", false, Outcome::Succeed, Outcome::FailConsent, false, true},
      {"init refused", false, Outcome::FailConsent, Outcome::Succeed, false, true},
      // Any other failure of the runtime's services leaves only that provider out.
      {"unreachable", false, Outcome::FailOther, Outcome::Succeed, false, true},
      {"consent check unreachable", false, Outcome::Succeed, Outcome::FailOther, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is rebuilt by hand so that each case boots from nothing; the framework's own
    // SetUp and TearDown enclose the whole loop.
    TearDown();
    SetUp();
    logs.Clear();
    analytics->SetInitializeOutcome(c.init);
    analytics->SetConsentOutcome(c.consent);
    if (c.alreadyUp) analytics->SetState(engine::services::OnlineServicesState::Initialized);
    Boot();
    EXPECT_EQ(AnalyticsManager::IsInitialized(), c.analyticsInited);
    // With the set-up done, the count is 2 for "consented" (the publisher's provider and
    // RuntimeAnalytics) and 1 for the other rows.
    EXPECT_EQ(AnalyticsManager::ProviderCount(), c.analyticsInited ? (c.runtimeProvider ? 2u : 1u) : 0u);
    EXPECT_EQ(kit->SetupCalls(), c.analyticsInited ? 1 : 0);
    AnalyticsManager::LevelStarted(1);
    // The recording backend is reached through RuntimeAnalytics only, so the one event raised
    // above shows up there or not at all.
    EXPECT_EQ(EventNames().size(), c.runtimeProvider ? 1u : 0u);
    // A consent refusal is an expected answer and logs no error; only the FailOther outcomes do.
    const bool otherFailure = c.init == Outcome::FailOther || c.consent == Outcome::FailOther;
    EXPECT_EQ(logs.Contains(LogLevel::Error, "RuntimeAnalytics"), otherFailure);
    int setupErrors = 0;
    // Adds one for each error record that mentions "_Init", so the check below also catches the
    // same failure being logged twice.
    for (const auto& r : logs.Records()) setupErrors += r.level == LogLevel::Error && r.message.find("_Init") != std::string::npos;
    EXPECT_EQ(setupErrors, otherFailure ? 1 : 0);
  }
}

TEST_F(ShellPublisher, AKitThatFailsToSetUpWarnsOnLevelAndStageEvents) {
  // Set before Boot, because the kit is set up during it.
  kit->FailWith("no key");
  Boot();
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "PLOX Failed to init\nno key"));
  // Taken after the boot, so its own warnings do not count. Of the two events raised next, only
  // StageCompleted may add one; ItemBought is dropped without a warning.
  const int before = logs.Count(LogLevel::Warning);
  AnalyticsManager::StageCompleted(1, 2);
  AnalyticsManager::ItemBought("x");
  EXPECT_EQ(logs.Count(LogLevel::Warning), before + 1);
  EXPECT_TRUE(logs.Contains(LogLevel::Warning, "Skipped because not inited"));
}

TEST_F(ShellPublisher, EventsBufferedWhileTheServicesFailToStartReachTheProvidersThatDid) {
  // Hold leaves the initialise call unanswered until the test ends it with FailInitialize or
  // CompleteInitialize.
  analytics->SetInitializeOutcome(Outcome::Hold);
  Boot();
  // With RuntimeAnalytics left out, nothing arrives at the recording backend, so the manager's own
  // log line is how this test sees an event being forwarded.
  AnalyticsManager::SetShowLogs(true);
  AnalyticsManager::LevelStarted(4);
  EXPECT_FALSE(AnalyticsManager::IsInitialized());
  EXPECT_FALSE(logs.Contains(LogLevel::Info, "LevelStarted")) << "buffered, not yet forwarded";
  analytics->FailInitialize("no network");
  EXPECT_TRUE(AnalyticsManager::IsInitialized());
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "RuntimeAnalytics"));
  EXPECT_TRUE(logs.Contains(LogLevel::Info, "LevelStarted")) << "the buffer was replayed";
  EXPECT_EQ(AnalyticsManager::ProviderCount(), 1u) << "the publisher's provider only";
  EXPECT_EQ(kit->SetupCalls(), 1);
  // Compared with itself and not with zero: the test asks that the buffer stops growing, not that
  // the replay empties it.
  const std::size_t buffered = AnalyticsManager::BufferedCount();
  AnalyticsManager::StageStarted(4, 1);
  EXPECT_EQ(AnalyticsManager::BufferedCount(), buffered) << "later events go straight to the providers";
}

TEST_F(ShellPublisher, ASetUpHeldByTheServicesFinishesWhenTheyAnswer) {
  analytics->SetInitializeOutcome(Outcome::Hold);
  Boot();
  // Even the publisher's provider is not registered until the services have answered, so
  // LevelStarted below waits in the manager.
  EXPECT_EQ(AnalyticsManager::ProviderCount(), 0u);
  AnalyticsManager::LevelStarted(5);
  analytics->CompleteInitialize();
  EXPECT_TRUE(AnalyticsManager::IsInitialized());
  // The waiting event arrives exactly once, through the RuntimeAnalytics that was registered after
  // it was raised.
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"Tessarin_LevelStarted"}));
}

}  // namespace
