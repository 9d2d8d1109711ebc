/*
 * Holds PostPath to the behaviour of std::filesystem::path by running each operation on both and
 * comparing the outcomes. The expected values are computed from path itself, so the tables hold
 * inputs only.
 */
#include "state/post_path.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quillary::state {
namespace {

namespace stdfs = std::filesystem;

// Equal and ordered exactly as std::filesystem::path is, whichever side is which.
TEST(PostPath, ComparesAsPaths) {
  // Pairs where equal text and equal path come apart: a doubled slash inside a path does not
  // matter, while "." and a closing slash do.
  struct Case {
    const char* a;
    const char* b;
  } cases[] = {
      {"/site/posts/hello.md", "/site/posts/hello.md"},
      {"/site/posts/hello.md", "/site//posts/hello.md"},
      {"/site/posts/hello.md", "/site/./posts/hello.md"},
      {"/site/posts/", "/site/posts"},
      {"/site/posts/../hello.md", "/site/hello.md"},
      {"/site/posts/a.md", "/site/posts/b.md"},
      {"/site/posts/a.md", "/site/posts/a.md/index.md"},
      {"posts/a.md", "/posts/a.md"},
      {"/site//posts/", "/site/posts//"},
      {"//site/posts", "/site/posts"},
      {"/site/posts//", "/site/posts/"},
      {"", "/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const stdfs::path pa(c.a), pb(c.b);
    const PostPath a(pa), b(pb);
    const std::string what = std::string(c.a) + " vs " + c.b;
    EXPECT_EQ(a == b, pa == pb) << what;
    // Mixed comparisons are tried with the path on either side and with plain strings, since each
    // form may pick a different overload.
    EXPECT_EQ(a == pb, pa == pb) << what;
    EXPECT_EQ(pb == a, pa == pb) << what;
    EXPECT_EQ(a == std::string(c.b), pa == pb) << what;
    EXPECT_EQ(a == c.b, pa == pb) << what;
    EXPECT_EQ(a <=> b, pa <=> pb) << what;
    EXPECT_EQ(a <=> pb, pa <=> pb) << what;
    EXPECT_EQ(b <=> pa, pb <=> pa) << what;
  }
}

// The text goes through the conversions unchanged, and the parts read as the path's.
TEST(PostPath, KeepsTheText) {
  for (const char* text : {"/site/content/posts/2025-01-02-hello.fr.md", "trip//index.md", "/a/./b/", "", "x"}) {
    const stdfs::path path(text);
    const PostPath kept(path);
    // The text must not be tidied: "trip//index.md" and "/a/./b/" keep their extra pieces.
    EXPECT_EQ(kept.native(), text);
    EXPECT_EQ(stdfs::path(kept).native(), text);
    EXPECT_STREQ(kept.c_str(), text);
    EXPECT_EQ(kept.filename(), path.filename()) << text;
    EXPECT_EQ(kept.parent_path(), path.parent_path()) << text;
    EXPECT_EQ(kept.has_parent_path(), path.has_parent_path()) << text;
    EXPECT_EQ(kept.extension(), path.extension()) << text;
    EXPECT_EQ(kept / "img.png", path / "img.png") << text;
    std::ostringstream a, b;
    // Streaming a path puts it in quotes, and a PostPath has to print the same.
    a << kept;
    b << path;
    EXPECT_EQ(a.str(), b.str());
  }
}

}  // namespace
}  // namespace quillary::state
