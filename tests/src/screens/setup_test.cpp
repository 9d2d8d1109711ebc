/*
 * Drives the screen where a site is chosen: from the recent list, through the folder picker, or by
 * making a folder for social posts. A ScreenHome comes first in each test and supplies the folders
 * and the settings file; Shown then mounts the screen on top. The picker's answer is put into
 * services().folder before the click, and leaving it unset acts as a cancel. Results are checked
 * in the saved file and in the settings cell.
 */
#include "screens/setup.hpp"

#include <gtest/gtest.h>

#include "platform/ui/headless.hpp"
#include "src/screens/fixture.hpp"
#include "state/config.hpp"

namespace quillary::screens {
namespace {

using testing::ScreenHome;

// The settings cell is filled before the mount, so the first render already sees it. Tests peek at
// site after a click to see what the screen changed. The page is declared last and so is destroyed
// before the cells it uses.
struct Shown {
  explicit Shown(state::AppConfig c = {}) {
    site.settings = ui::Cell(std::move(c));
    h.mount(SetupScreen, SetupScreenProps{site});
  }
  SiteCells site;
  ui::Headless h;
};

TEST(SetupScreen, OffersOnlyRecentSitesThatExist) {
  ScreenHome home;
  {
    Shown first;
    EXPECT_FALSE(first.h.find(".setup-sites").exists());
    EXPECT_EQ(first.h.find("button.btn-link").text(), "…in another folder");
    EXPECT_EQ(first.h.find("button.btn-small").attr("title"),
              "Makes " + (home.documents() / "Quillary").string() + " if it isn't there");
  }
  // The quotes keep the blanks in the YAML value, so the expected "My blog" shows that the screen
  // trims the name.
  const auto a = home.site("a", "site_name: '  My blog '\n");
  // Two recent paths go in, but "gone" was not created, so one button is left.
  Shown s({.recent_projects = {(home.root() / "gone").string(), a}});
  ASSERT_EQ(s.h.find_all(".setup-sites button.setup-site").size(), 1u);
  EXPECT_EQ(s.h.find(".setup-site-name").text(), "My blog");
  EXPECT_EQ(s.h.find(".setup-site-path").text(), a);

  s.h.find("button.setup-site").click();
  EXPECT_EQ(home.saved().project_path, a);
  EXPECT_EQ(home.saved().recent_projects.front(), a);
}

TEST(SetupScreen, OpensAChosenFolderAndIgnoresACancel) {
  ScreenHome home;
  Shown s;
  // No folder has been set, so the picker returns nothing. It was still opened, as the recorded
  // call shows, and the project path must stay unset.
  s.h.find("button.btn-primary").click();
  s.h.settle();
  EXPECT_EQ(s.h.services().calls.back(), "pick_folder: Select blog project folder");
  EXPECT_FALSE(s.site.settings.peek().project_path);

  // A folder with no settings file in it is accepted as a site.
  const auto empty = home.root() / "empty";
  std::filesystem::create_directories(empty);
  s.h.services().folder = empty;
  s.h.find("button.btn-primary").click();
  s.h.settle();
  EXPECT_EQ(home.saved().project_path, empty.string());
  EXPECT_EQ(s.site.settings.peek().project_path, empty.string());
}

// The blocks share one home and build on each other: the second uses the folder that the first
// one's click created.
TEST(SetupScreen, SocialPostsFolders) {
  ScreenHome home;
  {
    Shown s;
    s.h.find("button.btn-small").click();
    const auto folder = home.documents() / "Quillary";
    EXPECT_EQ(home.saved().project_path, folder.string());
    EXPECT_FALSE(state::ProjectConfig::load(folder).blog);
  }
  {
    // An existing folder with settings is opened as it is.
    const auto folder = home.documents() / "Quillary";
    // The blog is switched on here because a newly made folder gets it switched off. Had the click
    // written fresh settings, the text would differ.
    test_support::write_file(folder, "quillary.yaml", testing::own_layout("blog: true\n"));
    const auto before = test_support::read_file(folder / "quillary.yaml");
    Shown s;
    s.h.find("button.btn-small").click();
    EXPECT_EQ(test_support::read_file(folder / "quillary.yaml"), before);
  }
  {
    // A file in the way: the message names the folder; only the last failure shows.
    test_support::write_file(home.root(), "blocked", "a file");
    Shown s;
    s.h.services().folder = home.root() / "blocked" / "one";
    s.h.find("button.btn-link").click();
    s.h.settle();
    EXPECT_EQ(s.h.services().calls.back(), "pick_folder: Pick a folder for your social posts");
    s.h.services().folder = home.root() / "blocked" / "two";
    s.h.find("button.btn-link").click();
    s.h.settle();
    ASSERT_EQ(s.h.find_all("p.status-msg").size(), 1u);
    EXPECT_EQ(s.h.find("p.status-msg").text(),
              "Couldn't make " + (home.root() / "blocked" / "two").string() + ": Not a directory");
    EXPECT_FALSE(s.site.settings.peek().project_path);
  }
}

}  // namespace
}  // namespace quillary::screens
