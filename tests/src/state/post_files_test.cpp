/*
 * Builds small folder trees and checks which files in them are taken for posts, in what order, and
 * under what names. A post is either a Markdown file directly in the folder or an index file in a
 * folder one level down, a bundle. Listing goes by names and file types, while dir_has_posts also
 * reads the head of the first post listed. The last test runs the same functions over the example
 * site.
 */
#include "state/post_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "frontmatter/frontmatter.hpp"
#include "platform/fs.hpp"
#include "support/temp_dir.hpp"
#include "quillary/build_info.hpp"

namespace quillary::state::posts {
namespace {

// Writes each file (creating folders) under `root`.
void make_tree(const stdfs::path& root, const std::vector<std::pair<std::string, std::string>>& files) {
  // Parent folders are made first, since opening a stream does not create them. The stream is a
  // temporary that closes at the end of its statement, so the file is complete when the tree is
  // read.
  for (const auto& [rel, text] : files) {
    stdfs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << text;
  }
}

// A path that post_name refuses shows up as "<outside>" in the list, so the comparison fails with
// a readable text.
std::vector<std::string> names(const stdfs::path& folder, const std::vector<stdfs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(post_name(folder, p).value_or("<outside>"));
  return out;
}

using Names = std::vector<std::string>;

TEST(PostFiles, PostsAndBundles) {
  test_support::TempDir tmp;
  const auto& root = tmp.path();
  // The index files at the top are pages of the folder itself, not posts. In "trip" only the index
  // files count: notes.md and the deeper sub/index.md are left out, as are the capital ".MD" and
  // the bare ".md".
  make_tree(root, {{"index.md", "---\n---\n"},
                   {"_index.md", ""},
                   {"hello.md", ""},
                   {"b.mdx", ""},
                   {"Upper.MD", ""},
                   {"notes.txt", ""},
                   {".md", ""},
                   {"trip/index.md", ""},
                   {"trip/index.fr.md", ""},
                   {"trip/notes.md", ""},
                   {"trip/sub/index.md", ""},
                   {"empty/readme.txt", ""},
                   {"z-last/index.mdx", ""}});
  stdfs::create_directories(root / "trip" / "index.en.md");  // a folder, not a file
  // A link to a folder is followed like a bundle. A link to nothing is still listed, so whoever
  // reads the files must expect one that cannot be opened.
  stdfs::create_symlink(root / "trip", root / "linked");
  stdfs::create_symlink(root / "missing.md", root / "dangling.md");

  EXPECT_EQ(names(root, post_files(root)),
            (Names{"b.mdx", "dangling.md", "hello.md", "linked/index.fr.md", "linked/index.md", "trip/index.fr.md",
                   "trip/index.md", "z-last/index.mdx"}));
  EXPECT_EQ(names(root / "trip", bundle_files(root / "trip")), (Names{"index.fr.md", "index.md"}));
  EXPECT_TRUE(post_files(root / "nowhere").empty());
  // Given a file in place of a folder, the result is an empty list, the same as for a missing
  // folder.
  EXPECT_TRUE(post_files(root / "hello.md").empty());
}

TEST(PostFiles, SortedComponentByComponent) {
  test_support::TempDir tmp;
  const auto& root = tmp.path();
  // Within a component the order is by bytes: capital "Z" comes before "a", and the first byte of
  // the accented name is above all ASCII letters.
  make_tree(
      root,
      {{"a.md", ""}, {"a-b.md", ""}, {"a/index.md", ""}, {"a/index.fr.md", ""}, {"\xc3\xa9.md", ""}, {"Z.md", ""}});
  // "a" sorts before "a-b.md" and "a.md" as a component, though "/" is above "-" and "." as a byte.
  EXPECT_EQ(names(root, post_files(root)),
            (Names{"Z.md", "a/index.fr.md", "a/index.md", "a-b.md", "a.md", "\xc3\xa9.md"}));
}

TEST(PostFiles, NamesAndIndexTest) {
  struct Case {
    const char* folder;
    const char* path;
    std::optional<std::string> expected;
  };
  // Whole components are compared, so "/site/postsx" is not inside "/site/posts", and a relative
  // path is not inside an absolute folder. A "." piece makes no difference on either side.
  const Case cases[] = {
      {"/site/posts", "/site/posts/my-post/index.fr.md", "my-post/index.fr.md"},
      {"/site/posts/", "/site/posts/a.md", "a.md"},
      {"site/posts", "site/posts/a.md", "a.md"},
      {"/site/posts", "/site/other/a.md", std::nullopt},
      {"/site/posts", "/site/postsx/a.md", std::nullopt},
      {"/site/posts", "site/posts/a.md", std::nullopt},
      {"/site/posts", "/site/posts/a\\b.md", "a/b.md"},
      {"/site/posts", "/site/posts/bad\xff.md", "bad\xef\xbf\xbd.md"},
      {"/site/./posts", "/site/posts/a.md", "a.md"},
      {"/site/posts", "/site/posts/./trip/index.md", "trip/index.md"},
      {"site/posts/.", "site/posts/a.md", "a.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + c.path);
    EXPECT_EQ(post_name(c.folder, c.path), c.expected);
  }
  for (const char* yes : {"index.md", "index.mdx", "index.fr.md", "index.en-us.mdx"}) EXPECT_TRUE(is_bundle_index(yes));
  for (const char* no : {"index.txt", "_index.md", "Index.md", "index", "my-index.md"})
    EXPECT_FALSE(is_bundle_index(no));
}

TEST(PostFiles, DirHasPostsLooksAtTheFirstFileOnly) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    bool expected;
  };
  // First means first in the listing's order: "a-trip/index.md" comes before "b.md" and decides
  // the result. If that file has no head or is not text, the answer is no, even when the next one
  // would do.
  const Case cases[] = {
      {"first has a head", {{"a.md", "---\ntitle: a\n---\n"}, {"b.md", "no head"}}, true},
      {"toml head", {{"a.md", "+++\ntitle = 'a'\n+++\n"}}, true},
      {"first has none", {{"a.md", "no head"}, {"b.md", "---\ntitle: b\n---\n"}}, false},
      {"only index pages", {{"index.md", "---\n---\n"}, {"_index.md", "---\n---\n"}}, false},
      {"first not text", {{"a.md", "---\nx: \xff\n---\n"}, {"b.md", "---\n---\n"}}, false},
      {"bundle first", {{"a-trip/index.md", "---\n---\n"}, {"b.md", "none"}}, true},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir tmp;
    make_tree(tmp.path(), c.files);
    EXPECT_EQ(dir_has_posts(tmp.path()), c.expected);
  }
}

// The example site doubles as a fixture: every post folder in it holds posts
// whose heads read, in either syntax.
TEST(PostFiles, ExampleSiteHeadsAllRead) {
  // Read from the source tree, so this test needs the sources to be present where it runs.
  const stdfs::path content = stdfs::path(quillary::build::kSourceDir) / "examples" / "site" / "content";
  for (const char* folder : {"en/queue", "en/blog", "de/queue", "de/blog"}) {
    SCOPED_TRACE(folder);
    EXPECT_TRUE(dir_has_posts(content / folder));
    for (const auto& file : post_files(content / folder)) {
      SCOPED_TRACE(file.string());
      auto text = platform::fs::read_text(file);
      // Has to stop the test on failure, as the next line dereferences the text.
      ASSERT_TRUE(text);
      EXPECT_TRUE(frontmatter::text(frontmatter::fields(*text), "title"));
    }
  }
  // A fixed list: a post added to the example blog has to be added here as well.
  EXPECT_EQ(names(content / "en" / "blog", post_files(content / "en" / "blog")),
            (Names{"2026-03-09-reading-maps.md", "hello-world.md", "spring-trip/index.md"}));
}

}  // namespace
}  // namespace quillary::state::posts
