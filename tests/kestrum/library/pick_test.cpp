/*
 * Checks how candidates turns library items into a ranked list of files to offer an app: which
 * files get through, what scores and reasons they earn, and how ties, titles and meta lines come
 * out. The ranking tests start from quiet, an item tuned to score zero, and change what they want
 * to measure. They pass the fixed time kNow, so scores don't depend on the clock. Files are really
 * created in the fixture's temporary folder, because candidates leaves out paths that don't exist.
 */
#include "kestrum/library/pick.hpp"

#include <gtest/gtest.h>

#include "library_env.hpp"

namespace kestrum::library::pick {
namespace {

using test_support::sample_item;

// In seconds; the ages below are subtracted from it, with 86400 seconds to a day.
constexpr std::uint64_t kNow = 2'000'000'000;

// gtest builds a new fixture object for each test, so files made in one test are not seen by
// another.
class Pick : public ::testing::Test {
 protected:
  stdfs::path file(const std::string& name) {
    auto p = temp_.path() / name;
    stdfs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p;
  }
  // An item used elsewhere and old, so that only what a case sets gives reasons.
  Item quiet(std::string id, std::vector<File> files) {
    Item item = sample_item(std::move(id), Kind::Video, Status::Posted);
    // Each setting switches off a source of points: the app is the one asking, the link makes the
    // item used, and thirty days is past "This week".
    item.app = "quillary";
    item.links = {{"quillary", "Blog post: x", "/p.md"}};
    item.updated = kNow - 30 * 86400;
    item.files = std::move(files);
    return item;
  }
  test_support::TempDir temp_;
};

std::vector<std::string> titles(const std::vector<Candidate>& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) out.push_back(c.title);
  return out;
}

TEST_F(Pick, FiltersByExtensionRoleExcludeAndExistence) {
  auto video = file("v.mp4");
  auto clip = file("c.mp4");
  auto thumb = file("t.png");
  auto upper = file("A.PNG");
  auto bare = file("noext");
  stdfs::create_symlink(upper, temp_.path() / "link.png");
  Item a = quiet(
      "a",
      {{video, Role::Video}, {clip, Role::Clip}, {thumb, Role::Thumbnail}, {temp_.path() / "gone.mp4", Role::Video}});
  Item b = quiet("b", {{upper, Role::Image}, {bare, Role::Image}});
  const std::vector<Item> items = {a, b};

  auto any = candidates(items, Want::make("quillary", "Pick"), kNow);
  // Only gone.mp4 is missing, as it was never created. Without an extension filter even the file
  // with no extension is offered.
  ASSERT_EQ(any.size(), 5u);
  for (const auto& c : any) EXPECT_EQ(c.score, 0) << c.path;

  auto ranked = candidates(items, Want::make("quillary", "Pick").with_roles({Role::Video, Role::Clip}), kNow);
  ASSERT_EQ(ranked.size(), 2u);
  EXPECT_EQ(ranked[0].path, video);
  // The order of the wanted roles matters: Video, named first, earns 12 and Clip 6. Files in other
  // roles are left out.
  EXPECT_EQ(ranked[0].score, 12);
  EXPECT_EQ(ranked[1].path, clip);
  EXPECT_EQ(ranked[1].score, 6);

  // Case is ignored on both sides: "PNG" finds t.png as well as A.PNG.
  auto pngs = candidates(items, Want::make("quillary", "Pick").with_extensions({"PNG"}), kNow);
  ASSERT_EQ(pngs.size(), 2u);
  // Excluding the symlink removes A.PNG, its target, so exclusion compares files and not path
  // strings.
  auto excluded = candidates(
      items, Want::make("quillary", "Pick").with_extensions({"png"}).with_exclude({temp_.path() / "link.png"}), kNow);
  ASSERT_EQ(excluded.size(), 1u);
  EXPECT_EQ(excluded[0].path, thumb);
}

TEST_F(Pick, NearARecordingRanksItsCompanionsFirst) {
  auto rec = file("rec.mov");
  auto captions = file("rec.vtt");
  const std::vector<Item> items = {quiet("other", {{file("o.vtt"), Role::Captions}}),
                                   quiet("rec", {{rec, Role::Video}, {captions, Role::Captions}})};
  auto cs = candidates(items, Want::make("quillary", "Transcript").with_near(rec), kNow);
  // The recording itself is not offered, which leaves the two caption files. The one from the same
  // item wins although it was listed second.
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0].path, captions);
  EXPECT_EQ(cs[0].score, 100);
  EXPECT_EQ(cs[0].reason, "Same recording");
}

TEST_F(Pick, ReasonsAndScores) {
  struct Case {
    const char* name;
    std::function<void(Item&)> set;
    std::string want_app;
    std::string about;
    int score;
    // Points can come without a reason: a file from another app earns 5 and no text.
    std::optional<std::string> reason;
  };
  // Points add up. In the first row, 5 for another app and 14 for today leave 25 of the 44 for an
  // unused, Ready take. A matching word earns 12 and at most four count, so five matches give 48.
  const std::vector<Case> cases = {
      {"another app's fresh ready take",
       [](Item& i) {
         i.app = "glazereel";
         i.status = Status::Ready;
         i.links.clear();
         i.updated = kNow - 7200;
       },
       "quillary", "", 44, "Not used yet"},
      {"only from another app", [](Item& i) { i.app = "glazereel"; }, "quillary", "", 5, std::nullopt},
      {"library items are never from another app", [](Item& i) { i.app = "library"; }, "quillary", "", 0, std::nullopt},
      {"no asking app", [](Item& i) { i.app = "glazereel"; }, "", "", 0, std::nullopt},
      {"written in the future counts as today", [](Item& i) { i.updated = kNow + 500; }, "quillary", "", 14,
       "Made today"},
      {"this week", [](Item& i) { i.updated = kNow - 3 * 86400; }, "quillary", "", 8, "This week"},
      {"five matching words count four", [](Item& i) { i.title = "alpha bravo charlie delta echo"; }, "quillary",
       "Alpha bravo charlie delta echo", 48, "Matches this post"},
      {"tags match too", [](Item& i) { i.tags = {"travel"}; }, "quillary", "my travel notes", 12, "Matches this post"},
  };
  auto video = file("v.mp4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Item item = quiet("a", {{video, Role::Video}});
    c.set(item);
    auto cs = candidates({item}, Want::make(c.want_app, "Pick").about(c.about), kNow);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].score, c.score);
    EXPECT_EQ(cs[0].reason, c.reason);
  }
}

TEST_F(Pick, EqualScoresByDayThenGivenOrder) {
  Item first = quiet("first", {{file("1.png"), Role::Image}});
  Item later = quiet("later", {{file("2.png"), Role::Image}});
  Item undated = quiet("undated", {{file("3.png"), Role::Image}});
  Item second = quiet("second", {{file("4.png"), Role::Image}});
  later.date = "2026-12-01";
  undated.date = "";
  // The later date comes first, then the two items that share a date in the order given. The
  // undated item is last although it was passed first, so the sort must be stable and put empty
  // dates at the end.
  auto cs = candidates({undated, first, later, second}, Want::make("quillary", "Pick"), kNow);
  std::vector<std::string> ids;
  for (const auto& c : cs) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"later", "first", "second", "undated"}));
}

TEST_F(Pick, TitlesAndMetaLine) {
  Item two = quiet("two", {{file("a.jpg"), Role::Image}, {file("b.jpg"), Role::Image}});
  two.title = "Trip";
  Item mixed = quiet("mixed", {{file("c.jpg"), Role::Image}, {file("d.mp4"), Role::Video}});
  mixed.title = "Trip";
  Item blank = quiet("blank", {{file("e.jpg"), Role::Image}});
  blank.title = "  ";
  Item social = quiet("social", {{file("f.jpg"), Role::Image}});
  social.network = "x";
  social.tags = {"travel", "summer"};
  auto cs = candidates({two, mixed, blank, social}, Want::make("quillary", "Pick"), kNow);
  // Equal scores and dates keep the given order, so the indexes below are fixed. A file's stem is
  // added only where an item offers several files of the same kind: the two pictures need it, the
  // picture and the video don't. A blank title falls back to the stem, "e".
  EXPECT_EQ(titles(cs), (std::vector<std::string>{"Trip · a", "Trip · b", "Trip", "Trip", "e", "Take"}));
  // Kind, network and tags are joined in that order, and absent parts leave no separator, as the
  // plain "Video" below shows.
  EXPECT_EQ(cs[5].meta, "Picture · x · travel, summer");
  EXPECT_EQ(cs[3].meta, "Video");
  EXPECT_EQ(cs[0].used_in, (std::vector<std::string>{"Blog post: x"}));
}

TEST_F(Pick, WordsAcceptAndMatches) {
  // Common words, the two-letter "AI" and the second "fox" are dropped; the number stays.
  EXPECT_EQ(words("The fox, with THE fox and 2024 AI tools!"), (std::vector<std::string>{"fox", "2024", "tools"}));
  // The apostrophe splits words. "est" is as long as "fox", so it goes as a common word and not
  // for its length.
  EXPECT_EQ(words("C'est l'été"), (std::vector<std::string>{"été"}));
  EXPECT_EQ(Want::make("q", "t").with_extensions({"png", "JPG"}).accept(), ".png,.jpg");
  EXPECT_EQ(Want::make("q", "t").accept(), "");
  // Repeated calls add to the words without doubling any.
  auto w = Want::make("q", "t").about("fox tools").about("tools zebra");
  EXPECT_EQ(w.words, (std::vector<std::string>{"fox", "tools", "zebra"}));

  Candidate c;
  c.title = "summer trip";
  c.meta = "Picture · x";
  c.app = "glazereel";
  c.path = "/media/DSC_01.jpg";
  // Each word of the query must be found, but they may be in different fields: "trip" in the title
  // and "glazereel" in the app. The path counts only by its file name, so "media" finds nothing,
  // and a blank query matches.
  const std::vector<std::pair<const char*, bool>> queries = {{"SUMMER", true},       {"trip glazereel", true},
                                                             {"trip winter", false}, {"  ", true},
                                                             {"dsc_01", true},       {"media", false}};
  for (const auto& [q, expected] : queries) EXPECT_EQ(c.matches(q), expected) << q;
}

TEST_F(Pick, CompanionComesFromTheFirstItemHoldingTheFile) {
  auto rec = file("rec.mov");
  auto gone = temp_.path() / "gone.vtt";
  auto later = file("later.vtt");
  const std::vector<Item> items = {quiet("a", {{rec, Role::Video}, {gone, Role::Captions}}),
                                   quiet("b", {{rec, Role::Video}, {later, Role::Captions}})};
  // The first item holding the recording decides. Its captions are gone from disk, and the second
  // item is not tried although its file exists.
  EXPECT_EQ(companion(items, rec, Role::Captions), std::nullopt);
  EXPECT_EQ(companion({items[1]}, rec, Role::Captions), later);
  EXPECT_EQ(companion(items, temp_.path() / "none.mov", Role::Captions), std::nullopt);
}

}  // namespace
}  // namespace kestrum::library::pick
