/*
 * Checks the text helpers around links and headings with tables of input and expected output. They
 * work on plain strings, so no gateway or files are needed. One helper puts a given address into a
 * post, one cuts a text into link and plain runs, and one derives a short topic from a text's
 * first useful line.
 */
#include "api/generate_links.hpp"

#include <gtest/gtest.h>

namespace quillary::api::generate {
namespace {

const std::string A = "https://example.org/post";

TEST(PlaceLink, UnwrapsOrAddsTheAddress) {
  struct Case {
    std::string text;
    std::string link;
    // Markdown and angle-bracket forms of the link are replaced by the bare address, and a text
    // that already holds the address stays as it is, even where it is only the start of a longer
    // one. Otherwise the link gets its own paragraph, before the closing lines of hashtags if
    // there are any: "Line #one" is prose, "#tag" is not. An empty link changes nothing.
    std::string want;
  } cases[] = {
      {"Read [the post](" + A + ") today", A, "Read " + A + " today"},
      {"Read <" + A + "> now", A, "Read " + A + " now"},
      {"[a] and [b](" + A + ") and [c](" + A + ")", A, "[a] and " + A + " and " + A},
      {"no bracket](" + A + ")", A, "no bracket](" + A + ")"},
      {"Great news.\n\n#ai #ml", A, "Great news.\n\n" + A + "\n\n#ai #ml"},
      {"Great news.\r\n\r\n#ai #ml\r\n", A, "Great news.\n\n" + A + "\n\n#ai #ml"},
      {"Great news.  \n", A, "Great news.\n\n" + A},
      {"#ai #ml\n#more", A, "\n\n" + A + "\n\n#ai #ml\n#more"},
      {"See " + A + "/longer", A, "See " + A + "/longer"},
      {"Unchanged <x>", "", "Unchanged <x>"},
      {"Line #one\n#tag", A, "Line #one\n\n" + A + "\n\n#tag"},
  };
  for (const auto& c : cases) EXPECT_EQ(place_link(c.text, c.link), c.want) << c.text;
}

TEST(SplitLinks, RunsCoverTheWholeText) {
  using R = std::vector<generate::Run>;
  struct Case {
    std::string text;
    R want;
  } cases[] = {
      {"", {}},
      {"word " + A + ".", {{"word ", false}, {A, true}, {".", false}}},
      {"(see https://x.org/a_(b))", {{"(see ", false}, {"https://x.org/a_(b)", true}, {")", false}}},
      {"https://x.org/a_(b)", {{"https://x.org/a_(b)", true}}},
      {"xhttps://x.org @https://x.org /https://x.org", {{"xhttps://x.org @https://x.org /https://x.org", false}}},
      {"bare https:// here", {{"bare https:// here", false}}},
      {"\"http://a.b\"<https://c.d>",
       {{"\"", false}, {"http://a.b", true}, {"\"<", false}, {"https://c.d", true}, {">", false}}},
      {"\xc3\xa9https://x.org", {{"\xc3\xa9https://x.org", false}}},
      {"[x](https://x.org/y])", {{"[x](", false}, {"https://x.org/y", true}, {"])", false}}},
      {"go to https://a.b/c?!", {{"go to ", false}, {"https://a.b/c", true}, {"?!", false}}},
  };
  for (const auto& c : cases) {
    auto got = split_links(c.text);
    EXPECT_EQ(got, c.want) << c.text;
    // Joining the runs must give back the input, so code that shows them one after another loses
    // no text.
    std::string whole;
    for (const auto& run : got) whole += run.text;
    EXPECT_EQ(whole, c.text);
  }
}

TEST(TopicOf, FirstLineWithoutHeadingMarks) {
  // One character over the limit of 60: 30 + 1 + 30 = 61. The cut goes back to the blank, leaving
  // the 30 a's and an ellipsis.
  std::string sixty_one = std::string(30, 'a') + " " + std::string(30, 'b');
  std::string long_word = std::string(70, 'x');
  // The only blank is at index 3, too early to cut there, so the text is cut hard at 60 characters
  // like a single long word.
  std::string early_blank = "abc " + std::string(70, 'y');
  struct Case {
    std::string text;
    std::string want;
  } cases[] = {
      {"## Big launch today\nMore", "Big launch today"},
      {"\n  \n\t\n", ""},
      {"#\n  # \nSecond line", "Second line"},
      {"  Title  \r\nbody", "Title"},
      {sixty_one, std::string(30, 'a') + "\xe2\x80\xa6"},
      {long_word, std::string(60, 'x') + "\xe2\x80\xa6"},
      {early_blank, early_blank.substr(0, 60) + "\xe2\x80\xa6"},
      {std::string(60, 'z'), std::string(60, 'z')},
  };
  for (const auto& c : cases) EXPECT_EQ(topic_of(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quillary::api::generate
