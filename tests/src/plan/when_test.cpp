/*
 * Checks how planned times are read from text, picked out of a post's front matter and written
 * back for the blog and for social posts. Tables of cases feed parse_when, check_planned,
 * When::parse and When::of_post, and the results are compared as plain strings. The tests that
 * expect offsets in the output set the time zone first, because the same clock time gets a
 * different offset in another zone.
 */
#include "plan/when.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/scoped_env.hpp"

namespace quillary::plan {
namespace {

using platform::dates::Date;

// Folds three outcomes into one string: nothing read, a bare date, or a moment with a clock time.
// The prefix keeps a date apart from midnight on that day, which would show as "at
// 2026-11-02T00:00:00".
std::string show(const std::optional<When>& w) {
  if (!w) return "none";
  if (w->is_date()) return "date " + platform::dates::format(w->day(), "%Y-%m-%d");
  return "at " + platform::dates::format(w->start(), "%Y-%m-%dT%H:%M:%S");
}

using test_support::ScopedZone;

// Outer spaces are dropped, but inside the text a single T or a single space must part date and
// time, so two spaces give none. A bare date reads as midnight. An offset is refused here, while
// When::parse accepts one.
TEST(ParseWhen, PatternsInOrder) {
  struct Case {
    const char* text;
    const char* want;  // "%Y-%m-%dT%H:%M:%S" or "none"
  } cases[] = {
      {"2026-11-02T09:00", "2026-11-02T09:00:00"},
      {"  2026-11-02 09:00 ", "2026-11-02T09:00:00"},
      {"2026-11-02T09:00:30", "2026-11-02T09:00:30"},
      {"2026-11-02", "2026-11-02T00:00:00"},
      {"2026-11-02  09:00", "none"},
      {"2026-11-02T09:00:00+01:00", "none"},
      {"02.11.2026", "none"},
      {"2026-02-30", "none"},
      {"", "none"},
  };
  for (const auto& c : cases) {
    auto got = parse_when(c.text);
    EXPECT_EQ(got ? platform::dates::format(*got, "%Y-%m-%dT%H:%M:%S") : "none", c.want) << c.text;
  }
  // Writing keeps minutes and drops seconds, so 09:00:30 comes back as 09:00.
  EXPECT_EQ(format_when(*parse_when("2026-11-02T09:00:30")), "2026-11-02T09:00");
}

// Reading and accepting are separate steps. Years 0008 and 1969 read and write back unchanged, yet
// check_planned refuses them, while a year of one or five digits does not read at all.
TEST(PlannedTime, FourDigitYearsFrom1970To9999Only) {
  struct Case {
    const char* text;
    const char* written;  // format_when of what parse_when reads; "" when it does not read
    bool accepted;
  } cases[] = {
      {"2026-03-29T08:15", "2026-03-29T08:15", true},
      {"1970-01-01T00:00", "1970-01-01T00:00", true},
      {"9999-12-31 23:59", "9999-12-31T23:59", true},
      {"0008-03-29T00:00", "0008-03-29T00:00", false},
      {"1969-12-31T23:59", "1969-12-31T23:59", false},
      {"8-03-29T00:00", "", false},
      {"20260-03-29T00:00", "", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    auto at = parse_when(c.text);
    EXPECT_EQ(at ? format_when(*at) : "", c.written) << c.text;
    auto checked = check_planned(c.text);
    EXPECT_EQ(checked.ok(), c.accepted) << c.text;
    if (!checked) {
      EXPECT_NE(checked.error().full().find(c.text), std::string::npos) << checked.error().full();
    }
  }
}

// An offset is dropped, not converted: 23:30 at -05:00 stays 23:30 on 2 November, although that
// moment is 04:30 on 3 November in UTC.
TEST(WhenParse, FormsAndOffsetsKeptAtWallClock) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {" 2026-11-02 ", "date 2026-11-02"},
      {"2026-11-02T09:00", "at 2026-11-02T09:00:00"},
      {"2026-11-02 09:00", "at 2026-11-02T09:00:00"},
      {"2026-11-02T09:00:30", "at 2026-11-02T09:00:30"},
      {"2026-11-02T09:00:00+02:00", "at 2026-11-02T09:00:00"},
      {"2026-11-02T09:00:00Z", "at 2026-11-02T09:00:00"},
      {"2026-11-02T23:30:00-05:00", "at 2026-11-02T23:30:00"},
      {"02.11.2026", "none"},
      {"2026-1-2", "none"},
      {"tomorrow at noon", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(When::parse(c.text)), c.want) << c.text;
}

// A bare date is refined by a readable time field, otherwise by publish_at, but only if publish_at
// falls on the same day and has a clock time. A date that already carries a time keeps it: 08:00
// wins over the time field's 09:30. Without a readable date there is no result.
TEST(WhenOfPost, DateRefinedByTimeOrPublishAt) {
  using nlohmann::json;
  struct Case {
    frontmatter::Fields fields;
    const char* want;
  } cases[] = {
      {{{"date", "2026-11-02"}, {"time", "09:30"}}, "at 2026-11-02T09:30:00"},
      {{{"date", "2026-11-02"}, {"time", " 09:30:00 "}}, "at 2026-11-02T09:30:00"},
      {{{"date", "2026-11-02"}, {"time", "half past"}, {"publish_at", "2026-11-02T10:00"}}, "at 2026-11-02T10:00:00"},
      {{{"date", "2026-11-02"}, {"publish_at", "2026-11-03T10:00"}}, "date 2026-11-02"},
      {{{"date", "2026-11-02"}, {"publish_at", "2026-11-02"}}, "date 2026-11-02"},
      {{{"date", "2026-11-02T08:00:00+01:00"}, {"time", "09:30"}}, "at 2026-11-02T08:00:00"},
      {{{"date", "soon"}}, "none"},
      {{{"time", "09:30"}}, "none"},
      {{{"date", json::array({"2026-11-02"})}}, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(When::of_post(c.fields)), c.want) << json(c.fields).dump();
}

TEST(WhenWrite, BlogDateOffsetsAcrossDaylightSaving) {
  ScopedZone zone("Europe/Berlin");
  // Dereferences without a check, so the texts given to it must be ones parse_when can read.
  auto at = [](const char* t) { return When(*parse_when(t)); };
  struct Case {
    When when;
    // The form of the earlier value decides how a bare date is written: after a bare date it stays
    // bare, after a full time it becomes midnight with an offset. The offset itself is worked out
    // anew, so a July date gets +02:00 even though the earlier value had +01:00.
    const char* previous;
    const char* want;
  } cases[] = {
      {When(Date{2026, 11, 2}), "2025-01-05", "2026-11-02"},
      {When(Date{2026, 11, 2}), "2025-01-05T08:00:00+01:00", "2026-11-02T00:00:00+01:00"},
      {When(Date{2026, 7, 2}), "2025-01-05T08:00:00+01:00", "2026-07-02T00:00:00+02:00"},
      {at("2026-11-02T09:00"), "", "2026-11-02T09:00:00+01:00"},
      // Clocks go forward at 02:00 on 29 March 2026: 02:30 never happens.
      {at("2026-03-29T02:30"), "", "2026-03-29T02:30:00"},
      // Clocks go back at 03:00 on 25 October 2026: 02:30 happens twice, the first reading counts.
      {at("2026-10-25T02:30"), "", "2026-10-25T02:30:00+02:00"},
      {at("2026-10-25T03:30"), "", "2026-10-25T03:30:00+01:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.when.blog_date(c.previous), c.want) << c.want;
}

TEST(WhenWrite, BlogDateInUtcAndSocialDate) {
  ScopedZone zone("UTC");
  EXPECT_EQ(When(*parse_when("2026-11-02T09:00")).blog_date("x"), "2026-11-02T09:00:00+00:00");
  EXPECT_EQ(When(*parse_when("2026-11-02T09:00:45")).social_date(), "2026-11-02T09:00");
  EXPECT_EQ(When(Date{2026, 11, 2}).social_date(), "2026-11-02");
}

}  // namespace
}  // namespace quillary::plan
