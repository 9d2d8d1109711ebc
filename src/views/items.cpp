/*
 * Turns posts and library items into dated calendar entries, shows a post found by its path, and
 * writes a new date where the item keeps it. Each item is a variant, so reading a title, reading a
 * day and moving are visits with one branch per kind. Opening works through the window's cells
 * alone: the language, the chosen post and the tab are set, and the views follow. Moving returns
 * nothing on success and a text for the user on failure.
 */
#include "views/items.hpp"

#include <kestrum/library/ops.hpp>

#include "api/queue.hpp"
#include "plan/plan.hpp"
#include "state/config.hpp"

namespace quillary::views {

namespace {

// Gathers several lambdas into one callable whose overloads std::visit chooses between by the held
// type. A variant kind without a matching lambda fails to compile.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};

// Unpublished posts come first, so a search that stops at its first match prefers an unpublished
// post to a published one of the same name.
template <class P>
std::vector<P> shelf_list(const state::Shelf<P>& shelf) {
  std::vector<P> out = shelf.unpublished;
  out.insert(out.end(), shelf.published.begin(), shelf.published.end());
  return out;
}

// A missing text and one that does not parse both give none. A time in the text is dropped.
std::optional<Date> day_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto when = plan::When::parse(*text);
  if (!when) return std::nullopt;
  return when->day();
}

}  // namespace

// The lambdas spell out their reference return type: without it they would return copies, and the
// caller would get a reference to a dead string. The result lives only as long as `item`.
const std::string& title_of(const Item& item) {
  return std::visit(overloaded{[](const state::Post& p) -> const std::string& { return p.title; },
                               [](const state::SocialPost& p) -> const std::string& { return p.topic; },
                               [](const kestrum::library::Item& i) -> const std::string& { return i.title; }},
                    item);
}

void open(state::Post post, ui::Cell<std::optional<state::Post>> selected, ui::Cell<bool> editor,
          ui::Cell<screens::ContentMode> tab, ui::Cell<std::string> lang) {
  // The language is read before the post is moved from on the next line.
  lang.set(post.lang);
  selected.set(std::move(post));
  editor.set(true);
  tab.set(screens::ContentMode::blog());
}

bool open_post_at(const stdfs::path& path, ui::Cell<state::ProjectPosts> posts,
                  ui::Cell<std::optional<state::Post>> selected, ui::Cell<bool> editor,
                  ui::Cell<screens::ContentMode> tab, ui::Cell<std::string> lang,
                  ui::Cell<std::optional<state::SocialPost>> selected_social) {
  const std::string file_name = path.filename().string();
  // Both lists are built from this one snapshot, so the path pass and the name pass search the
  // same posts.
  const auto snapshot = posts.peek();

  std::vector<state::Post> blog;
  std::vector<state::SocialPost> social;
  for (const auto& code : snapshot.languages) {
    auto list = shelf_list(state::ProjectPosts::blog(snapshot, code));
    blog.insert(blog.end(), list.begin(), list.end());
  }
  for (const auto& code : snapshot.languages)
    for (auto channel : state::kChannels) {
      auto list = shelf_list(state::ProjectPosts::social(snapshot, channel, code));
      social.insert(social.end(), list.begin(), list.end());
    }

  auto show_blog = [&](const state::Post& p) {
    open(p, selected, editor, tab, lang);
    return true;
  };
  auto show_social = [&](const state::SocialPost& p) {
    tab.set(screens::ContentMode::social(p.channel));
    selected_social.set(p);
    return true;
  };

  // Both exact paths come before either name: a file that is still where it was wins over a namesake.
  for (const auto& p : blog)
    if (p.path == path) return show_blog(p);
  for (const auto& p : social)
    if (p.path == path) return show_social(p);
  // An empty path, or one ending in a slash, has no file name and must not match by name.
  if (file_name.empty()) return false;
  for (const auto& p : blog)
    if (p.name == file_name) return show_blog(p);
  // A social post matches by name only under the same folder two levels up: a/b/x.md is found
  // again at a/c/x.md, but not at d/b/x.md.
  const auto grandparent = path.parent_path().parent_path();
  for (const auto& p : social)
    if (p.name == file_name && p.path.parent_path().parent_path() == grandparent) return show_social(p);
  return false;
}

// A planned post's day comes from its plan text, any other post's from its own date. Library items
// ignore `planned`.
std::optional<Date> entry_day(const CalendarEntry& entry) {
  return std::visit(overloaded{[&](const state::Post& p) -> std::optional<Date> {
                                 if (entry.planned) return day_of(p.publish_at);
                                 return p.when ? std::optional<Date>(p.when->day()) : std::nullopt;
                               },
                               [&](const state::SocialPost& p) -> std::optional<Date> {
                                 if (entry.planned) return day_of(p.publish_at);
                                 return p.when ? std::optional<Date>(p.when->day()) : std::nullopt;
                               },
                               [](const kestrum::library::Item& i) { return day_of(i.date); }},
                    entry.item);
}

std::optional<std::string> move_item(const stdfs::path& site, const Item& item, bool planned, const Date& day,
                                     std::optional<TimeOfDay> time) {
  return move_item(site, item, planned, day, time, platform::dates::now_local());
}

std::optional<std::string> move_item(const stdfs::path& site, const Item& item, bool planned, const Date& day,
                                     std::optional<TimeOfDay> time, const LocalDateTime& now) {
  const auto settings = state::ProjectConfig::load(site);
  // The plan needs a time of day, so a move without one means 09:00.
  const std::string plan_time = plan::format_when(LocalDateTime{day, time.value_or(TimeOfDay{9, 0, 0})});
  // Unlike the plan text, this value stays a bare day when no time is given, so no invented 09:00
  // reaches the front matter.
  const plan::When date_value = time ? plan::When(LocalDateTime{day, TimeOfDay{time->hour, time->minute, time->second}})
                                     : plan::When(day);

  auto reschedule = [](const platform::Done& s) -> std::optional<std::string> {
    if (s.ok()) return std::nullopt;
    return "Couldn't reschedule it: " + s.error().message();
  };
  auto redate = [](const platform::Done& s) -> std::optional<std::string> {
    if (s.ok()) return std::nullopt;
    return "Couldn't change its date: " + s.error().full();
  };

  return std::visit(
      overloaded{[&](const state::Post& p) -> std::optional<std::string> {
                   if (!planned)
                     return redate(api::queue::set_date(site, p.path, false, date_value, settings.front_matter));
                   // The check reads back the formatted text, so it judges the moment as the plan
                   // will hold it. A time equal to `now` is refused too: at 10:00, dropping a
                   // draft on today without a time means 09:00 and returns kPastTime.
                   if (auto at = plan::parse_when(plan_time); at && !(*at > now)) return std::string(kPastTime);
                   return reschedule(
                       plan::update(site, p.lang, p.name, [&](plan::Entry& e) { e.publish_at = plan_time; }));
                 },
                 [&](const state::SocialPost& p) -> std::optional<std::string> {
                   if (!planned)
                     return redate(api::queue::set_date(site, p.path, true, date_value, settings.front_matter));
                   return reschedule(plan::plan_social(site, p.channel, p.lang, p.name, plan_time));
                 },
                 [&](const kestrum::library::Item& i) -> std::optional<std::string> {
                   // Gives "2024-05-10" without a time and "2024-05-10T14:30" with one; seconds
                   // are dropped.
                   std::string text = platform::dates::format(day, "%Y-%m-%d");
                   if (time) text += "T" + platform::dates::format(LocalDateTime{day, *time}, "%H:%M");
                   auto s = kestrum::library::set_date(i.id, text);
                   if (s.ok()) return std::nullopt;
                   return "Couldn't move it: " + s.error().message();
                 }},
      item);
}

}  // namespace quillary::views
