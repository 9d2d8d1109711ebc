// The settings dialog in the real window, over a scratch home and a fake gateway on 127.0.0.1: the offers fill
// the region notes, Save writes both settings files, and Escape, the backdrop and "×" write nothing. Screenshots
// of the dialog, dark and light, go to the build folder.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "platform/rt/spawn.hpp"
#include "platform/secrets.hpp"
#include "platform/window/window.hpp"
#include "screens/app.hpp"
#include "state/accounts_store.hpp"
#include "state/app_config.hpp"
#include "state/config.hpp"
#include "support/http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace window = platform::window;
namespace stdfs = std::filesystem;

constexpr const char* kSiteYaml =
    "site_name: Field notes\npreset: quillary\ncontent_paths:\n  langs:\n    en:\n      queue: content/en/queue\n"
    "      blog: content/en/blog\n";

class SettingsWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    auto memory = std::make_unique<platform::secrets::MemoryStore>();
    store_ = memory.get();
    quillary::state::set_secret_store(std::move(memory));
    site_ = dir_.path() / "site";
    test_support::write_file(site_, "quillary.yaml", kSiteYaml);
    test_support::write_file(site_, "content/en/queue/first.md", "---\ntitle: First\n---\nHello.\n");
    quillary::state::AppConfig config;
    config.project_path = site_.string();
    quillary::state::AppConfig::save(config);

    w_ = window::Window::open(window::Config{.title = "Quillary", .width = 1280, .height = 860});
    w_->mount(quillary::screens::App);
    ASSERT_TRUE(w_->run_until([&] { return w_->ready(); }, 30s));
    ASSERT_TRUE(wait_for(".layout .kestrum-tabs"));
  }
  void TearDown() override {
    w_.reset();
    quillary::state::set_secret_store(nullptr);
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
  bool wait_true(const std::string& js) {
    return w_->run_until([&] { return eval(js) == true; }, 10s);
  }
  bool wait_for(const std::string& selector) {
    return wait_true("return !!document.querySelector(" + ui::Json(selector).dump() + ")");
  }
  void click(const std::string& selector) {
    eval("document.querySelector(" + ui::Json(selector).dump() + ").click(); return 1");
  }
  // Types into a field as the page sees it: focus, value, an input event.
  void type(const std::string& selector, const std::string& text) {
    eval("const f = document.querySelector(" + ui::Json(selector).dump() + "); f.focus(); f.value = " +
         ui::Json(text).dump() + "; f.dispatchEvent(new Event('input', {bubbles: true})); return 1");
    w_->run_until([] { return false; }, 100ms);
  }
  void open_settings() {
    click(".kestrum-model");  // the model badge opens the dialog
    ASSERT_TRUE(wait_for(".settings-modal"));
    // The offers have come when no note waits any more.
    ASSERT_TRUE(wait_true(
        "return [...document.querySelectorAll('.region-note')].every(n => n.textContent !== '…')"));
  }
  std::string config_text() const { return test_support::read_file(quillary::state::AppConfig::config_path()); }
  std::string site_text() const { return test_support::read_file(site_ / "quillary.yaml"); }
  void screenshots(const std::string& name) {
    for (bool light : {false, true}) {
      eval(std::string("document.body.classList.toggle('light', ") + (light ? "true" : "false") + "); return 1");
      w_->run_until([] { return false; }, 300ms);
      const stdfs::path png =
          stdfs::path(QUILLARY_BUILD_DIR) / "screenshots" / (name + (light ? "-light.png" : "-dark.png"));
      stdfs::create_directories(png.parent_path());
      auto shot = await(w_->snapshot(png));
      EXPECT_TRUE(shot.ok()) << (shot.ok() ? "" : shot.error().full());
    }
  }

  test_support::TempDir dir_;
  test_support::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
  test_support::ScopedEnv docs_{"XDG_DOCUMENTS_DIR", (dir_.path() / "docs").string()};
  test_support::HttpServer gateway_{[](const test_support::HttpRequest& r) {
    if (r.path == "/v1/models")
      return test_support::HttpResponse::json(
          200, R"({"tokens_per_credit":10000,"data":[{"id":"europe","multiplier":1},{"id":"usa","multiplier":5}]})");
    return test_support::HttpResponse::json(404, "{}");
  }};
  test_support::ScopedEnv gateway_url_{"TOVU_GATEWAY_URL", gateway_.url("")};
  test_support::ScopedEnv no_key_{"TOVU_API_KEY", std::nullopt};
  platform::secrets::MemoryStore* store_ = nullptr;
  stdfs::path site_;
  std::unique_ptr<window::Window> w_;
};

TEST_F(SettingsWindow, SaveWritesBothFiles) {
  open_settings();
  EXPECT_EQ(eval("return document.querySelector('button[data-region=europe] .region-note').textContent"),
            "≈ 1 credit a post");
  EXPECT_EQ(eval("return document.querySelector('button[data-region=china] .region-note').textContent"),
            "not offered");
  screenshots("settings-dialog");

  click("button[data-region=europe]");
  type("[name=site_name]", "  Notes from the field ");
  type("[name=author]", "Ada");
  type("[name=bluesky_handle]", "ada.bsky.social");
  type("[name=bluesky_password]", "app-pass");
  type("[name=tovu_api_key]", "gw-key");
  click(".modal-footer .btn-primary");
  ASSERT_TRUE(wait_for(".settings-saved"));
  EXPECT_EQ(eval("return document.querySelector('.settings-saved').textContent"), "Saved ✓");

  const auto config = quillary::state::AppConfig::load();
  EXPECT_EQ(config.provider.region, "europe");
  EXPECT_EQ(config.crosspost.bluesky_handle, "ada.bsky.social");
  EXPECT_EQ(config_text().find("app-pass"), std::string::npos);
  EXPECT_EQ(config_text().find("gw-key"), std::string::npos);
  EXPECT_EQ(store_->values.at("bluesky_password"), "app-pass");
  EXPECT_EQ(store_->values.at("tovu_api_key"), "gw-key");
  const auto site = quillary::state::ProjectConfig::load(site_);
  EXPECT_EQ(site.site_name, "Notes from the field");
  EXPECT_EQ(site.author, "Ada");
  // The badge follows the saved region; the saved secret is not in the page.
  EXPECT_EQ(eval("return document.querySelector('.kestrum-model').title.startsWith('Europe')"), true);
  EXPECT_EQ(eval("return document.documentElement.outerHTML.includes('app-pass')"), false);
  screenshots("settings-dialog-saved");
}

TEST_F(SettingsWindow, EscapeBackdropAndCloseWriteNothing) {
  const auto config_before = config_text();
  const auto site_before = site_text();
  const char* closers[] = {"escape", ".modal-backdrop", ".settings-modal .modal-close"};
  for (const std::string how : closers) {
    open_settings();
    type("[name=site_name]", "Changed");
    click("button[data-region=usa]");
    if (how == "escape") {
      eval("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true})); return 1");
    } else {
      click(how);
    }
    ASSERT_TRUE(wait_true("return !document.querySelector('.settings-modal')")) << how;
    EXPECT_EQ(config_text(), config_before) << how;
    EXPECT_EQ(site_text(), site_before) << how;
  }
}

}  // namespace
