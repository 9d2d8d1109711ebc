/*
 * Runs the whole App without a display and checks what it keeps in the saved settings. Each test
 * writes settings through a ScreenHome, mounts App in a ui::Headless, acts on elements found by
 * selector, and reads the settings back with home.saved(). Because windows share the stored
 * settings but hold their own state, the longest test mounts two at once and checks that neither
 * undoes what the other saved.
 */
#include "screens/app.hpp"

#include <gtest/gtest.h>

#include "platform/secrets.hpp"
#include "platform/ui/headless.hpp"
#include "state/accounts_store.hpp"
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
  // A missing or unknown value falls back to Blog and is overwritten; "Board" fails because the
  // stored ids are lower case. A network hidden by the site also shows Blog, but its id stays
  // stored.
  const Row rows[] = {
      {site, std::nullopt, "Blog", "blog"},
      {site, "Board", "Blog", "blog"},
      {site, "calendar", "Calendar", "calendar"},
      {hides_tiktok, "tiktok", "Blog", "tiktok"},
  };
  for (const auto& r : rows) {
    // The settings must be written before App is mounted, since the test is about the tab it opens
    // on.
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
  // The stored value is the tab's id, not the label "X" shown on it.
  EXPECT_EQ(home.saved().last_tab, "x");
  EXPECT_EQ(h.find(".kestrum-tab.kestrum-on").text(), "X");
}

TEST(App, TwoWindowsKeepEachOthersSettings) {
  ScreenHome home;
  auto memory = std::make_unique<platform::secrets::MemoryStore>();
  // Ownership passes to set_secret_store on the next line, so this plain pointer is how the test
  // still looks inside the store. It must not be used after the store is replaced at the end.
  auto* store = memory.get();
  state::set_secret_store(std::move(memory));
  const auto site = home.site("a", testing::own_layout());
  const auto other = home.site("b", testing::own_layout());
  home.write_settings({.project_path = site});
  ui::Headless first, second;
  // Both windows are mounted before anything is saved, so the second starts from settings without
  // the account.
  first.mount(App);
  second.mount(App);

  // The account is saved in the first window.
  first.find(".kestrum-model").click();
  ASSERT_TRUE(first.find("[name=mastodon_instance]").input("mastodon.social"));
  ASSERT_TRUE(first.find("[name=mastodon_token]").input("tok-1"));
  first.find_text(".modal-footer button", "Save").click();
  // The save is waited for here, as the second window must act on settings that already hold the
  // account.
  ASSERT_TRUE(first.run_until([&] { return first.find(".settings-saved").exists(); }));
  EXPECT_EQ(first.find(".settings-saved").text(), "Saved ✓");

  // The second still holds the settings as they were when it started: its tab, its width and its site list
  // change only what they change.
  second.find_text(".kestrum-tab", "X").click();
  second.settle();
  // A double click on the resizer changes the panel width, a second kind of setting saved from the
  // older state.
  second.find(".panel-resizer").fire("dblclick");
  second.settle();
  auto saved = home.saved();
  // All of these must hold together. Writing back the second window's whole copy would keep the
  // tab but wipe the account.
  EXPECT_EQ(saved.last_tab, "x");
  EXPECT_EQ(saved.crosspost.mastodon_instance, "mastodon.social");
  EXPECT_EQ(saved.crosspost.mastodon_token, "tok-1");
  EXPECT_EQ(store->values["mastodon_token"], "tok-1");

  // A region saved in the second window leaves the first window's account and secret as they are.
  second.find(".kestrum-model").click();
  // The form is waited for before typing, since the field has to exist first.
  ASSERT_TRUE(second.run_until([&] { return second.find("[name=bluesky_handle]").exists(); }));
  ASSERT_TRUE(second.find("[name=bluesky_handle]").input("me.bsky.social"));
  second.find_text(".modal-footer button", "Save").click();
  ASSERT_TRUE(second.run_until([&] { return second.find(".settings-saved").exists(); }));
  saved = home.saved();
  EXPECT_EQ(saved.crosspost.bluesky_handle, "me.bsky.social");
  EXPECT_EQ(saved.crosspost.mastodon_instance, "mastodon.social");
  EXPECT_EQ(store->values["mastodon_token"], "tok-1");

  // A site opened in one window stays in the list when the other window picks a tab.
  state::AppConfig opened = home.saved();
  // The site is opened on a copy, and then just the two fields it concerns are carried over inside
  // update, which leaves the rest of the stored settings alone.
  state::AppConfig::open_project(opened, other);
  ASSERT_TRUE(state::AppConfig::update([&](state::AppConfig& c) {
    c.project_path = opened.project_path;
    c.recent_projects = opened.recent_projects;
  }));
  // The settings dialog has been open in the first window since its save, so it is closed before
  // the tab is picked.
  first.find(".modal-close").click();
  first.find_text(".kestrum-tab", "Board").click();
  first.settle();
  saved = home.saved();
  EXPECT_EQ(saved.last_tab, "board");
  EXPECT_EQ(saved.project_path, other);
  // The most recently opened site comes first, and the earlier one stays in the list.
  EXPECT_EQ(saved.recent_projects, (std::vector<std::string>{other, site}));
  EXPECT_EQ(saved.crosspost.bluesky_handle, "me.bsky.social");

  // Both windows go before the store is removed, so no mounted App is left without the one it was
  // using.
  first.unmount();
  second.unmount();
  state::set_secret_store(nullptr);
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
  // ":forget" is an entry in the site list that acts as a command instead of naming a folder.
  h.find("select.site-switcher").change(":forget");
  h.settle();
  EXPECT_TRUE(h.find(".setup-screen").exists());
  // The path is cleared in the stored settings too, so the next start would also find no site.
  EXPECT_FALSE(home.saved().project_path);
}

}  // namespace
}  // namespace quillary::screens
