/*
 * Checks switching between sites: change_site updates the open site and the recent list,
 * site_options builds the entries of the switcher, and SiteSwitcher ties both to a select box and
 * the folder picker. A change lets the editor flush first, then merges with the settings file,
 * saves, clears the selected post and the editor, and reads the new site's posts. The tests
 * compare the saved file with the cells, since both must agree afterwards.
 */
#include "screens/site.hpp"

#include <gtest/gtest.h>

#include "platform/ui/headless.hpp"
#include "screens/services.hpp"
#include "src/screens/fixture.hpp"

namespace quillary::screens {
namespace {

using testing::ScreenHome;

// The language and the status start with text in them, so a test can tell that a switch emptied
// them.
struct Cells {
  explicit Cells(state::AppConfig c) { site.settings = ui::Cell(std::move(c)); }
  SiteCells site;
  ui::Cell<std::string> lang{std::string("fr")};
  ui::Cell<std::string> status{std::string("old message")};
};

// Turns a list into one string, so a single comparison checks both content and order and a failure
// prints both lists.
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

TEST(ChangeSite, OpenAndForgetKeepTheRecentListAndSaveIt) {
  ScreenHome home;
  const auto a = home.site("a"), b = home.site("b"), c = home.site("c");
  const auto gone = (home.root() / "gone").string();

  // "before" fills both the file and the cells; "open" and "recent" are expected in both places,
  // with nullopt for no open site.
  struct Row {
    const char* name;
    state::AppConfig before;
    SiteChange change;
    std::optional<std::string> open;
    std::string recent;
  };
  // In the first row A is open but missing from the list {c}. Opening B first puts A ahead of C,
  // then B in front, giving b, a, c; otherwise A could not be reached again. Opening a listed site
  // moves it to the front without a duplicate. Forgetting the open site opens the next one in the
  // list.
  const Row rows[] = {
      {"open B while A is open and not recent",
       {.project_path = a, .recent_projects = {c}},
       SiteChange::open(b),
       b,
       joined({b, a, c})},
      {"open A again from the list",
       {.project_path = b, .recent_projects = {b, a, c}},
       SiteChange::open(a),
       a,
       joined({a, b, c})},
      {"forget the open site opens the next",
       {.project_path = a, .recent_projects = {a, b, c}},
       SiteChange::forget(a),
       b,
       joined({b, c})},
      {"forget a vanished open site",
       {.project_path = gone, .recent_projects = {gone, b, c}},
       SiteChange::forget(gone),
       b,
       joined({b, c})},
      {"forget the last site leaves none",
       {.project_path = a, .recent_projects = {a}},
       SiteChange::forget(a),
       std::nullopt,
       ""},
      {"forget a site that is not open",
       {.project_path = a, .recent_projects = {a, b}},
       SiteChange::forget(b),
       a,
       joined({a})},
  };
  for (const auto& r : rows) {
    home.write_settings(r.before);  // the window started from what the file holds
    Cells cells(r.before);
    // Post and editor belong to the old site. They are set here so the checks below can see them
    // cleared, even when the change leaves the same site open.
    cells.site.selected.set(state::Post{.title = "old"});
    cells.site.editor.set(true);
    change_site(cells.site, r.change);
    EXPECT_EQ(cells.site.settings.peek().project_path, r.open) << r.name;
    EXPECT_EQ(joined(home.saved().recent_projects), r.recent) << r.name;
    EXPECT_EQ(home.saved().project_path, r.open) << r.name;
    EXPECT_FALSE(cells.site.selected.peek()) << r.name;
    EXPECT_FALSE(cells.site.editor.peek()) << r.name;
    // Without a loader the posts are read at once: the open site's, or none.
    EXPECT_EQ(cells.site.posts.peek().languages.empty(), !r.open) << r.name;
  }
}

// The file is read again on each change, so lists from two windows merge. This window holds {a, b}
// and the file {c, a, b}. Opening D gives d, a, b, c: the new site, this window's order, then what
// only the file had. Forgetting B must also remove it from the file's list, or the merge would
// bring it back.
TEST(ChangeSite, SitesAnotherWindowAddedStayAndAForgottenOneGoes) {
  ScreenHome home;
  const auto a = home.site("a"), b = home.site("b"), c = home.site("c"), d = home.site("d");
  Cells cells({.project_path = a, .recent_projects = {a, b}});
  home.write_settings({.project_path = c, .recent_projects = {c, a, b}});  // another window opened C
  change_site(cells.site, SiteChange::open(d));
  EXPECT_EQ(joined(home.saved().recent_projects), joined({d, a, b, c}));
  EXPECT_EQ(home.saved().project_path, d);
  change_site(cells.site, SiteChange::forget(b));
  EXPECT_EQ(joined(home.saved().recent_projects), joined({d, a, c}));
  EXPECT_EQ(joined(cells.site.settings.peek().recent_projects), joined({d, a, c}));
}

TEST(ChangeSite, TheThirteenthSiteDropsTheOldest) {
  ScreenHome home;
  state::AppConfig c;
  // Twelve sites, s0 to s11, fill the list. Opening one more pushes out s11, so the last entry
  // left is s10, at index 10.
  for (int i = 0; i < 12; ++i) c.recent_projects.push_back(home.site("s" + std::to_string(i)));
  c.project_path = c.recent_projects.front();
  Cells cells(c);
  change_site(cells.site, SiteChange::open(home.site("new")));
  ASSERT_EQ(home.saved().recent_projects.size(), 12u);
  EXPECT_EQ(home.saved().recent_projects.front(), home.site("new"));
  EXPECT_EQ(home.saved().recent_projects.back(), c.recent_projects[10]);
}

TEST(ChangeSite, FlushesTheEditorFirst) {
  ScreenHome home;
  Cells cells({.project_path = home.site("a")});
  cells.site.selected.set(state::Post{.title = "being edited"});
  std::optional<std::string> flushed_with;
  // The callback notes the selected post at the moment it runs. If change_site cleared the
  // selection before flushing, it would record "none" and the edited text would have no post to go
  // to.
  EditorFlush flush([&] { flushed_with = cells.site.selected.peek() ? cells.site.selected.peek()->title : "none"; });
  change_site(cells.site, SiteChange::open(home.site("b")));
  EXPECT_EQ(flushed_with, "being edited");
}

TEST(SiteOptions, ForgetOnlyWithTwoSites) {
  ScreenHome home;
  const auto a = home.site("a"), b = home.site("b");
  // The open site is offered although the recent list is empty. One site plus the entry for
  // opening a folder makes 2; with two sites the entry for forgetting joins them, which makes 4.
  auto one = site_options({.project_path = a});
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0], (SiteOption{a, "a", true}));
  EXPECT_EQ(one[1].value, kOpenValue);
  auto two = site_options({.project_path = a, .recent_projects = {b}});
  ASSERT_EQ(two.size(), 4u);
  EXPECT_EQ(two[1], (SiteOption{b, "b", false}));
  EXPECT_EQ(two[3], (SiteOption{kForgetValue, "Remove this site from the list", false}));
  // A vanished open site is not offered, so nothing is marked.
  for (const auto& o : site_options({.project_path = (home.root() / "gone").string(), .recent_projects = {a, b}}))
    EXPECT_FALSE(o.selected);
}

TEST(SiteSwitcher, PicksSitesAndFolders) {
  ScreenHome home;
  const auto a = home.site("a"), b = home.site("b");
  // The open site is not in the recent list here, so the switcher has to add it itself.
  Cells cells({.project_path = a, .recent_projects = {b}});
  ui::Headless h;
  h.mount(SiteSwitcher, SiteSwitcherProps{cells.site, cells.lang, cells.status});
  EXPECT_EQ(h.find("select.site-switcher").attr("title"), a);
  EXPECT_TRUE(h.find("option[selected]").exists());
  EXPECT_EQ(h.find("option[selected]").attr("value"), a);

  h.find("select.site-switcher").change(b);
  h.settle();
  EXPECT_EQ(home.saved().project_path, b);
  // A language chosen for the old site may not exist in the new one, and the old message no longer
  // applies, so both are emptied.
  EXPECT_EQ(cells.lang.peek(), "");
  EXPECT_EQ(cells.status.peek(), "");
  EXPECT_EQ(h.find("option[selected]").attr("value"), b);

  // Cancelled picker: nothing changes, the list is built again.
  cells.status.set("kept");
  // Opening and forgetting are entries of the same select box, so a browser would leave the box on
  // the entry just picked. Rebuilding the list after a cancel marks the open site again.
  h.find("select.site-switcher").change(kOpenValue);
  h.settle();
  EXPECT_EQ(h.services().calls.back(), "pick_folder: Open a site's folder");
  EXPECT_EQ(home.saved().project_path, b);
  EXPECT_EQ(cells.status.peek(), "kept");
  EXPECT_EQ(h.find("option[selected]").attr("value"), b);

  const auto c = home.site("c");
  h.services().folder = c;
  h.find("select.site-switcher").change(kOpenValue);
  h.settle();
  EXPECT_EQ(home.saved().project_path, c);
  EXPECT_EQ(joined(home.saved().recent_projects), joined({c, b, a}));

  // Forgetting acts on the open site, C, so B, the next in the list, is opened.
  h.find("select.site-switcher").change(kForgetValue);
  h.settle();
  EXPECT_EQ(home.saved().project_path, b);
  EXPECT_EQ(joined(home.saved().recent_projects), joined({b, a}));
}

}  // namespace
}  // namespace quillary::screens
