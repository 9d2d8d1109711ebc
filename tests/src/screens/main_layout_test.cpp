/*
 * Checks the main window's layout in a headless UI: which tabs it shows, how the divider is
 * dragged, where the status text appears and what the header buttons do. Each test writes a site,
 * mounts MainLayout through a small holder and then acts in two ways, by firing events on elements
 * or by setting the cells in props, which the mounted layout shares. After a cell is set, settle
 * must run before the page is read. Site settings come from quillary.yaml and are read at
 * rendering, so a changed file shows only once something causes a render.
 */
#include "screens/main_layout.hpp"

#include <gtest/gtest.h>

#include "platform/ui/headless.hpp"
#include "src/screens/fixture.hpp"

namespace quillary::screens {
namespace {

using testing::ScreenHome;

// Settings go into the cell before mounting, so the first render already has the project. The UI
// is declared after props and is therefore destroyed before the cells it uses.
struct Layout {
  explicit Layout(state::AppConfig c) {
    props.site.settings = ui::Cell(std::move(c));
    h.mount(MainLayout, props);
  }
  std::vector<std::string> tabs() const {
    std::vector<std::string> out;
    for (const auto& t : h.find_all(".kestrum-tabs button")) out.push_back(t.text());
    return out;
  }
  MainLayoutProps props;
  ui::Headless h;
};

// With the blog off and all four networks hidden, only the two tabs that don't depend on them
// remain. No tab is chosen by the test, and the first one left is lit. The deploy element is gone
// too.
TEST(MainLayout, ASiteOfSocialPostsOnlyWithEveryNetworkHidden) {
  ScreenHome home;
  const auto site = home.site("a",
                              testing::own_layout("blog: false\nhidden_networks: [linkedin, x, instagram, tiktok]\n"));
  Layout l({.project_path = site});
  EXPECT_EQ(l.tabs(), (std::vector<std::string>{"Calendar", "Library"}));
  EXPECT_FALSE(l.h.find(".kestrum-deploy").exists());
  EXPECT_EQ(l.h.find(".kestrum-tab.kestrum-on").text(), "Calendar");
}

// Hiding the chosen tab makes the layout show Blog but leaves the tab cell at TikTok. Were the
// cell overwritten by the fallback, the choice would be lost when the network is shown again.
TEST(MainLayout, AHiddenTabComesBackWithoutAClick) {
  ScreenHome home;
  const auto site = home.site("a", testing::own_layout());
  Layout l({.project_path = site});
  l.props.tab.set(ContentMode::social(state::Channel::TikTok));
  l.h.settle();
  EXPECT_EQ(l.h.find(".kestrum-tab.kestrum-on").text(), "TikTok");

  test_support::write_file(site, "quillary.yaml", testing::own_layout("hidden_networks: [tiktok]\n"));
  l.props.settings_open.set(true);  // any change renders the layout, which reads the site settings again
  l.h.settle();
  EXPECT_EQ(l.h.find(".kestrum-tab.kestrum-on").text(), "Blog");
  EXPECT_EQ(l.props.tab.peek(), ContentMode::social(state::Channel::TikTok));

  test_support::write_file(site, "quillary.yaml", testing::own_layout());
  l.props.settings_open.set(false);
  l.h.settle();
  EXPECT_EQ(l.h.find(".kestrum-tab.kestrum-on").text(), "TikTok");
}

// A dragged width is rounded and kept between 200 and 640: 150 becomes 200, 700 becomes 640 and
// 312.5 becomes 313. The stored 900 shows that the limits apply to dragging and not to loading.
TEST(MainLayout, DraggingTheDividerSavesTheWidthOnRelease) {
  ScreenHome home;
  const auto site = home.site("a", testing::own_layout());
  struct Row {
    double x;
    const char* end;  // the event that ends the drag; a mousemove comes with the button up
    double width;
  };
  const Row rows[] = {
      {150, "mouseup", 200}, {700, "mouseleave", 640}, {312.5, "mouseup", 313}, {420, "mousemove", 420}};
  for (const auto& r : rows) {
    Layout l({.project_path = site, .left_panel_width = 900});  // a stored width is used unchanged
    EXPECT_EQ(l.h.find(".panels").attr("style"), "--left-width: 900px");
    // Without the drag flag a move does nothing.
    l.h.find(".panels").fire("mousemove", {{"x", 300}});
    EXPECT_EQ(l.h.find(".panels").attr("style"), "--left-width: 900px");

    l.h.find(".panel-resizer").fire("mousedown");
    EXPECT_TRUE(l.h.find(".panels").has_class("resizing"));
    l.h.find(".panels").fire("mousemove", {{"x", r.x}, {"buttons", 1}});
    EXPECT_EQ(home.saved().left_panel_width, std::nullopt) << "nothing is saved while moving";
    // The ending event carries x 600, which must be ignored: the width comes from the last move
    // made with the button down. In the fourth row a move with no button pressed ends the drag at
    // 420, for a release that happened outside the window.
    l.h.find(".panels").fire(r.end, {{"x", 600}, {"buttons", 0}});
    EXPECT_FALSE(l.h.find(".panels").has_class("resizing"));
    EXPECT_EQ(l.h.find(".panels").attr("style"), left_width_style(r.width));
    EXPECT_EQ(home.saved().left_panel_width, r.width) << r.x;
    EXPECT_EQ(l.props.site.settings.peek().left_panel_width, r.width);
    // Clears the saved width, or the next row's check that nothing is saved while moving would
    // find this row's value.
    home.write_settings({});
  }
}

// The blog and board tabs have a notice of their own, and the calendar and library use the status
// bar. Searching again from one character after the first match catches a tab that shows the text
// in both places.
TEST(MainLayout, TheStatusTextShowsOnceOnEveryTab) {
  ScreenHome home;
  const auto site = home.site("a", testing::own_layout());
  state::SocialPost due;
  due.channel = state::Channel::LinkedIn;
  due.topic = "Launch";
  due.path = site + "/content/en/linkedin/launch.md";
  due.publish_at = "2020-01-01T08:00";
  state::ProjectPosts posts;
  posts.languages = {"en"};
  posts.social_shelves[state::Channel::LinkedIn]["en"].unpublished = {due};
  Layout l({.project_path = site});
  l.props.site.posts.set(posts);
  const std::string text = "Time to post on LinkedIn: Launch. Post now is in its preview.";
  ASSERT_TRUE(l.h.run_until([&] { return l.h.html().find(text) != std::string::npos; }));
  struct Row {
    ContentMode tab;
    const char* where;  // the element that shows it
  };
  const Row rows[] = {{ContentMode::blog(), ".list-notice"},
                      {ContentMode::board(), ".board-notice"},
                      {ContentMode::calendar(), ".status-bar"},
                      {ContentMode::library(), ".status-bar"}};
  for (const auto& r : rows) {
    l.props.tab.set(r.tab);
    l.h.settle();
    const auto html = l.h.html();
    const auto first = html.find(text);
    ASSERT_NE(first, std::string::npos) << r.where;
    EXPECT_EQ(html.find(text, first + 1), std::string::npos) << "shown twice with " << r.where;
    EXPECT_EQ(l.h.find(r.where).text(), text) << r.where;
  }
}

// A known region gives the badge its display name, europe becoming Europe, and an unknown one such
// as mars falls back to tovu. The second click comes while the dialog is open, so a badge that
// toggled would close it.
TEST(MainLayout, HeaderAndToolbarButtons) {
  ScreenHome home;
  home.write_settings({});
  Layout l({.project_path = home.site("a", testing::own_layout()), .provider = {.region = "europe"}});
  EXPECT_EQ(l.h.find(".kestrum-model").attr("aria-label"), "Europe");
  l.h.find(".kestrum-model").click();
  EXPECT_TRUE(l.props.settings_open.peek());
  l.h.find(".kestrum-model").click();
  EXPECT_TRUE(l.props.settings_open.peek()) << "the badge only opens the dialog";
  EXPECT_TRUE(l.h.find(".modal").exists());
  l.h.find(".modal-close").click();
  EXPECT_FALSE(l.props.settings_open.peek());

  Layout unknown({.project_path = home.site("a", testing::own_layout()), .provider = {.region = "mars"}});
  EXPECT_EQ(unknown.h.find(".kestrum-model").attr("aria-label"), "tovu");

  l.h.find("button[title=Turn a finished video or audio recording into clips, slides, posts and a blog draft]").click();
  EXPECT_TRUE(l.h.find_text(".modal-head h2", "Repurpose a recording").exists());
}

// Mounting alone leaves the posts cell empty; the click fills it from disk.
TEST(MainLayout, ReloadReadsThePostsAgain) {
  ScreenHome home;
  const auto site = home.site("a", testing::own_layout());
  Layout l({.project_path = site});
  EXPECT_TRUE(l.props.site.posts.peek().languages.empty());
  l.h.find("button[title=Read the posts from disk again]").click();
  const auto shelf = state::ProjectPosts::blog(l.props.site.posts.peek(), "en");
  ASSERT_EQ(shelf.unpublished.size(), 1u);
  EXPECT_EQ(shelf.unpublished[0].title, "First");
}

}  // namespace
}  // namespace quillary::screens
