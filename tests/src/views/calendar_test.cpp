/*
 * Tests the calendar from its date arithmetic up to the mounted page. The first tests call plain
 * functions: those that lay out a month, gather posts and library items into days and word the
 * chips, and the memo that keeps the day lists between calls. The others mount the calendar on a
 * temporary site set in the current month and replay a drag as a press on a chip, the days the
 * pointer enters and a release, or fill in the date bar. They then compare the page with the post
 * and plan files. A move is finished in the background, so a test waits for its effect before
 * reading the result.
 */
#include "views/calendar.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "plan/plan.hpp"
#include "platform/ui/headless.hpp"
#include "screens/layout/outside_changes.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::views {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(CalendarFrame, MonthsAndGrids) {
  const Date today{2025, 1, 15};
  struct Row {
    YearMonth month;
    std::size_t cells;
    Date first;
  };
  // Grids are whole weeks from Monday to Sunday. August 2027 starts on a Sunday, so six days of
  // July lead in: 6 + 31 = 37, rounded up to 42 cells. January 2025 starts on a Wednesday: 2 + 31
  // = 33, rounded up to 35.
  const std::vector<Row> rows = {
      {{2027, 2}, 28, {2027, 2, 1}},   // 28 days from a Monday
      {{2027, 8}, 42, {2027, 7, 26}},  // 31 days from a Sunday
      {{2025, 1}, 35, {2024, 12, 30}},
  };
  for (const auto& row : rows) {
    auto grid = month_grid(row.month, today);
    EXPECT_EQ(grid.size(), row.cells) << row.month.year << "-" << row.month.month;
    EXPECT_EQ(grid.front(), row.first);
    EXPECT_EQ(grid.back().weekday(), 0);  // a Sunday
  }
  // Stepping past either end of the year has to change the year as well.
  EXPECT_EQ(step_month({2025, 1}, -1), (YearMonth{2024, 12}));
  EXPECT_EQ(step_month({2024, 12}, 1), (YearMonth{2025, 1}));
  EXPECT_EQ(step_month({2025, 6}, 1), (YearMonth{2025, 7}));
  // Seconds are dropped, not rounded. Empty or unreadable text gives no time at all, which is
  // different from midnight.
  EXPECT_EQ(bar_time("09:30:15"), (TimeOfDay{9, 30, 0}));
  EXPECT_EQ(bar_time(""), std::nullopt);
  EXPECT_EQ(bar_time("9am"), std::nullopt);
}

// Builds a post the way the calendar reads it: a published one carries its date parsed in `when`,
// a draft carries the planned time as raw text in `publish_at`. An unreadable text such as "soon"
// therefore reaches the gathering step unchanged.
state::Post blog(std::string title, std::string lang, std::optional<std::string> date, bool published) {
  state::Post p;
  p.title = std::move(title);
  p.lang = std::move(lang);
  p.status = published ? "published" : "draft";
  if (published && date) p.when = plan::When::parse(*date);
  if (!published) p.publish_at = date;
  return p;
}

TEST(CalendarEntries, GatheredAndOrderedWithinADay) {
  state::ProjectPosts posts;
  posts.languages = {"en", "de"};
  posts.blog_shelves["en"].published = {blog("seven", "en", "2030-07-01T07:15:00+02:00", true),
                                        blog("undated", "en", std::nullopt, true)};
  posts.blog_shelves["en"].unpublished = {blog("eight", "en", "2030-07-01T08:00", false),
                                          blog("unreadable", "en", "soon", false),
                                          blog("unplanned", "en", std::nullopt, false)};
  posts.blog_shelves["de"].published = {blog("german", "de", "2030-07-01", true)};
  state::SocialPost x;
  x.channel = state::Channel::X;
  x.topic = "planned x";
  x.lang = "en";
  x.publish_at = "2030-07-01";
  posts.social_shelves[state::Channel::X]["en"].unpublished = {x};
  auto item = kestrum::library::Item::make("glazereel", "g:1", kestrum::library::Kind::Video, "Take",
                                           kestrum::library::Status::Recording);
  item.date = "2030-07-01";
  auto own = kestrum::library::Item::make("quillary", "q:1", kestrum::library::Kind::Blog, "Own",
                                          kestrum::library::Status::Published);
  // This item comes from "quillary" itself and has the same date as the others, yet it must not be
  // in the gathered list.
  own.date = "2030-07-01";

  const auto days = gather_entries(posts, {item, own});
  // One day remains: the posts without a date, and the draft whose time cannot be read, are left
  // out without an error.
  ASSERT_EQ(days.size(), 1u);
  std::vector<std::string> order;
  for (const auto& e : days.begin()->second) order.push_back(title_of(e.item));
  // Entries without a time come first, then the timed ones by the clock, 07:15 before 08:00.
  EXPECT_EQ(order, (std::vector<std::string>{"planned x", "german", "Take", "seven", "eight"}));

  const auto& entries = days.begin()->second;
  EXPECT_EQ(chip_class(entries[0], std::nullopt), "calendar-item scheduled x");
  EXPECT_EQ(chip_class(entries[2], std::nullopt), "calendar-item media kestrum-status-recording");
  // The second argument is the entry being dragged; a chip equal to it is marked as held.
  EXPECT_EQ(chip_class(entries[3], entries[3]), "calendar-item held");
  // The post was written with the offset +02:00 and the chip shows its own clock time, not one
  // converted to another zone. The flag adds the language.
  EXPECT_EQ(chip_text(entries[3], true), "07:15 EN · seven");
  // A library item has neither time nor language, so only the separator stands before its title.
  EXPECT_EQ(chip_text(entries[2], true), " · Take");
  EXPECT_EQ(chip_text(entries[3], false), "07:15 seven");
  EXPECT_EQ(chip_title(entries[4]), "Scheduled: eight — drag it to another day to move it");
  EXPECT_EQ(chip_title(entries[2]), "Video in Glazereel, recording: Take — drag it to another day to move it");
  EXPECT_EQ(chip_title(entries[0]), "X, planned: planned x — drag it to another day to move it");

  state::SocialPost li;
  li.channel = state::Channel::LinkedIn;
  li.topic = "Clip";
  li.media = {"clip.mp4"};
  CalendarEntry posted{std::nullopt, li, false};
  EXPECT_EQ(chip_title(posted), "Posted on LinkedIn: Clip (🎞 video) — drag it to another day to move it");
  // The badge reads as in the network's list, where a .gif is a picture.
  for (auto [file, badge] : {std::pair{"loop.gif", "🖼 1"}, std::pair{"clip.MOV", "🎞 video"}}) {
    // The file's ending decides the badge, and its case does not matter: clip.MOV is a video.
    li.media = {file};
    EXPECT_EQ(chip_title(CalendarEntry{std::nullopt, li, false}),
              std::string("Posted on LinkedIn: Clip (") + badge + ") — drag it to another day to move it")
        << file;
  }
}

// The memo answers the same lists while nothing changed; after a change it holds what gathering the heads anew
// gives, and only the days the change touched get new lists. Its entries leave the posts' texts out, and a change
// to a text alone touches no day.
TEST(CalendarEntries, MemoGathersAgainOnlyWhenThePostsOrItemsChange) {
  state::ProjectPosts posts;
  posts.languages = {"en"};
  posts.blog_shelves["en"].published = {blog("first", "en", "2030-07-01", true),
                                        blog("tenth", "en", "2030-07-10", true)};
  for (auto& post : posts.blog_shelves["en"].published) {
    post.path = "/site/content/en/blog/" + post.title + ".md";
    post.text = "---\ntitle: " + post.title + "\n---\nBody of " + post.title;
  }
  auto item = kestrum::library::Item::make("glazereel", "g:1", kestrum::library::Kind::Video, "Take",
                                           kestrum::library::Status::Recording);
  item.date = "2030-07-20";
  const Date first{2030, 7, 1}, tenth{2030, 7, 10}, twentieth{2030, 7, 20};
  {
    EntryMemo memo;
    const auto was = memo.of(posts, {item});
    ASSERT_EQ(was.size(), 3u);
    // The map's values point to the lists, so this equality asks for the very same lists and not
    // for equal copies. The page can then tell by a pointer comparison that a day is unchanged.
    EXPECT_EQ(memo.of(posts, {item}), was) << "nothing changed: the same lists";
    const auto& post = std::get<state::Post>(was.at(first)->front().item);
    EXPECT_EQ(post.title, "first");
    EXPECT_EQ(post.path, posts.blog_shelves["en"].published[0].path);
    EXPECT_TRUE(post.text.empty() && post.body().empty()) << "the entries hold no texts";
  }

  // `touched` names the days whose list must be replaced; the lists of the other days must survive
  // the change.
  struct Case {
    const char* name;
    std::function<void(state::ProjectPosts&, kestrum::library::Item&)> change;
    std::vector<Date> touched;
  };
  // Moving a post touches two days, the one it leaves and the one it joins. The last case changes
  // only a text, which the entries do not hold, so it touches none.
  const Case cases[] = {
      {"a post retitled", [](auto& p, auto&) { p.blog_shelves["en"].published[1].title = "ten"; }, {tenth}},
      {"a post moved to another day",
       [](auto& p, auto&) { p.blog_shelves["en"].published[0].when = plan::When::parse("2030-07-10"); },
       {first, tenth}},
      {"a post's tags changed", [](auto& p, auto&) { p.blog_shelves["en"].published[1].tags = {"news"}; }, {tenth}},
      {"a post's head stopped reading",
       [](auto& p, auto&) { p.blog_shelves["en"].published[0].head_error = "line 2: no colon"; },
       {first}},
      {"an item's status changed", [](auto&, auto& i) { i.status = kestrum::library::Status::Ready; }, {twentieth}},
      {"a post's text changed",
       [](auto& p, auto&) {
         auto& post = p.blog_shelves["en"].published[0];
         post.text += " and more";
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an empty memo and changes copies of the posts and the item, so the
    // cases do not build on each other.
    EntryMemo memo;
    const auto before = memo.of(posts, {item});
    auto changed_posts = posts;
    auto changed_item = item;
    c.change(changed_posts, changed_item);
    const auto after = memo.of(changed_posts, {changed_item});

    // Follows the pointers to get plain lists, which can be compared by content with a fresh
    // gathering. That gathering gets the posts without their texts, because the memo's entries
    // have none.
    DayMap held;
    for (const auto& [day, list] : after) held.emplace(day, *list);
    EXPECT_EQ(held, gather_entries(screens::layout::without_texts(changed_posts), {changed_item}));
    for (const auto& [day, list] : before) {
      auto now = after.find(day);
      const bool touched = std::find(c.touched.begin(), c.touched.end(), day) != c.touched.end();
      // A touched day may also be gone: once "first" moves to the 10th, nothing is left on the
      // 1st.
      if (touched) EXPECT_TRUE(now == after.end() || now->second != list) << day.day;
      else EXPECT_TRUE(now != after.end() && now->second == list) << "an untouched day keeps its list: " << day.day;
    }
  }
}

// A one-language site with a published post on the 10th of this month at 07:15 and a draft planned on the 12th.
class CalendarScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dates are set in the current month so that the chips are on the page the calendar opens
    // with.
    const auto now = platform::dates::now_local();
    month_ = platform::dates::format(now.date, "%Y-%m");
    test_support::write_tree(
        site(), {
                    {"quillary.yaml",
                     "site_name: Site\npreset: quillary\ncontent_paths:\n  langs:\n    en:\n      queue: "
                     "content/en/queue\n      blog: content/en/blog\n"},
                    {"content/en/blog/out.md", "---\ntitle: Out\ndate: " + month_ + "-10T07:15:00+00:00\n---\n"},
                    {"content/en/queue/next.md", "---\ntitle: Next\ndraft: true\n---\n"},
                    {".quillary/plan.json",
                     "{\"drafts\":{\"en/next.md\":{\"stage\":\"draft\",\"publish_at\":\"" + month_ + "-12T09:00\"}}}"},
                });
    state::AppConfig config;
    config.project_path = site().string();
    p_.config.set(config);
    p_.posts.set(state::posts::load_posts(site()));
    h_.mount(Calendar, p_);
  }
  stdfs::path site() const { return temp_.path() / "site"; }
  std::string out_text() const { return test_support::read_file(site() / "content/en/blog/out.md"); }
  // The day cell of this month's `n`th day.
  ui::Found day(int n) const {
    // Matches the whole number element, so that day 1 is not found in 10 or 21.
    const std::string number = "<div class=\"calendar-day-number\">" + std::to_string(n) + "</div>";
    // The grid also shows days of the months around this one, which can carry the same number;
    // those are marked as outside and skipped.
    for (auto& d : h_.find_all("div.calendar-day"))
      if (d.html().find(number) != std::string::npos && !d.has_class("outside")) return d;
    return {};
  }
  ui::Found chip(const std::string& title) const { return h_.find_text(".calendar-item", title); }
  void press(const std::string& chip_text) { ASSERT_TRUE(chip(chip_text).fire("mousedown", {{"button", 0}})); }
  // Fires on the day first and then on the grid, the order in which a bubbling mouseup reaches
  // them. The day can take the drop before the grid ends the drag.
  void release_on(int n) {
    day(n).fire("mouseup");
    h_.find(".calendar-grid").fire("mouseup");
  }

  std::string month_;
  test_support::TempDir temp_;
  // Declared after `temp_`, whose path it needs, and before the page, so the library variable
  // points into the temporary folder by the time the calendar is mounted.
  test_support::ScopedEnv library_{"ORVENDEL_LIBRARY", (temp_.path() / "library").string()};
  CalendarProps p_{.config = ui::Cell<state::AppConfig>(state::AppConfig{}),
                   .posts = ui::Cell<state::ProjectPosts>(state::ProjectPosts{}),
                   .selected = ui::Cell<std::optional<state::Post>>(std::nullopt),
                   .editor = ui::Cell<bool>(false),
                   .tab = ui::Cell<screens::ContentMode>(screens::ContentMode::calendar()),
                   .lang = ui::Cell<std::string>(""),
                   .selected_social = ui::Cell<std::optional<state::SocialPost>>(std::nullopt),
                   .library = ui::Cell<std::vector<kestrum::library::Item>>(std::vector<kestrum::library::Item>{})};
  ui::Headless h_;
};

TEST_F(CalendarScreen, DraggingAPostToAnotherDayKeepsItsTime) {
  ASSERT_TRUE(chip("07:15 Out✎"));
  // The dragged title waits in the page, hidden, and shows the post's title once the pointer moves in a drag.
  const auto ghost = [&] { return h_.find(".calendar-ghost"); };
  ASSERT_TRUE(ghost());
  EXPECT_TRUE(ghost().has_class("idle"));
  press("07:15 Out✎");
  EXPECT_TRUE(h_.find(".calendar-grid.dragging"));
  EXPECT_TRUE(h_.find(".calendar-item.held"));
  // `buttons` is the set of buttons held during the move; 1 means the left one is still down, so
  // the drag goes on.
  h_.find(".calendar-grid").fire("mousemove", {{"x", 100}, {"y", 50}, {"buttons", 1}});
  EXPECT_FALSE(ghost().has_class("idle"));
  EXPECT_THAT(ghost().html(), HasSubstr("Out"));
  day(20).fire("mouseenter");
  // Entering a day, not moving over it, makes it the drop target.
  EXPECT_TRUE(day(20).has_class("drop"));
  release_on(20);
  EXPECT_FALSE(h_.find(".calendar-grid.dragging"));
  EXPECT_TRUE(ghost().has_class("idle"));
  // The move and the reload run on the pool; the chip shows on its new day once they are back.
  ASSERT_TRUE(h_.run_until([&] { return day(20).html().find("Out") != std::string::npos; }));
  // Only the day changes in the file: the 07:15 of the old date is carried over.
  EXPECT_THAT(out_text(), HasSubstr(month_ + "-20T07:15:00"));
  EXPECT_EQ(day(10).html().find("Out"), std::string::npos);
}

TEST_F(CalendarScreen, OnlyAReleaseOnADayReachedDuringTheDragMoves) {
  const auto before = out_text();
  // Pressed and let go on its own chip: nothing moves, the click opens the post.
  press("07:15 Out✎");
  release_on(10);
  ASSERT_TRUE(chip("07:15 Out✎").click());
  EXPECT_EQ(p_.tab.peek(), screens::ContentMode::blog());
  ASSERT_TRUE(p_.selected.peek());
  // The calendar's own entries hold no text, so opening a post has to supply it. An empty text
  // here would give the editor a blank post.
  EXPECT_EQ(p_.selected.peek()->text, before) << "the editor gets the post with its text";
  EXPECT_EQ(out_text(), before);

  // Let go in a gap of the grid, then a plain click on another day: the drag had ended.
  press("07:15 Out✎");
  day(21).fire("mouseenter");
  // A release on the grid alone stands for a gap between days. Day 21 was entered before it, so
  // the later release there would move the post if the drag were still on.
  h_.find(".calendar-grid").fire("mouseup");
  EXPECT_FALSE(h_.find(".calendar-grid.dragging"));
  release_on(21);
  EXPECT_EQ(out_text(), before);

  // A move with the button up (the release went to a disabled control) gives the drag up.
  press("07:15 Out✎");
  day(24).fire("mouseenter");
  // No button is held any more, so the release must have happened where the page did not hear of
  // it.
  h_.find(".calendar-grid").fire("mousemove", {{"x", 100}, {"y", 50}, {"buttons", 0}});
  EXPECT_FALSE(h_.find(".calendar-grid.dragging"));
  release_on(24);
  EXPECT_EQ(out_text(), before);

  // Leaving the grid gives the drag up.
  press("07:15 Out✎");
  day(22).fire("mouseenter");
  // The held mark and the drop mark have to go with the drag, or the page would still look as if a
  // release could move something.
  h_.find(".calendar-grid").fire("mouseleave");
  EXPECT_FALSE(h_.find(".calendar-item.held"));
  EXPECT_FALSE(h_.find(".calendar-day.drop"));
  release_on(22);
  EXPECT_EQ(out_text(), before);

  // A right button press starts nothing; Escape or the window's blur ends a drag.
  ASSERT_FALSE(chip("07:15 Out✎").fire("mousedown", {{"button", 2}}) && h_.find(".calendar-grid.dragging"));
  press("07:15 Out✎");
  day(23).fire("mouseenter");
  // The script that listens for the blur is found by its source text, and the test sends the "end"
  // message in its place, since a headless page has no window to lose focus.
  h_.send(h_.script_matching("'blur'").id, "end");
  EXPECT_FALSE(h_.find(".calendar-grid.dragging"));
  release_on(23);
  EXPECT_EQ(out_text(), before);
}

// A release counts only on another day than the chip's, entered last during the drag: days entered before the
// press, before the last one, or none at all move nothing.
TEST_F(CalendarScreen, AReleaseOnADayNotEnteredLastDuringTheDragMovesNothing) {
  struct Case {
    const char* name;
    std::vector<int> before_press;
    std::vector<int> entered;
    int released_on;
  };
  // In the case with 21 and then 22, the release on 21 does not match the last day entered, 22.
  // After 21 and then 10 the last day is the chip's own, so neither a release on 21 nor one on 10
  // moves it.
  const Case cases[] = {
      {"no day entered", {}, {}, 21},
      {"only its own day entered", {}, {10}, 21},
      {"back on its own day", {}, {21, 10}, 21},
      {"back on its own day, let go there", {}, {21, 10}, 10},
      {"another day entered after it", {}, {21, 22}, 21},
      {"entered before the press only", {21}, {}, 21},
  };
  const auto before = out_text();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int n : c.before_press) ASSERT_TRUE(day(n).fire("mouseenter"));
    EXPECT_FALSE(h_.find(".calendar-day.drop")) << "no drag, no drop mark";
    press("07:15 Out✎");
    for (int n : c.entered) ASSERT_TRUE(day(n).fire("mouseenter"));
    release_on(c.released_on);
    EXPECT_FALSE(h_.find(".calendar-grid.dragging"));
    EXPECT_EQ(out_text(), before);
    // All the cases share one page, so the chip must still be there at its old time for the next
    // press.
    EXPECT_TRUE(chip("07:15 Out✎"));
  }
  // The same release after entering that day last does move it.
  press("07:15 Out✎");
  for (int n : {22, 21}) ASSERT_TRUE(day(n).fire("mouseenter"));
  release_on(21);
  ASSERT_TRUE(h_.run_until([&] { return day(21).html().find("Out") != std::string::npos; }));
  EXPECT_THAT(out_text(), HasSubstr(month_ + "-21T07:15:00"));
}

// A scheduled draft shows on its new day in the release's own render, before the move is written; the plan holds
// that day once the move is done.
TEST_F(CalendarScreen, AScheduledDraftShowsOnItsNewDayAtTheRelease) {
  const auto today = platform::dates::now_local().date;
  const auto next = step_month(YearMonth{today.year, static_cast<std::uint32_t>(today.month)}, 1);
  // The last day of this month is the day before the first of the next one: for January, February
  // 1 less one day gives 31.
  const int last = Date{next.year, static_cast<int>(next.month), 1}.add_days(-1).day;
  // Past times are refused, so the draft needs a target day later than today; on the last day of a
  // month there is none to drop it on.
  if (last == today.day) GTEST_SKIP() << "no later day in this month";
  press("⏱ 09:00 Next✎");
  ASSERT_TRUE(day(last).fire("mouseenter"));
  release_on(last);
  // Checked without waiting, because the draft has to be on its new day before the background
  // write is done.
  EXPECT_NE(day(last).html().find("Next"), std::string::npos);
  EXPECT_EQ(day(12).html().find("Next"), std::string::npos);
  const std::string moved = month_ + "-" + std::to_string(last) + "T09:00";
  // Reads the plan from disk until the new time is in it. The chip is checked once more
  // afterwards, since the finished move must not put it back.
  ASSERT_TRUE(
      h_.run_until([&] { return plan::Plan::get(plan::Plan::load(site()), "en", "next.md").publish_at == moved; }));
  EXPECT_NE(day(last).html().find("Next"), std::string::npos);
}

TEST_F(CalendarScreen, TheDateBar) {
  ASSERT_TRUE(chip("⏱ 09:00 Next✎").fire("contextmenu"));
  ASSERT_TRUE(h_.find(".calendar-edit"));
  // The bar opens filled with the draft's planned day and time, so changing one of them keeps the
  // other.
  EXPECT_EQ(h_.find("#calendar-edit-date").attr("value"), month_ + "-12");
  EXPECT_EQ(h_.find("#calendar-edit-time").attr("value"), "09:00");

  // Past times are refused and the bar stays.
  h_.find("#calendar-edit-date").input("2001-01-01");
  h_.find_text("button", "Move").click();
  ASSERT_TRUE(h_.run_until([&] { return bool(h_.find(".calendar-error")); }));
  EXPECT_EQ(h_.find(".calendar-error").text(), kPastTime);
  EXPECT_TRUE(h_.find(".calendar-edit"));

  // An unreadable date is stopped earlier than a past one: the button is disabled, so no move can
  // be tried.
  h_.find("#calendar-edit-date").input("not a date");
  EXPECT_TRUE(h_.find_text("button", "Move").attr("disabled"));

  // To another month at 09:30: the bar closes and that month shows.
  h_.find("#calendar-edit-date").input("2099-03-04");
  h_.find("#calendar-edit-time").input("09:30:15");
  h_.find_text("button", "Move").click();
  ASSERT_TRUE(h_.run_until([&] { return !h_.find(".calendar-edit"); }));
  EXPECT_FALSE(h_.find(".calendar-error"));
  EXPECT_EQ(h_.find(".calendar-title").text(), "March 2099");
  // The seconds typed into the time field do not reach the plan.
  EXPECT_EQ(plan::Plan::get(plan::Plan::load(site()), "en", "next.md").publish_at, "2099-03-04T09:30");
  EXPECT_TRUE(chip("⏱ 09:30 Next✎"));

  // The pen opens the bar without opening the post.
  ASSERT_TRUE(h_.find(".calendar-pen").click());
  EXPECT_TRUE(h_.find(".calendar-edit"));
  // The pen lies inside the chip, and a click on the chip opens the post; the pen's click must not
  // do both.
  EXPECT_FALSE(p_.selected.peek());
  h_.find_text("button", "Cancel").click();
  EXPECT_FALSE(h_.find(".calendar-edit"));
}

TEST_F(CalendarScreen, LibraryItemWithoutFiles) {
  auto item = kestrum::library::Item::make("library", "library:x", kestrum::library::Kind::Image, "Pic",
                                           kestrum::library::Status::Ready);
  item.date = month_ + "-05";
  p_.library.set({item});
  // The item is added after mounting, so the page has to render again before its chip can be
  // found.
  h_.settle();
  ASSERT_TRUE(chip("Pic✎").click());
  // Without a file the click has nothing to open, and the page says so where the user clicked
  // instead of doing nothing.
  EXPECT_EQ(h_.find(".calendar-error").text(), "It has no file to open.");
}

}  // namespace
}  // namespace quillary::views
