/*
 * Mounts the header, the model badge and the toolbar, and checks their markup, the order of their
 * parts and their click callbacks. The header takes the app's name and version from the current
 * app record and the site's address from the environment, so WithApp is created before the page is
 * mounted. One test clears the record to show the titles with an empty name. Outer and
 * CountingHeader wrap the header to count how often it renders when only its parent changes.
 */
#include "kestrum/ui/header.hpp"

#include <gtest/gtest.h>
#include <kestrum/app.hpp>

#include "platform/ui/headless.hpp"
#include "support/scoped_env.hpp"

namespace kestrum::ui::header {
namespace {

namespace ui = platform::ui;

// The app record and the maker's site for one test.
struct WithApp {
  test_support::ScopedEnv site{"ORVENDEL_WEBSITE_URL", "https://maker.test"};
  kestrum::app::ScopedRecord app{kestrum::app::App{
      .id = "quillary", .name = "Quillary", .version = "0.1.61", .data_key = "scrivanto", .http = nullptr}};
};

TEST(Header, SettingsButtonCallsBackOnce) {
  WithApp app;
  int settings = 0;
  ui::Headless h;
  h.mount(Header, HeaderProps{.on_settings = [&] { ++settings; }});
  auto gear = h.find("header.kestrum-header .kestrum-right button.kestrum-btn.kestrum-icon");
  ASSERT_TRUE(gear);
  EXPECT_EQ(gear.attr("title"), "Settings");
  EXPECT_EQ(gear.attr("aria-label"), "Settings");
  EXPECT_NE(gear.html().find("d=\"M12 15a3 3 0 100-6 3 3 0 000 6z\""), std::string::npos);
  EXPECT_TRUE(gear.click());
  EXPECT_EQ(settings, 1);
  EXPECT_FALSE(h.find_text("button", "MCP"));   // no on_mcp, no button
  EXPECT_EQ(h.html().rfind("<style>", 0), 0u);  // the stylesheet comes first
}

TEST(Header, BadgeTakesTheSettingsButtonsPlaceAndMcpAndTrailingFollow) {
  WithApp app;
  int mcp = 0;
  ui::Headless h;
  // A badge and on_settings are given together: the badge wins, and the callback fails the test if
  // anything calls it.
  h.mount(Header, HeaderProps{.badge = ui::span({ui::id("badge")}, "B"),
                              .on_settings = [] { FAIL() << "no settings button with a badge"; },
                              .on_mcp = ui::Callback<>([&] { ++mcp; }),
                              .trailing = ui::span({ui::id("tail")}, "T")});
  EXPECT_FALSE(h.find("button[title=Settings]"));
  auto right = h.find(".kestrum-right").html();
  // Gives a text's offset in the markup of the right-hand group, so a smaller number means further
  // to the left on the page.
  auto at = [&](const char* s) { return right.find(s); };
  EXPECT_LT(at("id=\"badge\""), at(">MCP<"));
  EXPECT_LT(at(">MCP<"), at(">Feedback<"));
  EXPECT_LT(at(">Feedback<"), at("id=\"tail\""));
  auto mcp_button = h.find_text("button.kestrum-btn", "MCP");
  EXPECT_EQ(mcp_button.attr("title"), "Use Quillary from Claude Desktop or Claude Code");
  mcp_button.click();
  EXPECT_EQ(mcp, 1);
  auto link = h.find("a.kestrum-btn");
  // Joins the address set by WithApp with the record's name and version, here `app=Quillary` and
  // `v=0.1.61`.
  EXPECT_EQ(link.attr("href"), "https://maker.test/en/contact?service=tools&app=Quillary&v=0.1.61");
  EXPECT_EQ(link.attr("target"), "_blank");
  EXPECT_EQ(link.attr("title"), "Ideas, bugs, questions: send them to the person who makes Quillary");
}

TEST(Header, TitlesNameAnEmptyAppBeforeInit) {
  kestrum::app::ScopedRecord none(std::nullopt);
  ui::Headless h;
  h.mount(Header, HeaderProps{.on_mcp = ui::Callback<>([] {})});
  // The name is empty, so the spaces on either side of it meet, which gives two in a row.
  EXPECT_EQ(h.find_text("button", "MCP").attr("title"), "Use  from Claude Desktop or Claude Code");
  EXPECT_EQ(h.find("a").attr("title"), "Ideas, bugs, questions: send them to the person who makes ");
}

TEST(ModelBadge, TitleAriaLabelAndFlag) {
  // A missing region and an unknown one both give the grey flag; a known one is told by a colour
  // of its own.
  struct Case {
    std::optional<std::string> region;
    const char* fill;
  } cases[] = {{std::nullopt, "#888"}, {"mars", "#888"}, {"europe", "#003399"}};
  for (const auto& c : cases) {
    int clicks = 0;
    ui::Headless h;
    h.mount(ModelBadge, ModelBadgeProps{.label = "L", .region = c.region, .title = "T", .onclick = [&] { ++clicks; }});
    auto b = h.find("button.kestrum-btn.kestrum-icon.kestrum-model");
    // The tooltip joins label and title with a dash, while aria-label carries the label alone: the
    // button has no visible text, so a screen reader depends on it.
    EXPECT_EQ(b.attr("title"), "L \u2014 T");
    EXPECT_EQ(b.attr("aria-label"), "L");
    EXPECT_EQ(b.text(), "");  // the label is not shown
    EXPECT_NE(b.html().find(std::string("fill=\"") + c.fill + "\""), std::string::npos);
    b.click();
    EXPECT_EQ(clicks, 1);
  }
}

TEST(Toolbar, StylesheetThenItsChildren) {
  ui::Headless h;
  h.mount(Toolbar, ToolbarProps{ui::span({ui::cls("kestrum-spacer")})});
  // The toolbar brings the common stylesheet as well as its own, so it is styled on a page without
  // a header.
  EXPECT_EQ(h.html(), std::string("<style>") + STYLESHEET + "</style><style>" + TOOLBAR_STYLESHEET +
                          "</style><div class=\"kestrum-toolbar\"><span class=\"kestrum-spacer\"></span></div>");
}

// Render functions are plain functions, so the count lives outside them, and the test resets it
// before mounting.
int header_renders = 0;
struct OuterProps {
  ui::Cell<int> unrelated;
  ui::Callback<> settings;
  bool operator==(const OuterProps&) const = default;
};
ui::Element CountingHeader(ui::Scope& s, const HeaderProps& p) {
  ++header_renders;
  return Header(s, p);
}
// Reading `unrelated` here ties Outer's render to that cell. Each render builds new HeaderProps,
// which compare equal to the last ones because only `settings` goes into them.
ui::Element Outer(ui::Scope&, const OuterProps& p) {
  return ui::div({}, std::to_string(p.unrelated.get()),
                 ui::component(CountingHeader, HeaderProps{.on_settings = p.settings}));
}

TEST(Header, EqualPropertiesDoNotRenderAgain) {
  header_renders = 0;
  ui::Cell<int> unrelated(0);
  ui::Headless h;
  h.mount(Outer, OuterProps{unrelated, ui::Callback<>([] {})});
  unrelated.set(1);
  h.settle();
  EXPECT_EQ(header_renders, 1);  // same callback object, no badge: nothing changed for the header
}

}  // namespace
}  // namespace kestrum::ui::header
