// The month calendar: the open site's posts and the other apps' library items on their days, opened by a click
// and moved by dragging a chip to another day or through the date bar.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/app_config.hpp"
#include "views/items.hpp"

namespace quillary::views {

struct CalendarProps {
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<bool> editor;
  ui::Cell<screens::ContentMode> tab;
  ui::Cell<std::string> lang;
  ui::Cell<std::optional<state::SocialPost>> selected_social;
  ui::Cell<std::vector<kestrum::library::Item>> library;
  bool operator==(const CalendarProps&) const = default;
};
ui::Element Calendar(ui::Scope& s, const CalendarProps& p);

struct YearMonth {
  std::int32_t year = 1970;
  std::uint32_t month = 1;
  bool operator==(const YearMonth&) const = default;
};
// The month `delta` months away.
YearMonth step_month(YearMonth m, int delta);
// The grid's days: whole weeks, Monday first, from the week of the 1st to the week of the last day.
std::vector<Date> month_grid(YearMonth m, const Date& today);

using DayMap = std::map<Date, std::vector<CalendarEntry>>;
// Every entry on its day, each day ordered by time of day (untimed first, gathering order kept).
DayMap gather_entries(const state::ProjectPosts& posts, const std::vector<kestrum::library::Item>& items);

// One day's entries, shared by the calendar and its day cell.
using DayList = std::shared_ptr<const std::vector<CalendarEntry>>;

// `gather_entries` of the posts' heads (the blog posts without their texts) kept across renders: gathered again
// only when the heads or the items differ from the last ones, and then a day whose entries stayed the same keeps
// its list, so that its cell need not render again.
class EntryMemo {
 public:
  const std::map<Date, DayList>& of(const state::ProjectPosts& posts, const std::vector<kestrum::library::Item>& items);

 private:
  std::optional<state::ProjectPosts> heads_;
  std::vector<kestrum::library::Item> items_;
  std::map<Date, DayList> days_;
};

// The chip's class, given the entry held by a drag.
std::string chip_class(const CalendarEntry& entry, const std::optional<CalendarEntry>& dragged);
// The chip's title attribute.
std::string chip_title(const CalendarEntry& entry);
// The chip's text: its time, its language when the site has several, its title.
std::string chip_text(const CalendarEntry& entry, bool multilingual);

// The date bar: the entry it moves and what its inputs hold.
struct DateBar {
  CalendarEntry entry;
  std::string date;
  std::string time;
  bool operator==(const DateBar&) const = default;
};
// The time of day the bar's time text names: its first five characters as "%H:%M"; none otherwise.
std::optional<TimeOfDay> bar_time(std::string_view text);

}  // namespace quillary::views
