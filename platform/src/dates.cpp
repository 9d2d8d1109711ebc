/*
 * Converts between calendar dates, wall-clock times and instants, and formats and parses them.
 * Arithmetic goes through day and second counts from 1970-01-01 that know no time zone. The zone
 * enters through localtime_r: to_local reads an instant with it, and to_instant searches for the
 * instant whose reading matches. Pattern parsing runs scan() first, which only matches digits and
 * literals, then date_of() and time_of(), which check the ranges.
 */
#include "platform/dates.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace platform::dates {
namespace {

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// C++ division rounds toward zero, which would put times before 1970 in the wrong day: -1 / 86400
// is 0, while this gives -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::string two(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

// Pads the magnitude and puts the sign in front afterwards, so -44 becomes "-0044".
std::string four(int v) {
  std::string s = std::to_string(v < 0 ? -v : v);
  while (s.size() < 4) s = "0" + s;
  return v < 0 ? "-" + s : s;
}

// An unset field differs from a zero one: date_of() refuses a missing part, time_of() reads it as
// 0.
struct Fields {
  std::optional<int> year, month, day, hour, minute, second;
};

// Reads exactly `width` ASCII digits.
bool digits(std::string_view text, size_t& pos, size_t width, int& out) {
  // `pos` and `out` change only on success.
  if (pos + width > text.size()) return false;
  int v = 0;
  for (size_t i = 0; i < width; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  pos += width;
  out = v;
  return true;
}

// Walks pattern and text in step. Widths are fixed, so "%Y-%m-%d" takes "2024-03-05" but not
// "2024-3-5". A directive not listed here, or a lone "%" at the end, matches nothing.
std::optional<Fields> scan(std::string_view text, std::string_view pattern) {
  Fields f;
  size_t pos = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char p = pattern[i];
    if (p != '%') {
      if (pos >= text.size() || text[pos] != p) return std::nullopt;
      ++pos;
      continue;
    }
    if (++i >= pattern.size()) return std::nullopt;
    int v = 0;
    switch (pattern[i]) {
      case 'Y':
        if (!digits(text, pos, 4, v)) return std::nullopt;
        f.year = v;
        break;
      case 'm':
        if (!digits(text, pos, 2, v)) return std::nullopt;
        f.month = v;
        break;
      case 'd':
        if (!digits(text, pos, 2, v)) return std::nullopt;
        f.day = v;
        break;
      case 'H':
        if (!digits(text, pos, 2, v)) return std::nullopt;
        f.hour = v;
        break;
      case 'M':
        if (!digits(text, pos, 2, v)) return std::nullopt;
        f.minute = v;
        break;
      case 'S':
        if (!digits(text, pos, 2, v)) return std::nullopt;
        f.second = v;
        break;
      case '%':
        if (pos >= text.size() || text[pos] != '%') return std::nullopt;
        ++pos;
        break;
      default: return std::nullopt;
    }
  }
  // Text left over after the pattern is a mismatch, not ignored.
  if (pos != text.size()) return std::nullopt;
  return f;
}

std::optional<TimeOfDay> time_of(const Fields& f) {
  TimeOfDay t{f.hour.value_or(0), f.minute.value_or(0), f.second.value_or(0)};
  // Only upper bounds are tested, because digits() cannot yield a negative number. A leap second,
  // 60, is refused.
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  return t;
}

std::optional<Date> date_of(const Fields& f) {
  if (!f.year || !f.month || !f.day) return std::nullopt;
  Date d{*f.year, *f.month, *f.day};
  if (!d.valid()) return std::nullopt;
  return d;
}

// The local reading of an instant: wall-clock time and offset.
bool local_reading(std::time_t t, LocalDateTime& wall, long& offset) {
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) return false;
  wall = from_tm(tm);
  offset = tm.tm_gmtoff;
  return true;
}

}  // namespace

bool Date::valid() const { return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month); }

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Keeps the table index in range; with 0 days in the month, no day of it is valid.
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Howard Hinnant's days_from_civil / civil_from_days.
std::int64_t Date::days_since_epoch() const {
  // Years are counted from March, so the leap day comes last and January and February belong to
  // the year before. For 1970-01-01: y = 1969, era = 4, yoe = 369, mp = 10, doy = 306, doe =
  // 135080, and 4 * 146097 + 135080 - 719468 = 0.
  std::int64_t y = year - (month <= 2 ? 1 : 0);
  std::int64_t era = floor_div(y, 400);
  std::int64_t yoe = y - era * 400;
  std::int64_t mp = (month + 9) % 12;
  std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date Date::from_days_since_epoch(std::int64_t days) {
  std::int64_t z = days + 719468;
  std::int64_t era = floor_div(z, 146097);
  std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365, leaving a year of 0 to 399 within the era. Day
  // 0 has doe = 135080, so (135080 - 92 + 3 - 0) / 365 = 369.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  return Date{y, m, d};
}

int Date::weekday() const {
  std::int64_t d = days_since_epoch();
  // Sunday is 0. The remainder lies between -6 and 6, so adding 11 keeps it positive: day 0 gives
  // 4, and day -1 gives 3, a Wednesday.
  return static_cast<int>(((d % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

// Counts the wall-clock reading as if it were UTC. This is not the real instant unless the zone's
// offset is zero; to_instant() finds that.
std::int64_t LocalDateTime::seconds_since_epoch() const {
  return date.days_since_epoch() * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
}

LocalDateTime LocalDateTime::from_seconds_since_epoch(std::int64_t seconds) {
  std::int64_t days = floor_div(seconds, 86400);
  // Rounding down keeps this within 0 to 86399: -1 second gives day -1 and 86399, that is
  // 1969-12-31 23:59:59.
  std::int64_t rest = seconds - days * 86400;
  return LocalDateTime{
      Date::from_days_since_epoch(days),
      TimeOfDay{static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)}};
}

// Pure wall-clock arithmetic: 86400 seconds lead to the same time on the next day, even across a
// clock change.
LocalDateTime LocalDateTime::add_seconds(std::int64_t seconds) const {
  return from_seconds_since_epoch(seconds_since_epoch() + seconds);
}

std::tm to_tm(const LocalDateTime& value) {
  std::tm tm{};
  tm.tm_year = value.date.year - 1900;
  tm.tm_mon = value.date.month - 1;
  tm.tm_mday = value.date.day;
  tm.tm_hour = value.time.hour;
  tm.tm_min = value.time.minute;
  tm.tm_sec = value.time.second;
  tm.tm_wday = value.date.weekday();
  tm.tm_yday = static_cast<int>(value.date.days_since_epoch() - Date{value.date.year, 1, 1}.days_since_epoch());
  // A negative value tells the C library that it isn't known whether summer time applies.
  tm.tm_isdst = -1;
  return tm;
}

LocalDateTime from_tm(const std::tm& value) {
  // A leap second, 60, is folded into 59.
  return LocalDateTime{Date{value.tm_year + 1900, value.tm_mon + 1, value.tm_mday},
                       TimeOfDay{value.tm_hour, value.tm_min, std::min(value.tm_sec, 59)}};
}

LocalDateTime to_local(std::time_t instant) {
  ::tzset();
  LocalDateTime wall;
  long offset = 0;
  // When the C library can't break the instant down, it is read as UTC.
  if (!local_reading(instant, wall, offset)) return LocalDateTime::from_seconds_since_epoch(instant);
  return wall;
}

LocalDateTime now_local() { return to_local(std::time(nullptr)); }

// Nothing for a time the clocks skip; the earlier instant for one they show twice.
std::optional<std::time_t> to_instant(const LocalDateTime& local) {
  ::tzset();
  const std::int64_t as_utc = local.seconds_since_epoch();
  // Every offset in force within a day either side; each is tried as the
  // reading of this wall-clock time and kept when the zone agrees.
  std::vector<long> offsets;
  for (std::int64_t probe : {as_utc - 86400, as_utc, as_utc + 86400}) {
    LocalDateTime wall;
    long offset = 0;
    if (local_reading(static_cast<std::time_t>(probe), wall, offset) &&
        std::find(offsets.begin(), offsets.end(), offset) == offsets.end())
      offsets.push_back(offset);
  }
  std::optional<std::time_t> best;
  for (long offset : offsets) {
    auto t = static_cast<std::time_t>(as_utc - offset);
    LocalDateTime wall;
    long actual = 0;
    // Where +01:00 becomes +02:00 at 02:00, a reading of 02:30 fails both ways: offset 3600 gives
    // 01:30 UTC, which reads 03:30, and offset 7200 gives 00:30 UTC, which reads 01:30.
    if (!local_reading(t, wall, actual) || actual != offset || wall != local) continue;
    if (!best || t < *best) best = t;
  }
  return best;
}

std::optional<int> local_offset(const LocalDateTime& local) {
  auto t = to_instant(local);
  if (!t) return std::nullopt;
  return static_cast<int>(local.seconds_since_epoch() - *t);
}

// The sign is split off first so the divisions work on the magnitude: -19800 gives "-05:30".
// Leftover seconds are dropped.
std::string format_offset(int offset_seconds) {
  int a = offset_seconds < 0 ? -offset_seconds : offset_seconds;
  return std::string(offset_seconds < 0 ? "-" : "+") + two(a / 3600) + ":" + two(a / 60 % 60);
}

std::string format(const LocalDateTime& value, std::string_view pattern) {
  std::tm tm = to_tm(value);
  // Zone directives need the zone's reading of this time; fill them in when it exists.
  if (auto t = to_instant(value)) {
    std::tm local{};
    std::time_t instant = *t;
    if (::localtime_r(&instant, &local)) tm = local;
  }
  // "%:z" is not strftime's; expand it first.
  std::string pat;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 3, "%:z") == 0) {
      pat += format_offset(static_cast<int>(tm.tm_gmtoff));
      i += 2;
    } else if (pattern[i] == '%' && i + 1 < pattern.size()) {
      // Directives are copied as pairs, so "%%:z" stays a literal percent sign followed by ":z".
      pat += pattern.substr(i, 2);
      ++i;
    } else {
      pat += pattern[i];
    }
  }
  if (pat.empty()) return {};
  std::vector<char> buf(pat.size() * 4 + 64);
  for (;;) {
    size_t n = std::strftime(buf.data(), buf.size(), pat.c_str(), &tm);
    // strftime returns 0 both when the buffer is too small and when the text is empty, so the
    // buffer grows fourfold until it passes 65536 bytes, and then 0 is taken as empty.
    if (n > 0 || buf.size() > 65536) return std::string(buf.data(), n);
    buf.resize(buf.size() * 4);
  }
}

std::string format(const Date& value, std::string_view pattern) { return format(LocalDateTime{value, {}}, pattern); }

std::optional<LocalDateTime> parse_datetime(std::string_view text, std::string_view pattern) {
  auto f = scan(text, pattern);
  if (!f) return std::nullopt;
  auto d = date_of(*f);
  auto t = time_of(*f);
  if (!d || !t) return std::nullopt;
  return LocalDateTime{*d, *t};
}

std::optional<Date> parse_date(std::string_view text, std::string_view pattern) {
  auto f = scan(text, pattern);
  if (!f) return std::nullopt;
  return date_of(*f);
}

std::optional<TimeOfDay> parse_time(std::string_view text, std::string_view pattern) {
  auto f = scan(text, pattern);
  if (!f) return std::nullopt;
  return time_of(*f);
}

// The offset is only written after the time; it does not shift it.
std::string format_rfc3339(const LocalDateTime& v, int offset_seconds, bool z_for_utc) {
  std::string out = four(v.date.year) + "-" + two(v.date.month) + "-" + two(v.date.day) + "T" + two(v.time.hour) + ":" +
                    two(v.time.minute) + ":" + two(v.time.second);
  if (z_for_utc && offset_seconds == 0) return out + "Z";
  return out + format_offset(offset_seconds);
}

std::optional<Rfc3339> parse_rfc3339(std::string_view text) {
  // The shortest form, "2024-01-02T03:04:05Z", has 20 characters; this also makes the fixed
  // positions below valid.
  if (text.size() < 20) return std::nullopt;
  std::string_view date = text.substr(0, 10);
  char sep = text[10];
  if (sep != 'T' && sep != 't' && sep != ' ') return std::nullopt;
  auto d = parse_date(date, "%Y-%m-%d");
  if (!d) return std::nullopt;
  std::string_view rest = text.substr(11);
  if (rest.size() < 9) return std::nullopt;
  auto t = parse_time(rest.substr(0, 8), "%H:%M:%S");
  if (!t) return std::nullopt;
  size_t pos = 8;
  Rfc3339 out{LocalDateTime{*d, *t}, 0, 0};
  if (pos < rest.size() && rest[pos] == '.') {
    ++pos;
    size_t start = pos;
    std::uint32_t nanos = 0;
    size_t count = 0;
    while (pos < rest.size() && rest[pos] >= '0' && rest[pos] <= '9') {
      // Digits past the ninth are dropped, and nine fit in 32 bits. Fewer are scaled up
      // afterwards: ".5" becomes 500000000.
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(rest[pos] - '0');
      ++count;
      ++pos;
    }
    if (pos == start) return std::nullopt;
    for (; count < 9; ++count) nanos *= 10;
    out.nanoseconds = nanos;
  }
  std::string_view zone = rest.substr(pos);
  if (zone == "Z" || zone == "z") return out;
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-')) return std::nullopt;
  // Parsing the offset as a time limits it to 23:59; "+05:30" gives 19800 seconds.
  auto off = parse_time(zone.substr(1), "%H:%M");
  if (!off) return std::nullopt;
  int seconds = off->hour * 3600 + off->minute * 60;
  out.offset_seconds = zone[0] == '-' ? -seconds : seconds;
  return out;
}

}  // namespace platform::dates
