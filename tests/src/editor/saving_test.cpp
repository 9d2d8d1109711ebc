/*
 * Checks the text side of saving a post, from reading its fields to writing the file. Meta::of and
 * editable_body split a loaded text into what the user edits, compose puts the edits back into
 * that same text, and write_post replaces the file if it still holds what was loaded. When the
 * disk has moved on, rebase carries the held edits over to the new text, which compose can then
 * take as its base. kept_stem names the copy kept for a post. The text functions are compared on
 * whole strings, so a single changed byte fails a case.
 */
#include "editor/saving.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace quillary::editor {
namespace {

using frontmatter::Format;

// A summary key fills the description when there is no description key. Tags come out as one
// string whatever form they had: "x , y,,z" is split at the commas, trimmed, rid of its empty part
// and joined again as "x, y, z". A text without front matter gives an empty Meta.
TEST(Meta, ReadsTheFourFields) {
  struct Case {
    const char* text;
    Meta want;
  };
  const Case cases[] = {
      {"---\ntitle: Old\ndescription: D\ndate: 2025-01-02\ntags: [a, b]\n---\nBody",
       {"Old", "D", "2025-01-02", "a, b"}},
      {"---\ntitle: T\nsummary: S\ntags: x , y,,z\n---\n", {"T", "S", "", "x, y, z"}},
      {"+++\ntitle = \"T\"\ndate = 2024-05-06\n+++\n", {"T", "", "2024-05-06", ""}},
      {"no front matter", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Meta::of(c.text), c.want) << c.text;
}

TEST(Compose, RewritesOnlyWhatChangedAndKeepsTheRestByteForByte) {
  // The trailing comment and the two spaces after "layout:" would be lost if the head were parsed
  // and written out anew, so they show that untouched lines are copied as they stand.
  const std::string head = "---\ntitle: Old\ndate: 2025-01-02 # kept\nlayout:  post\n---\n";
  struct Case {
    const char* name;
    std::string loaded;
    std::function<void(Meta&)> edit;
    std::optional<std::string> body;  // none: the editable body unchanged
    Format site;
    std::string want;
  };
  // A field is rewritten if its trimmed value differs from the loaded one, and then just its own
  // line changes: "  New  " becomes title: "New" while the date line keeps its comment. Typing the
  // old title again counts as no change, so its missing quotes stay missing. Blank lines between
  // head and body belong to the file and not to the editable body, which is why "Body 2" still
  // follows three of them. A body typed with line feeds gets the file's CRLF endings back.
  const std::vector<Case> cases = {
      {"nothing changed", head + "\nBody\n", [](Meta&) {}, std::nullopt, Format::yaml, head + "\nBody\n"},
      {"title changed", head + "\nBody\n", [](Meta& m) { m.title = "  New  "; }, std::nullopt, Format::yaml,
       "---\ntitle: \"New\"\ndate: 2025-01-02 # kept\nlayout:  post\n---\n\nBody\n"},
      {"title changed and back", head + "Body\n", [](Meta& m) { m.title = "Old"; }, std::nullopt, Format::yaml,
       head + "Body\n"},
      {"no blank line before the body", head + "Body", [](Meta&) {}, std::string("Body!"), Format::yaml,
       head + "Body!"},
      {"body starting after blank lines", head + "\n\n\nBody\n", [](Meta&) {}, std::string("Body 2\n"), Format::yaml,
       head + "\n\n\nBody 2\n"},
      {"summary key kept", "---\nsummary: s\n---\nB", [](Meta& m) { m.description = "new"; }, std::nullopt,
       Format::yaml, "---\nsummary: \"new\"\n---\nB"},
      {"tags cut and trimmed", "---\ntags: [q]\n---\nB", [](Meta& m) { m.tags = "a, , b ,  "; }, std::nullopt,
       Format::yaml, "---\ntags: [\"a\", \"b\"]\n---\nB"},
      {"tags emptied", "---\ntags: [q]\n---\nB", [](Meta& m) { m.tags = ""; }, std::nullopt, Format::yaml,
       "---\ntags: []\n---\nB"},
      {"no head, nothing changed", "Just text\n", [](Meta&) {}, std::nullopt, Format::toml, "Just text\n"},
      {"no head, title set in the site's format", "Just text\n", [](Meta& m) { m.title = "T"; }, std::nullopt,
       Format::toml, "+++\ntitle = \"T\"\n+++\n\nJust text\n"},
      {"CRLF file, body typed with line feeds", "---\r\ntitle: A\r\n---\r\n\r\nOne\r\nTwo\r\n", [](Meta&) {},
       std::string("One\nTwo\nThree\n"), Format::yaml, "---\r\ntitle: A\r\n---\r\n\r\nOne\r\nTwo\r\nThree\r\n"},
      {"CRLF file, title changed", "---\r\ntitle: A\r\nx: 1\r\n---\r\n\r\nOne\r\n", [](Meta& m) { m.title = "B"; },
       std::nullopt, Format::yaml, "---\r\ntitle: \"B\"\r\nx: 1\r\n---\r\n\r\nOne\r\n"},
  };
  for (const auto& c : cases) {
    // Both sides start from the same parse, so the fields that c.edit leaves alone compare equal
    // in compose.
    Meta loaded = Meta::of(c.loaded);
    Meta edited = loaded;
    c.edit(edited);
    std::string body = c.body.value_or(editable_body(c.loaded));
    EXPECT_EQ(compose(c.loaded, loaded, edited, body, c.site), c.want) << c.name;
  }
}

TEST(WordCount, CountsRunsBetweenWhiteSpaceAndRoundsMinutesUp) {
  EXPECT_EQ(word_count(""), 0u);
  // U+00A0 and U+3000 separate words as well. Splitting at ASCII blanks alone would count 2 here
  // and 1 in the next check.
  EXPECT_EQ(word_count("  one\u00a0two\n\tthree  "), 3u);
  EXPECT_EQ(word_count("ein\u3000zwei"), 2u);
  // A minute holds 225 words and a started minute counts in full, so 225 gives 1 and 226 gives 2.
  // An empty text still shows 1.
  const std::pair<size_t, size_t> minutes[] = {{0, 1}, {1, 1}, {225, 1}, {226, 2}, {450, 2}, {451, 3}};
  for (auto [words, want] : minutes) EXPECT_EQ(reading_minutes(words), want) << words;
}

TEST(WritePost, WritesOnlyOverWhatItLoaded) {
  test_support::TempDir dir;
  auto path = dir.path() / "post.md";
  ASSERT_TRUE(platform::fs::replace(path, "v1"));

  // The second argument is the text the editor loaded and the third is the new text. The write
  // goes ahead because the file still reads "v1".
  EXPECT_EQ(write_post(path, "v1", "v2", false, dir.path()).kind, Written::Kind::written);
  EXPECT_EQ(platform::fs::read(path).value_or(""), "v2");

  // Someone else wrote the file meanwhile: nothing is written unless asked to overwrite.
  ASSERT_TRUE(platform::fs::replace(path, "theirs"));
  EXPECT_EQ(write_post(path, "v2", "v3", false, dir.path()).kind, Written::Kind::changed_on_disk);
  EXPECT_EQ(platform::fs::read(path).value_or(""), "theirs");
  // The same call with the overwrite flag set skips the comparison and replaces "theirs".
  EXPECT_EQ(write_post(path, "v2", "v3", true, dir.path()).kind, Written::Kind::written);
  EXPECT_EQ(platform::fs::read(path).value_or(""), "v3");

  // A file that went (published, deleted) is not created again.
  std::filesystem::remove(path);
  EXPECT_EQ(write_post(path, "v3", "v4", false, dir.path()).kind, Written::Kind::missing);
  EXPECT_FALSE(std::filesystem::exists(path));

  // A folder that went is a failure with the system's reason.
  auto gone = dir.path() / "gone" / "post.md";
  // The overwrite flag is set, so the result comes from the write itself: without its parent
  // folder the file can't be created, which counts as failed and not as missing.
  auto w = write_post(gone, "x", "y", true, dir.path());
  EXPECT_EQ(w.kind, Written::Kind::failed);
  EXPECT_FALSE(w.error.empty());

  // A post reached through a link that leads out of the site is not written there.
  auto outside = dir.path() / "outside";
  std::filesystem::create_directories(outside);
  ASSERT_TRUE(platform::fs::replace(outside / "post.md", "v1"));
  std::filesystem::create_directories(dir.path() / "site");
  std::filesystem::create_directory_symlink(outside, dir.path() / "site" / "linked");
  // The root given here is the "site" folder, not the temporary one, so the link's target lies
  // beside the root and not under it. The loaded text matches the file, which leaves the location
  // as the one ground for refusal.
  auto out = write_post(dir.path() / "site" / "linked" / "post.md", "v1", "v2", false, dir.path() / "site");
  EXPECT_EQ(out.kind, Written::Kind::failed);
  EXPECT_NE(out.error.find("leads outside the site"), std::string::npos) << out.error;
  EXPECT_EQ(platform::fs::read(outside / "post.md").value_or(""), "v1");
}

// Moving held edits onto the file as it is now: what the user changed wins, the rest is the disk's.
TEST(Rebase, KeepsTheUsersChangesAndTheDisksOthers) {
  // The two texts differ in the draft flag, which Meta doesn't carry, and in the date, which it
  // does. A rebase has to bring over both kinds of change.
  const std::string loaded = "---\ntitle: A\ndescription: d\ndraft: true\n---\n\nBody.\n";
  const std::string published = "---\ntitle: A\ndescription: d\ndraft: false\ndate: 2026-01-02\n---\n\nBody.\n";
  const Meta as_read = Meta::of(loaded);
  Meta retitled = as_read;
  retitled.title = "Mine";
  struct Case {
    const char* name;
    Meta meta;
    std::string body;
    std::string disk;
    Meta want_meta;
    std::string want_body;
  };
  // Each field, and the body as a whole, is decided by itself: if the held value equals the loaded
  // one, the disk's is taken. In the third case the title went from "A" to "Mine" and stays, the
  // description is still "d" and becomes "theirs", and the untouched body becomes "Their body.".
  // Bodies are not merged: if both sides changed it, the user's replaces the disk's.
  const Case cases[] = {
      {"nothing held: the disk's", as_read, "Body.\n", published, Meta::of(published), "Body.\n"},
      {"body typed", as_read, "Body.\nZ", published, Meta::of(published), "Body.\nZ"},
      {"title typed, body changed on disk", retitled, "Body.\n",
       "---\ntitle: A\ndescription: theirs\n---\n\nTheir body.\n", Meta{"Mine", "theirs", "", ""}, "Their body.\n"},
      {"both changed the body: the user's", as_read, "Mine.\n", "---\ntitle: A\n---\n\nTheirs.\n",
       Meta{"A", "", "", ""}, "Mine.\n"},
  };
  for (const auto& c : cases) {
    Copy got = rebase({loaded, as_read, c.meta, c.body}, c.disk);
    EXPECT_EQ(got.loaded_text, c.disk) << c.name;
    // The loaded side must move to the disk's text too. Otherwise the next compose would take the
    // disk's new values for the user's edits.
    EXPECT_EQ(got.loaded_meta, Meta::of(c.disk)) << c.name;
    EXPECT_EQ(got.meta, c.want_meta) << c.name << ": title " << got.meta.title << ", description "
                                     << got.meta.description << ", date " << got.meta.date;
    EXPECT_EQ(got.body, c.want_body) << c.name;
    // Composed, the disk's own changes (the flag, the date) stay.
    const std::string text = compose(got.loaded_text, got.loaded_meta, got.meta, got.body, Format::yaml);
    // The check is limited to the cases built on this text, as the other disk texts have neither a
    // flag nor a date.
    if (c.disk == published) {
      EXPECT_NE(text.find("draft: false\ndate: 2026-01-02"), std::string::npos) << c.name << ": " << text;
    }
  }
}

// A kept copy's name tells the post and the site apart, and reads as the post.
TEST(KeptStem, OnePerSiteAndPost) {
  test_support::TempDir dir;
  const auto one = dir.path() / "one", two = dir.path() / "two";
  std::filesystem::create_directories(one);
  std::filesystem::create_directories(two);
  struct Case {
    std::filesystem::path site, post;
    std::string readable;
  };
  // An index.md is named after its folder, since its own name would say nothing. In the last path
  // each byte that isn't plain ASCII, and each space, becomes an underscore: "é" is two bytes, so
  // "été à " gives two underscores, a t and six more.
  const Case cases[] = {
      {one, one / "content/posts/yaml-notes.md", "yaml-notes-"},
      {two, two / "content/posts/yaml-notes.md", "yaml-notes-"},
      {one, one / "content/drafts/yaml-notes.md", "yaml-notes-"},
      {one, one / "content/posts/my-trip/index.md", "my-trip-"},
      {one, one / "content/posts/été à Paris.md", "__t______Paris-"},
  };
  std::vector<std::string> seen;
  for (const auto& c : cases) {
    const std::string stem = kept_stem(c.site, c.post);
    EXPECT_EQ(stem.rfind(c.readable, 0), 0u) << stem;
    // Sixteen characters follow the readable part. The first and third cases share both site and
    // file name, so these alone keep the two stems apart.
    EXPECT_EQ(stem.size(), c.readable.size() + 16) << stem;
    EXPECT_EQ(std::find(seen.begin(), seen.end(), stem), seen.end()) << stem << " given twice";
    seen.push_back(stem);
  }
  // The same site through a link is the same site.
  std::filesystem::create_directory_symlink(one, dir.path() / "link");
  // The post files are never created, so a stem needs just the paths. The link has to be resolved
  // before the name is made, or one post would get two kept copies.
  EXPECT_EQ(kept_stem(dir.path() / "link", dir.path() / "link/content/posts/yaml-notes.md"), seen.front());
}

}  // namespace
}  // namespace quillary::editor
