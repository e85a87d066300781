/*
 * Converts between points in time and calendar dates, and supplies a clock that follows the system
 * and one that is moved by hand. The conversions work on whole seconds since the epoch and carry
 * the milliseconds separately until the end. TimeZoneRule parses a textual zone rule into a
 * standard offset and, where given, a daylight offset with two yearly changes, then picks the
 * offset by comparing a moment with those changes. SystemClock leaves local time to the C library,
 * while ManualClock uses a parsed rule if it has one and a fixed offset otherwise.
 */
#include "engine/platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace engine {
namespace {

using std::chrono::duration_cast;
using Millis = std::chrono::milliseconds;

// Splits a moment into whole seconds since the epoch and the milliseconds of that second,
// rounding towards the past so that moments before 1970 keep 0..999 milliseconds.
void SplitSeconds(TimePoint moment, std::int64_t& outSeconds, int& outMillis) {
  const auto ms = std::chrono::floor<Millis>(moment.time_since_epoch()).count();
  outSeconds = ms / 1000;
  std::int64_t rest = ms % 1000;
  // Division truncates towards zero, so a negative count leaves a negative rest. For -1 ms the
  // quotient is 0 and the rest -1, which becomes second -1 and millisecond 999.
  if (rest < 0) {
    rest += 1000;
    outSeconds -= 1;
  }
  outMillis = static_cast<int>(rest);
}

// Undoes the offsets of std::tm, which counts years from 1900 and months from 0. A leap second,
// reported as 60, is folded into 59 so that the result stays within 0..59.
DateTime FromTm(const std::tm& tm, int millis) {
  return DateTime{.year = tm.tm_year + 1900,
                  .month = tm.tm_mon + 1,
                  .day = tm.tm_mday,
                  .hour = tm.tm_hour,
                  .minute = tm.tm_min,
                  .second = tm.tm_sec == 60 ? 59 : tm.tm_sec,
                  .millisecond = millis,
                  .weekday = tm.tm_wday};
}

// Rounds the quotient down instead of towards zero, which keeps dates before 1970 on the right
// day: -1 / 86400 gives 0 in plain C++ but -1 here. The quotient is lowered when there is a
// remainder and the signs differ.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Seconds since the epoch of a civil date-time read as UTC, with carrying of every field.
std::int64_t CivilToEpochSeconds(const DateTime& dt) {
  // Works with months counted from 0 so that out-of-range months carry into the year. Month 14 of
  // 2023 has index 13 and becomes February 2024; month 0 has index -1 and becomes December of the
  // year before.
  const std::int64_t monthIndex = static_cast<std::int64_t>(dt.month) - 1;
  const std::int64_t year = dt.year + FloorDiv(monthIndex, 12);
  const auto month = static_cast<unsigned>(monthIndex - FloorDiv(monthIndex, 12) * 12 + 1);
  const std::chrono::year_month_day first{std::chrono::year{static_cast<int>(year)},
                                          std::chrono::month{month}, std::chrono::day{1}};
  // The calendar lookup is done for the 1st and the day is added as a plain number, so day 0 is
  // the last day of the previous month and day 32 of January is 1 February. Hours, minutes and
  // seconds carry in the same way because they are simply summed. Milliseconds are left to the
  // caller.
  const std::int64_t days = std::chrono::sys_days{first}.time_since_epoch().count() + dt.day - 1;
  return days * 86400 + static_cast<std::int64_t>(dt.hour) * 3600 +
         static_cast<std::int64_t>(dt.minute) * 60 + dt.second;
}

}  // namespace

std::string ToString(const DateTime& dt) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", dt.year, dt.month, dt.day,
                dt.hour, dt.minute, dt.second, dt.millisecond);
  return text;
}

DateTime ToDateTimeAtOffset(TimePoint moment, int offsetMinutes) {
  std::int64_t seconds = 0;
  int millis = 0;
  SplitSeconds(moment, seconds, millis);
  // Shifting the seconds by the offset lets the rest of the function compute as if in UTC.
  seconds += static_cast<std::int64_t>(offsetMinutes) * 60;
  // Rounding down keeps secondOfDay in 0..86399 for moments before 1970 too: second -1 gives day
  // -1 and second 86399, which is 23:59:59 on 31 December 1969.
  const std::int64_t days = FloorDiv(seconds, 86400);
  const std::int64_t secondOfDay = seconds - days * 86400;
  const std::chrono::sys_days date{std::chrono::days{days}};
  const std::chrono::year_month_day ymd{date};
  const std::chrono::weekday wd{date};
  return DateTime{.year = static_cast<int>(ymd.year()),
                  .month = static_cast<int>(static_cast<unsigned>(ymd.month())),
                  .day = static_cast<int>(static_cast<unsigned>(ymd.day())),
                  .hour = static_cast<int>(secondOfDay / 3600),
                  .minute = static_cast<int>(secondOfDay / 60 % 60),
                  .second = static_cast<int>(secondOfDay % 60),
                  .millisecond = millis,
                  .weekday = static_cast<int>(wd.c_encoding())};
}

// The inverse of ToDateTimeAtOffset: the fields are read as UTC and the offset is taken away
// again, so 12:00 at +60 minutes is 11:00 UTC. The weekday field is ignored, and fields out of
// range carry over.
TimePoint FromDateTimeAtOffset(const DateTime& dt, int offsetMinutes) {
  const std::int64_t seconds = CivilToEpochSeconds(dt) - static_cast<std::int64_t>(offsetMinutes) * 60;
  return TimePoint{duration_cast<TimePoint::duration>(std::chrono::seconds{seconds} + Millis{dt.millisecond})};
}

SystemClock::SystemClock() : start_(std::chrono::steady_clock::now()) {}

// Measured on the steady clock, so the value does not jump when the system's wall clock is set.
double SystemClock::RealSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

TimePoint SystemClock::Now() const { return std::chrono::system_clock::now(); }

DateTime SystemClock::ToLocal(TimePoint moment) const {
  std::int64_t seconds = 0;
  int millis = 0;
  SplitSeconds(moment, seconds, millis);
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // If the C library cannot convert the moment, the date is given in UTC instead.
  if (localtime_r(&t, &tm) == nullptr) return ToDateTimeAtOffset(moment, 0);
  return FromTm(tm, millis);
}

TimePoint SystemClock::FromLocal(const DateTime& local) const {
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  // A negative value asks mktime to work out by itself whether daylight saving applies at that
  // local time.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  return TimePoint{duration_cast<TimePoint::duration>(std::chrono::seconds{t} + Millis{local.millisecond})};
}

// Time-zone rules ---------------------------------------------------------------------

namespace {

// Reads "[+-]hh[:mm[:ss]]" at text[at...] as seconds; false when there is none.
bool ReadClockSeconds(std::string_view text, std::size_t& at, int& outSeconds) {
  int sign = 1;
  // On a return of false, at may already have moved past the sign or some digits, so callers must
  // give up on the text instead of trying another reading from there.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) sign = text[at++] == '-' ? -1 : 1;
  int parts[3] = {0, 0, 0};
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != ':') break;
      ++at;
    }
    const std::size_t begin = at;
    // At most three digits are taken for each part, which also keeps the number far from
    // overflowing. The limits below then allow up to 167 hours and 59 minutes or seconds.
    while (at < text.size() && at - begin < 3 && text[at] >= '0' && text[at] <= '9')
      parts[part] = parts[part] * 10 + (text[at++] - '0');
    if (at == begin) return false;
  }
  if (parts[0] > 167 || parts[1] > 59 || parts[2] > 59) return false;
  outSeconds = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
  return true;
}

// Reads a zone name: three or more letters, or "<...>" with anything but '>' inside.
bool ReadZoneName(std::string_view text, std::size_t& at) {
  if (at < text.size() && text[at] == '<') {
    // The distance counts the opening bracket, so 4 means at least three characters inside:
    // "<+05>" has its '>' at distance 4 and is accepted.
    const std::size_t close = text.find('>', at);
    if (close == std::string_view::npos || close - at < 4) return false;
    at = close + 1;
    return true;
  }
  const std::size_t begin = at;
  while (at < text.size() && ((text[at] >= 'A' && text[at] <= 'Z') || (text[at] >= 'a' && text[at] <= 'z'))) ++at;
  return at - begin >= 3;
}

// Expects month in 1..12, as it indexes the table directly.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

// Reads the POSIX form from left to right, with at as the shared position: name, offset, then
// optionally a daylight name, its offset and the two change dates. Failures come back as a Result
// that quotes the whole text.
Result<TimeZoneRule> TimeZoneRule::Parse(std::string_view text) {
  auto fail = [&](const char* what) {
    return Result<TimeZoneRule>::Failure("time-zone rule '" + std::string(text) + "': " + what);
  };
  TimeZoneRule rule;
  std::size_t at = 0;
  int seconds = 0;
  if (!ReadZoneName(text, at)) return fail("no standard zone name of three or more letters");
  if (!ReadClockSeconds(text, at, seconds)) return fail("no standard offset after the name");
  // In this notation positive offsets lie west of Greenwich, the reverse of minutes to add to UTC,
  // hence the minus sign. "CET-1" reads as -3600 seconds and becomes +60 minutes. Seconds beyond a
  // whole minute are dropped.
  rule.standardMinutes_ = -seconds / 60;
  if (at == text.size()) return rule;
  if (!ReadZoneName(text, at)) return fail("no daylight zone name");
  rule.hasDaylight_ = true;
  // Without an offset of its own, daylight time is one hour ahead of standard time.
  rule.daylightMinutes_ = rule.standardMinutes_ + 60;
  if (at < text.size() && text[at] != ',') {
    if (!ReadClockSeconds(text, at, seconds)) return fail("an unreadable daylight offset");
    rule.daylightMinutes_ = -seconds / 60;
  }
  // Once a daylight name is present, both changes are required, the start first and the end
  // second.
  for (Change* change : {&rule.start_, &rule.end_}) {
    if (at >= text.size() || text[at] != ',') return fail("no start and end of daylight saving (,Mm.w.d,Mm.w.d)");
    ++at;
    if (at >= text.size() || text[at] != 'M') return fail("only Mm.w.d change dates are supported");
    ++at;
    int fields[3] = {0, 0, 0};
    for (int f = 0; f < 3; ++f) {
      if (f > 0) {
        if (at >= text.size() || text[at] != '.') return fail("a change date is not Mm.w.d");
        ++at;
      }
      const std::size_t begin = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') fields[f] = fields[f] * 10 + (text[at++] - '0');
      if (at == begin) return fail("a change date is not Mm.w.d");
    }
    if (fields[0] < 1 || fields[0] > 12 || fields[1] < 1 || fields[1] > 5 || fields[2] > 6)
      return fail("a change date outside month 1..12, week 1..5, weekday 0..6");
    change->month = fields[0];
    change->week = fields[1];
    change->weekday = fields[2];
    // The time of day is optional; without it secondOfDay keeps the value that Change starts with.
    if (at < text.size() && text[at] == '/') {
      ++at;
      if (!ReadClockSeconds(text, at, change->secondOfDay)) return fail("an unreadable change time");
    }
  }
  if (at != text.size()) return fail("unexpected text after the rule");
  return rule;
}

// Turns a yearly change into seconds since the epoch. The change time is told by the clock in
// force before the change, so the caller passes that offset: 02:00 with +60 minutes is 01:00 UTC.
std::int64_t TimeZoneRule::ChangeInstant(int year, const Change& change, int offsetBeforeMinutes) const {
  const std::chrono::sys_days first{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(change.month)} /
                                    std::chrono::day{1}};
  const int firstWeekday = static_cast<int>(std::chrono::weekday{first}.c_encoding());
  // Finds the first such weekday of the month, then adds whole weeks. Week 5 means the last one,
  // so the loop below steps back if the month is too short. For Sunday of week 5 in October 2024,
  // the 1st is a Tuesday, the first Sunday is the 6th, the sum gives 34, and one step back gives
  // the 27th.
  int day = 1 + (change.weekday - firstWeekday + 7) % 7 + (change.week - 1) * 7;
  while (day > DaysInMonth(year, change.month)) day -= 7;
  const std::int64_t localSeconds = (first.time_since_epoch().count() + day - 1) * 86400 + change.secondOfDay;
  return localSeconds - static_cast<std::int64_t>(offsetBeforeMinutes) * 60;
}

int TimeZoneRule::OffsetMinutesAt(TimePoint moment) const {
  if (!hasDaylight_) return standardMinutes_;
  const std::int64_t t = std::chrono::floor<std::chrono::seconds>(moment.time_since_epoch()).count();
  const int year = ToDateTimeAtOffset(moment, standardMinutes_).year;
  const std::int64_t start = ChangeInstant(year, start_, standardMinutes_);
  const std::int64_t end = ChangeInstant(year, end_, daylightMinutes_);
  // Where the start comes later in the year than the end, as in the southern hemisphere, daylight
  // time spans New Year and the test turns into "after the start or before the end". The start
  // instant itself counts as daylight time, the end instant as standard time.
  const bool daylight = start < end ? (t >= start && t < end) : (t >= start || t < end);
  return daylight ? daylightMinutes_ : standardMinutes_;
}

TimePoint TimeZoneRule::FromLocal(const DateTime& local) const {
  const TimePoint asStandard = FromDateTimeAtOffset(local, standardMinutes_);
  if (!hasDaylight_) return asStandard;
  const TimePoint asDaylight = FromDateTimeAtOffset(local, daylightMinutes_);
  // Each candidate is tested by asking which offset really applies at the instant it yields. When
  // clocks go back from +120 to +60 at 03:00, 02:30 occurs twice and both fit, so the earlier
  // instant is taken. When they go forward at 02:00, 02:30 does not exist and neither fits.
  const bool standardFits = OffsetMinutesAt(asStandard) == standardMinutes_;
  const bool daylightFits = OffsetMinutesAt(asDaylight) == daylightMinutes_;
  if (standardFits && daylightFits) return std::min(asStandard, asDaylight);
  if (standardFits) return asStandard;
  if (daylightFits) return asDaylight;
  // In the gap of the change to daylight saving: the offset before the change.
  return daylightMinutes_ > standardMinutes_ ? asStandard : asDaylight;
}

ManualClock::ManualClock(const ManualClockDesc& desc) : now_(desc.now), utcOffsetMinutes_(desc.utcOffsetMinutes) {
  // A zone rule takes precedence over the fixed offset. A rule that cannot be parsed throws, so
  // construction fails instead of falling back to the offset.
  if (!desc.timeZone.empty()) {
    auto rule = TimeZoneRule::Parse(desc.timeZone);
    if (!rule) throw std::invalid_argument("ManualClock: " + rule.Error());
    zone_ = rule.Value();
  }
}

DateTime ManualClock::ToLocal(TimePoint moment) const {
  return zone_ ? zone_->ToLocal(moment) : ToDateTimeAtOffset(moment, utcOffsetMinutes_);
}

TimePoint ManualClock::FromLocal(const DateTime& local) const {
  return zone_ ? zone_->FromLocal(local) : FromDateTimeAtOffset(local, utcOffsetMinutes_);
}

void ManualClock::Advance(double seconds) {
  // Written as a negated comparison so that NaN, for which each comparison is false, is refused
  // along with negative values.
  if (!(seconds >= 0.0) || !std::isfinite(seconds))
    throw std::invalid_argument("ManualClock::Advance(): seconds must be finite and >= 0, got " +
                                std::to_string(seconds));
  // Both times move by the same step, which keeps the elapsed seconds and the calendar time in
  // agreement.
  realSeconds_ += seconds;
  now_ += duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace engine
