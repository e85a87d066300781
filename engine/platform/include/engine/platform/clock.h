#pragma once
// The injectable clock: monotonic real time for the frame loop and the wall-clock moment
// with its local calendar date-time for anything scheduled by the date (reminders, file
// stamps). Code that needs the time takes a const Clock&; tests hand in a ManualClock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace engine {

/// A wall-clock moment (the system clock's epoch, UTC), to the clock's resolution.
using TimePoint = std::chrono::system_clock::time_point;

/// A calendar date and clock time in some time zone.
struct DateTime {
  int year = 1970;
  int month = 1;        ///< 1..12
  int day = 1;          ///< 1..31
  int hour = 0;         ///< 0..23
  int minute = 0;       ///< 0..59
  int second = 0;       ///< 0..59 (60 never appears)
  int millisecond = 0;  ///< 0..999
  int weekday = 4;      ///< 0 Sunday .. 6 Saturday; output only, ignored by conversions to a time point
  bool operator==(const DateTime&) const = default;
};

/// "2024-03-09 14:05:07.250" (weekday not shown): for logs and test messages.
std::string ToString(const DateTime& dateTime);

/// The date-time of moment in a zone offsetMinutes east of UTC.
DateTime ToDateTimeAtOffset(TimePoint moment, int offsetMinutes);
/// The moment of dateTime read in a zone offsetMinutes east of UTC. Fields outside their
/// ranges carry over (day 32 of January is 1 February, hour 24 the next day's 00:00).
TimePoint FromDateTimeAtOffset(const DateTime& dateTime, int offsetMinutes);

class Clock {
 public:
  virtual ~Clock() = default;
  /// Seconds since an arbitrary start; never decreases. For the frame loop and timeouts.
  virtual double RealSeconds() const = 0;
  /// The current wall-clock moment.
  virtual TimePoint Now() const = 0;
  /// moment as a local date-time in this clock's time zone.
  virtual DateTime ToLocal(TimePoint moment) const = 0;
  /// The moment of a local date-time in this clock's time zone; out-of-range fields carry
  /// over as in FromDateTimeAtOffset. A time skipped or repeated by a daylight-saving change
  /// resolves as the C library's mktime does.
  virtual TimePoint FromLocal(const DateTime& local) const = 0;

  /// The current local date-time: ToLocal(Now()).
  DateTime LocalNow() const { return ToLocal(Now()); }
};

/// The machine's clocks: steady_clock from construction, system_clock, and the process's
/// local time zone (TZ).
class SystemClock final : public Clock {
 public:
  SystemClock();
  double RealSeconds() const override;
  TimePoint Now() const override;
  DateTime ToLocal(TimePoint moment) const override;
  TimePoint FromLocal(const DateTime& local) const override;

 private:
  std::chrono::steady_clock::time_point start_;
};

/// A time-zone rule in the POSIX TZ form: "UTC0", "JST-9", "CET-1CEST,M3.5.0,M10.5.0/3",
/// "EST5EDT,M3.2.0,M11.1.0" — a standard offset (hours west of UTC, as TZ writes them) and
/// optionally a daylight offset (default one hour ahead) with the Mm.w.d rules of its start and
/// end (time of day default 02:00). Julian-day rules (Jn, n) are not supported.
class TimeZoneRule {
 public:
  /// The rule, or a failure naming what could not be read.
  static Result<TimeZoneRule> Parse(std::string_view text);
  /// Minutes east of UTC in effect at moment.
  int OffsetMinutesAt(TimePoint moment) const;
  DateTime ToLocal(TimePoint moment) const { return ToDateTimeAtOffset(moment, OffsetMinutesAt(moment)); }
  /// The moment of a local date-time (fields carry over). A time skipped by the change to
  /// daylight saving is read with the offset before the change, so it lands as far after the
  /// change as it was after its start; a repeated time is its first occurrence.
  TimePoint FromLocal(const DateTime& local) const;

 private:
  struct Change {
    int month = 0, week = 0, weekday = 0;
    int secondOfDay = 7200;
  };
  /// Seconds since the epoch of a change in year, read in the local time before it.
  std::int64_t ChangeInstant(int year, const Change& change, int offsetBeforeMinutes) const;
  int standardMinutes_ = 0;
  int daylightMinutes_ = 0;
  bool hasDaylight_ = false;
  Change start_, end_;
};

struct ManualClockDesc {
  /// The wall-clock moment at construction. Default: 2024-01-01 00:00:00 UTC.
  TimePoint now = TimePoint{std::chrono::seconds{1704067200}};
  /// The fixed offset of its local time zone, minutes east of UTC (no daylight saving).
  int utcOffsetMinutes = 0;
  /// A POSIX TZ rule for the local time zone instead of the fixed offset (daylight saving
  /// included); empty: the fixed offset. An unreadable rule throws std::invalid_argument.
  std::string timeZone;
};

/// A clock that moves only when told: real time starts at 0, and Advance moves real time and
/// the wall clock together. Local time uses a fixed offset, so results do not depend on TZ.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(const ManualClockDesc& desc = {});
  double RealSeconds() const override { return realSeconds_; }
  TimePoint Now() const override { return now_; }
  DateTime ToLocal(TimePoint moment) const override;
  TimePoint FromLocal(const DateTime& local) const override;

  /// Moves both clocks forward by seconds; a negative or non-finite value throws
  /// std::invalid_argument.
  void Advance(double seconds);
  /// Sets the wall clock alone (it may jump backwards, as a user's clock can); real time
  /// does not move.
  void SetNow(TimePoint moment) { now_ = moment; }
  /// Sets the wall clock to a local date-time of this clock's zone.
  void SetLocalNow(const DateTime& local) { now_ = FromLocal(local); }
  void SetUtcOffsetMinutes(int minutes) { utcOffsetMinutes_ = minutes; }

 private:
  double realSeconds_ = 0.0;
  TimePoint now_;
  int utcOffsetMinutes_ = 0;
  std::optional<TimeZoneRule> zone_;
};

}  // namespace engine
