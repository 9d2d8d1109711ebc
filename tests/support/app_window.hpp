// The program's root in the real window under Xvfb, over a fresh home: the user's settings and documents folders
// inside a temporary folder of the test's, and the test's dialogs answering in place of the native ones.
//
//   class ListWindow : public test_support::AppWindowTest {
//     void SetUp() override {
//       test_support::write_file(site(), "quillary.yaml", ...);
//       save_open_site(site());
//       open_app();
//       ASSERT_TRUE(d_->wait_for(".layout .kestrum-tabs"));
//     }
//     stdfs::path site() const { return dir_.path() / "site"; }
//   };
#pragma once

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>

#include "platform/rt/pool.hpp"
#include "platform/ui/headless.hpp"
#include "platform/window/window.hpp"
#include "screens/app.hpp"
#include "state/app_config.hpp"
#include "support/e2e.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

class AppWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  void TearDown() override { close_app(); }

  // Saves `site` as the open site in the user's settings, where the window looks at its start.
  static void save_open_site(const std::filesystem::path& site) {
    quillary::state::AppConfig config;
    config.project_path = site.string();
    quillary::state::AppConfig::save(config);
  }
  // Opens the program's root in a new window and waits for its page to report in.
  void open_app(platform::window::Config config) {
    w_ = platform::window::Window::open(std::move(config));
    w_->root().set_services(&services_);
    w_->mount(quillary::screens::App);
    d_ = std::make_unique<WindowDriver>(*w_);
  }
  void open_app(int width = 1280, int height = 800) {
    open_app(platform::window::Config{.title = "Quillary", .width = width, .height = height});
  }
  // Also waits for the pool's jobs the window started (a reload, a library sync): they read the environment the
  // test's members set, and those go right after.
  void close_app() {
    d_.reset();
    w_.reset();
    (void)platform::rt::wait_pool_idle(std::chrono::seconds(30));
  }

  TempDir dir_;
  ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
  ScopedEnv docs_{"XDG_DOCUMENTS_DIR", (dir_.path() / "docs").string()};
  platform::ui::FakeServices services_;
  std::unique_ptr<platform::window::Window> w_;
  std::unique_ptr<WindowDriver> d_;
};

}  // namespace test_support
