/*
 * Checks the calendar conversions, the manual and system clocks and the time-zone rules. Moments
 * are TimePoints counted from the Unix epoch and local times are DateTime fields; an offset in
 * minutes or a TimeZoneRule links the two. Conversions are tested both ways, because the way back
 * accepts more than the way out produces: it ignores the weekday, carries over fields that are out
 * of range, and has to choose for local times that do not exist or occur twice.
 */
#include "engine/platform/clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/platform/random.h"

namespace engine {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TimePoint AtMillis(std::int64_t ms) { return TimePoint{milliseconds{ms}}; }

// Expected values come from an independent calendar (Python's datetime).
struct CivilCase {
  std::int64_t epochMillis;
  int offsetMinutes;
  // The last two fields are milliseconds and weekday, where 0 is Sunday: 1 January 1970 gives 4, a
  // Thursday.
  DateTime local;
};

// The case at -1 needs rounding down rather than towards zero: it belongs to 31 December 1969 at
// 23:59:59.999, not to the first day of 1970.
const CivilCase kCivilCases[] = {
    {0, 0, {1970, 1, 1, 0, 0, 0, 0, 4}},
    {1709251199000, 0, {2024, 2, 29, 23, 59, 59, 0, 4}},  // leap day
    {1709251199000, 60, {2024, 3, 1, 0, 59, 59, 0, 5}},   // east of UTC: already the next day
    {1704067200000, -300, {2023, 12, 31, 19, 0, 0, 0, 0}},  // west of UTC: still last year
    {-1, 0, {1969, 12, 31, 23, 59, 59, 999, 3}},           // before the epoch
    {951782400000, 0, {2000, 2, 29, 0, 0, 0, 0, 2}},       // century leap year
    {4102444799250, 330, {2100, 1, 1, 5, 29, 59, 250, 5}},  // half-hour zone
};

TEST(ClockTest, DateTimeAtOffsetMatchesTheCalendarBothWays) {
  for (const CivilCase& c : kCivilCases) {
    SCOPED_TRACE(::testing::Message() << c.epochMillis << " ms at " << c.offsetMinutes << " min");
    EXPECT_EQ(ToDateTimeAtOffset(AtMillis(c.epochMillis), c.offsetMinutes), c.local)
        << ToString(ToDateTimeAtOffset(AtMillis(c.epochMillis), c.offsetMinutes));
    DateTime wrongWeekday = c.local;
    // Adding 3 modulo 7 gives a different weekday for each start, so a conversion that used the
    // field would be caught.
    wrongWeekday.weekday = (c.local.weekday + 3) % 7;  // ignored on the way back
    EXPECT_EQ(FromDateTimeAtOffset(wrongWeekday, c.offsetMinutes), AtMillis(c.epochMillis));
  }
}

TEST(ClockTest, RoundTripOverManyMomentsAndZones) {
  Random random(21);
  for (int i = 0; i < 5000; ++i) {
    // The cast comes before the multiplication because 4'000'000 * 1'000'000 does not fit a 32-bit
    // int. The range is about 126 years either side of 1970, and the second term fills the gaps
    // between whole millions.
    const std::int64_t ms = static_cast<std::int64_t>(random.Range(-4'000'000, 4'000'000)) * 1'000'000 +
                            random.Range(0, 1'000'000);
    const int offset = random.Range(-12 * 60, 14 * 60 + 1);
    const DateTime local = ToDateTimeAtOffset(AtMillis(ms), offset);
    ASSERT_EQ(FromDateTimeAtOffset(local, offset), AtMillis(ms)) << ToString(local) << " at " << offset;
    // The round trip alone would not notice an hour of 24 or a day of 32, since
    // FromDateTimeAtOffset carries such fields over.
    ASSERT_TRUE(local.month >= 1 && local.month <= 12 && local.day >= 1 && local.day <= 31);
    ASSERT_TRUE(local.hour < 24 && local.minute < 60 && local.second < 60 && local.millisecond < 1000);
  }
}

TEST(ClockTest, FieldsOutOfRangeCarryOver) {
  struct Case {
    DateTime given;
    DateTime meant;
  };
  const Case kCases[] = {
      {{2023, 1, 32, 10, 0, 0}, {2023, 2, 1, 10, 0, 0}},
      {{2023, 12, 31, 24, 0, 0}, {2024, 1, 1, 0, 0, 0}},
      {{2023, 13, 1, 0, 0, 0}, {2024, 1, 1, 0, 0, 0}},
      {{2023, 0, 15, 0, 0, 0}, {2022, 12, 15, 0, 0, 0}},
      {{2024, 3, 0, 12, 0, 0}, {2024, 2, 29, 12, 0, 0}},
      {{2024, 3, 1, 0, -1, 0}, {2024, 2, 29, 23, 59, 0}},
      {{2024, 5, 5, 9, 59, 60}, {2024, 5, 5, 10, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(ToString(c.given));
    // Compares moments, not fields: day 0 of March 2024 is the last day of February, so it must
    // equal 29 February.
    EXPECT_EQ(FromDateTimeAtOffset(c.given, 90), FromDateTimeAtOffset(c.meant, 90));
  }
}

TEST(ClockTest, ManualClockMovesOnlyWhenTold) {
  ManualClock clock({.now = FromDateTimeAtOffset({2024, 6, 30, 23, 59, 30}, 120), .utcOffsetMinutes = 120});
  EXPECT_EQ(clock.RealSeconds(), 0.0);
  EXPECT_EQ(clock.LocalNow(), (DateTime{2024, 6, 30, 23, 59, 30, 0, 0}));
  EXPECT_EQ(clock.Now(), clock.Now());

  // 23:59:30 plus 45.5 s crosses midnight and the month: 1 July, 00:00:15.500, a Monday.
  clock.Advance(45.5);
  EXPECT_DOUBLE_EQ(clock.RealSeconds(), 45.5);
  EXPECT_EQ(clock.LocalNow(), (DateTime{2024, 7, 1, 0, 0, 15, 500, 1}));

  // The wall clock may be set back, as a user may do; real time keeps its value.
  clock.SetLocalNow({2020, 1, 1, 8, 0, 0});
  EXPECT_EQ(clock.LocalNow().year, 2020);
  EXPECT_DOUBLE_EQ(clock.RealSeconds(), 45.5);

  // The same moment seen from another zone.
  const TimePoint moment = clock.Now();
  clock.SetUtcOffsetMinutes(-60);
  EXPECT_EQ(clock.Now(), moment);
  // 08:00 at +120 minutes is 06:00 UTC, which reads 05:00 at -60.
  EXPECT_EQ(clock.LocalNow(), (DateTime{2020, 1, 1, 5, 0, 0, 0, 3}));

  EXPECT_THROW(clock.Advance(-0.1), std::invalid_argument);
  EXPECT_DOUBLE_EQ(clock.RealSeconds(), 45.5);
}

TEST(ClockTest, SystemClockIsMonotonicAndConvertsLocalTimeBothWays) {
  SystemClock clock;
  double last = clock.RealSeconds();
  EXPECT_GE(last, 0.0);
  for (int i = 0; i < 1000; ++i) {
    const double now = clock.RealSeconds();
    ASSERT_GE(now, last);
    last = now;
  }
  const auto wall = std::chrono::system_clock::now();
  EXPECT_LT(std::chrono::abs(clock.Now() - wall), seconds{5});

  // A moment days away from any daylight-saving change, so the round trip is unambiguous.
  const TimePoint noon = FromDateTimeAtOffset({2024, 3, 15, 12, 0, 0, 250}, 0);
  const DateTime local = clock.ToLocal(noon);
  EXPECT_EQ(clock.FromLocal(local), noon) << ToString(local);
  EXPECT_EQ(local.millisecond, 250);
  const DateTime sameDate{local.year, local.month, local.day};
  // The machine's zone is not known here, so the expected weekday is derived from the local date
  // alone, converted there and back at offset 0.
  EXPECT_EQ(local.weekday, ToDateTimeAtOffset(FromDateTimeAtOffset(sameDate, 0), 0).weekday);
}


// Changes of 2024 and 2025 as the time-zone database has them (Python's zoneinfo): the moment of
// each change and the offsets before and after it.
struct ZoneChange {
  const char* rule;
  std::int64_t epochSeconds;
  // Minutes east of UTC, the opposite sign to the rule text: CET-1 means +60.
  int before, after;
};
// In the first row, 02:00 at +60 on the last Sunday of March 2024 is 01:00 UTC, or 1711846800. The
// AEST rule starts in October and ends in April, so its daylight saving runs across the new year.
const ZoneChange kZoneChanges[] = {
    {"CET-1CEST,M3.5.0,M10.5.0/3", 1711846800, 60, 120},    {"CET-1CEST,M3.5.0,M10.5.0/3", 1729990800, 120, 60},
    {"CET-1CEST,M3.5.0,M10.5.0/3", 1743296400, 60, 120},    {"CET-1CEST,M3.5.0,M10.5.0/3", 1761440400, 120, 60},
    {"EST5EDT,M3.2.0,M11.1.0", 1710054000, -300, -240},     {"EST5EDT,M3.2.0,M11.1.0", 1730613600, -240, -300},
    {"EST5EDT,M3.2.0,M11.1.0", 1741503600, -300, -240},     {"EST5EDT,M3.2.0,M11.1.0", 1762063200, -240, -300},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1712419200, 660, 600}, {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1728144000, 600, 660},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1743868800, 660, 600}, {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1759593600, 600, 660},
};

TEST(ClockTest, TimeZoneRulesChangeOffsetWhereTheDatabaseDoes) {
  for (const ZoneChange& c : kZoneChanges) {
    SCOPED_TRACE(std::string(c.rule) + " at " + std::to_string(c.epochSeconds));
    auto rule = TimeZoneRule::Parse(c.rule);
    ASSERT_TRUE(rule.Ok()) << rule.Error();
    EXPECT_EQ(rule->OffsetMinutesAt(TimePoint{seconds{c.epochSeconds - 1}}), c.before);
    EXPECT_EQ(rule->OffsetMinutesAt(TimePoint{seconds{c.epochSeconds}}), c.after);
    // Local times an hour either side of the change read back to their moments.
    for (std::int64_t d : {-3600, 3600}) {
      // At a change back, one hour earlier is the first pass of the repeated hour, which FromLocal
      // picks, and one hour later is past it. Half an hour later would read back as the first pass
      // and fail.
      const TimePoint moment{seconds{c.epochSeconds + d}};
      EXPECT_EQ(rule->FromLocal(rule->ToLocal(moment)), moment);
    }
  }
  auto utc = TimeZoneRule::Parse("UTC0");
  ASSERT_TRUE(utc.Ok());
  EXPECT_EQ(utc->OffsetMinutesAt(AtMillis(1711846800000)), 0);
  EXPECT_EQ(TimeZoneRule::Parse("<+0530>-5:30")->OffsetMinutesAt(AtMillis(0)), 330);
}

TEST(ClockTest, SkippedAndRepeatedLocalTimes) {
  auto berlin = TimeZoneRule::Parse("CET-1CEST,M3.5.0,M10.5.0/3");
  ASSERT_TRUE(berlin.Ok());
  // 02:30 on 31 March 2024 does not exist: it reads as 03:30 summer time.
  const TimePoint skipped = berlin->FromLocal({2024, 3, 31, 2, 30, 0, 0});
  // 02:30 is read with the offset before the change, +60, so it is 01:30 UTC, 1800 s after the
  // change at 01:00.
  EXPECT_EQ(skipped, TimePoint{seconds{1711846800 + 1800}});
  EXPECT_EQ(berlin->ToLocal(skipped), (DateTime{2024, 3, 31, 3, 30, 0, 0, 0}));
  // 02:30 on 27 October 2024 happens twice: the first, in summer time.
  EXPECT_EQ(berlin->FromLocal({2024, 10, 27, 2, 30, 0, 0}), TimePoint{seconds{1729990800 - 1800}});
}

TEST(ClockTest, UnreadableTimeZoneRulesAreRefusedWithWhatIsWrong) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "no standard zone name"},          {"CE-1", "no standard zone name"},
      {"CET", "no standard offset"},          {"CET-1CEST", "no start and end of daylight saving"},
      {"CET-1CEST,J60,J300", "only Mm.w.d"}, {"CET-1CEST,M13.5.0,M10.5.0", "outside month 1..12"},
      {"CET-1CEST,M3.5.0,M10.5", "not Mm.w.d"}, {"CET-1CEST,M3.5.0,M10.5.0/x", "unreadable change time"},
      {"CET-1CEST,M3.5.0,M10.5.0 tail", "unexpected text"},
  };
  for (const auto& [text, what] : cases) {
    SCOPED_TRACE(text);
    auto rule = TimeZoneRule::Parse(text);
    ASSERT_FALSE(rule.Ok());
    EXPECT_NE(rule.Error().find(what), std::string::npos) << rule.Error();
  }
  // Parse returns an error for bad text, but the ManualClock constructor throws on it; CET fails
  // for want of an offset.
  EXPECT_THROW(ManualClock(ManualClockDesc{.timeZone = "CET"}), std::invalid_argument);
}

}  // namespace
}  // namespace engine
