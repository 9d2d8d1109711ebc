// The program's own root in the real window, driven with real pointer and key events: the setup screen, sites
// chosen through the folder picker, switched and forgotten, the divider and the deploy control, each checked on
// the files on disk. Screenshots go to the build folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <tuple>

#include "platform/ui/headless.hpp"
#include "state/app_config.hpp"
#include "state/config.hpp"
#include "support/app_window.hpp"
#include "support/e2e.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/xinput.hpp"
#include "quillary/build_info.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace stdfs = std::filesystem;
using quillary::state::AppConfig;
using quillary::state::ProjectConfig;

class ScreensWindow : public test_support::AppWindowTest {
 protected:
  void SetUp() override {
    for (auto [site, name, posts] : {std::tuple{site_a(), "Alpha", 40}, std::tuple{site_b(), "Beta", 12}}) {
      test_support::generate_site(site, {.posts = static_cast<size_t>(posts)});
      auto yaml = test_support::read_file(site / "quillary.yaml");
      yaml.replace(yaml.find("Generated"), 9, name);
      test_support::write_file(site, "quillary.yaml", yaml);
    }
    open_app();
  }

  stdfs::path site_a() const { return dir_.path() / "alpha"; }
  stdfs::path site_b() const { return dir_.path() / "beta"; }
  std::string open_site() const { return AppConfig::load().project_path.value_or(""); }
  std::vector<std::string> recent() const { return AppConfig::load().recent_projects; }

  // Both looks, as the theme sets them.
  void screenshots(const std::string& name) { d_->screenshots(name); }
  // The pointer moved a few pixels down from the drop mark, the button up.
  void nudge() {
    auto at = d_->centre("#drop-mark");
    ASSERT_TRUE(at);
    test_support::xinput::move(at->first, at->second + 4);
    d_->pump(std::chrono::milliseconds(150));
  }
  bool wait_text(const std::string& selector, const std::string& want, std::chrono::milliseconds t = 10s) {
    return d_->wait_until([&] { return d_->text(selector) == want; }, t);
  }
};

TEST_F(ScreensWindow, SitesAreChosenSwitchedAndForgotten) {
  auto& d = *d_;
  ASSERT_TRUE(d.wait_for(".setup-card"));
  EXPECT_EQ(d.text(".setup-card h1"), "Quillary");
  screenshots("setup");

  // A cancelled picker changes nothing.
  ASSERT_TRUE(d.click(".setup-card > .btn-primary"));
  d.pump(300ms);
  EXPECT_EQ(services_.calls, std::vector<std::string>{"pick_folder: Select blog project folder"});
  EXPECT_TRUE(d.wait_for(".setup-card"));
  EXPECT_EQ(open_site(), "");

  services_.folder = site_a();
  ASSERT_TRUE(d.click(".setup-card > .btn-primary"));
  ASSERT_TRUE(d.wait_for(".layout .kestrum-tabs"));
  EXPECT_EQ(open_site(), site_a().string());
  EXPECT_EQ(recent(), std::vector<std::string>{site_a().string()});
  EXPECT_EQ(d.text(".kestrum-tab.kestrum-on"), "Blog");
  ASSERT_TRUE(d.wait_for(".post-item"));

  // "Open another site…" asks for a folder and opens it.
  services_.folder = site_b();
  ASSERT_TRUE(d.choose("select.site-switcher", "Open another site…"));
  ASSERT_TRUE(d.wait_until([&] { return open_site() == site_b().string(); }));
  EXPECT_EQ(services_.calls.back(), "pick_folder: Open a site's folder");
  EXPECT_EQ(recent(), (std::vector<std::string>{site_b().string(), site_a().string()}));
  ASSERT_TRUE(wait_text(".section-label", "Drafts (3)"));

  // Back to the first by its name in the list.
  ASSERT_TRUE(d.choose("select.site-switcher", "Alpha"));
  ASSERT_TRUE(d.wait_until([&] { return open_site() == site_a().string(); }));
  ASSERT_TRUE(wait_text(".section-label", "Drafts (10)"));
  EXPECT_EQ(d.eval("return document.querySelector('select.site-switcher').selectedOptions[0].textContent"), "Alpha");

  // Forgetting the open site leaves it off the list and opens the other one.
  ASSERT_TRUE(d.choose("select.site-switcher", "Remove this site from the list"));
  ASSERT_TRUE(d.wait_until([&] { return open_site() == site_b().string(); }));
  EXPECT_EQ(recent(), std::vector<std::string>{site_b().string()});
  ASSERT_TRUE(wait_text(".section-label", "Drafts (3)"));
  EXPECT_EQ(d.eval("return [...document.querySelector('select.site-switcher').options].map(o => o.textContent)"),
            (ui::Json{"Beta", "Open another site…"}));
  // The site's own files were left alone.
  EXPECT_TRUE(stdfs::exists(site_a() / "quillary.yaml"));
}

TEST_F(ScreensWindow, TheDividerIsDraggedAndItsWidthSaved) {
  AppConfig c;
  AppConfig::open_project(c, site_a().string());
  AppConfig::save(c);
  close_app();
  open_app();
  auto& d = *d_;
  ASSERT_TRUE(d.wait_for(".panel-resizer"));
  EXPECT_EQ(d.eval("return getComputedStyle(document.querySelector('.panel-left')).width"), "240px");
  screenshots("main-layout");

  // A mark where the divider is to end up: 420 pixels from the page's left edge.
  d.eval(
      "const m = document.createElement('div'); m.id = 'drop-mark';"
      "m.style.cssText = 'position: fixed; left: 410px; top: 300px; width: 20px; height: 20px; pointer-events: none';"
      "document.body.appendChild(m); return 1");
  ASSERT_TRUE(d.drag(".panel-resizer", "#drop-mark"));
  // Let go where the window had not moved the divider yet (a disabled button, which swallows the release), the
  // next move of the pointer ends the drag.
  nudge();
  ASSERT_TRUE(d.wait_until([&] { return AppConfig::load().left_panel_width.has_value(); }));
  EXPECT_NEAR(*AppConfig::load().left_panel_width, 420, 2);
  EXPECT_EQ(d.eval("return getComputedStyle(document.querySelector('.panel-left')).width"),
            std::to_string(static_cast<int>(*AppConfig::load().left_panel_width)) + "px");

  // Past the bound it stops at the widest the list may be.
  d.eval("document.getElementById('drop-mark').style.left = '1000px'; return 1");
  ASSERT_TRUE(d.drag(".panel-resizer", "#drop-mark"));
  nudge();
  ASSERT_TRUE(d.wait_until([&] { return AppConfig::load().left_panel_width == 640.0; }));
  EXPECT_EQ(AppConfig::load().project_path, site_a().string());
}

TEST_F(ScreensWindow, DeployRunsTheCommandAndSavesItWithTheSite) {
  // A shell of the test's own: it notes each command and the folder it ran in, and fails while the flag is there.
  const stdfs::path shell = dir_.path() / "fake-shell";
  const stdfs::path log = dir_.path() / "deploys.log";
  const stdfs::path fail_flag = dir_.path() / "fail";
  test_support::write_file(dir_.path(), "fake-shell",
                           "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$1\" \"$PWD\" \"$2\" >> '" + log.string() +
                               "'\nif [ -e '" + fail_flag.string() +
                               "' ]; then echo 'remote refused the push' >&2; exit 3; fi\necho pushed\n");
  ASSERT_EQ(chmod(shell.c_str(), 0755), 0);
  test_support::ScopedEnv shell_env("SHELL", shell.string());

  services_.folder = site_a();
  auto& d = *d_;
  ASSERT_TRUE(d.wait_for(".setup-card > .btn-primary"));
  ASSERT_TRUE(d.click(".setup-card > .btn-primary"));
  ASSERT_TRUE(d.wait_for(".kestrum-deploy"));
  const std::string config_before = test_support::read_file(AppConfig::config_path());

  ASSERT_TRUE(d.click(".kestrum-deploy"));
  ASSERT_TRUE(d.wait_for(".deploy-modal .deploy-command"));
  EXPECT_TRUE(d.wait_until([&] { return d.eval("return document.activeElement.className") == "deploy-command"; }));
  EXPECT_EQ(d.eval("return document.querySelector('.deploy-footer .btn-primary').disabled"), true);
  ASSERT_TRUE(d.type("git push origin main"));
  ASSERT_TRUE(d.wait_for(".deploy-footer .btn-primary:not([disabled])"));
  // After each publish, too.
  ASSERT_TRUE(d.click(".deploy-modal .settings-check input"));
  ASSERT_TRUE(d.wait_until([&] { return ProjectConfig::load(site_a()).deploy_after_publish; }));
  screenshots("deploy-dialog");
  ASSERT_TRUE(d.click(".deploy-footer .btn-primary"));
  ASSERT_TRUE(wait_text(".list-notice", "Deployed: git push origin main ran.", 20s));
  EXPECT_EQ(test_support::read_file(log), "-lc|" + site_a().string() + "|git push origin main\n");
  EXPECT_EQ(ProjectConfig::load(site_a()).deploy_command, "git push origin main");
  EXPECT_NE(test_support::read_file(site_a() / "quillary.yaml").find("preset: quillary"), std::string::npos);
  EXPECT_EQ(d.text(".kestrum-deploy"), "Deploy");

  // The saved command is shown, not asked for; a failing run says what the command said.
  test_support::write_file(dir_.path(), "fail", "");
  ASSERT_TRUE(d.click(".kestrum-deploy"));
  ASSERT_TRUE(d.wait_for(".deploy-modal code.deploy-value"));
  EXPECT_FALSE(d.eval("return !!document.querySelector('.deploy-modal .deploy-command')"));
  ASSERT_TRUE(d.click(".deploy-footer .btn-primary"));
  ASSERT_TRUE(wait_text(".list-notice", "The deploy failed: remote refused the push", 20s));
  EXPECT_EQ(d.text(".kestrum-deploy"), "Deploy");
  EXPECT_EQ(ProjectConfig::load(site_a()).deploy_command, "git push origin main");
  // Deploying never touches the app's own settings.
  EXPECT_EQ(test_support::read_file(AppConfig::config_path()), config_before);
}

}  // namespace
