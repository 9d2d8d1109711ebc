/*
 * Checks how Article::of turns a page's text, its site address and its canonical address into an
 * article for other platforms. One test covers the fields taken from the front matter and what
 * remains without it. The other runs a table of texts and compares the prepared body, which shows
 * when links are made absolute and when they stay.
 */
#include "crosspost/article.hpp"

#include <gtest/gtest.h>

namespace {

using quillary::crosspost::Article;

TEST(Article, TakesTheFrontMatter) {
  auto a = Article::of("---\ntitle: Hi\nsummary: Short\nexcerpt: Other\ntags: [Web Dev, rust]\n---\n\nText\n",
                       "https://me.example", "https://me.example/hi/");
  EXPECT_EQ(a.title, "Hi");
  // With both present, summary wins over excerpt.
  EXPECT_EQ(a.description, "Short");
  EXPECT_EQ(a.tags, (std::vector<std::string>{"Web Dev", "rust"}));
  EXPECT_EQ(a.body, "Text\n");
  EXPECT_EQ(a.canonical_url, "https://me.example/hi/");

  auto bare = Article::of("Just text", "", " x ");
  EXPECT_EQ(bare.title, "");
  EXPECT_EQ(bare.description, "");
  EXPECT_TRUE(bare.tags.empty());
  // The canonical address is stored as given, outer spaces included.
  EXPECT_EQ(bare.canonical_url, " x ");
}

TEST(Article, PreparesTheBody) {
  struct Case {
    const char* name;
    const char* text;
    // Base for addresses that start with a slash. Trailing slashes are dropped before joining, so
    // "///" counts as no site at all.
    const char* site;
    // Base for relative links, joined as plain text: "../img/p.png" keeps its dots behind the
    // post's address.
    const char* canonical;
    const char* body;
  } cases[] = {
      {"title heading and blank lines dropped", "---\ntitle: Hi\n---\n# Hi\r\n\n\n  Next\n# Hi\n", "", "",
       "  Next\n# Hi\n"},
      {"no title loses a leading '# '", "# Heading\n", "", "", "Heading\n"},
      {"another first heading stays", "---\ntitle: Hi\n---\n# Hello\n", "", "", "# Hello\n"},
      {"root-relative addresses", "[a](/x) ![i](/img.png) <img src=\"/p.png\"> <a href=\"/q\">q</a>",
       "https://me.example///", "",
       "[a](https://me.example/x) ![i](https://me.example/img.png) <img src=\"https://me.example/p.png\"> "
       "<a href=\"https://me.example/q\">q</a>"},
      {"empty or slash-only site leaves them", "[a](/x)", "///", "", "[a](/x)"},
      {"relative links join the canonical address", "[n](next.md) ![p](../img/p.png \"T\")", "",
       "https://me.example/post//",
       "[n](https://me.example/post/next.md) ![p](https://me.example/post/../img/p.png \"T\")"},
      {"anchors, schemes and root paths are not joined", "[a](#top) [b](mailto:me@x) [c](https://o.org) [d](/r)", "",
       "https://me.example/post", "[a](#top) [b](mailto:me@x) [c](https://o.org) [d](/r)"},
      {"empty canonical leaves relative links", "[n](next.md)", "", "", "[n](next.md)"},
      {"fenced link alone is not found", "```\n[n](a.md)\n```\n", "", "https://b", "```\n[n](a.md)\n```\n"},
      {"found outside a fence, replaced inside too", "[n](a.md)\n```\n[n](a.md)\n```\n", "", "https://b",
       "[n](https://b/a.md)\n```\n[n](https://b/a.md)\n```\n"},
  };
  // The last two cases belong together: a link is looked for outside fences only, but once found,
  // its address is replaced throughout the text.
  for (const auto& c : cases) EXPECT_EQ(Article::of(c.text, c.site, c.canonical).body, c.body) << c.name;
}

}  // namespace
