/*
 * Covers strict parsing by pattern, arithmetic and ordering of calendar values, and the conversion
 * between local readings, offsets and instants. A LocalDateTime carries no zone, so its offset has
 * to come from the process's time zone or be passed alongside it. Tests that depend on the zone
 * set it with ScopedZone, which must be alive during the calls.
 */
#include "platform/dates.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "support/scoped_env.hpp"

namespace platform::dates {
namespace {

using test_support::ScopedZone;

// Nothing is validated here, so a row must name a real date. With the time left out it gives
// midnight, which is also what parsing a date alone yields.
LocalDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return {{y, mo, d}, {h, mi, s}}; }

// The pattern must use up the whole text, with every field at full width and in range. 2026-02-29
// fails and 2024-02-29 passes because only 2024 is a leap year; 24:00 is not taken as the next
// midnight.
TEST(Dates, StrictPatterns) {
  struct Case {
    const char* text;
    const char* pattern;
    std::optional<LocalDateTime> expected;
  };
  const Case cases[] = {
      {"2026-11-02T09:00", "%Y-%m-%dT%H:%M", at(2026, 11, 2, 9, 0)},
      {"2026-11-02 09:00", "%Y-%m-%d %H:%M", at(2026, 11, 2, 9, 0)},
      {"2026-11-02T09:00:30", "%Y-%m-%dT%H:%M:%S", at(2026, 11, 2, 9, 0, 30)},
      {"2026-11-02", "%Y-%m-%d", at(2026, 11, 2)},
      {"2026-11-02T09:00:30", "%Y-%m-%dT%H:%M", std::nullopt},  // trailing text
      {"2026-11-02  09:00", "%Y-%m-%d %H:%M", std::nullopt},
      {"2026-1-02", "%Y-%m-%d", std::nullopt},
      {"2026-02-29", "%Y-%m-%d", std::nullopt},
      {"2024-02-29", "%Y-%m-%d", at(2024, 2, 29)},
      {"2026-11-02T24:00", "%Y-%m-%dT%H:%M", std::nullopt},
      {"2026-11-02T09:60", "%Y-%m-%dT%H:%M", std::nullopt},
      {"2026-13-01", "%Y-%m-%d", std::nullopt},
      {" 2026-11-02", "%Y-%m-%d", std::nullopt},
      {"02.11.2026", "%Y-%m-%d", std::nullopt},
      {"09:30", "%H:%M", std::nullopt},  // no date
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    EXPECT_EQ(parse_datetime(c.text, c.pattern), c.expected);
  }
  EXPECT_EQ(parse_time("09:30", "%H:%M"), (TimeOfDay{9, 30, 0}));
  EXPECT_EQ(parse_time("09:30:15", "%H:%M:%S"), (TimeOfDay{9, 30, 15}));
  EXPECT_FALSE(parse_time("9:30", "%H:%M"));
}

TEST(Dates, DayArithmeticAndOrder) {
  EXPECT_EQ((Date{2024, 2, 28}.add_days(1)), (Date{2024, 2, 29}));
  EXPECT_EQ((Date{2023, 12, 31}.add_days(1)), (Date{2024, 1, 1}));
  EXPECT_EQ((Date{2024, 3, 1}.add_days(-1)), (Date{2024, 2, 29}));
  // Day 0 is 1970-01-01, so earlier dates count downwards from -1.
  EXPECT_EQ((Date{1969, 12, 31}.days_since_epoch()), -1);
  EXPECT_EQ((Date{2026, 11, 2}.weekday()), 1);  // a Monday
  EXPECT_LT(at(2026, 11, 2, 9, 0), at(2026, 11, 2, 9, 1));
  // The date decides before the time: 23:59 on the 1st is earlier than 00:00 on the 2nd.
  EXPECT_LT(at(2026, 11, 1, 23, 59), at(2026, 11, 2));
  EXPECT_EQ(at(2026, 12, 31, 23, 59, 59).add_seconds(1), at(2027, 1, 1));
}

// Berlin is at 3600 seconds in winter and 7200 in summer. On 29 March 2026 the clock jumps from
// 02:00 to 03:00, so 02:30 has no offset. On 25 October 02:30 occurs twice, and the first, still
// at 7200, is chosen.
TEST(Dates, LocalOffsetAcrossDaylightSaving) {
  ScopedZone zone("Europe/Berlin");
  struct Case {
    LocalDateTime local;
    std::optional<int> offset;
  };
  const Case cases[] = {
      {at(2026, 1, 15, 12), 3600},
      {at(2026, 7, 15, 12), 7200},
      {at(2026, 3, 29, 2, 30), std::nullopt},  // skipped when clocks go forward
      {at(2026, 3, 29, 3, 0), 7200},
      {at(2026, 10, 25, 2, 30), 7200},  // repeated: the earlier reading
      {at(2026, 10, 25, 3, 0), 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(format_rfc3339(c.local, 0));
    EXPECT_EQ(local_offset(c.local), c.offset);
  }
  // No offset is passed, so format finds it from the zone: +01:00 in November and +0200 in July.
  // %:z writes the colon, %z doesn't.
  EXPECT_EQ(format(at(2026, 11, 2, 9, 0), "%Y-%m-%dT%H:%M:%S%:z"), "2026-11-02T09:00:00+01:00");
  EXPECT_EQ(format(at(2026, 7, 2, 9, 0), "%z"), "+0200");
}

TEST(Dates, TzIsHonoured) {
  std::time_t t = 1'800'000'000;  // 2027-01-15T08:00:00Z
  {
    ScopedZone zone("UTC");
    EXPECT_EQ(to_local(t), at(2027, 1, 15, 8, 0));
  }
  {
    ScopedZone zone("America/New_York");
    // New York is five hours behind UTC in January, so 08:00 reads as 03:00, and to_instant must
    // lead back to the same t.
    EXPECT_EQ(to_local(t), at(2027, 1, 15, 3, 0));
    EXPECT_EQ(to_instant(at(2027, 1, 15, 3, 0)), t);
  }
}

// The local reading stays as written and is not shifted by the offset, so 09:00 is expected for
// each accepted row. -05:30 becomes -(5 * 3600 + 30 * 60) = -19800.
TEST(Dates, Rfc3339) {
  struct Case {
    const char* text;
    std::optional<LocalDateTime> local;
    int offset;
  };
  const Case cases[] = {
      {"2026-11-02T09:00:00+02:00", at(2026, 11, 2, 9), 7200},
      {"2026-11-02T09:00:00Z", at(2026, 11, 2, 9), 0},
      {"2026-11-02t09:00:00z", at(2026, 11, 2, 9), 0},
      {"2026-11-02 09:00:00-05:30", at(2026, 11, 2, 9), -19800},
      {"2026-11-02T09:00:00.250+01:00", at(2026, 11, 2, 9), 3600},
      {"2026-11-02T09:00:00", std::nullopt, 0},  // no offset
      {"2026-11-02T09:00+01:00", std::nullopt, 0},
      {"2026-11-02T09:00:00.+01:00", std::nullopt, 0},
      {"2026-11-02T09:00:00+0100", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_rfc3339(c.text);
    ASSERT_EQ(r.has_value(), c.local.has_value());
    if (!r) continue;
    EXPECT_EQ(r->local, *c.local);
    EXPECT_EQ(r->offset_seconds, c.offset);
  }
  // The fraction is scaled by its number of digits: .25 is 250,000,000 nanoseconds, not 25.
  EXPECT_EQ(parse_rfc3339("2026-11-02T09:00:00.25Z")->nanoseconds, 250'000'000u);
  EXPECT_EQ(format_rfc3339(at(2026, 11, 2, 9), -19800), "2026-11-02T09:00:00-05:30");
  EXPECT_EQ(format_rfc3339(at(2026, 11, 2, 9), 0, true), "2026-11-02T09:00:00Z");
}

}  // namespace
}  // namespace platform::dates
