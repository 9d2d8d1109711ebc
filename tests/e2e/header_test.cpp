// kestrum's header, theme and Escape pieces in the real window.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <kestrum/ui/escape.hpp>
#include <kestrum/ui/header.hpp>
#include <kestrum/ui/theme.hpp>

#include <filesystem>

#include "platform/rt/spawn.hpp"
#include "platform/window/window.hpp"
#include "quillary/build_info.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace window = platform::window;

int g_settings = 0;
int g_escapes = 0;
kestrum::ui::theme::Theme g_theme;

ui::Element Dialog(ui::Scope& s) {
  kestrum::ui::escape::use_escape(s, [] { ++g_escapes; });
  return ui::div({ui::id("dialog")}, "dialog");
}

ui::Element Page(ui::Scope& s) {
  g_theme = kestrum::ui::theme::use_theme(s);
  // Notes on the body whether the page showed the light look as it came up, before the program could have told it
  // the desktop's preference: the script goes with the theme's first one, after it.
  s.effect(
      [page = s.page()] { page.run("document.body.dataset.firstLight = document.body.classList.contains('light');"); });
  auto settings = s.callback<>([] { ++g_settings; });
  return ui::fragment(
      {ui::component(kestrum::ui::header::Header, kestrum::ui::header::HeaderProps{.on_settings = settings}),
       ui::component(kestrum::ui::header::Toolbar,
                     kestrum::ui::header::ToolbarProps{ui::span({ui::cls("kestrum-spacer")})}),
       ui::component(Dialog)});
}

class HeaderWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    // Each switch of the window chrome's look from its look at start.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &chrome_was_, nullptr);
    chrome_now_ = chrome_was_;
    chrome_switches_ = 0;
    chrome_watch_ = g_signal_connect(gtk_settings_get_default(), "notify::gtk-application-prefer-dark-theme",
                                     G_CALLBACK(+[](GObject* settings, GParamSpec*, gpointer p) {
                                       auto* t = static_cast<HeaderWindow*>(p);
                                       gboolean dark = FALSE;
                                       g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
                                       if (dark != t->chrome_now_) ++t->chrome_switches_;
                                       t->chrome_now_ = dark;
                                     }),
                                     this);
    w_ = window::Window::open(window::Config{.title = "Header test"});
    w_->mount(Page);
    ASSERT_TRUE(w_->run_until([&] { return w_->ready(); }, 30s));
    ASSERT_TRUE(w_->run_until([&] { return eval("return !!document.querySelector('#dialog')") == true; }, 10s));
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

  void TearDown() override { g_signal_handler_disconnect(gtk_settings_get_default(), chrome_watch_); }

  std::unique_ptr<window::Window> w_;
  gboolean chrome_was_ = FALSE;
  gboolean chrome_now_ = FALSE;
  int chrome_switches_ = 0;
  gulong chrome_watch_ = 0;
};

TEST_F(HeaderWindow, StartsInTheDesktopsLook) {
  // The page shows the desktop's look from its first frame: the chrome, which follows the page, never switches.
  const bool desktop_light = !chrome_was_;
  EXPECT_TRUE(w_->run_until([&] { return eval("return document.body.dataset.firstLight || ''") != ""; }, 10s));
  EXPECT_EQ(eval("return document.body.dataset.firstLight"), desktop_light ? "true" : "false");
  EXPECT_TRUE(
      w_->run_until([&] { return eval("return document.body.classList.contains('light')") == desktop_light; }, 10s));
  EXPECT_TRUE(w_->run_until([&] { return g_theme.light.peek() == desktop_light; }, 10s));
  // The page reports its look after a frame: two frames on, that report is in.
  eval(
      "window.__framed = false; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => "
      "window.__framed = true, 0))); return 1");
  EXPECT_TRUE(w_->run_until([&] { return eval("return window.__framed") == true; }, 10s));
  eval("return 1");
  EXPECT_EQ(chrome_switches_, 0);
  EXPECT_EQ(chrome_now_, chrome_was_);
}

TEST_F(HeaderWindow, HeaderSettingsEscapeThemeAndScreenshot) {
  EXPECT_EQ(eval("return document.querySelectorAll('header.kestrum-header .kestrum-right').length"), 1);
  EXPECT_EQ(eval("return document.querySelectorAll('.kestrum-toolbar .kestrum-spacer').length"), 1);
  // The stylesheet applies: the header is a 44-pixel flex row.
  EXPECT_EQ(eval("return getComputedStyle(document.querySelector('.kestrum-header')).height"), "44px");

  g_settings = 0;
  eval("document.querySelector('button[title=Settings]').click(); return 1");
  EXPECT_TRUE(w_->run_until([] { return g_settings == 1; }, 10s));

  g_escapes = 0;
  // The listener may still be on its way into the page: press until it answers.
  EXPECT_TRUE(w_->run_until(
      [&] {
        eval("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'})); return 1");
        return g_escapes > 0;
      },
      10s));
  int before = g_escapes;
  eval("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'})); return 1");
  w_->run_until([] { return false; }, 300ms);
  EXPECT_EQ(g_escapes, before);

  auto body_light = [&] { return eval("return document.body.classList.contains('light')"); };
  EXPECT_TRUE(w_->run_until([&] { return body_light() == g_theme.light.peek(); }, 10s));
  // The window's menu bar follows the page's look.
  auto chrome_dark = [] {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark == TRUE;
  };
  bool was = g_theme.light.peek();
  EXPECT_TRUE(w_->run_until([&] { return chrome_dark() == !was; }, 10s));
  g_theme.toggle();
  EXPECT_TRUE(w_->run_until([&] { return body_light() == !was && chrome_dark() == was; }, 10s));
  g_theme.toggle();
  EXPECT_TRUE(w_->run_until([&] { return body_light() == was && chrome_dark() == !was; }, 10s));

  auto png = std::filesystem::path(quillary::build::kBuildDir) / "window-header.png";
  std::filesystem::remove(png);
  auto st = await(w_->snapshot(png));
  ASSERT_TRUE(st.ok()) << st.error().full();
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

}  // namespace
