#include "views/calendar.hpp"

#include <kestrum/launch.hpp>
#include <kestrum/ui/library/drag_ghost.hpp>
#include <kestrum/library/store.hpp>
#include <kestrum/ui/library/open.hpp>

#include <algorithm>
#include <mutex>
#include <tuple>
#include <type_traits>

#include "library/sync.hpp"
#include "plan/plan.hpp"
#include "platform/rt/pool.hpp"
#include "screens/layout/outside_changes.hpp"
#include "views/board.hpp"
#include "views/shared.hpp"

namespace quillary::views {

namespace {

template <class... F>
struct overloaded : F... {
  using F::operator()...;
};

using Point = std::pair<double, double>;

constexpr const char* kHint =
    "Blog and social posts on the day they went out; ⏱ scheduled drafts on the day they go out; recordings from "
    "Glazereel and Splicewick on the day they last changed, coloured by where they stand.";
constexpr const char* kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Status colours of the shared library, one class per status key.
constexpr const char* kStatusCss = R"CSS(
.kestrum-status-planned { --status: #5fb3b3; } .kestrum-status-recording { --status: #e5534b; }
.kestrum-status-polishing { --status: #e5a050; } .kestrum-status-ready { --status: #57ab5a; }
.kestrum-status-queued { --status: #6ea8fe; } .kestrum-status-posted { --status: #b083f0; }
.kestrum-status-published { --status: #8a909c; }
)CSS";

std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view badge(state::Channel c) {
  switch (c) {
    case state::Channel::LinkedIn: return "in";
    case state::Channel::X: return "𝕏";
    case state::Channel::Instagram: return "ig";
    case state::Channel::TikTok: return "♪";
  }
  return "";
}

void add_entry(DayMap& days, const std::optional<plan::When>& when, Item item, bool planned) {
  if (!when) return;
  std::optional<TimeOfDay> time;
  if (when->has_time()) time = when->start().time;
  days[when->day()].push_back(CalendarEntry{time, std::move(item), planned});
}

std::optional<plan::When> parse(const std::optional<std::string>& text) {
  return text ? plan::When::parse(*text) : std::nullopt;
}

// The fields of a blog post's head: all but its text. The binding names every field, so a field added to Post
// stops the build here until it is placed in the head or left out.
auto head_fields(const state::Post& p) {
  const auto& [path, name, title, description, date, when, lang, status, tags, text, social, stage, publish_at,
               head_error] = p;
  (void)text;
  return std::tie(path, name, title, description, date, when, lang, status, tags, social, stage, publish_at,
                  head_error);
}

// Whether `head`, a blog post without its text, is `post` but for its text and body.
bool same_head(const state::Post& head, const state::Post& post) { return head_fields(head) == head_fields(post); }

// Whether `heads` is `screens::layout::without_texts(posts)`, told without copying the posts.
bool same_heads(const state::ProjectPosts& heads, const state::ProjectPosts& posts) {
  if (heads.languages != posts.languages || heads.social_shelves != posts.social_shelves) return false;
  const auto same = [](const std::vector<state::Post>& a, const std::vector<state::Post>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_head);
  };
  return std::equal(heads.blog_shelves.begin(), heads.blog_shelves.end(), posts.blog_shelves.begin(),
                    posts.blog_shelves.end(), [&](const auto& a, const auto& b) {
                      return a.first == b.first && same(a.second.unpublished, b.second.unpublished) &&
                             same(a.second.published, b.second.published);
                    });
}

// Carries the calendar's moves out on the pool, one at a time, and hands each outcome back to the UI thread.
struct Mover {
  ui::Spawner spawner;
  std::shared_ptr<std::mutex> one_at_a_time = std::make_shared<std::mutex>();
  std::shared_ptr<std::uint64_t> finished = std::make_shared<std::uint64_t>(0);  // moves carried out, on the pool
  std::uint64_t shown = 0;  // the latest of them whose reload is in the cells
};

struct Moved {
  std::optional<std::string> failed;
  std::optional<plan::Plan> plan;  // read again after a scheduled post moved
};

struct Reloaded {
  state::ProjectPosts posts;
  std::vector<kestrum::library::Item> library;
  std::uint64_t order = 0;
};

// The plan fields of the post in `posts` that the scheduled post `entry` stands for; null when not found, and the
// stage null for a social post.
template <class Posts>  // state::ProjectPosts, const or not
auto plan_fields(Posts& posts, const CalendarEntry& entry) {
  constexpr bool read_only = std::is_const_v<Posts>;
  struct Fields {
    std::conditional_t<read_only, const plan::Stage, plan::Stage>* stage = nullptr;
    std::conditional_t<read_only, const std::optional<std::string>, std::optional<std::string>>* publish_at = nullptr;
  };
  return std::visit(overloaded{[&](const state::Post& p) {
                                 auto shelf = posts.blog_shelves.find(p.lang);
                                 if (shelf == posts.blog_shelves.end()) return Fields{};
                                 for (auto& post : shelf->second.unpublished)
                                   if (post.path == p.path) return Fields{&post.stage, &post.publish_at};
                                 return Fields{};
                               },
                               [&](const state::SocialPost& p) {
                                 auto channel = posts.social_shelves.find(p.channel);
                                 if (channel == posts.social_shelves.end()) return Fields{};
                                 auto shelf = channel->second.find(p.lang);
                                 if (shelf == channel->second.end()) return Fields{};
                                 for (auto& post : shelf->second.unpublished)
                                   if (post.path == p.path) return Fields{nullptr, &post.publish_at};
                                 return Fields{};
                               },
                               [](const kestrum::library::Item&) { return Fields{}; }},
                    entry.item);
}

// The plan entry of the scheduled post `entry`, as read after its move; none when not found.
std::optional<plan::Entry> planned_entry(const CalendarEntry& entry, const plan::Plan& plan) {
  return std::visit(
      overloaded{[&](const state::Post& p) -> std::optional<plan::Entry> {
                   auto e = plan.drafts.find(plan::post_key(p.lang, p.name));
                   if (e == plan.drafts.end()) return std::nullopt;
                   return e->second;
                 },
                 [&](const state::SocialPost& p) -> std::optional<plan::Entry> {
                   const auto& planned = plan.social(p.channel);
                   auto e = planned.find(plan::post_key(p.lang, p.name));
                   if (e == planned.end()) return std::nullopt;
                   return plan::Entry{.stage = {}, .publish_at = e->second.publish_at};
                 },
                 [](const kestrum::library::Item&) -> std::optional<plan::Entry> { return std::nullopt; }},
      entry.item);
}

// Puts `planned` into the scheduled post `entry` in `posts`, in place (a copy of the posts would copy every
// post's text for the one entry) and only when it differs, so that an equal one renders nothing again.
void replan(const ui::Cell<state::ProjectPosts>& posts, const CalendarEntry& entry, const plan::Entry& planned,
            bool with_stage) {
  const auto fields = plan_fields(posts.peek(), entry);
  if (!fields.publish_at) return;
  const bool stage_differs = with_stage && fields.stage && *fields.stage != planned.stage;
  if (*fields.publish_at == planned.publish_at && !stage_differs) return;
  posts.update([&](state::ProjectPosts& all) {
    auto mine = plan_fields(all, entry);
    if (!mine.publish_at) return;
    *mine.publish_at = planned.publish_at;
    if (with_stage && mine.stage) *mine.stage = planned.stage;
  });
}

// The plan time a move of a scheduled post to `day` writes; none when it is not to come, as then the move fails.
std::optional<std::string> plan_time_to_come(const Date& day, std::optional<TimeOfDay> time) {
  std::string text = plan::format_when(LocalDateTime{day, time.value_or(TimeOfDay{9, 0, 0})});
  auto at = plan::parse_when(text);
  if (at && !(*at > platform::dates::now_local())) return std::nullopt;
  return text;
}

// The calendar's own cells, shared with its day cells.
struct Drag {
  ui::Cell<std::optional<std::string>> notice;
  ui::Cell<YearMonth> month;
  ui::Cell<std::optional<CalendarEntry>> dragged;
  ui::Cell<std::optional<Date>> hovered;
  ui::Cell<std::optional<Point>> pointer;
  ui::Cell<Point> grab;
  ui::Cell<std::optional<DateBar>> edit;
  // One drop mark per day, so that entering a day re-renders that day and the one left, not the month.
  std::shared_ptr<std::map<Date, ui::Cell<bool>>> marks;
  std::shared_ptr<Mover> mover;
  CalendarProps props;
  bool operator==(const Drag&) const = default;

  ui::Cell<bool> mark(const Date& day) const {
    auto it = marks->find(day);
    if (it == marks->end()) it = marks->emplace(day, ui::Cell<bool>(false)).first;
    return it->second;
  }
  void hover(std::optional<Date> day) const {
    if (const auto& old = hovered.peek()) mark(*old).set(false);
    hovered.set(day);
    if (day) mark(*day).set(true);
  }
  void give_up() const {
    dragged.set(std::nullopt);
    hover(std::nullopt);
    pointer.set(std::nullopt);
  }

  // Moves the entry and reads the posts and the library items again, whether the move succeeded or not; the
  // disk work runs on the pool, and `then` hears on the UI thread whether it succeeded.
  void move_to(const CalendarEntry& entry, const Date& day, std::optional<TimeOfDay> time,
               std::function<void(bool)> then = {}) const {
    const std::string site = props.config.peek().project_path.value_or("");
    // A scheduled post shows on its new day at once, in the same frame as the end of the drag; the plan read
    // after the move puts right whatever it holds otherwise, and a failed move's reload puts the post back.
    if (entry.planned)
      if (auto at = plan_time_to_come(day, time))
        replan(props.posts, entry, plan::Entry{.stage = {}, .publish_at = at}, false);
    mover->spawner.spawn([d = *this, site, entry, day, time, then = std::move(then)]() -> platform::rt::Task<> {
      // One move at a time, so that each reload reads what the moves before it wrote.
      auto job = platform::rt::blocking([site, entry, day, time, lock = d.mover->one_at_a_time] {
        std::lock_guard hold(*lock);
        Moved out;
        out.failed = move_item(site, entry.item, entry.planned, day, time);
        if (!out.failed && entry.planned) out.plan = plan::Plan::load(site);
        return out;
      });
      Moved moved = co_await std::move(job);
      d.notice.set(moved.failed);
      if (moved.plan)
        if (auto planned = planned_entry(entry, *moved.plan)) replan(d.props.posts, entry, *planned, true);
      auto reload = platform::rt::blocking([site, lock = d.mover->one_at_a_time, finished = d.mover->finished] {
        std::lock_guard hold(*lock);
        Reloaded out;
        out.posts = state::posts::load_posts(site);
        out.library = kestrum::library::load_all();
        out.order = ++*finished;
        return out;
      });
      Reloaded reloaded = co_await std::move(reload);
      // A reload older than one already shown is left out.
      if (reloaded.order > d.mover->shown) {
        d.mover->shown = reloaded.order;
        d.props.posts.set(std::move(reloaded.posts));
        d.props.library.set(std::move(reloaded.library));
      }
      if (then) then(!moved.failed);
    });
  }

  // A release on a day cell. It counts only when the pointer entered that day during the drag and the day is
  // another than the entry's.
  void drop(const Date& day) const {
    const bool reached = hovered.peek() == day;
    auto entry = dragged.peek();
    give_up();
    if (!entry || !reached) return;
    if (entry_day(*entry) == day) return;
    move_to(*entry, day, entry->time);
  }

  void open_date_bar(const CalendarEntry& entry) const {
    notice.set(std::nullopt);
    const auto day = entry_day(entry);
    std::string time;
    if (entry.time) time = platform::dates::format(LocalDateTime{Date{}, *entry.time}, "%H:%M");
    edit.set(DateBar{entry, day ? platform::dates::format(*day, "%Y-%m-%d") : "", time});
  }

  void move_from_bar() const {
    const auto bar = edit.peek();
    if (!bar) return;
    const auto day = platform::dates::parse_date(bar->date, "%Y-%m-%d");
    if (!day) return;
    move_to(bar->entry, *day, bar_time(bar->time), [d = *this, day = *day](bool moved) {
      if (!moved) return;
      d.edit.set(std::nullopt);
      d.month.set(YearMonth{day.year, static_cast<std::uint32_t>(day.month)});
    });
  }

  void open_entry(const CalendarEntry& entry) const {
    std::visit(
        overloaded{[&](const state::Post& post) {
                     // The entry holds the post without its text: the editor gets the post as the posts hold it.
                     if (const auto* whole = props.posts.peek().blog_post(post.lang, post.path))
                       open(*whole, props.selected, props.editor, props.tab, props.lang);
                     else
                       (void)open_post_at(post.path, props.posts, props.selected, props.editor, props.tab, props.lang,
                                          props.selected_social);
                   },
                   [&](const state::SocialPost& post) {
                     props.tab.set(screens::ContentMode::social(post.channel));
                     props.selected_social.set(post);
                   },
                   [&](const kestrum::library::Item& item) {
                     platform::Done done;
                     if (item.app == "library" || item.open.empty()) {
                       const auto* file = item.main_file();
                       done = file ? kestrum::launch::open_file(file->path)
                                   : platform::Done(platform::fail(std::string(kestrum::ui::library::kNoFileToOpen)));
                     } else {
                       done = kestrum::ui::library::open_in("quillary", item.app, item.open, [](const std::string&) {});
                     }
                     notice.set(done.ok() ? std::nullopt : std::optional<std::string>(done.error().message()));
                   }},
        entry.item);
  }
};

// The handlers hold the entry through its day's shared list rather than a copy each.
ui::Element chip(const Drag& d, std::shared_ptr<const CalendarEntry> shared, bool multilingual, bool held) {
  const CalendarEntry& entry = *shared;
  std::optional<ui::Element> clock, channel, media;
  if (entry.planned) clock = ui::text("⏱ ");
  if (const auto* social = std::get_if<state::SocialPost>(&entry.item)) {
    const std::string key(social->channel.key());
    channel = ui::span({ui::cls("calendar-in " + key)}, std::string(badge(social->channel)));
    if (auto label = media_label(social->media)) media = ui::span({ui::cls("calendar-media")}, " " + *label);
  }
  auto cls = chip_class(entry, std::nullopt);
  if (held) cls.insert(std::string_view("calendar-item").size(), " held");
  return ui::div({ui::cls(cls), ui::title(chip_title(entry)), ui::on_click([d, shared] { d.open_entry(*shared); }),
                  ui::on_mousedown(
                      [d, shared](const ui::Event& e) {
                        if (e.button() != 0) return;
                        d.grab.set({e.offset_x(), e.offset_y()});
                        d.dragged.set(*shared);
                      },
                      {.prevent_default = true}),
                  ui::on("contextmenu", [d, shared] { d.open_date_bar(*shared); }, {.prevent_default = true})},
                 std::move(clock), std::move(channel), chip_text(entry, multilingual), std::move(media),
                 ui::span({ui::cls("calendar-pen"), ui::title("Change its date"),
                           ui::on_mousedown([] {}, {.stop_propagation = true}),
                           ui::on_click([d, shared] { d.open_date_bar(*shared); }, {.stop_propagation = true})},
                          "✎"));
}

struct DayProps {
  Date day;
  std::string base;  // "calendar-day", "calendar-day today" or "calendar-day outside"
  DayList entries;
  std::optional<std::size_t> held;  // the entry a drag holds
  bool multilingual = false;
  Drag drag;
  bool operator==(const DayProps&) const = default;
};

ui::Element CalendarDay(ui::Scope&, const DayProps& p) {
  const bool drop = p.drag.mark(p.day).get();
  std::vector<ui::Element> chips;
  const auto& entries = *p.entries;
  chips.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    chips.push_back(
        chip(p.drag, std::shared_ptr<const CalendarEntry>(p.entries, &entries[i]), p.multilingual, p.held == i));
  return ui::div({ui::cls(drop ? p.base + " drop" : p.base),
                  ui::on("mouseenter",
                         [d = p.drag, day = p.day] {
                           if (d.dragged.peek()) d.hover(day);
                         }),
                  ui::on_mouseup([d = p.drag, day = p.day] { d.drop(day); })},
                 ui::div({ui::cls("calendar-day-number")}, std::to_string(p.day.day)), std::move(chips));
}

// What the grid shows of the posts and the items.
struct Shown {
  std::map<Date, DayList> days;
  bool multilingual = false;
  Shown(std::map<Date, DayList> d, const state::ProjectPosts& posts)
      : days(std::move(d)), multilingual(posts.languages.size() > 1) {}
  bool operator==(const Shown&) const = default;
};

// The title that follows the pointer in a drag. Between drags it stays in the page, hidden, so that a drag's
// start and end restyle one element rather than add and remove one in the grid.
ui::Element DragTitle(ui::Scope&, const kestrum::ui::library::DragGhostProps& p) {
  const auto& at = p.pointer.get();
  if (!at || p.cls.empty()) return ui::div({ui::cls("calendar-ghost idle")});
  return ui::div({ui::cls(p.cls), ui::style(kestrum::ui::library::ghost_style(*at, p.grab))}, p.title);
}

// Window blur and Escape end a drag as well.
constexpr const char* kDragEnds = R"JS(
const end = () => send('end');
const key = (ev) => { if (ev.key === 'Escape') send('end'); };
window.addEventListener('blur', end);
document.addEventListener('keydown', key, true);
onclose(() => { window.removeEventListener('blur', end); document.removeEventListener('keydown', key, true); });
await new Promise(() => {});
)JS";

}  // namespace

YearMonth step_month(YearMonth m, int delta) {
  const std::int64_t n = std::int64_t(m.year) * 12 + (std::int64_t(m.month) - 1) + delta;
  std::int64_t year = n / 12, rest = n % 12;
  if (rest < 0) {
    rest += 12;
    year -= 1;
  }
  return YearMonth{static_cast<std::int32_t>(year), static_cast<std::uint32_t>(rest + 1)};
}

std::vector<Date> month_grid(YearMonth m, const Date& today) {
  Date first{m.year, static_cast<int>(m.month), 1};
  if (!first.valid()) first = today;
  const auto next_month = step_month(m, 1);
  const Date next{next_month.year, static_cast<int>(next_month.month), 1};
  const std::int64_t length = next.valid() ? next.days_since_epoch() - first.days_since_epoch() : 0;
  const int offset = (first.weekday() + 6) % 7;
  const std::int64_t cells = (offset + length + 6) / 7 * 7;
  std::vector<Date> out;
  out.reserve(static_cast<std::size_t>(cells));
  for (std::int64_t i = 0; i < cells; ++i) out.push_back(first.add_days(i - offset));
  return out;
}

DayMap gather_entries(const state::ProjectPosts& posts, const std::vector<kestrum::library::Item>& items) {
  DayMap days;
  for (const auto& code : posts.languages) {
    if (const auto* shelf = posts.blog_shelf(code)) {
      for (const auto& post : shelf->published) add_entry(days, post.when, post, false);
      for (const auto& post : shelf->unpublished)
        if (post.publish_at) add_entry(days, parse(post.publish_at), post, true);
    }
    for (auto channel : state::kChannels) {
      const auto* shelf = posts.social_shelf(channel, code);
      if (!shelf) continue;
      for (const auto& post : shelf->published) add_entry(days, post.when, post, false);
      for (const auto& post : shelf->unpublished)
        if (post.publish_at) add_entry(days, parse(post.publish_at), post, true);
    }
  }
  for (auto& item : library::calendar_media(items)) {
    auto when = plan::When::parse(item.date);
    add_entry(days, when, std::move(item), false);
  }
  for (auto& [_, list] : days)
    std::stable_sort(list.begin(), list.end(), [](const CalendarEntry& a, const CalendarEntry& b) {
      if (!a.time || !b.time) return !a.time && b.time;
      return *a.time < *b.time;
    });
  return days;
}

const std::map<Date, DayList>& EntryMemo::of(const state::ProjectPosts& posts,
                                             const std::vector<kestrum::library::Item>& items) {
  if (heads_ && items_ == items && same_heads(*heads_, posts)) return days_;
  heads_ = screens::layout::without_texts(posts);
  items_ = items;
  std::map<Date, DayList> next;
  for (auto& [day, list] : gather_entries(*heads_, items)) {
    auto was = days_.find(day);
    if (was != days_.end() && *was->second == list) next.emplace(day, was->second);
    else next.emplace(day, std::make_shared<const std::vector<CalendarEntry>>(std::move(list)));
  }
  days_ = std::move(next);
  return days_;
}

std::string chip_class(const CalendarEntry& entry, const std::optional<CalendarEntry>& dragged) {
  std::string out = "calendar-item";
  if (dragged && dragged->item == entry.item) out += " held";
  if (entry.planned) out += " scheduled";
  if (const auto* social = std::get_if<state::SocialPost>(&entry.item)) out += " " + std::string(social->channel.key());
  if (const auto* item = std::get_if<kestrum::library::Item>(&entry.item))
    out += " media kestrum-status-" + std::string(item->status.key());
  return out;
}

std::string chip_title(const CalendarEntry& entry) {
  std::string base = std::visit(
      overloaded{[&](const state::Post& p) { return (entry.planned ? "Scheduled: " : "Published: ") + p.title; },
                 [&](const state::SocialPost& p) {
                   const std::string label(p.channel.label());
                   std::string out = entry.planned ? label + ", planned: " + p.topic
                                                   : "Posted on " + label + ": " + p.topic;
                   if (auto media = media_label(p.media)) out += " (" + *media + ")";
                   return out;
                 },
                 [](const kestrum::library::Item& i) {
                   return std::string(i.kind.label()) + " in " + kestrum::launch::name(i.app) + ", " +
                          lower(i.status.label()) + ": " + i.title;
                 }},
      entry.item);
  return base + " — drag it to another day to move it";
}

std::string chip_text(const CalendarEntry& entry, bool multilingual) {
  std::string out;
  if (entry.time) out += platform::dates::format(LocalDateTime{Date{}, *entry.time}, "%H:%M ");
  if (multilingual) {
    std::visit(overloaded{[&](const state::Post& p) { out += upper(p.lang) + " · "; },
                          [&](const state::SocialPost& p) { out += upper(p.lang) + " · "; },
                          [&](const kestrum::library::Item&) { out += " · "; }},
               entry.item);
  }
  return out + title_of(entry.item);
}

std::optional<TimeOfDay> bar_time(std::string_view text) {
  return platform::dates::parse_time(text.substr(0, 5), "%H:%M");
}

ui::Element Calendar(ui::Scope& s, const CalendarProps& p) {
  const Date today = platform::dates::now_local().date;
  Drag d{.notice = s.cell<std::optional<std::string>>(std::nullopt),
         .month = s.cell(YearMonth{today.year, static_cast<std::uint32_t>(today.month)}),
         .dragged = s.cell<std::optional<CalendarEntry>>(std::nullopt),
         .hovered = s.cell<std::optional<Date>>(std::nullopt),
         .pointer = s.cell<std::optional<Point>>(std::nullopt),
         .grab = s.cell(Point{0, 0}),
         .edit = s.cell<std::optional<DateBar>>(std::nullopt),
         .marks = s.cell_with([] { return std::make_shared<std::map<Date, ui::Cell<bool>>>(); }).peek(),
         .mover = s.cell_with([&s] { return std::make_shared<Mover>(Mover{.spawner = s.spawner()}); }).peek(),
         .props = p};
  // The render reads the posts and the items without following them; the effect follows them and renders again
  // only when a day's list (or the languages) differs from what the last render showed, so that a reload that
  // finds every day as it was renders nothing, and a move made in a drag's release shows in that release's render.
  const auto memo = s.cell_with([] { return std::make_shared<EntryMemo>(); }).peek();
  const auto last = s.cell_with([] { return std::make_shared<std::optional<Shown>>(); }).peek();
  const auto stale = s.cell<std::uint64_t>(0);
  s.effect([memo, last, stale, posts = p.posts, library = p.library] {
    const auto& all = posts.get();
    if (*last != Shown{memo->of(all, library.get()), all}) stale.set(stale.peek() + 1);
  });
  (void)stale.get();
  s.spawn([d, page = s.page()]() -> platform::rt::Task<> {
    auto ends = page.channel(kDragEnds);
    for (;;) {
      auto next = ends.next();
      auto got = co_await std::move(next);
      if (!got.ok() || !*got) co_return;
      d.give_up();
    }
  });

  const auto month = d.month.get();
  const auto& [days, multilingual] = last->emplace(memo->of(p.posts.peek(), p.library.peek()), p.posts.peek());
  const auto& dragged = d.dragged.get();

  const Date first{month.year, static_cast<int>(month.month), 1};
  auto bar = ui::div(
      {ui::cls("calendar-bar")},
      ui::button({ui::cls("btn-small"), ui::title("Previous month"),
                  ui::on_click([d] { d.month.set(step_month(d.month.peek(), -1)); })},
                 "‹"),
      ui::span({ui::cls("calendar-title")}, platform::dates::format(first.valid() ? first : today, "%B %Y")),
      ui::button({ui::cls("btn-small"), ui::title("Next month"),
                  ui::on_click([d] { d.month.set(step_month(d.month.peek(), 1)); })},
                 "›"),
      ui::button({ui::cls("btn-small"), ui::on_click([d, today] {
                    d.month.set(YearMonth{today.year, static_cast<std::uint32_t>(today.month)});
                  })},
                 "Today"),
      ui::span({ui::cls("settings-hint")}, kHint));

  std::optional<ui::Element> date_bar, notice;
  if (const auto& edit = d.edit.get()) {
    const bool valid = platform::dates::parse_date(edit->date, "%Y-%m-%d").has_value();
    date_bar = ui::div(
        {ui::cls("calendar-edit")},
        ui::span({ui::cls("calendar-edit-title")}, "Move “" + title_of(edit->entry.item) + "” to"),
        ui::input({ui::id("calendar-edit-date"), ui::type("date"), ui::value(edit->date),
                   ui::on_input([d](const ui::Event& e) {
                     if (auto bar = d.edit.peek()) {
                       bar->date = e.value();
                       d.edit.set(*bar);
                     }
                   })}),
        ui::input({ui::id("calendar-edit-time"), ui::type("time"), ui::title("Leave empty for no time of day"),
                   ui::value(edit->time), ui::on_input([d](const ui::Event& e) {
                     if (auto bar = d.edit.peek()) {
                       bar->time = e.value();
                       d.edit.set(*bar);
                     }
                   })}),
        ui::button(
            {ui::cls("btn-small btn-primary"), ui::flag("disabled", !valid), ui::on_click([d] { d.move_from_bar(); })},
            "Move"),
        ui::button({ui::cls("btn-small"), ui::on_click([d] { d.edit.set(std::nullopt); })}, "Cancel"));
  }
  if (const auto& text = d.notice.get()) notice = ui::p({ui::cls("repurpose-error calendar-error")}, *text);

  std::vector<ui::Element> head;
  for (const auto* name : kWeekdays) head.push_back(ui::div({ui::cls("calendar-weekday")}, name));

  std::vector<ui::Element> cells;
  kestrum::ui::library::DragGhostProps ghost{.pointer = d.pointer, .grab = d.grab.peek()};
  if (dragged) {
    ghost.cls = dragged->planned ? "calendar-item calendar-ghost scheduled" : "calendar-item calendar-ghost";
    ghost.title = title_of(dragged->item);
  }
  cells.push_back(ui::component(DragTitle, std::move(ghost), "ghost"));
  static const DayList none = std::make_shared<const std::vector<CalendarEntry>>();
  for (const auto& day : month_grid(month, today)) {
    const bool inside = day.year == month.year && day.month == static_cast<int>(month.month);
    auto it = days.find(day);
    const DayList& list = it == days.end() ? none : it->second;
    const auto& entries = *list;
    std::optional<std::size_t> held;
    if (dragged)
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].item == dragged->item) {
          held = i;
          break;
        }
    cells.push_back(ui::component(CalendarDay,
                                  DayProps{.day = day,
                                           .base = day == today ? "calendar-day today"
                                                   : inside     ? "calendar-day"
                                                                : "calendar-day outside",
                                           .entries = list,
                                           .held = held,
                                           .multilingual = multilingual,
                                           .drag = d},
                                  platform::dates::format(day, "%Y-%m-%d")));
  }

  auto grid = ui::div(
      {ui::cls(dragged ? "calendar-grid dragging" : "calendar-grid"), ui::on_mousemove([d](const ui::Event& e) {
         if (!d.dragged.peek()) return;
         // The release went where no handler hears it (a disabled control): the drag is given up.
         if ((e.buttons() & 1) == 0) return d.give_up();
         d.pointer.set(Point{e.client_x(), e.client_y()});
       }),
       // Every release ends the drag: one in a gap leaves nothing held for a later click to drop.
       ui::on_mouseup([d] { d.give_up(); }), ui::on_mouseleave([d] { d.give_up(); })},
      std::move(cells));

  return ui::fragment({ui::style_sheet(std::string(kStatusCss) + kStylesheet),
                       ui::div({ui::cls("calendar")}, std::move(bar), std::move(date_bar), std::move(notice),
                               ui::div({ui::cls("calendar-head")}, std::move(head)), std::move(grid))});
}

}  // namespace quillary::views
