#include "engine/platform/clock.h"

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
  if (rest < 0) {
    rest += 1000;
    outSeconds -= 1;
  }
  outMillis = static_cast<int>(rest);
}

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

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Seconds since the epoch of a civil date-time read as UTC, with carrying of every field.
std::int64_t CivilToEpochSeconds(const DateTime& dt) {
  const std::int64_t monthIndex = static_cast<std::int64_t>(dt.month) - 1;
  const std::int64_t year = dt.year + FloorDiv(monthIndex, 12);
  const auto month = static_cast<unsigned>(monthIndex - FloorDiv(monthIndex, 12) * 12 + 1);
  const std::chrono::year_month_day first{std::chrono::year{static_cast<int>(year)},
                                          std::chrono::month{month}, std::chrono::day{1}};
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
  seconds += static_cast<std::int64_t>(offsetMinutes) * 60;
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

TimePoint FromDateTimeAtOffset(const DateTime& dt, int offsetMinutes) {
  const std::int64_t seconds = CivilToEpochSeconds(dt) - static_cast<std::int64_t>(offsetMinutes) * 60;
  return TimePoint{duration_cast<TimePoint::duration>(std::chrono::seconds{seconds} + Millis{dt.millisecond})};
}

SystemClock::SystemClock() : start_(std::chrono::steady_clock::now()) {}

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
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  return TimePoint{duration_cast<TimePoint::duration>(std::chrono::seconds{t} + Millis{local.millisecond})};
}

ManualClock::ManualClock(const ManualClockDesc& desc) : now_(desc.now), utcOffsetMinutes_(desc.utcOffsetMinutes) {}

DateTime ManualClock::ToLocal(TimePoint moment) const { return ToDateTimeAtOffset(moment, utcOffsetMinutes_); }

TimePoint ManualClock::FromLocal(const DateTime& local) const {
  return FromDateTimeAtOffset(local, utcOffsetMinutes_);
}

void ManualClock::Advance(double seconds) {
  if (!(seconds >= 0.0) || !std::isfinite(seconds))
    throw std::invalid_argument("ManualClock::Advance(): seconds must be finite and >= 0, got " +
                                std::to_string(seconds));
  realSeconds_ += seconds;
  now_ += duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace engine
