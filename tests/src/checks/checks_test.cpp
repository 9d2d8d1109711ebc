/*
 * Feeds small posts to the checks and compares the issues as whole lists, so a missing message, an
 * extra one or a changed order fails. Draft composes a post that raises no issue, a case changes a
 * part of it, and the Checks fixture turns the result into lines starting with P for a problem or
 * W for a warning. The two image files made in SetUp decide which image targets count as present.
 * Further tests call problems, links and has_word directly.
 */
#include "checks/checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace checks = quillary::checks;
using checks::Issue;
using checks::Level;
namespace stdfs = std::filesystem;

// Puts the space before every word but the first, so words(3) is "w w w" with none at the end.
std::string words(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? " w" : "w";
  return out;
}

std::string chars(std::size_t n, std::string_view one = "a") {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += one;
  return out;
}

// A post with a good title, description and body unless a case says otherwise.
struct Draft {
  std::string title = "A fine title";
  // 80 characters lie inside the 50 to 160 that pass, and the tag keeps the tags warning away. The
  // text must end with a newline, because text() puts the closing marker right after it.
  std::string head_extra = "description: " + chars(80) + "\ntags: [a]\n";
  std::string body = words(200);
  bool no_head = false;

  std::string text() const {
    // Without a head the title and head_extra are dropped as well; only the body remains.
    if (no_head) return body;
    return "---\ntitle: \"" + title + "\"\n" + head_extra + "---\n\n" + body;
  }
};

class Checks : public ::testing::Test {
 protected:
  void SetUp() override {
    site_ = dir_.path();
    settings_ = quillary::state::ProjectConfig::neutral(site_);
    // The warning about missing tags depends on the site having default tags, so the fixture sets
    // one.
    settings_.default_tags = {"blog"};
    settings_.images_dir = "static/images";
    // Targets under /images are looked up in static/images, so /images/a.png finds the file made
    // below.
    settings_.images_url = "/images";
    stdfs::create_directories(site_ / "posts");
    stdfs::create_directories(site_ / "static/images");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no case runs without its
    // images.
    ASSERT_TRUE(platform::fs::replace(site_ / "posts/beside.png", "png"));
    ASSERT_TRUE(platform::fs::replace(site_ / "static/images/a.png", "png"));
  }
  std::vector<std::string> messages(const Draft& draft) {
    quillary::state::Post post;
    // No file is written here. The path matters for its folder, in which a relative target such as
    // beside.png is looked up.
    post.path = site_ / "posts/post.md";
    post.text = draft.text();
    std::vector<std::string> out;
    for (const auto& issue : checks::check(post, site_, settings_))
      out.push_back(std::string(issue.level == Level::problem ? "P " : "W ") + issue.message);
    return out;
  }

  test_support::TempDir dir_;
  stdfs::path site_;
  quillary::state::ProjectConfig settings_;
};

TEST_F(Checks, EachRuleAtItsEdges) {
  using V = std::vector<std::string>;
  auto with = [](auto change) {
    Draft d;
    change(d);
    return d;
  };
  auto described = [](std::string desc) { return "description: \"" + desc + "\"\ntags: [a]\n"; };
  struct Case {
    std::string name;
    Draft draft;
    V expected;
  };
  std::vector<Case> cases = {
      {"clean", Draft{}, {}},
      {"title 70", with([](Draft& d) { d.title = chars(70, "\u00e9"); }), {}},
      {"title 71",
       with([](Draft& d) { d.title = chars(71); }),
       {"W The title is 71 characters; search results cut it after about 70."}},
      {"blank title", with([](Draft& d) { d.title = "   "; }), {"P It has no title."}},
      {"description 49",
       with([&](Draft& d) { d.head_extra = described(chars(49)); }),
       {"W The description is short (49 characters); 50\u2013160 reads best in search results."}},
      {"description 50", with([&](Draft& d) { d.head_extra = described(chars(50)); }), {}},
      {"description 160", with([&](Draft& d) { d.head_extra = described(chars(160)); }), {}},
      {"description 161",
       with([&](Draft& d) { d.head_extra = described(chars(161)); }),
       {"W The description is 161 characters; search results cut it after about 160."}},
      {"description spaces",
       with([&](Draft& d) { d.head_extra = described("    "); }),
       {"W It has no description: search results and link previews will make one up."}},
      {"summary instead",
       with([&](Draft& d) { d.head_extra = "summary: short\ntags: [a]\n"; }),
       {"W The description is short (5 characters); 50\u2013160 reads best in search results."}},
      {"empty tags text",
       with([&](Draft& d) { d.head_extra = "description: " + chars(80) + "\ntags: \"\"\n"; }),
       {"W It has no tags."}},
      {"tags as text", with([&](Draft& d) { d.head_extra = "description: " + chars(80) + "\ntags: a, b\n"; }), {}},
      {"words 149", with([](Draft& d) { d.body = words(149); }), {"W It is 149 words long."}},
      {"words 150", with([](Draft& d) { d.body = words(150); }), {}},
      {"empty body", with([](Draft& d) { d.body = "\n\n"; }), {"P It has no text."}},
      {"heading jump",
       with([](Draft& d) { d.body = "# One\n\n### Three\n" + words(150); }),
       {"W \u201cThree\u201d jumps from a level-1 heading to level 3."}},
      {"headings 1 2 4",
       with([](Draft& d) { d.body = "# A\n## B\n#### D\n" + words(150); }),
       {"W \u201cD\u201d jumps from a level-2 heading to level 4."}},
      {"first heading deep; back up", with([](Draft& d) { d.body = "### A\n#### B\n## C\n" + words(150); }), {}},
      {"not headings", with([](Draft& d) { d.body = "# A\n####### x\n###\n #### y\n###\tz\n" + words(150); }), {}},
      {"fenced", with([](Draft& d) { d.body = "# A\n```\n### B\nTODO\n```\n" + words(150); }), {}},
      {"placeholders in order",
       with([](Draft& d) { d.body = "xxx and Lorem Ipsum, (todo) fixme: " + words(150); }),
       {"P It still says \u201cTODO\u201d.", "P It still says \u201cFIXME\u201d.",
        "P It still says \u201cLOREM IPSUM\u201d.", "P It still says \u201cXXX\u201d."}},
      {"placeholder in title", with([](Draft& d) { d.title = "TODO title"; }), {"P It still says \u201cTODO\u201d."}},
      {"longer words", with([](Draft& d) { d.body = "todos mastodon " + words(150); }), {}},
      {"image beside, no alt",
       with([](Draft& d) { d.body = "![](beside.png) " + words(150); }),
       {"W The image beside.png has no description (alt text) for screen readers."}},
      {"image missing, no alt",
       with([](Draft& d) { d.body = "![ ](nope.png) " + words(150); }),
       {"P The image nope.png isn't in the site.",
        "W The image nope.png has no description (alt text) for screen readers."}},
      {"images not asked",
       with([](Draft& d) {
         // None of these is looked up: a web address, inline data and a rooted path outside the
         // /images prefix.
         d.body = "![a](https://x.org/a.png) ![a](data:image/png;base64,xx) ![a](/other/a.png) " + words(150);
       }),
       {}},
      {"images prefix with query", with([](Draft& d) { d.body = "![a](/images/a.png?v=2#top) " + words(150); }), {}},
      {"images prefix missing",
       with([](Draft& d) { d.body = "![a](/images/b.png) " + words(150); }),
       {"P The image /images/b.png isn't in the site."}},
  };
  for (const auto& c : cases) EXPECT_EQ(messages(c.draft), c.expected) << c.name;
}

TEST_F(Checks, APostWithoutFrontMatter) {
  Draft d;
  d.no_head = true;
  // The body still has 200 words, so only what the head should hold is reported.
  EXPECT_EQ(messages(d),
            (std::vector<std::string>{"P It has no title.",
                                      "W It has no description: search results and link previews will make one up.",
                                      "W It has no tags."}));
  settings_.default_tags.clear();
  // Without default tags the tags warning goes, and 3 issues become 2.
  EXPECT_EQ(messages(d).size(), 2u);
}

TEST_F(Checks, AnImagesPrefixOfSlashLooksUpEveryRootedTarget) {
  // With "/" as the prefix, /a.png is looked up as static/images/a.png and found, while /b.png is
  // missing there.
  settings_.images_url = "/";
  Draft d;
  d.body = "![a](/a.png) ![b](/b.png) " + words(150);
  EXPECT_EQ(messages(d), (std::vector<std::string>{"P The image /b.png isn't in the site."}));
}

TEST(Problems, KeepsOrderAndPointsIntoTheList) {
  std::vector<Issue> issues = {{"p1", Level::problem}, {"w", Level::warning}, {"p2", Level::problem}};
  auto found = checks::problems(issues);
  ASSERT_EQ(found.size(), 2u);
  // Addresses are compared, not contents: the results point into issues, so that vector must
  // outlive them and not be resized meanwhile.
  EXPECT_EQ(found[0], &issues[0]);
  EXPECT_EQ(found[1], &issues[2]);
}

TEST(Links, FindsLinksAndImagesOutsideFences) {
  using L = checks::Link;
  struct Case {
    std::string text;
    std::vector<L> expected;
  };
  // The flag is true for an image. A quoted title after the address is dropped, and a blank target
  // still makes a link with empty text. An unclosed parenthesis or a space before it makes none. A
  // fence may be indented, and one that is never closed hides everything to the end.
  std::vector<Case> cases = {
      {"see [a](http://x.org \"T\") and ![b](p.png)", {{false, "a", "http://x.org"}, {true, "b", "p.png"}}},
      {"[lone [x](y)", {{false, "lone [x", "y"}}},
      {"[a]( )", {{false, "a", ""}}},
      {"[a](b", {}},
      {"[a] (b)", {}},
      {"```\n[a](b)\n```\n[c](d)", {{false, "c", "d"}}},
      {"  ```js\n[a](b)\n", {}},
      {"[a](b)\r\n[c](d)", {{false, "a", "b"}, {false, "c", "d"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(checks::links(c.text), c.expected) << c.text;
}

TEST(HasWord, WholeWordsIgnoringCase) {
  struct Case {
    std::string text, word;
    bool found;
  };
  std::vector<Case> cases = {
      {"TODO: later", "todo", true}, {"(todo)", "todo", true},
      {"todos", "todo", false},      {"mastodon", "todo", false},
      {"todo_list", "todo", true},   {"xtodo todo", "todo", true},
      {"éTODO", "todo", false},      {"Lorem  Ipsum", "lorem ipsum", false},
      {"", "todo", false},
  };
  for (const auto& c : cases) EXPECT_EQ(checks::has_word(c.text, c.word), c.found) << c.text;
}

}  // namespace
