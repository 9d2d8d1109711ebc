// Calendar dates and local wall-clock times, read and written over the C library's
// local time zone (TZ is honoured; tzset is called before every zone lookup).
#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform::dates {

// A proleptic Gregorian calendar date. Only valid dates are made by the readers here.
struct Date {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31

  auto operator<=>(const Date&) const = default;

  // Days since 1970-01-01 (negative before it).
  std::int64_t days_since_epoch() const;
  static Date from_days_since_epoch(std::int64_t days);
  Date add_days(std::int64_t days) const { return from_days_since_epoch(days_since_epoch() + days); }
  // 0 = Sunday .. 6 = Saturday.
  int weekday() const;
  bool valid() const;
};

struct TimeOfDay {
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59

  auto operator<=>(const TimeOfDay&) const = default;
};

// A date and a time of day with no time zone attached.
struct LocalDateTime {
  Date date;
  TimeOfDay time;

  auto operator<=>(const LocalDateTime&) const = default;

  LocalDateTime add_days(std::int64_t days) const { return {date.add_days(days), time}; }
  LocalDateTime add_seconds(std::int64_t seconds) const;
  // Seconds since 1970-01-01T00:00:00 read as if the time were UTC.
  std::int64_t seconds_since_epoch() const;
  static LocalDateTime from_seconds_since_epoch(std::int64_t seconds);
};

int days_in_month(int year, int month);

// The current local wall-clock time.
LocalDateTime now_local();
// The local wall-clock time of an instant.
LocalDateTime to_local(std::time_t instant);

// The local zone's offset from UTC in seconds at that wall-clock time. When the
// time occurs twice (clocks set back) the offset of the earlier reading; none when
// it never occurs (clocks set forward over it).
std::optional<int> local_offset(const LocalDateTime& local);
// The instant of that wall-clock time in the local zone, by the same rules.
std::optional<std::time_t> to_instant(const LocalDateTime& local);

std::tm to_tm(const LocalDateTime& value);
LocalDateTime from_tm(const std::tm& value);

// strftime over the value. The zone directives (%z, %Z) describe the local zone
// at that time. Supports "%:z" as well ("+01:00").
std::string format(const LocalDateTime& value, std::string_view pattern);
std::string format(const Date& value, std::string_view pattern);

// Strict readers: the whole text must match the pattern. Directives: %Y (four
// digits), %m %d %H %M %S (two digits each), %% and literal characters. Fields
// are range checked (2024-02-30 and 24:00 do not read). Fields the pattern leaves
// out are 0 (time) or not allowed (a date-time pattern needs %Y, %m and %d).
std::optional<LocalDateTime> parse_datetime(std::string_view text, std::string_view pattern);
std::optional<Date> parse_date(std::string_view text, std::string_view pattern);
std::optional<TimeOfDay> parse_time(std::string_view text, std::string_view pattern);

// "+HH:MM" / "-HH:MM"; "+00:00" for zero.
std::string format_offset(int offset_seconds);
// "YYYY-MM-DDTHH:MM:SS" then the offset as "+HH:MM" ("Z" when `z_for_utc` and zero).
std::string format_rfc3339(const LocalDateTime& value, int offset_seconds, bool z_for_utc = false);

struct Rfc3339 {
  LocalDateTime local;  // the wall-clock time as written
  int offset_seconds = 0;
  std::uint32_t nanoseconds = 0;
};

// An RFC 3339 date-time with offset: "2026-11-02T09:00:00+02:00", "...Z",
// optional fraction; "t", "z" and a single space between date and time accepted.
std::optional<Rfc3339> parse_rfc3339(std::string_view text);

}  // namespace platform::dates
