// Writes kept inside a folder and reads of files others may have written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace platform::fs {
namespace {

// Creates the parent folders first, since the replace is called without create_parents. A failed
// ASSERT_TRUE ends this helper and marks the test failed, but the calling test runs on.
void put(const stdfs::path& path, const std::string& bytes) {
  stdfs::create_directories(path.parent_path());
  ASSERT_TRUE(replace(path, bytes));
}

// Success becomes an empty string, so one comparison with an expected message also fails clearly
// when the call went through.
std::string error_of(const Done& st) { return st ? std::string() : st.error().full(); }

// Each row gets a fresh tree with the site and an outside folder side by side, makes at most one
// link, writes once through replace, and then looks at both sides of the border.
TEST(ReplaceWithin, LinksLeadingOutAreRefusedAndLinksInsideWork) {
  struct Case {
    const char* name;
    std::string link;    // relative to the site; empty: none
    // "@outdir" stands for the outside folder itself. Other text goes into the link unchanged, so
    // a relative target counts from the link's own folder: "../../outside/notes.md" in site/a
    // climbs to the top folder and down into outside.
    std::string points;  // the link's target; "@out" = the outside file, "@site/x" = absolute inside
    std::string write;   // the path written, relative to the site
    bool refused;
    std::string changed;  // the file, relative to the site, that holds the new bytes
  };
  const std::vector<Case> cases = {
      {"plain file", "", "", "a/post.md", false, "a/post.md"},
      {"new file in a new folder", "", "", "fresh/deep/post.md", false, "fresh/deep/post.md"},
      {"leaf link to outside", "a/hello.social.json", "@out", "a/hello.social.json", true, ""},
      {"relative leaf link climbing out", "a/x.md", "../../outside/notes.md", "a/x.md", true, ""},
      {"folder link to outside", "a/linked", "@outdir", "a/linked/notes.md", true, ""},
      {"dot-dot past the site", "", "", "a/../../outside/notes.md", true, ""},
      {"relative leaf link inside", ".quillary/plan.json", "../a/some.json", ".quillary/plan.json", false,
       "a/some.json"},
      {"absolute leaf link inside", "a/abs.md", "@site/a/post.md", "a/abs.md", false, "a/post.md"},
      {"folder link inside", "b", "a", "b/post.md", false, "a/post.md"},
      {"dangling link inside", "a/d.md", "made.md", "a/d.md", false, "a/made.md"},
  };
  for (const auto& c : cases) {
    test_support::TempDir top;
    const stdfs::path site = top.path() / "site";
    const stdfs::path out = top.path() / "outside";
    put(out / "notes.md", "mine");
    put(site / "a/post.md", "old");
    put(site / "a/some.json", "{}");
    stdfs::create_directories(site / ".quillary");
    if (!c.link.empty()) {
      std::string to = c.points;
      if (to == "@out") to = (out / "notes.md").string();
      else if (to == "@outdir") to = out.string();
      else if (to.rfind("@site/", 0) == 0) to = (site / to.substr(6)).string();
      stdfs::create_symlink(to, site / c.link);
    }
    // create_parents is needed by the "fresh/deep" row, whose folders don't exist yet. The other
    // written paths already have their parent folders or are refused.
    Done st = replace(site / c.write, "new", {.create_parents = true, .within = site});
    // Checked for refused and accepted rows alike: an error returned after the outside file had
    // been changed would still be a failure.
    EXPECT_EQ(*read(out / "notes.md"), "mine") << c.name;
    if (c.refused) {
      // The message names the path as the caller gave it, not the place the link leads to.
      EXPECT_EQ(error_of(st), (site / c.write).string() + " leads outside the site") << c.name;
      EXPECT_EQ(*read(site / "a/post.md"), "old") << c.name;
    } else {
      ASSERT_TRUE(st) << c.name << ": " << error_of(st);
      // With a link in the path, the new bytes are looked for at its target: writing b/post.md,
      // where b points to a, must change a/post.md.
      EXPECT_EQ(*read(site / c.changed), "new") << c.name;
      if (!c.link.empty()) {
        EXPECT_TRUE(stdfs::is_symlink(site / c.link)) << c.name << ": the link stays";
      }
    }
    std::vector<std::string> left;
    // The walk starts above the site, so a temporary made next to an outside target is found too.
    for (const auto& e : stdfs::recursive_directory_iterator(top.path()))
      if (e.path().filename().string().find(".tmp-") != std::string::npos) left.push_back(e.path().string());
    EXPECT_TRUE(left.empty()) << c.name << ": a temporary was left";
  }
}

// The root itself is a link here. The second replace names the file by its real path while the
// root is given as alias, so comparing the two spellings as text would wrongly refuse it.
TEST(ReplaceWithin, TheSiteMayBeReachedThroughALink) {
  test_support::TempDir top;
  put(top.path() / "real/a.md", "old");
  stdfs::create_symlink(top.path() / "real", top.path() / "alias");
  ASSERT_TRUE(replace(top.path() / "alias/a.md", "new", {.within = top.path() / "alias"}));
  ASSERT_TRUE(replace(top.path() / "real/a.md", "newer", {.within = top.path() / "alias"}));
  EXPECT_EQ(*read(top.path() / "real/a.md"), "newer");
}

// None of the x.png files exists, so the answer has to come from the folders on the way to them.
TEST(CheckWithin, FoldersOnEitherSide) {
  test_support::TempDir top;
  stdfs::create_directories(top.path() / "site/in");
  stdfs::create_directories(top.path() / "elsewhere");
  stdfs::create_directory_symlink(top.path() / "elsewhere", top.path() / "site/out");
  // The relative target "in" counts from the site folder, so alias leads to site/in and stays
  // inside.
  stdfs::create_directory_symlink("in", top.path() / "site/alias");
  EXPECT_TRUE(check_within(top.path() / "site", top.path() / "site/in/x.png"));
  EXPECT_TRUE(check_within(top.path() / "site", top.path() / "site/alias/x.png"));
  EXPECT_EQ(error_of(check_within(top.path() / "site", top.path() / "site/out/x.png")),
            (top.path() / "site/out/x.png").string() + " leads outside the site");
  // No link is involved here: the path plainly lies in a neighbouring folder.
  EXPECT_FALSE(check_within(top.path() / "site", top.path() / "elsewhere/x.png"));
}

TEST(ReadRegular, OnlyRegularFilesWithinTheCap) {
  test_support::TempDir dir;
  const stdfs::path d = dir.path();
  put(d / "ok.md", "hello");
  // One byte over the cap of 64 used below.
  put(d / "big.md", std::string(65, 'x'));
  // Nobody writes to this pipe, so a reader that opened it in plain blocking mode would wait
  // forever instead of reporting an error.
  ASSERT_EQ(::mkfifo((d / "pipe.json").c_str(), 0600), 0);
  // The link leads to a good file in the same folder and is still refused: read_regular takes no
  // link as the last component.
  stdfs::create_symlink(d / "ok.md", d / "link.md");
  stdfs::create_directory(d / "folder.md");
  put(d / "bad.md", "\xff\xfe");
  struct Case {
    const char* file;
    std::string expected;  // the bytes, or the error after "{path}: "
    bool ok;
  };
  const std::vector<Case> cases = {
      {"ok.md", "hello", true},
      {"big.md", "larger than 64 bytes", false},
      {"pipe.json", "not a regular file", false},
      {"link.md", "is a symbolic link", false},
      {"folder.md", "not a regular file", false},
      {"none.md", "No such file or directory", false},
  };
  for (const auto& c : cases) {
    auto got = read_regular(d / c.file, 64);
    if (c.ok) {
      ASSERT_TRUE(got) << c.file;
      EXPECT_EQ(*got, c.expected);
    } else {
      ASSERT_FALSE(got) << c.file;
      EXPECT_EQ(got.error().full(), (d / c.file).string() + ": " + c.expected);
    }
  }
  // The size is well under the cap and the file is regular, so the refusal comes from the text
  // check that read_regular_text adds.
  EXPECT_EQ(read_regular_text(d / "bad.md", 64).error().full(),
            (d / "bad.md").string() + ": stream did not contain valid UTF-8");
  // An O_PATH descriptor can't be read or listed, but it can serve as the starting folder for
  // opening a name relative to it.
  int fd = ::open(d.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(*read_regular_at(fd, "ok.md", 64), "hello");
  EXPECT_FALSE(read_regular_at(fd, "pipe.json", 64));
  ::close(fd);
}

TEST(Inside, WholeComponentsDecide) {
  struct Case {
    const char* root;
    const char* path;
    // What remains of the path below the root: "." when the path is the root itself, none when it
    // lies outside.
    std::optional<std::string> rest;
  };
  // Comparing text prefixes would accept "/site-private" for "/site". Dots are worked out before
  // the comparison: "/site/a/../../etc/passwd" goes back to "/site", then to "/", and ends at
  // "/etc/passwd", which is outside.
  const std::vector<Case> cases = {
      {"/site", "/site/x.png", "x.png"},
      {"/site/", "/site/img/x.png", "img/x.png"},
      {"/site", "/site", "."},
      {"/site", "/site/", "."},
      {"/site", "/site-private/x.png", std::nullopt},
      {"/site", "/sitex.png", std::nullopt},
      {"/site", "/sit/x.png", std::nullopt},
      {"/site/blog", "/site/blog-old/x.png", std::nullopt},
      {"/site/blog", "/site/blo", std::nullopt},
      {"/site", "/site/../site-private/x.png", std::nullopt},
      {"/site", "/site/a/../../etc/passwd", std::nullopt},
      {"/site", "/site/./a/./x.png", "a/x.png"},
      {"/site", "/", std::nullopt},
      {"/", "/etc/passwd", "etc/passwd"},
  };
  for (const auto& c : cases) {
    auto got = inside(c.root, c.path);
    if (c.rest) {
      ASSERT_TRUE(got) << c.path << " in " << c.root;
      EXPECT_EQ(got->string(), *c.rest) << c.path << " in " << c.root;
    } else {
      // The streamed text is evaluated only when the expectation fails, so got is not dereferenced
      // while it is empty.
      EXPECT_FALSE(got) << c.path << " in " << c.root << " gave " << got->string();
    }
  }
}

// Unlike read_regular, read_within follows links, as long as the file they lead to is inside the
// site.
TEST(ReadWithin, ReadsOnlyWhatStaysInside) {
  test_support::TempDir top;
  const stdfs::path site = top.path() / "site";
  put(site / "img/a.png", "png");
  // The neighbour's name begins with the site's name, so a plain prefix test would take it for a
  // part of the site.
  put(top.path() / "site-private/notes.md", "mine");
  stdfs::create_symlink("a.png", site / "img/alias.png");
  stdfs::create_symlink(top.path() / "site-private/notes.md", site / "img/out.png");
  stdfs::create_directory_symlink(top.path() / "site-private", site / "private");
  ASSERT_EQ(::mkfifo((site / "img/pipe.png").c_str(), 0600), 0);
  struct Case {
    const char* file;
    std::string expected;  // the bytes, or the error
    bool ok;
  };
  const std::vector<Case> cases = {
      {"site/img/a.png", "png", true},
      {"site/img/alias.png", "png", true},
      {"site/img/out.png", "site/img/out.png leads outside the site", false},
      {"site/private/notes.md", "site/private/notes.md leads outside the site", false},
      {"site-private/notes.md", "site-private/notes.md leads outside the site", false},
      {"site/img/pipe.png", "site/img/pipe.png: not a regular file", false},
  };
  for (const auto& c : cases) {
    auto got = read_within(site, top.path() / c.file, 64);
    if (c.ok) {
      ASSERT_TRUE(got) << c.file << ": " << got.error().full();
      EXPECT_EQ(*got, c.expected);
    } else {
      ASSERT_FALSE(got) << c.file;
      // The expected text starts with a path relative to the top folder. Joining it with "/" puts
      // the absolute prefix in front and leaves the rest of the message as it is.
      EXPECT_EQ(got.error().full(), (top.path() / c.expected).string()) << c.file;
    }
  }
}

}  // namespace
}  // namespace platform::fs
