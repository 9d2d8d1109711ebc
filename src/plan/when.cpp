/*
 * Turns date and time text into values and back, for planned times and for the dates in a post's
 * front matter. parse_when is the shared reader: check_planned adds a range check to it, and
 * When::parse falls back on it after trying RFC 3339 and bare dates. A When keeps whether a time
 * was given, and of_post and the two writers branch on that.
 */
#include "plan/when.hpp"

#include <cstdio>

#include "state/text.hpp"

namespace quillary::plan {

namespace dates = platform::dates;
using state::text::trim;

std::optional<LocalDateTime> parse_when(std::string_view text) {
  auto t = trim(text);
  for (std::string_view pattern : {"%Y-%m-%dT%H:%M", "%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M:%S"})
    if (auto at = dates::parse_datetime(t, pattern)) return at;
  if (auto day = dates::parse_date(t, "%Y-%m-%d")) return LocalDateTime{*day, {}};
  return std::nullopt;
}

std::string format_when(const LocalDateTime& value) {
  // strftime writes the year 8 as "8"; a planned time always reads back with "%Y".
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d", value.date.year, value.date.month, value.date.day,
                value.time.hour, value.time.minute);
  return out;
}

platform::Done check_planned(std::string_view text) {
  auto at = parse_when(text);
  if (!at) return platform::Error("the planned time " + std::string(trim(text)) + " doesn't read as a date and time");
  if (at->date.year < 1970 || at->date.year > 9999)
    return platform::Error("the planned time " + std::string(trim(text)) + " is not in the years 1970 to 9999");
  return {};
}

std::optional<When> When::parse(std::string_view text) {
  auto t = trim(text);
  if (auto rfc = dates::parse_rfc3339(t)) return When(rfc->local);
  // Ten characters is the length of a bare date such as 2024-05-01. Without this branch parse_when
  // would turn that text into a time at 00:00, and has_time would be true.
  if (t.size() <= 10) {
    if (auto day = dates::parse_date(t, "%Y-%m-%d")) return When(*day);
    return std::nullopt;
  }
  if (auto at = parse_when(t)) return When(*at);
  return std::nullopt;
}

std::optional<When> When::of_post(const frontmatter::Fields& fields) {
  auto date_text = frontmatter::text(fields, "date");
  if (!date_text) return std::nullopt;
  auto when = parse(*date_text);
  if (!when || when->has_time()) return when;
  Date day = when->day();
  if (auto time_text = frontmatter::text(fields, "time")) {
    auto t = trim(*time_text);
    auto tod = dates::parse_time(t, "%H:%M");
    if (!tod) tod = dates::parse_time(t, "%H:%M:%S");
    if (tod) return When(DateTime{day, *tod});
  }
  // A publish_at counts only when it falls on the post's own day: with date 2024-05-01,
  // 2024-05-01T09:30 refines it, while 2024-05-02T09:30 leaves the bare date.
  if (auto publish_at = frontmatter::text(fields, "publish_at")) {
    auto planned = parse(*publish_at);
    if (planned && planned->day() == day) return planned;
  }
  return when;
}

std::string When::blog_date(std::string_view previous) const {
  // A bare date is written short only if the old text had no 'T'; otherwise it goes out with the
  // time 00:00:00, so the text keeps its date-and-time form.
  if (is_date() && previous.find('T') == std::string_view::npos) return dates::format(day(), "%Y-%m-%d");
  DateTime at = start();
  if (auto offset = dates::local_offset(at)) return dates::format_rfc3339(at, *offset);
  return dates::format(at, "%Y-%m-%dT%H:%M:%S");
}

std::string When::social_date() const {
  if (is_date()) return dates::format(day(), "%Y-%m-%d");
  return dates::format(start(), "%Y-%m-%dT%H:%M");
}

}  // namespace quillary::plan
