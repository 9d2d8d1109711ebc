#include "screens/app.hpp"

#include <gtest/gtest.h>

#include "platform/ui/headless.hpp"
#include "src/screens/fixture.hpp"

namespace quillary::screens {
namespace {

using testing::ScreenHome;
namespace ui = platform::ui;

TEST(App, RemembersTheTabItOpensOn) {
  ScreenHome home;
  const auto site = home.site("a", testing::own_layout());
  const auto hides_tiktok = home.site("b", testing::own_layout("hidden_networks: [tiktok]\n"));
  struct Row {
    std::string folder;
    std::optional<std::string> stored;
    const char* shown;  // the highlighted tab
    const char* saved;  // last_tab afterwards
  };
  const Row rows[] = {
      {site, std::nullopt, "Blog", "blog"},
      {site, "Board", "Blog", "blog"},
      {site, "calendar", "Calendar", "calendar"},
      {hides_tiktok, "tiktok", "Blog", "tiktok"},
  };
  for (const auto& r : rows) {
    home.write_settings({.project_path = r.folder, .last_tab = r.stored});
    ui::Headless h;
    h.mount(App);
    EXPECT_EQ(h.find(".kestrum-tab.kestrum-on").text(), r.shown) << r.stored.value_or("(none)");
    EXPECT_EQ(home.saved().last_tab, r.saved) << r.stored.value_or("(none)");
  }
}

TEST(App, PickingATabSavesIt) {
  ScreenHome home;
  home.write_settings({.project_path = home.site("a", testing::own_layout())});
  ui::Headless h;
  h.mount(App);
  h.find_text(".kestrum-tab", "X").click();
  h.settle();
  EXPECT_EQ(home.saved().last_tab, "x");
  EXPECT_EQ(h.find(".kestrum-tab.kestrum-on").text(), "X");
}

TEST(App, NoSiteShowsTheSetupScreen) {
  ScreenHome home;
  ui::Headless h;
  h.mount(App);
  EXPECT_TRUE(h.find(".setup-screen").exists());
  EXPECT_FALSE(h.find(".layout").exists());
  EXPECT_NE(h.html().find("<style>"), std::string::npos);
}

TEST(App, ForgettingTheOnlySiteGoesBackToSetup) {
  ScreenHome home;
  home.write_settings({.project_path = home.site("a", testing::own_layout())});
  ui::Headless h;
  h.mount(App);
  ASSERT_TRUE(h.find(".layout").exists());
  h.find("select.site-switcher").change(":forget");
  h.settle();
  EXPECT_TRUE(h.find(".setup-screen").exists());
  EXPECT_FALSE(home.saved().project_path);
}

}  // namespace
}  // namespace quillary::screens
