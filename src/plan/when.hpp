// Publishing times: how dates in front matter and planned times are read and written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/dates.hpp"
#include "platform/result.hpp"
#include "frontmatter/frontmatter.hpp"

namespace quillary::plan {

using LocalDateTime = platform::dates::LocalDateTime;

// Reads "%Y-%m-%dT%H:%M", "%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M:%S", then a bare
// "%Y-%m-%d" (at 00:00), after trimming.
std::optional<LocalDateTime> parse_when(std::string_view text);
// "%Y-%m-%dT%H:%M", the year always in four digits.
std::string format_when(const LocalDateTime& value);
// Whether a planned time text reads with parse_when and falls in the years 1970 to 9999;
// the error names the text.
platform::Done check_planned(std::string_view text);

// A publishing time: a calendar date, or a local wall-clock date and time.
class When {
 public:
  using Date = platform::dates::Date;
  using DateTime = platform::dates::LocalDateTime;

  When(Date date) : v_(date) {}  // NOLINT(implicit)
  When(DateTime at) : v_(at) {}  // NOLINT(implicit)

  bool is_date() const { return v_.index() == 0; }
  bool has_time() const { return v_.index() == 1; }
  // The calendar day either form falls on.
  Date day() const { return is_date() ? std::get<0>(v_) : std::get<1>(v_).date; }
  // The time; 00:00:00 of the day for a date.
  DateTime start() const { return is_date() ? DateTime{std::get<0>(v_), {}} : std::get<1>(v_); }
  const std::variant<Date, DateTime>& value() const { return v_; }

  bool operator==(const When&) const = default;

  // RFC 3339 with an offset (kept at the wall-clock time written), else a bare date
  // for at most ten characters, else parse_when.
  static std::optional<When> parse(std::string_view text);
  // From a post's front-matter fields: "date", refined by "time" or "publish_at".
  static std::optional<When> of_post(const frontmatter::Fields& fields);

  // The text to write as a blog post's date; `previous` is its old date text.
  std::string blog_date(std::string_view previous) const;
  // "%Y-%m-%d" or "%Y-%m-%dT%H:%M".
  std::string social_date() const;

 private:
  std::variant<Date, DateTime> v_;
};

}  // namespace quillary::plan
