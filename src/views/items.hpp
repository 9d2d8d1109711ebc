// What the board and the calendar rest on: the calendar's entries, opening a post in its tab, and moving an entry
// to another day, written to the file that holds it.
#pragma once

#include <kestrum/library/item.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "platform/dates.hpp"
#include "platform/ui/ui.hpp"
#include "screens/tabs.hpp"
#include "state/posts.hpp"

namespace quillary::views {

namespace ui = platform::ui;
namespace stdfs = std::filesystem;
using platform::dates::Date;
using platform::dates::LocalDateTime;
using platform::dates::TimeOfDay;

// A calendar entry's payload: a blog post, a social post (carrying its channel) or another app's library item.
using Item = std::variant<state::Post, state::SocialPost, kestrum::library::Item>;

struct CalendarEntry {
  std::optional<TimeOfDay> time;  // none: the entry has a day only
  Item item;
  bool planned = false;  // stands at the plan time rather than at the item's own date
  bool operator==(const CalendarEntry&) const = default;
};

// The entry's title: a post's title, a social post's topic, an item's title.
const std::string& title_of(const Item& item);

// Shows the post in the editor of the Blog tab, in the post's language.
void open(state::Post post, ui::Cell<std::optional<state::Post>> selected, ui::Cell<bool> editor,
          ui::Cell<screens::ContentMode> tab, ui::Cell<std::string> lang);

// Finds the post stored at `path` (or moved from it since) and shows it in its tab; false when none matches.
bool open_post_at(const stdfs::path& path, ui::Cell<state::ProjectPosts> posts,
                  ui::Cell<std::optional<state::Post>> selected, ui::Cell<bool> editor,
                  ui::Cell<screens::ContentMode> tab, ui::Cell<std::string> lang,
                  ui::Cell<std::optional<state::SocialPost>> selected_social);

// The day the entry stands on; none when its date is missing or does not read.
std::optional<Date> entry_day(const CalendarEntry& entry);

inline constexpr const char* kPastTime = "Pick a time to come: a draft scheduled in the past is published right away.";

// Moves the item to `day` (and `time`, when given) in the file that holds it: the plan for a planned post, the
// front matter for one that is out, the library's item file for a media item. The error is the text to show.
std::optional<std::string> move_item(const stdfs::path& site, const Item& item, bool planned, const Date& day,
                                     std::optional<TimeOfDay> time);
// The same with the current local time given.
std::optional<std::string> move_item(const stdfs::path& site, const Item& item, bool planned, const Date& day,
                                     std::optional<TimeOfDay> time, const LocalDateTime& now);

}  // namespace quillary::views
