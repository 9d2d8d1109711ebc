// The program's own root in the real window: the setup screen, a site opened through the folder picker, the
// main layout, in both looks. Screenshots go to the build folder.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "platform/rt/spawn.hpp"
#include "platform/window/window.hpp"
#include "screens/app.hpp"
#include "screens/services.hpp"
#include "state/app_config.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"
#include "quillary/build_info.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace window = platform::window;
namespace stdfs = std::filesystem;

class ScreensWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    test_support::generate_site(dir_.path() / "site", {.posts = 40});
    quillary::screens::set_folder_picker([this](std::string) -> platform::rt::Task<std::optional<stdfs::path>> {
      co_return picked_;
    });
    w_ = window::Window::open(window::Config{.title = "Quillary", .width = 1280, .height = 800});
    w_->mount(quillary::screens::App);
    ASSERT_TRUE(w_->run_until([&] { return w_->ready(); }, 30s));
  }
  void TearDown() override {
    w_.reset();
    quillary::screens::set_folder_picker({});
  }

  template <class T>
  T await(platform::rt::Task<T> task) {
    auto h = platform::rt::spawn(w_->executor(), std::move(task));
    EXPECT_TRUE(w_->run_until([&] { return h.done(); }, 20s));
    return h.take();
  }
  ui::Json eval(std::string js) {
    auto r = await(w_->evaluate(std::move(js)));
    return r.ok() ? *r : ui::Json("error: " + r.error().full());
  }
  bool wait_for(const std::string& selector) {
    return w_->run_until([&] { return eval("return !!document.querySelector(" + ui::Json(selector).dump() + ")") == true; },
                         10s);
  }
  // Both looks, as the theme would set them.
  void screenshots(const std::string& name) {
    for (bool light : {false, true}) {
      eval(std::string("document.body.classList.toggle('light', ") + (light ? "true" : "false") + "); return 1");
      w_->run_until([] { return false; }, 200ms);
      const stdfs::path png = stdfs::path(quillary::build::kBuildDir) / "screenshots" / (name + (light ? "-light.png" : "-dark.png"));
      stdfs::create_directories(png.parent_path());
      auto shot = await(w_->snapshot(png));
      EXPECT_TRUE(shot.ok()) << (shot.ok() ? "" : shot.error().full());
    }
  }

  test_support::TempDir dir_;
  test_support::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
  test_support::ScopedEnv docs_{"XDG_DOCUMENTS_DIR", (dir_.path() / "docs").string()};
  std::optional<stdfs::path> picked_;
  std::unique_ptr<window::Window> w_;
};

TEST_F(ScreensWindow, SetupScreenOpensASiteIntoTheMainLayout) {
  ASSERT_TRUE(wait_for(".setup-card"));
  EXPECT_EQ(eval("return document.querySelector('.setup-card h1').textContent"), "Quillary");
  screenshots("setup");

  picked_ = dir_.path() / "site";
  eval("document.querySelector('.setup-card > .btn-primary').click(); return 1");
  ASSERT_TRUE(wait_for(".layout .kestrum-tabs"));
  EXPECT_EQ(quillary::state::AppConfig::load().project_path, (dir_.path() / "site").string());
  EXPECT_EQ(eval("return document.querySelector('.kestrum-tab.kestrum-on').textContent"), "Blog");
  // The stylesheet's layout rules hold: the left panel takes --left-width.
  EXPECT_EQ(eval("return getComputedStyle(document.querySelector('.panel-left')).width"), "240px");
  screenshots("main-layout");

  eval("document.querySelector('.kestrum-deploy').click(); return 1");
  ASSERT_TRUE(wait_for(".deploy-modal"));
  screenshots("deploy-dialog");
}

}  // namespace
