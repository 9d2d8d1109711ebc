/*
 * Drives the library's tools through call() and compares the JSON or the exact error text they
 * answer. Each test points ORVENDEL_LIBRARY at a folder inside its own temporary directory, so the
 * items that store() writes are the ones the tools then read. run() and err() unwrap the two
 * layers of a call: whether the name is a library tool at all, and whether that tool succeeded.
 * The variable belongs to the whole process, so tests of this fixture can't share a process at the
 * same time.
 */
#include "kestrum/mcp/library_tools.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "kestrum/library/store.hpp"
#include "support/temp_dir.hpp"

namespace kestrum::library::mcp {
namespace {

// A library folder of its own for each test.
class LibraryTools : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("ORVENDEL_LIBRARY");
    // The text is copied before setenv runs, since setenv may invalidate the pointer that getenv
    // returned.
    if (old) saved_ = old;
    ::setenv("ORVENDEL_LIBRARY", (dir_.path() / "library").c_str(), 1);
  }
  // An empty saved_ means the variable didn't exist before the test, so it is removed again, not
  // set to an empty text.
  void TearDown() override {
    if (saved_) ::setenv("ORVENDEL_LIBRARY", saved_->c_str(), 1);
    else ::unsetenv("ORVENDEL_LIBRARY");
  }
  // ASSERT_TRUE returns from this helper only: a failed write marks the test as failed, but the
  // test body runs on.
  void store(Item item) { ASSERT_TRUE(write(dir_.path() / "library", item)); }
  // The date goes in unchecked, which lets tests store an undated item or one with a time of day.
  Item item(std::string id, Kind kind, Status status, std::string date, std::string app = "glazereel") {
    Item i = Item::make(std::move(app), std::move(id), kind, "Title", status);
    i.date = std::move(date);
    return i;
  }
  // The outer optional says whether the name was claimed, the Outcome inside how the tool fared.
  // An unclaimed name fails the test and still gives an Outcome, so callers never dereference an
  // empty optional.
  Outcome run(std::string_view name, const std::string& args) {
    auto got = call(name, Json::parse(args));
    EXPECT_TRUE(got.has_value()) << name;
    return got ? *got : Outcome(platform::fail("not a library tool"));
  }
  // A success gives a fixed text instead of an error, so a comparison with the expected message
  // fails legibly.
  std::string err(std::string_view name, const std::string& args) {
    auto got = run(name, args);
    return got ? "(no error)" : got.error().full();
  }
  test_support::TempDir dir_;
  std::optional<std::string> saved_;
};

// Names match exactly: another case or a trailing space leaves the name unclaimed, which lets a
// caller offer it to another handler.
TEST_F(LibraryTools, ClaimsOnlyItsNineNames) {
  for (const char* name : {"list_posts", "List_media", "", "add_media "})
    EXPECT_FALSE(call(name, Json::object()).has_value()) << name;
  EXPECT_EQ(tools().size(), 9u);
  // Empty arguments make several of these tools answer an error, yet the name still counts as
  // claimed, because has_value() looks at the outer optional only.
  for (const auto& t : tools()) EXPECT_TRUE(call(t["name"].get<std::string>(), Json::object()).has_value()) << t;
  // A tool without mandatory arguments leaves the "required" key out. These checks go by position,
  // so reordering tools() breaks them.
  EXPECT_FALSE(tools()[0]["inputSchema"].contains("required"));
  EXPECT_FALSE(tools()[2]["inputSchema"].contains("required"));
  EXPECT_EQ(tools()[8]["inputSchema"]["properties"]["paths"],
            Json::parse(R"({"description":"Absolute paths.","items":{"type":"string"},"type":"array"})"));
}

TEST_F(LibraryTools, ListFiltersAndLimits) {
  EXPECT_EQ(platform::json::compact(*run("list_media", "{}")), R"({"items":[],"total":0})");
  store(item("a", Kind::Video, Status::Ready, "2026-11-03"));
  store(item("b", Kind::Audio, Status::Planned, "2026-11-02", "splicewick"));
  store(item("c", Kind::Video, Status::Posted, "2026-11-01"));
  struct Case {
    std::string args;
    std::size_t total, shown;
  };
  // An unknown filter value is ignored instead of matching nothing: "podcast" and "Ready" both
  // list all three items. Kind ignores case ("VIDEO" finds two), status doesn't. The total is
  // counted before the limit cuts the list, so limit 1 gives total 3 with one item shown, and a
  // negative or textual limit cuts nothing here.
  const std::vector<Case> cases = {
      {"{}", 3, 3},
      {R"({"kind":"VIDEO"})", 2, 2},
      {R"({"kind":"podcast"})", 3, 3},
      {R"({"status":"ready"})", 1, 1},
      {R"({"status":"Ready"})", 3, 3},
      {R"({"app":"splicewick"})", 1, 1},
      {R"({"limit":0})", 3, 0},
      {R"({"limit":-1})", 3, 3},
      {R"({"limit":"1"})", 3, 3},
      {R"({"limit":1})", 3, 1},
      {R"({"query":"  "})", 3, 3},
  };
  for (const auto& c : cases) {
    auto got = run("list_media", c.args);
    ASSERT_TRUE(got) << c.args;
    EXPECT_EQ((*got)["total"], c.total) << c.args;
    EXPECT_EQ((*got)["items"].size(), c.shown) << c.args;
  }
  EXPECT_EQ((*run("list_media", "{}"))["items"][0]["id"], "a");  // newest first
}

TEST_F(LibraryTools, GetAndSummary) {
  Item i = item("v1", Kind::Video, Status::Ready, "2026-11-02");
  // This file is never created, so the tool has to report its path under "missing".
  i.files = {{dir_.path() / "gone.mp4", Role::Video}};
  i.tags = {"x"};
  i.notes = "script";
  store(i);
  // The id is trimmed before the lookup, so the padded text still finds v1.
  auto got = run("get_media", R"({"id":"  v1 "})");
  ASSERT_TRUE(got) << got.error().full();
  EXPECT_EQ((*got)["notes"], "script");
  EXPECT_EQ((*got)["has_notes"], true);
  // The braces build an array with one element; a plain string would not compare equal.
  EXPECT_EQ((*got)["missing"], Json({(dir_.path() / "gone.mp4").string()}));
  EXPECT_EQ((*got)["files"][0]["role"], "video");
  // Fields that don't apply are left out, not sent as false or null, hence the checks with
  // contains().
  EXPECT_FALSE(got->contains("set_by_hand"));
  EXPECT_FALSE(got->contains("url"));
  EXPECT_EQ(err("get_media", "{}"), "id is required");
  EXPECT_EQ(err("get_media", R"({"id":"nope"})"), "no item nope (list_media gives them)");
}

TEST_F(LibraryTools, Calendar) {
  store(item("late", Kind::Video, Status::Ready, "2026-11-02T09:00"));
  store(item("early", Kind::Video, Status::Ready, "2026-11-02"));
  store(item("next", Kind::Audio, Status::Ready, "2026-11-05"));
  store(item("undated", Kind::Audio, Status::Ready, ""));
  store(item("outside", Kind::Audio, Status::Ready, "2026-12-01"));
  // Without "to" the range ends seven days after "from", here 2026-11-08, which leaves out the
  // December item. The undated item belongs to no day.
  auto got = run("calendar", R"({"from":"2026-11-01"})");
  ASSERT_TRUE(got) << got.error().full();
  EXPECT_EQ((*got)["to"], "2026-11-08");
  const Json& days = (*got)["days"];
  // Days without items are skipped: the range holds only two days that have any.
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0]["day"], "2026-11-02");
  // "early" was stored after "late" but comes first, since a date without a time sorts before the
  // same day with one.
  EXPECT_EQ(days[0]["items"][0]["id"], "early");
  EXPECT_EQ(days[0]["items"][1]["id"], "late");
  EXPECT_EQ(days[1]["items"][0]["id"], "next");
  // Both ends belong to the range, so an equal start and end still cover one day.
  auto one = run("calendar", R"({"from":"2026-11-05","to":"2026-11-05"})");
  EXPECT_EQ((*one)["days"].size(), 1u);
  EXPECT_EQ(err("calendar", R"({"from":"11/02/2026"})"), "from is a day like 2026-11-02, not 11/02/2026");
  EXPECT_EQ(err("calendar", R"({"from":"2026-11-02","to":"2026-11-01"})"), "to is before from");
  // With "from" left out the tool picks the start itself; the error shows that it lies after this
  // day.
  EXPECT_EQ(err("calendar", R"({"to":"2000-01-01"})"), "to is before from");
  // A week after this day the year no longer fits four digits, and the call has to answer an
  // error.
  EXPECT_TRUE(run("calendar", R"({"from":"9999-12-31"})").ok() == false);
}

TEST_F(LibraryTools, PlanAndChange) {
  // The title is checked before the date, so empty arguments report the title alone.
  EXPECT_EQ(err("plan_media", "{}"), "title is required");
  EXPECT_EQ(err("plan_media", R"({"title":"T"})"), "date is required");
  EXPECT_EQ(err("plan_media", R"({"title":"T","date":"next week"})"),
            "date is a day like 2026-11-04, or 2026-11-04T09:00, not next week");
  EXPECT_EQ(err("plan_media", R"({"title":"T","date":"2026-11-04","kind":"podcast"})"),
            "kind is video, audio, image, blog or social, not podcast");
  // The kind is accepted in any case and comes back in lower case, the words after the day are
  // kept, and the tag that isn't text is dropped.
  auto planned = run("plan_media", R"({"title":" Demo ","date":"2026-11-04 afternoon","kind":"Audio","tags":["a",3]})");
  ASSERT_TRUE(planned) << planned.error().full();
  EXPECT_EQ((*planned)["kind"], "audio");
  EXPECT_EQ((*planned)["date"], "2026-11-04 afternoon");
  EXPECT_EQ((*planned)["tags"], Json({"a"}));
  std::string id = (*planned)["id"];

  // Leaving "tags" out clears them: the item had the tag "a", and now the key is gone. Notes
  // behave the same way below.
  auto tagged = run("set_media_tags", R"({"id":")" + id + R"("})");
  ASSERT_TRUE(tagged) << tagged.error().full();
  EXPECT_FALSE(tagged->contains("tags"));
  auto noted = run("set_media_notes", R"({"id":")" + id + R"(","notes":"outline"})");
  ASSERT_TRUE(noted);
  EXPECT_EQ((*noted)["notes"], "outline");
  auto cleared = run("set_media_notes", R"({"id":")" + id + R"("})");
  EXPECT_FALSE(cleared->contains("has_notes"));

  auto status = run("set_media_status", R"({"id":")" + id + R"(","status":"recording"})");
  ASSERT_TRUE(status) << status.error().full();
  EXPECT_EQ((*status)["status"], "recording");
  // Setting a status through the tool leaves this mark, which GetAndSummary shows to be absent
  // from an item that was merely stored.
  EXPECT_EQ((*status)["set_by_hand"], true);
  // The status word is checked before the item is looked up: neither call names an existing item,
  // but only the valid status gets as far as "no item x".
  EXPECT_EQ(err("set_media_status", R"({"id":"x","status":"done"})"), "no status done");
  EXPECT_EQ(err("set_media_status", R"({"id":"x","status":"ready"})"), "no item x");
  // The item exists, so the refusal below comes from what it is, not from a failed lookup.
  store(item("post", Kind::Blog, Status::Queued, "2026-11-02", "quillary"));
  EXPECT_EQ(err("set_media_status", R"({"id":"post","status":"posted"})"),
            "a post's status is Quillary's: publish or schedule it there");
}

TEST_F(LibraryTools, AddMedia) {
  EXPECT_EQ(err("add_media", "{}"), "paths is a list of absolute paths");
  // A missing list is an error, an empty one is a success that adds nothing.
  EXPECT_EQ(platform::json::compact(*run("add_media", R"({"paths":[]})")), R"({"added":[]})");
  std::string clip = (dir_.path() / "clip.mp4").string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // tool looks for it.
  std::ofstream(clip) << "x";
  // One bad path fails the whole call. The total of 0 below proves that the good path before it
  // wasn't added either.
  EXPECT_EQ(err("add_media", R"({"paths":[")" + clip + R"(","rel.mp4"]})"),
            "rel.mp4 isn't a file, as an absolute path");
  EXPECT_EQ((*run("list_media", "{}"))["total"], 0);
  // An entry that isn't text is skipped, unlike a wrong path, so this list adds one item.
  auto added = run("add_media", R"({"paths":[")" + clip + R"(",3]})");
  ASSERT_TRUE(added) << added.error().full();
  EXPECT_EQ((*added)["added"].size(), 1u);
}

}  // namespace
}  // namespace kestrum::library::mcp
