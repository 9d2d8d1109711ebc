/*
 * Tests the library item: its JSON form in both directions, and what can be asked of it in memory,
 * such as its main file, its day or whether it fits a search. Writing is held to the exact text,
 * including the order of members and which ones are left out. Reading goes through a table of good
 * and bad texts, where a bad one names a part of the expected error. The in-memory tests fill in
 * just the members they need.
 */
#include "kestrum/library/item.hpp"

#include <gtest/gtest.h>

#include "library_env.hpp"

namespace kestrum::library {
namespace {

// An item with values that are awkward to write: quotes and accented letters in the title, a line
// break in the notes and an empty link label. A member added to Item should get a value here, or
// the round trip below won't notice its loss.
Item full_item() {
  Item item;
  item.id = "quillary:/site::x::en::launch.md";
  item.app = "quillary";
  item.kind = Kind::Social;
  item.title = "Été \"launch\"";
  item.status = Status::Queued;
  item.manual = true;
  item.auto_status = Status::Queued;
  item.network = "x";
  item.files = {{"/site/x/launch.md", Role::Text}, {"/site/x/clip.mp4", Role::Video}};
  item.tags = {"travel", "summer"};
  item.links = {{"glazereel", "", "take-1"}};
  item.date = "2026-11-05T09:00";
  item.open = "/site/x/launch.md";
  item.notes = "line one\nline two";
  item.url = "https://example.com/x";
  // The largest 64-bit value. A double is exact for whole numbers only up to 2^53, so reading or
  // writing this through one would change it.
  item.updated = 18446744073709551615ULL;
  return item;
}

TEST(ItemFile, WritesOnlyTheMembersThatAreSet) {
  Item item = test_support::sample_item("take-1");
  auto text = item.to_file();
  ASSERT_TRUE(text.ok());
  // An empty files list is still written, while empty tags and links, a false manual and unset
  // optional members leave no trace.
  EXPECT_EQ(*text,
            "{\n"
            "  \"id\": \"take-1\",\n"
            "  \"app\": \"glazereel\",\n"
            "  \"kind\": \"video\",\n"
            "  \"title\": \"Take\",\n"
            "  \"status\": \"ready\",\n"
            "  \"files\": [],\n"
            "  \"date\": \"2026-11-05\",\n"
            "  \"updated\": 1000\n"
            "}");
}

TEST(ItemFile, WritesEveryMemberInContractOrderAndReadsItBack) {
  Item item = full_item();
  auto text = item.to_file();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "{\n"
            "  \"id\": \"quillary:/site::x::en::launch.md\",\n"
            "  \"app\": \"quillary\",\n"
            "  \"kind\": \"social\",\n"
            "  \"title\": \"Été \\\"launch\\\"\",\n"
            "  \"status\": \"queued\",\n"
            "  \"manual\": true,\n"
            "  \"auto\": \"queued\",\n"
            "  \"network\": \"x\",\n"
            "  \"files\": [\n"
            "    {\n"
            "      \"path\": \"/site/x/launch.md\",\n"
            "      \"role\": \"text\"\n"
            "    },\n"
            "    {\n"
            "      \"path\": \"/site/x/clip.mp4\",\n"
            "      \"role\": \"video\"\n"
            "    }\n"
            "  ],\n"
            "  \"tags\": [\n"
            "    \"travel\",\n"
            "    \"summer\"\n"
            "  ],\n"
            "  \"links\": [\n"
            "    {\n"
            "      \"app\": \"glazereel\",\n"
            "      \"label\": \"\",\n"
            "      \"target\": \"take-1\"\n"
            "    }\n"
            "  ],\n"
            "  \"date\": \"2026-11-05T09:00\",\n"
            "  \"open\": \"/site/x/launch.md\",\n"
            "  \"notes\": \"line one\\nline two\",\n"
            "  \"url\": \"https://example.com/x\",\n"
            "  \"updated\": 18446744073709551615\n"
            "}");
  auto back = Item::parse(*text);
  ASSERT_TRUE(back.ok()) << back.error().full();
  EXPECT_EQ(*back, item);
}

TEST(ItemFile, RefusesToWriteAPathThatIsNotUtf8) {
  Item item = test_support::sample_item("bad");
  // A Linux file name may hold the byte 0xff, but JSON text can't. to_file reports an error, since
  // replacing the byte would make the item point at another file.
  item.files.push_back({std::string("/tmp/\xff.mp4"), Role::Video});
  auto text = item.to_file();
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().message(), "path contains invalid UTF-8 characters");
}

// The required members except date, without braces, so a case can add date and more after them,
// put them in another order or leave date out.
constexpr const char* kHead = R"("id":"a","app":"glazereel","kind":"video","title":"T","status":"ready")";

TEST(ItemFile, ReadsFromATableOfFiles) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // a part of the message; null when the file reads
    // Looks at the values of a file that reads; a case without it expects no more than that
    // parsing succeeds.
    std::function<void(const Item&)> check = nullptr;
  };
  const std::string head = kHead;
  // Three rules run through the table. Null means absent for auto, network and url but is an error
  // for manual and notes. A repeated member is an error in the item and in a file object, yet
  // passes inside an unknown member. updated must be a whole number from 0 to
  // 18446744073709551615; one more is refused, not wrapped.
  const std::vector<Case> cases = {
      {"only required members", "{" + head + R"(,"date":"2026-11-05"})", nullptr,
       [](const Item& i) {
         EXPECT_EQ(i.updated, 0u);
         EXPECT_TRUE(i.files.empty());
         EXPECT_FALSE(i.manual);
         EXPECT_FALSE(i.auto_status);
       }},
      {"members in any order, white space around", "\n\t {\"date\":\"\", " + head + "}  \n", nullptr},
      {"missing date", "{" + head + "}", "missing field `date`"},
      {"missing id", R"({"app":"a","kind":"video","title":"T","status":"ready","date":""})", "missing field `id`"},
      {"null auto, network and url mean absent", "{" + head + R"(,"date":"","auto":null,"network":null,"url":null})",
       nullptr,
       [](const Item& i) {
         EXPECT_FALSE(i.auto_status);
         EXPECT_FALSE(i.network);
         EXPECT_FALSE(i.url);
       }},
      {"null manual", "{" + head + R"(,"date":"","manual":null})", "invalid type: null"},
      {"null notes", "{" + head + R"(,"date":"","notes":null})", "invalid type: null"},
      {"capitalised status", R"({"id":"a","app":"g","kind":"video","title":"T","status":"Ready","date":""})",
       "unknown variant `Ready`, expected one of `planned`"},
      {"extension as kind", R"({"id":"a","app":"g","kind":"gif","title":"T","status":"ready","date":""})",
       "unknown variant `gif`"},
      {"unknown auto", "{" + head + R"(,"date":"","auto":"done"})", "unknown variant `done`"},
      {"duplicate id", "{" + head + R"(,"id":"b","date":""})", "duplicate field `id`"},
      {"duplicate inside a file object",
       "{" + head + R"(,"date":"","files":[{"path":"/a","role":"video","path":"/b"}]})", "duplicate field `path`"},
      {"duplicate inside an unknown member", "{" + head + R"(,"date":"","rating":{"x":1,"x":2}})", nullptr},
      {"unknown members skipped everywhere",
       "{" + head +
           R"(,"date":"","rating":5,"files":[{"path":"/a.mp4","role":"clip","size":3}],"links":[{"app":"q","label":"L","target":"t","x":[]}]})",
       nullptr,
       [](const Item& i) {
         // ASSERT_EQ leaves just this lambda, which is enough to protect the index on the next
         // line.
         ASSERT_EQ(i.files.size(), 1u);
         EXPECT_EQ(i.files[0].role, Role::Clip);
         ASSERT_EQ(i.links.size(), 1u);
         EXPECT_EQ(i.links[0].target, "t");
       }},
      {"file without role", "{" + head + R"(,"date":"","files":[{"path":"/a"}]})", "missing field `role`"},
      {"link without target", "{" + head + R"(,"date":"","links":[{"app":"q","label":"L"}]})",
       "missing field `target`"},
      {"tags not strings", "{" + head + R"(,"date":"","tags":[1]})", "invalid type"},
      {"negative updated", "{" + head + R"(,"date":"","updated":-1})", "expected u64"},
      {"fractional updated", "{" + head + R"(,"date":"","updated":1.5})", "expected u64"},
      {"updated beyond 64 bits", "{" + head + R"(,"date":"","updated":18446744073709551616})", "expected u64"},
      {"largest updated", "{" + head + R"(,"date":"","updated":18446744073709551615})", nullptr,
       [](const Item& i) { EXPECT_EQ(i.updated, 18446744073709551615ULL); }},
      {"text after the object", "{" + head + R"(,"date":""} {})", "syntax error"},
      {"not an object", R"(["a","glazereel"])", "invalid type"},
      {"byte-order mark", "\xEF\xBB\xBF{" + head + R"(,"date":""})", "expected value"},
      {"string updated", "{" + head + R"(,"date":"","updated":"5"})", "invalid type"},
  };
  for (const Case& c : cases) {
    // Puts the case's name into each failure message, since all the cases fail on the same few
    // lines.
    SCOPED_TRACE(c.name);
    auto item = Item::parse(c.text);
    if (c.error) {
      // Must be an ASSERT, because the next line reads error(), which a parsed item doesn't have.
      // It ends the whole test, so the cases after it don't run.
      ASSERT_FALSE(item.ok());
      // Looks for a part of the message, so the text around it can change without breaking the
      // table.
      EXPECT_NE(item.error().full().find(c.error), std::string::npos) << item.error().full();
    } else {
      ASSERT_TRUE(item.ok()) << item.error().full();
      if (c.check) c.check(*item);
    }
  }
}

TEST(ItemFile, DropsUnknownMembersWhenWrittenAgain) {
  auto item = Item::parse("{" + std::string(kHead) +
                          R"(,"date":"d","rating":5,"files":[{"path":"/a","role":"video","size":1}]})");
  ASSERT_TRUE(item.ok());
  auto text = item->to_file();
  ASSERT_TRUE(text.ok());
  // Searches the whole text, so a member nested in a file object is found as well as one at the
  // top.
  EXPECT_EQ(text->find("rating"), std::string::npos);
  EXPECT_EQ(text->find("size"), std::string::npos);
}

TEST(Item, KindOfAFileByExtension) {
  // Case is ignored and the last extension counts, so archive.tar.gz is judged by gz. A name that
  // starts with its only dot, as .png, has no extension. "a.png/" is an image although
  // std::filesystem sees an empty file name after the slash, so the slash has to be dropped first.
  const std::vector<std::pair<const char*, std::optional<Kind>>> cases = {
      {"clip.GIF", Kind::Video},   {"talk.Mp4", Kind::Video}, {"/x/photo.JPEG", Kind::Image},
      {"take.ogg", Kind::Audio},   {"a.webm", Kind::Video},   {"b.heic", Kind::Image},
      {"notes", std::nullopt},     {".png", std::nullopt},    {"archive.tar.gz", std::nullopt},
      {"cover.svg", std::nullopt}, {"dir/", std::nullopt},    {"x.\xff", std::nullopt},
      {"a.png/", Kind::Image},     {"/", std::nullopt},
  };
  for (const auto& [path, kind] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Kind::of(path), kind);
  }
}

TEST(Item, MainFileByRolePreference) {
  struct Case {
    std::vector<File> files;
    std::optional<size_t> expected;  // index into files
  };
  // The role outranks the position: of captions, image and source, the source at index 2 is
  // picked. Between two videos the earlier one wins, and captions are picked over other when
  // nothing better is there.
  const std::vector<Case> cases = {
      {{{"c.vtt", Role::Captions}, {"i.png", Role::Image}, {"s.mov", Role::Source}}, 2},
      {{{"c.vtt", Role::Captions}, {"o.bin", Role::Other}}, 0},
      {{{"a.mp4", Role::Video}, {"b.mp4", Role::Video}}, 0},
      {{{"t.png", Role::Thumbnail}, {"x.txt", Role::Text}, {"a.mp3", Role::Audio}}, 2},
      {{}, std::nullopt},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Item item;
    item.files = cases[i].files;
    const File* f = item.main_file();
    if (!cases[i].expected) {
      EXPECT_EQ(f, nullptr);
    } else {
      ASSERT_NE(f, nullptr);
      // Compares addresses, not values: the result must point into item.files and so holds only
      // until that list changes or the item goes away.
      EXPECT_EQ(f, &item.files[*cases[i].expected]);
    }
  }
}

TEST(Item, DayAndStatusKeys) {
  // A date with a time is cut to its first ten bytes, while a shorter text such as "soon" stays
  // whole. In the last case the é takes the tenth and eleventh byte, so a cut after ten would
  // split it; the text comes back uncut.
  const std::vector<std::pair<std::string, std::string>> days = {{"2026-11-05T09:00", "2026-11-05"},
                                                                 {"2026-11-05", "2026-11-05"},
                                                                 {"", ""},
                                                                 {"soon", "soon"},
                                                                 {"2026-11-0\xC3\xA9x", "2026-11-0\xC3\xA9x"}};
  for (const auto& [date, day] : days) {
    Item item;
    item.date = date;
    EXPECT_EQ(item.day(), day) << date;
  }
  EXPECT_EQ(Status::from_key("ready"), Status::Ready);
  EXPECT_EQ(Status::from_key("published"), Status::Published);
  // Keys must match exactly: no blanks are trimmed and case isn't ignored.
  for (const char* key : {"Ready", " ready", "done", ""}) EXPECT_FALSE(Status::from_key(key)) << key;
  // Statuses have an order as well as names, and Queued comes before Posted.
  EXPECT_LT(Status(Status::Queued), Status(Status::Posted));
}

TEST(Item, EqualityComparesPathsByComponents) {
  Item a = test_support::sample_item("a");
  Item b = a;
  // Doubled slashes, a "." and a trailing slash don't count, so both paths come down to a and
  // b.mp4. std::filesystem's own comparison would tell them apart.
  a.files = {{"/a//b.mp4", Role::Video}};
  b.files = {{"/a/./b.mp4/", Role::Video}};
  EXPECT_EQ(a, b);
  // ".." is kept as a component and not resolved: if a is a symbolic link, /a/../a may be another
  // folder.
  b.files = {{"/a/../a/b.mp4", Role::Video}};
  EXPECT_NE(a, b);
  // Makes the two equal again, so the difference in updated alone must make them unequal.
  b = a;
  b.updated += 1;
  EXPECT_NE(a, b);
}

TEST(Item, MissingFiles) {
  test_support::TempDir temp;
  auto there = temp.path() / "there.mp4";
  // The unnamed stream closes at the end of this statement, so the file is on disk before
  // missing() looks for it.
  std::ofstream(there) << "x";
  Item item;
  item.files = {{there, Role::Video}, {temp.path() / "gone.mp4", Role::Clip}};
  auto missing = item.missing();
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].path, temp.path() / "gone.mp4");
}

TEST(Item, MatchesSearchText) {
  Item item = test_support::sample_item("a");
  item.title = "Morning Walk";
  item.tags = {"interview"};
  item.files = {{"/home/secretfolder/ÉTÉ.mp4", Role::Video}};
  // The query is split at blanks and each word must be found, though not in the same place:
  // "morning ready" takes one from the title and one from the status, while "walk audio" fails on
  // its second word. Case is ignored beyond ASCII, so été finds ÉTÉ in the file name. The folder's
  // name isn't searched, and a query without words fits.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"   ", true}, {"VIDEO interview", true}, {"morning ready", true},
      {"été", true}, {"secretfolder", false},   {"walk audio", false},
      {"", true},
  };
  for (const auto& [query, expected] : cases) EXPECT_EQ(item.matches(query), expected) << query;
}

}  // namespace
}  // namespace kestrum::library
