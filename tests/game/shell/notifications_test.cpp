/*
 * Follows reminders from JSON assets to the notification centre: the manager loads the files,
 * sorts them, works out a fire time from the current local time and hands each one to the centre.
 * Tests write their own assets, point the run at them with UseReminders() and then call Init(), in
 * that order. The manual clock makes the fire times exact, and the centre's failure switches and
 * the captured log show how errors are handled. The last test uses the desktop centre instead and
 * checks what it keeps on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/platform/data_directory.h"
#include "game/shell/analytics.h"
#include "game/shell/errors.h"
#include "game/shell/notifications.h"
#include "game/shell/preferences.h"
#include "shell_test_support.h"

namespace {

using engine::DateTime;
using Tessarin::Mobile::NotificationData;
using Tessarin::Mobile::NotificationsManager;
using Tessarin::Mobile::PlayerPrefsHandler;

/// A resource root with its own reminder assets.
class ShellNotifications : public shelltest::ShellServicesTest {
 protected:
  // The base set-up comes first because the rest builds on its services. The folder carries the
  // test's name and is emptied first, so neither another test nor an earlier run can leave
  // reminders in it. Analytics is started by hand, with the provider registered before Init(),
  // since these tests load no scene that would do it.
  void SetUp() override {
    ShellServicesTest::SetUp();
    root = std::filesystem::path(MINIVA_TEST_OUTPUT_DIR) /
           ("shell_notifications_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "assets" / "Notifications");
    Tessarin::Mobile::AnalyticsManager::RegisterProvider(std::make_shared<Tessarin::Mobile::RuntimeAnalytics>());
    Tessarin::Mobile::AnalyticsManager::Init();
  }
  // The file name without its ending is the name under which the reminder is reported in errors.
  // Files have to be written before Init() reads them.
  void Reminder(const std::string& name, const std::string& json) {
    std::ofstream(root / "assets" / "Notifications" / (name + ".json")) << json;
  }
  void UseReminders() { UseResources(root); }
  // Keeps the centre's order, so comparing the titles also checks the order of scheduling.
  std::vector<std::string> Titles() const {
    std::vector<std::string> t;
    for (const auto& s : centre->Scheduled()) t.push_back(s.notification.title);
    return t;
  }
  std::filesystem::path root;
};

TEST_F(ShellNotifications, RemindersFireAtTheirDayTimesAndAreSortedByDelayThenDayTime) {
  Reminder("a", R"({"Title": "night", "Message": "m1", "Num": 1, "Type": "Days", "TimeInDay": "Night"})");
  Reminder("b", R"({"Title": "morning", "Message": "m2", "Num": 1, "Type": "Days", "TimeInDay": "Morning"})");
  Reminder("c", R"({"Title": "soon", "Message": "m3", "Num": 2, "Type": "Hours", "TimeInDay": "Morning"})");
  Reminder("d", R"({"Title": "plain", "Message": "m4", "Num": 90, "Type": "Minutes", "TimeInDay": "None"})");
  // Enum fields may be given as numbers as well as names. Here Type 3 stands for days, as the fire
  // date three days later shows.
  Reminder("e", R"({"Title": "noon", "Message": "m5", "Num": 3, "Type": 3, "TimeInDay": 2})");
  UseReminders();
  NotificationsManager::Init();  // at 2024-03-09 15:00 local

  // Sorting goes by delay first: 90 minutes, 2 hours, 1 day, 3 days. The two reminders of one day
  // are tied, and the day time then puts morning before night although their files come in the
  // other order.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"plain", "soon", "morning", "night", "noon"}));
  struct Expected {
    const char* title;
    DateTime fire;
  };
  // The delay is added to 15:00 on 9 March, then a day time, if there is one, replaces the clock
  // time. "plain" has none and gives 16:30. "soon" reaches 17:00 on the same day and is then set
  // to 12:30, which is earlier than now. "night" reaches 10 March and is set to 20:30.
  const Expected expected[] = {
      {"plain", {2024, 3, 9, 16, 30, 0, 0}},
      {"soon", {2024, 3, 9, 12, 30, 0, 0}},  // already past: the date stays
      {"morning", {2024, 3, 10, 12, 30, 0, 0}},
      {"night", {2024, 3, 10, 20, 30, 0, 0}},
      {"noon", {2024, 3, 12, 16, 30, 0, 0}},
  };
  ASSERT_EQ(centre->Scheduled().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].title);
    const auto& n = centre->Scheduled()[i];
    DateTime fire = n.notification.fireTime;
    // The expected dates carry no weekday, so it is copied over to keep it out of the comparison.
    fire.weekday = expected[i].fire.weekday;
    EXPECT_EQ(fire, expected[i].fire) << engine::ToString(n.notification.fireTime);
    EXPECT_EQ(n.channel, "notifications");
    EXPECT_EQ(n.notification.smallIcon, "icon_small");
    EXPECT_EQ(n.notification.largeIcon, "icon_large");
    EXPECT_TRUE(n.notification.autoCancel);
  }
  const auto* channel = centre->FindChannel("notifications");
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->name, "Notifications");
  EXPECT_EQ(channel->importance, 3);
  EXPECT_FALSE(channel->enableVibration);

  // A later start pushes every reminder forward from the new moment.
  clock->Advance(3600.0);
  NotificationsManager::RefreshSettings();
  // The same count as before shows that a refresh replaces the old schedule and does not add to
  // it.
  EXPECT_EQ(centre->Scheduled().size(), std::size(expected));
  // It is now 16:00, and 90 minutes more gives 17:30.
  EXPECT_EQ(centre->Scheduled()[0].notification.fireTime.hour, 17);
}

TEST_F(ShellNotifications, RemindersKeepTheirLocalTimesAcrossDaylightSavingChanges) {
  Reminder("a", R"({"Title": "tomorrow night", "Message": "m", "Num": 1, "Type": "Days", "TimeInDay": "Night"})");
  Reminder("b", R"({"Title": "in a day", "Message": "m", "Num": 1, "Type": "Days", "TimeInDay": "None"})");
  Reminder("c", R"({"Title": "in three hours", "Message": "m", "Num": 3, "Type": "Hours", "TimeInDay": "None"})");
  UseReminders();
  struct Case {
    const char* what;
    DateTime now;
    DateTime night, day, hours;
  };
  // Days are counted on the calendar and not as 24 hours: from 23:30 to 23:30 is only 23 hours in
  // spring, and from 22:15 to 22:15 is 25 hours in autumn. Three hours after 22:15 is 01:15, still
  // before the autumn change, so nothing shifts there.
  const Case cases[] = {
      // The night before clocks go forward (31 March 2024, 02:00 -> 03:00).
      {"spring, late evening", {2024, 3, 30, 23, 30, 0, 0}, {2024, 3, 31, 20, 30, 0, 0}, {2024, 3, 31, 23, 30, 0, 0},
       {2024, 3, 31, 2, 30, 0, 0}},
      // The evening before clocks go back (27 October 2024, 03:00 -> 02:00).
      {"autumn, evening", {2024, 10, 26, 22, 15, 0, 0}, {2024, 10, 27, 20, 30, 0, 0}, {2024, 10, 27, 22, 15, 0, 0},
       {2024, 10, 27, 1, 15, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A POSIX time zone rule: one hour ahead of UTC, with summer time from the last Sunday in
    // March at 02:00 to the last Sunday in October at 03:00.
    clock = std::make_shared<engine::ManualClock>(engine::ManualClockDesc{.timeZone = "CET-1CEST,M3.5.0,M10.5.0/3"});
    clock->SetLocalNow(c.now);
    // The clock is replaced before the new run is made, so that the run works with it. The
    // resources are set again afterwards, for the new run.
    NewRun();
    UseReminders();
    NotificationsManager::Init();
    ASSERT_EQ(centre->Scheduled().size(), 3u);
    auto fireOf = [&](const char* title) {
      for (const auto& n : centre->Scheduled())
        if (n.notification.title == title) return engine::ToString(n.notification.fireTime);
      // A missing reminder then fails as a readable mismatch.
      return std::string("(none)");
    };
    // 02:30 on the spring morning does not exist: three hours on from 23:30 is 03:30 summer time.
    DateTime hours = c.hours;
    if (c.now.month == 3) hours.hour = 3;
    EXPECT_EQ(fireOf("tomorrow night"), engine::ToString(c.night));
    EXPECT_EQ(fireOf("in a day"), engine::ToString(c.day));
    EXPECT_EQ(fireOf("in three hours"), engine::ToString(hours));
  }
}

TEST_F(ShellNotifications, WithTheSettingOffNothingIsScheduledOrDisplayed) {
  Reminder("a", R"({"Title": "t", "Message": "m", "Num": 1, "Type": "Days", "TimeInDay": "Night"})");
  UseReminders();
  NotificationsManager::Init();
  // Makes sure there is something to clear, or the empty schedule below would prove nothing.
  ASSERT_EQ(centre->Scheduled().size(), 1u);
  PlayerPrefsHandler::SetNotifications(false);
  NotificationsManager::RefreshSettings();
  EXPECT_TRUE(centre->Scheduled().empty());
  EXPECT_TRUE(centre->Displayed().empty());
  const auto& calls = centre->Calls();
  // Only the last two calls belong to the refresh; Init() has made calls of its own before them.
  // Nothing may be sent after the clearing.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"ClearDisplayed", "ClearScheduled"}));
}

TEST_F(ShellNotifications, SchedulingStopsAtTheFirstFailureAndCancelFailuresAreIgnored) {
  // All three have the same delay and no day time, and "a" is the one that must get through.
  for (const char* name : {"a", "b", "c"})
    Reminder(name, std::string(R"({"Title": ")") + name + R"(", "Message": "m", "Num": 1, "Type": "Hours", "TimeInDay": "None"})");
  UseReminders();
  // A value outside the enum throws when the delay is worked out, so a reminder built in code is
  // checked too and not only one read from a file.
  EXPECT_THROW((void)NotificationData{.Type = static_cast<NotificationData::TimeType>(9)}.Time(),
               Tessarin::ArgumentOutOfRangeError);
  // The first send succeeds and later ones fail, so only "a" is scheduled. Clearing fails as well,
  // yet Init() must still go on to the sending.
  centre->FailSendsAfter(1);
  centre->FailClearAndQuery(true);
  NotificationsManager::Init();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a"}));
}

TEST_F(ShellNotifications, ADamagedReminderIsSkippedWithOneLineNamingItAndTheOthersAreScheduled) {
  struct Case {
    const char* json;
    const char* logged;
  };
  // Covers enum numbers and names that do not exist, delays below zero or beyond 366 days, a
  // missing field, an unknown field and broken JSON. 367 days is just one over the limit, and the
  // largest int checks that a huge delay is refused and not overflowed.
  const Case cases[] = {
      {R"({"Title": "t", "Message": "m", "Num": 5, "Type": 9, "TimeInDay": "None"})", "field 'Type'"},
      {R"({"Title": "t", "Message": "m", "Num": 5, "Type": "Days", "TimeInDay": 7})", "field 'TimeInDay'"},
      {R"({"Title": "t", "Message": "m", "Num": 5, "Type": "Weeks", "TimeInDay": "None"})", "unknown value 'Weeks'"},
      {R"({"Title": "t", "Message": "m", "Num": 2147483647, "Type": "Days", "TimeInDay": "None"})", "field 'Num'"},
      {R"({"Title": "t", "Message": "m", "Num": 367, "Type": "Days", "TimeInDay": "None"})", "outside 0 to 366 days"},
      {R"({"Title": "t", "Message": "m", "Num": -1, "Type": "Hours", "TimeInDay": "None"})", "field 'Num'"},
      {R"({"Message": "m", "Num": 1, "Type": "Hours", "TimeInDay": "None"})", "Title"},
      {R"({"Title": "t", "Message": "m", "Num": 1, "Type": "Hours", "TimeInDay": "None", "Nmu": 3})", "Nmu"},
      {R"({"Title": "t", "Message": )", "invalid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    NewRun();
    // Empties the folder for each case, so that the only files are the good reminder and the one
    // damaged in this row.
    std::filesystem::remove_all(root / "assets" / "Notifications");
    std::filesystem::create_directories(root / "assets" / "Notifications");
    Reminder("good", R"({"Title": "good", "Message": "m", "Num": 1, "Type": "Hours", "TimeInDay": "None"})");
    Reminder("zbad", c.json);
    UseReminders();
    // Cleared right before Init(), so the single error counted below must come from loading the
    // reminders.
    logs.Clear();
    NotificationsManager::Init();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"good"}));
    EXPECT_EQ(logs.Count(engine::LogLevel::Error), 1);
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "Notifications/zbad")) << "the file is named";
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, c.logged));
  }
}

TEST_F(ShellNotifications, OpeningFromANotificationIsReportedOncePerIdAndArrivalsAreReported) {
  UseReminders();
  centre->SetLaunchIntent(engine::services::NotificationIntent{12, "notifications"});
  NotificationsManager::Init();
  // The launch intent is still the same on the second call, so id 12 must be remembered or the
  // opening would be counted twice.
  NotificationsManager::Init();
  auto names = analytics->EventNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Tessarin_OpenedFromNotification"), 1);

  centre->Receive(engine::services::NotificationIntent{33, "notifications"});
  // An arrival without an intent has no id to report, so the count below stays at 1.
  centre->Receive(std::nullopt);
  // Stops the test if the wrong event came last, before its parameters are read.
  ASSERT_EQ(analytics->EventNames().back(), "Tessarin_NotificationClicked");
  EXPECT_EQ(analytics->Events().back().parameters["NotificationClicked"], "33");
  names = analytics->EventNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Tessarin_NotificationClicked"), 1);
}

TEST_F(ShellNotifications, EmptyIconNamesLeaveThePlatformDefaults) {
  // The icon arguments are left out here, so the centre must receive empty names and not those the
  // reminders use.
  Tessarin::Notifications::NotificationsManager::SendNotification("t", "m", DateTime{2024, 3, 10, 9, 0, 0, 0});
  ASSERT_EQ(centre->Scheduled().size(), 1u);
  EXPECT_EQ(centre->Scheduled()[0].notification.smallIcon, "");
  EXPECT_EQ(centre->Scheduled()[0].notification.largeIcon, "");
}

TEST_F(ShellNotifications, TheGamesRemindersLoadAndDescribeThemselves) {
  // UseReminders() is not called, so the real reminders are loaded. Their number and texts may
  // change, which is why only general rules are checked.
  NotificationsManager::Init();  // the repository's assets
  const auto& list = NotificationsManager::Reminders();
  ASSERT_GE(list.size(), 2u);
  // Each neighbouring pair must be in order or equal, which is enough to show that the whole list
  // is sorted.
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LE(NotificationData::Comparer(list[i - 1], list[i]), 0);
  for (const auto& n : list) {
    EXPECT_FALSE(n.Title.empty());
    EXPECT_FALSE(n.Message.empty());
  }
  NotificationData d{.Name = "ComeBack", .Title = "T", .Message = "M", .Num = 1, .Type = NotificationData::TimeType::Days,
                     .TimeInDay = NotificationData::DayTime::Night};
  // Time shows the delay alone, without the day time: one day is 1.00:00:00. With no full day the
  // first part is left out, so two hours is 02:00:00.
  EXPECT_EQ(d.ToString(), "ComeBack (Tessarin.Mobile.NotificationData), Title: T, Message: M, Time: 1.00:00:00, TimeInDay: Night");
  d.Num = 2;
  d.Type = NotificationData::TimeType::Hours;
  EXPECT_EQ(Tessarin::Mobile::FormatTimeSpan(d.Time()), "02:00:00");
}

TEST_F(ShellNotifications, TheDesktopCentreKeepsItsScheduleAsInspectableJson) {
  const engine::DataDirectory data(root / "data");
  const auto file = engine::services::DesktopNotificationCentre::DefaultFile(data);
  {
    // The block ends the run and releases the centre before the file is read, so what is checked
    // is what was left on disk and not what is in memory.
    auto desktop = std::make_shared<engine::services::DesktopNotificationCentre>(file);
    engine::Runtime run;  // a run whose handler is made over the desktop centre
    engine::services::NotificationCentreService::Install(run, desktop);
    Tessarin::Notifications::NotificationsManager::SendNotification("Hello", "World", DateTime{2024, 3, 10, 20, 30, 0, 0},
                                                                    "icon_small", "icon_large");
  }
  std::ifstream in(file);
  const auto j = nlohmann::ordered_json::parse(in);
  ASSERT_EQ(j["scheduled"].size(), 1u);
  EXPECT_EQ(j["scheduled"][0]["title"], "Hello");
  EXPECT_EQ(j["scheduled"][0]["fireTime"], "2024-03-10 20:30:00");
  EXPECT_EQ(j["channels"][0]["id"], "notifications");

  engine::services::DesktopNotificationCentre reopened(file);
  EXPECT_EQ(reopened.Scheduled().size(), 1u);
  // The reopened centre carries on from the saved ids. One notification was sent in the first run,
  // so this one gets 2 and cannot clash with it.
  const int next = reopened.SendNotification({.title = "Again"}, "notifications");
  EXPECT_EQ(next, 2) << "ids keep increasing across runs";
}

}  // namespace
