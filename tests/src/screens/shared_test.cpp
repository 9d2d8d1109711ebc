/*
 * Checks small helpers that screens share: choosing the language to show, shortening dates,
 * turning Markdown into HTML, and the language tabs. The first three are plain functions tested by
 * value; the tabs are mounted on a headless page and write the choice into a cell.
 */
#include "screens/shared.hpp"

#include <gtest/gtest.h>

#include "platform/rt/spawn.hpp"
#include "platform/ui/headless.hpp"

namespace quillary::screens {
namespace {

namespace ui = platform::ui;

// The match is exact: "FR" against {en, fr} is not found and falls back to the first, "en". With
// an empty list the answer is "en" even when "fr" was wanted.
TEST(ShownLang, WantedWhenListedElseFirstElseEn) {
  struct Case {
    const char* wanted;
    std::vector<std::string> languages;
    const char* want;
  };
  const Case cases[] = {
      {"fr", {}, "en"},
      {"fr", {"en", "fr"}, "fr"},
      {"FR", {"en", "fr"}, "en"},
      {"", {"es"}, "es"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_lang(c.wanted, c.languages), c.want) << c.wanted;
}

// A bare date counts as midnight and seconds are dropped. Text that isn't understood, including a
// time with a zone offset, comes back untouched with its blanks.
TEST(WhenLabel, ShortLabelOrTheTextAsWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"2025-03-07T09:05", "Mar 7, 09:05"},
      {"2025-03-07", "Mar 7, 00:00"},
      {"  2025-12-24 18:30 ", "Dec 24, 18:30"},
      {"2025-12-24T18:30:00", "Dec 24, 18:30"},
      {"2025-12-24T18:30:00+01:00", "2025-12-24T18:30:00+01:00"},
      {" next week ", " next week "},
      {"", ""},
  };
  for (auto [text, want] : cases) EXPECT_EQ(when_label(text), want) << text;
}

TEST(MdToHtml, RendersTheBodyWithTablesAndStrikethrough) {
  // The front matter is cut off before rendering, so a post without a body gives an empty text and
  // not a rule or a heading.
  EXPECT_EQ(md_to_html("---\ntitle: x\n---\n"), "");
  EXPECT_EQ(md_to_html("# Whole\n"), "<h1>Whole</h1>\n");
  auto html = md_to_html("---\ntitle: x\n---\n| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~\n");
  EXPECT_NE(html.find("<table>"), std::string::npos) << html;
  EXPECT_NE(html.find("<del>gone</del>"), std::string::npos) << html;
}

TEST(LangTabs, OneTabPerLanguageAndAClickChoosesIt) {
  // With fewer than two languages there is nothing to choose, so no markup is rendered at all.
  for (const std::vector<std::string>& few : {std::vector<std::string>{}, std::vector<std::string>{"en"}}) {
    ui::Headless h;
    h.mount(LangTabs, LangTabsProps{few, ui::Cell<std::string>("en")});
    EXPECT_EQ(h.html(), "");
  }
  // "fr" is not among the tabs, so the first one is shown as active.
  ui::Cell<std::string> chosen("fr");
  ui::Headless h;
  h.mount(LangTabs, LangTabsProps{{"en", "de"}, chosen});
  EXPECT_EQ(h.html(),
            "<div class=\"lang-tabs\"><button class=\"tab active\">EN</button>"
            "<button class=\"tab\">DE</button></div>");
  ASSERT_TRUE(h.find_text("button", "DE").click());
  EXPECT_EQ(chosen.peek(), "de");
  // The click sets the cell at once, but the active class moves only when the page has rendered
  // again.
  h.settle();
  EXPECT_TRUE(h.find_text("button", "DE").has_class("active"));
}

}  // namespace
}  // namespace quillary::screens
