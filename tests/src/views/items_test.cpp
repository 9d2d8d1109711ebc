/*
 * Checks how a calendar item is moved to another day, which day an entry falls on, and how a file
 * path is turned back into an open post. The move tests write a small site and a library into a
 * temporary folder, move one item and read the result back from the plan, the front matter or the
 * library, so they prove what was saved. The other tests build their posts in memory. Most cases
 * are rows of a table, and a failure names its row or path.
 */
#include "views/items.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <kestrum/library/store.hpp>

#include "plan/plan.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::views {
namespace {

using state::Channel;
using ::testing::HasSubstr;

// Passed to move_item as the present moment, so the results don't depend on the real clock. The 20
// seconds matter: on this day 10:30:00 is already past, while 10:31:00 is still ahead.
const LocalDateTime kNow{{2030, 6, 15}, {10, 30, 20}};
const Date kAhead{2030, 7, 1};
const Date kPast{2030, 6, 1};

// Every test gets a new fixture, and with it a new site and library. The dates in the files differ
// from kAhead, so finding 2030-07-01 afterwards shows that the move wrote it.
class MoveItem : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::write_file(site(), "content/en/queue/draft.md", "---\ntitle: Draft\ndate: 2030-06-01\n---\nBody.\n");
    test_support::write_file(site(), "content/en/blog/out.md", "---\ntitle: Out\ndate: 2030-05-01\n---\nBody.\n");
    test_support::write_file(site(), "social/x/queue/en/note.md", "---\ntopic: Note\ndate: 2030-06-01\n---\nHi.\n");
  }
  stdfs::path site() const { return temp_.path() / "site"; }

  // Describes a post without looking at the disk, so it can also stand for a file that doesn't
  // exist. The title is the file name, not the title in the front matter.
  state::Post post(const char* file, const char* folder, plan::Stage stage = plan::Stage::draft) const {
    state::Post p;
    p.path = site() / "content/en" / folder / file;
    p.name = file;
    p.title = file;
    p.lang = "en";
    p.stage = stage;
    return p;
  }
  state::SocialPost social() const {
    state::SocialPost p;
    p.channel = Channel::X;
    p.path = site() / "social/x/queue/en/note.md";
    p.name = "note.md";
    p.topic = "Note";
    p.lang = "en";
    return p;
  }
  // Saves the item as well as returning it, because the media rows look it up by its id
  // afterwards. Each call puts the date back to 2030-06-01.
  kestrum::library::Item media() const {
    auto item = kestrum::library::Item::make("glazereel", "glazereel:take-1", kestrum::library::Kind::Video, "Take",
                                             kestrum::library::Status::Ready);
    item.date = "2030-06-01";
    EXPECT_TRUE(kestrum::library::save(item).ok());
    return item;
  }

  // Must stay above library_, whose initializer reads this path. Members are destroyed in reverse
  // order, so library_ also goes before the folder does.
  test_support::TempDir temp_;
  test_support::ScopedEnv library_{"ORVENDEL_LIBRARY", (temp_.path() / "library").string()};
};

// The planned flag decides where the new day is kept: in the plan for queued posts and planned
// social posts, in the front matter for the others. A library item keeps it in its own date either
// way.
TEST_F(MoveItem, EveryKindPlannedOrNotWithAndWithoutATime) {
  enum class Kind { Post, Published, Social, Media };
  struct Row {
    Kind kind;
    bool planned;
    Date day;
    std::optional<TimeOfDay> time;
    // Empty when the move is expected to succeed, as move_item returns a message only on failure.
    std::optional<std::string> error;
    std::string stored;  // the plan time, or a piece of the front matter or the item's date
  };
  // A planned post or social post without a time gets 09:00, as in rows 0 and 7. Past times are
  // refused for posts but accepted for social posts: row 2 fails on 2030-06-01, row 8 stores
  // 2030-06-01T08:00. The closing quote in rows 5 and 9 proves that no time was added to a bare
  // date.
  const std::vector<Row> rows = {
      {Kind::Post, true, kAhead, std::nullopt, std::nullopt, "2030-07-01T09:00"},
      {Kind::Post, true, kAhead, TimeOfDay{14, 5, 0}, std::nullopt, "2030-07-01T14:05"},
      {Kind::Post, true, kPast, std::nullopt, std::string(kPastTime), ""},
      {Kind::Post, true, kNow.date, TimeOfDay{10, 30, 0}, std::string(kPastTime), ""},
      {Kind::Post, true, kNow.date, TimeOfDay{10, 31, 0}, std::nullopt, "2030-06-15T10:31"},
      {Kind::Published, false, kAhead, std::nullopt, std::nullopt, "date: \"2030-07-01\"\n"},
      {Kind::Published, false, kAhead, TimeOfDay{7, 15, 0}, std::nullopt, "date: \"2030-07-01T07:15:00"},
      {Kind::Social, true, kAhead, std::nullopt, std::nullopt, "2030-07-01T09:00"},
      {Kind::Social, true, kPast, TimeOfDay{8, 0, 0}, std::nullopt, "2030-06-01T08:00"},
      {Kind::Social, false, kAhead, std::nullopt, std::nullopt, "date: \"2030-07-01\"\n"},
      {Kind::Social, false, kAhead, TimeOfDay{7, 15, 0}, std::nullopt, "date: \"2030-07-01T07:15\"\n"},
      {Kind::Media, false, kAhead, std::nullopt, std::nullopt, "2030-07-01"},
      {Kind::Media, true, kAhead, TimeOfDay{14, 5, 0}, std::nullopt, "2030-07-01T14:05"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    // Written again for every row, or a time stored by one row would show up in the next: row 2
    // expects no time right after row 1 stored 14:05. The Markdown files do keep earlier changes,
    // which is why neighbouring rows expect different text from them.
    test_support::write_file(site(), ".quillary/plan.json", "{\"drafts\":{\"en/draft.md\":{\"stage\":\"idea\"}}}");
    // Each branch is wrapped in Item to give the conditional one common type. Only the chosen
    // branch runs, so the library is written for media rows alone.
    Item item = row.kind == Kind::Post        ? Item(post("draft.md", "queue", plan::Stage::idea))
                : row.kind == Kind::Published ? Item(post("out.md", "blog"))
                : row.kind == Kind::Social    ? Item(social())
                                              : Item(media());
    EXPECT_EQ(move_item(site(), item, row.planned, row.day, row.time, kNow), row.error);
    // Loaded from disk after the move, so the checks see the saved plan.
    const auto saved = plan::Plan::load(site());
    switch (row.kind) {
      case Kind::Post: {
        const auto entry = plan::Plan::get(saved, "en", "draft.md");
        // A refused move must leave no time behind, which value_or turns into the empty string of
        // its row.
        EXPECT_EQ(entry.publish_at.value_or(""), row.stored);
        if (!row.error) {
          // The stage was in the plan before the move, so this shows that setting a time keeps the
          // entry's other data.
          EXPECT_EQ(entry.stage, plan::Stage::idea);
        }
        break;
      }
      case Kind::Published:
        EXPECT_THAT(test_support::read_file(site() / "content/en/blog/out.md"), HasSubstr(row.stored));
        break;
      case Kind::Social:
        if (row.planned) {
          EXPECT_EQ(plan::Plan::social_at(saved, Channel::X, "en", "note.md").value_or(""), row.stored);
        } else {
          EXPECT_THAT(test_support::read_file(site() / "social/x/queue/en/note.md"), HasSubstr(row.stored));
        }
        break;
      case Kind::Media: EXPECT_EQ(kestrum::library::get("glazereel:take-1")->date, row.stored); break;
    }
  }
}

// A plan that can't be parsed must stop the move. Starting from an empty plan instead would
// overwrite whatever the user had in the file.
TEST_F(MoveItem, APlanThatDoesNotReadIsLeftAsItWas) {
  test_support::write_file(site(), ".quillary/plan.json", "{ not json");
  auto failed = move_item(site(), post("draft.md", "queue"), true, kAhead, std::nullopt, kNow);
  ASSERT_TRUE(failed);
  // Only the fixed start of the message is compared, since the reason follows it.
  EXPECT_THAT(*failed, HasSubstr("Couldn't reschedule it: "));
  EXPECT_EQ(test_support::read_file(plan::plan_path(site())), "{ not json");
}

TEST_F(MoveItem, FailuresCarryTheirMessages) {
  // SetUp writes no file of this name, so changing its front matter has to fail.
  auto gone = post("gone.md", "blog");
  auto failed = move_item(site(), gone, false, kAhead, std::nullopt, kNow);
  ASSERT_TRUE(failed);
  EXPECT_THAT(*failed, HasSubstr("Couldn't change its date: "));
  EXPECT_THAT(*failed, HasSubstr("gone.md"));

  // Made but not saved, so the library has no item with this id to move.
  auto item = kestrum::library::Item::make("glazereel", "glazereel:none", kestrum::library::Kind::Video, "T",
                                           kestrum::library::Status::Ready);
  failed = move_item(site(), item, false, kAhead, std::nullopt, kNow);
  ASSERT_TRUE(failed);
  EXPECT_THAT(*failed, HasSubstr("Couldn't move it: "));
}

// The flag at the end of each entry picks the source of the day: the planned time when true, the
// post's own date when false.
TEST(EntryDay, PlannedTimeOrOwnDate) {
  auto with = [](std::optional<std::string> publish_at, std::optional<plan::When> when) {
    state::Post p;
    p.publish_at = std::move(publish_at);
    p.when = when;
    return p;
  };
  auto social = [](std::optional<std::string> publish_at, std::optional<plan::When> when) {
    state::SocialPost p;
    p.publish_at = std::move(publish_at);
    p.when = when;
    return p;
  };
  kestrum::library::Item item;
  // The time of day is dropped: both item rows expect 2030-07-02, whatever their flag.
  item.date = "2030-07-02T10:00";
  // Differs from all the planned days below, so a result tells which of the two sources was used.
  const plan::When own = Date{2030, 5, 1};
  struct Row {
    CalendarEntry entry;
    std::optional<Date> day;
  };
  // There is no falling back between the sources. A planned entry with no time, or with one that
  // doesn't parse such as "soon", has no day even though its own date is set. A planned time may
  // also be a bare date, as in the first social row.
  const std::vector<Row> rows = {
      {{std::nullopt, with("2030-07-01T09:00", own), true}, Date{2030, 7, 1}},
      {{std::nullopt, with(std::nullopt, own), true}, std::nullopt},
      {{std::nullopt, with("soon", own), true}, std::nullopt},
      {{std::nullopt, with("2030-07-01T09:00", own), false}, Date{2030, 5, 1}},
      {{std::nullopt, with(std::nullopt, std::nullopt), false}, std::nullopt},
      {{std::nullopt, social("2030-07-03", own), true}, Date{2030, 7, 3}},
      {{std::nullopt, social("2030-07-03", std::nullopt), false}, std::nullopt},
      {{std::nullopt, item, false}, Date{2030, 7, 2}},
      {{std::nullopt, item, true}, Date{2030, 7, 2}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(entry_day(rows[i].entry), rows[i].day) << "row " << i;
}

// Holds the state that open_post_at changes. The starting values are chosen to show a change: the
// board tab, a closed editor and "de", while the first language in the list is "en".
struct OpenCells {
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected{std::nullopt};
  ui::Cell<bool> editor{false};
  ui::Cell<screens::ContentMode> tab{screens::ContentMode::board()};
  ui::Cell<std::string> lang{"de"};
  ui::Cell<std::optional<state::SocialPost>> social{std::nullopt};
  bool at(const stdfs::path& path) { return open_post_at(path, posts, selected, editor, tab, lang, social); }
};

// The name is taken from the path, so a search by name and one by path agree on the same post.
state::Post blog_post(const std::string& path, const std::string& lang) {
  state::Post p;
  p.path = path;
  p.name = stdfs::path(path).filename().string();
  p.title = p.name;
  p.lang = lang;
  return p;
}
state::SocialPost social_post(const std::string& path, Channel channel) {
  state::SocialPost p;
  p.path = path;
  p.name = stdfs::path(path).filename().string();
  p.channel = channel;
  p.lang = "en";
  return p;
}

TEST(OpenPostAt, ExactPathsFirstThenNames) {
  state::ProjectPosts posts;
  posts.languages = {"en", "de"};
  // The same file name is on two shelves, which makes the order of the search visible: an exact
  // path must find the German post, a stale path the English one.
  posts.blog_shelves["en"].published = {blog_post("/s/content/en/blog/moved.md", "en")};
  posts.blog_shelves["de"].unpublished = {blog_post("/s/content/de/queue/moved.md", "de")};
  posts.blog_shelves["de"].published = {blog_post("/s/content/de/blog/same.md", "de")};
  // The two paths order their folders differently. Only the second has the language above the
  // shelf folder, so "en/queue/note.md" and "en/posted/note.md" share a grandparent.
  posts.social_shelves[Channel::X]["en"].published = {social_post("/s/social/x/posted/en/same.md", Channel::X),
                                                      social_post("/s/social/x/en/posted/note.md", Channel::X)};

  struct Row {
    std::string path;
    std::optional<std::string> blog;    // the path of the blog post opened
    std::optional<std::string> social;  // the path of the social post selected
  };
  const std::vector<Row> rows = {
      {"/s/content/de/queue/moved.md", "/s/content/de/queue/moved.md", std::nullopt},
      // Moved from the queue to the blog folder: found by name, the earlier language first.
      {"/s/content/fr/queue/moved.md", "/s/content/en/blog/moved.md", std::nullopt},
      // A social post still at its path wins over a blog post of the same file name.
      {"/s/social/x/posted/en/same.md", std::nullopt, "/s/social/x/posted/en/same.md"},
      // Published from the queue: same file name and grandparent folder.
      {"/s/social/x/en/queue/note.md", std::nullopt, "/s/social/x/en/posted/note.md"},
      {"/s/social/linkedin/en/queue/note.md", std::nullopt, std::nullopt},
      {"/elsewhere/nothing.md", std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    // New cells for every row, because a selection left by the row before would spoil the checks
    // for no match.
    OpenCells c{.posts = ui::Cell<state::ProjectPosts>(posts)};
    EXPECT_EQ(c.at(row.path), row.blog || row.social);
    if (row.blog) {
      // Stops the test here when nothing was selected, as the next lines read through the
      // optional.
      ASSERT_TRUE(c.selected.peek());
      EXPECT_EQ(c.selected.peek()->path, *row.blog);
      // Opening a blog post switches the language too: the second row starts at "de" and ends at
      // "en".
      EXPECT_EQ(c.lang.peek(), c.selected.peek()->lang);
      EXPECT_TRUE(c.editor.peek());
      EXPECT_EQ(c.tab.peek(), screens::ContentMode::blog());
    } else if (row.social) {
      ASSERT_TRUE(c.social.peek());
      EXPECT_EQ(c.social.peek()->path, *row.social);
      EXPECT_EQ(c.tab.peek(), screens::ContentMode::social(Channel::X));
      // The social post is in "en", yet the language stays as it was, and the editor stays closed.
      EXPECT_EQ(c.lang.peek(), "de");
      EXPECT_FALSE(c.editor.peek());
    } else {
      // A path that matches nothing must leave the cells untouched, so the user stays where they
      // were.
      EXPECT_FALSE(c.selected.peek());
      EXPECT_FALSE(c.social.peek());
      EXPECT_EQ(c.tab.peek(), screens::ContentMode::board());
      EXPECT_EQ(c.lang.peek(), "de");
    }
  }
}

}  // namespace
}  // namespace quillary::views
