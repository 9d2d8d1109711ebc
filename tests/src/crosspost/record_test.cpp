/*
 * Checks the record that a site folder keeps of its copies on other platforms. The first tests
 * convert between text and Record in memory; the later ones go through load and save_copy in a
 * temporary folder. Posts are keyed by language and page path, as in "en/a.md", and below that by
 * target. A save replaces one copy and must keep the rest, so it depends on the existing file
 * being readable.
 */
#include "crosspost/record.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quillary::crosspost;

TEST(RecordText, ReadsTheFormAndRejectsMalformedFiles) {
  // Unknown fields are accepted, unknown targets are not, and target names are case-sensitive. A
  // copy may also be an array of id and url, in that order. Both values must be present, and a
  // number isn't taken as an id. A field given twice is an error.
  struct Case {
    const char* text;
    bool ok;
    size_t posts;
  } cases[] = {
      {R"({"posts": {"en/a.md": {"devto": {"id": "1", "url": "u"}}}})", true, 1},
      {R"({"posts": {"en/a.md": {"ghost": ["g1", "https://g/"]}}, "other": 1})", true, 1},
      {R"({"posts": {"en/a.md": {"devto": {"id": "1", "url": "u", "extra": 5}}}})", true, 1},
      {R"({})", true, 0},
      {R"({"posts": {"en/a.md": {"medium": {"id": "1", "url": "u"}}}})", false, 0},
      {R"({"posts": {"en/a.md": {"Devto": {"id": "1", "url": "u"}}}})", false, 0},
      {R"({"posts": {"en/a.md": {"devto": {"id": "1"}}}})", false, 0},
      {R"({"posts": {"en/a.md": {"devto": {"id": 1, "url": "u"}}}})", false, 0},
      {R"({"posts": {"en/a.md": {"devto": {"id": "1", "id": "2", "url": "u"}}}})", false, 0},
      {R"({"posts": {}, "posts": {}})", false, 0},
      {R"({"posts": []})", false, 0},
      {R"([])", false, 0},
      {R"({"posts": {"en/a.md": {"devto": ["1"]}}})", false, 0},
  };
  for (const auto& c : cases) {
    auto record = record_from_text(c.text);
    EXPECT_EQ(record.ok(), c.ok) << c.text;
    // The number of posts is compared only after a successful read; the 0 in the failing cases is
    // a filler.
    if (record.ok()) {
      EXPECT_EQ(record->posts.size(), c.posts) << c.text;
    }
  }
  // A post key or a target given twice: the later one wins.
  auto twice = record_from_text(
      R"({"posts": {"en/a.md": {"devto": {"id": "1", "url": "u"}, "devto": {"id": "2", "url": "v"}},)"
      R"( "en/a.md": {"ghost": {"id": "g", "url": ""}}}})");
  ASSERT_TRUE(twice.ok());
  // The later entry for the page replaces the earlier one as a whole, so its devto copies are gone
  // rather than merged. An empty url is accepted.
  EXPECT_EQ(twice->posts.at("en/a.md"), (Copies{{Target::ghost, Copy{"g", ""}}}));
}

// "Zz" comes before "fr" because capitals have smaller byte values (Z is 0x5A, f is 0x66). Ghost
// is added before devto here but written after it, so the order of insertion leaves no mark on the
// file.
TEST(RecordText, WritesKeysInByteOrderAndTargetsInTargetOrder) {
  Record record;
  record.posts["fr/b.md"][Target::ghost] = {"g1", "https://g/1/"};
  record.posts["fr/b.md"][Target::devto] = {"7", "https://d/7"};
  record.posts["Zz/a.md"][Target::wordpress] = {"3", ""};
  EXPECT_EQ(record_to_text(record),
            "{\n"
            "  \"posts\": {\n"
            "    \"Zz/a.md\": {\n"
            "      \"wordpress\": {\n"
            "        \"id\": \"3\",\n"
            "        \"url\": \"\"\n"
            "      }\n"
            "    },\n"
            "    \"fr/b.md\": {\n"
            "      \"devto\": {\n"
            "        \"id\": \"7\",\n"
            "        \"url\": \"https://d/7\"\n"
            "      },\n"
            "      \"ghost\": {\n"
            "        \"id\": \"g1\",\n"
            "        \"url\": \"https://g/1/\"\n"
            "      }\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_EQ(record_to_text(Record{}), "{\n  \"posts\": {}\n}");
  // Reading back what was written must give an equal record, empty url included.
  EXPECT_EQ(record_from_text(record_to_text(record)).value(), record);
}

TEST(Record, SaveKeepsOtherCopiesAndReplacesTheSameTarget) {
  test_support::TempDir site;
  // A site without a record file reads as empty, not as an error.
  EXPECT_TRUE(Record::load(site.path()).posts.empty());
  EXPECT_TRUE(Record::copies(Record::load(site.path()), "en", "a.md").empty());
  ASSERT_TRUE(Record::save_copy(site.path(), "en", "a.md", Target::devto, {"1", "u1"}).ok());
  ASSERT_TRUE(Record::save_copy(site.path(), "en", "a.md", Target::ghost, {"g", "ug"}).ok());
  // The second devto save for this page: it must replace the copy with id 1 and leave the ghost
  // one alone.
  ASSERT_TRUE(Record::save_copy(site.path(), "en", "a.md", Target::devto, {"2", "u2"}).ok());
  ASSERT_TRUE(Record::save_copy(site.path(), "de", "b/index.md", Target::hashnode, {"h", "uh"}).ok());
  auto record = Record::load(site.path());
  EXPECT_EQ(Record::copies(record, "en", "a.md"),
            (Copies{{Target::devto, Copy{"2", "u2"}}, {Target::ghost, Copy{"g", "ug"}}}));
  EXPECT_EQ(Record::copies(record, "de", "b/index.md"), (Copies{{Target::hashnode, Copy{"h", "uh"}}}));
  // The same page path under another language is a separate entry.
  EXPECT_TRUE(Record::copies(record, "en", "b/index.md").empty());
}

TEST(Record, DamagedFileReadsEmptyButIsNeverOverwritten) {
  test_support::TempDir site;
  auto path = Record::path(site.path());
  std::filesystem::create_directories(path.parent_path());
  const std::string damaged = R"({"posts": {"en/a.md": {"devto": {"id": "1", "url": "u"}}})";  // unclosed
  std::ofstream(path) << damaged;
  EXPECT_TRUE(Record::load(site.path()).posts.empty());
  // load hides the damage behind an empty record, so only load_checked tells a damaged file from a
  // missing one.
  EXPECT_FALSE(Record::load_checked(site.path()).ok());
  auto saved = Record::save_copy(site.path(), "en", "b.md", Target::devto, {"2", "u"});
  ASSERT_FALSE(saved.ok());
  // Had the save started from the empty record, it would have wiped every earlier entry; the file
  // must stay unchanged byte for byte.
  EXPECT_EQ(platform::fs::read(path).value_or(""), damaged);
}

TEST(Record, SaveFailsWithTheFileSystemError) {
  test_support::TempDir site;
  // An ordinary file takes the folder's name, so the folder can't be created. The failure must
  // come back as a result.
  std::ofstream(site.path() / ".quillary") << "a file where the folder should be";
  auto saved = Record::save_copy(site.path(), "en", "a.md", Target::devto, {"1", "u"});
  EXPECT_FALSE(saved.ok());
}

}  // namespace
