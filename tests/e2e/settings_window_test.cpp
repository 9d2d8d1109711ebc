// The settings dialog in the real window, driven with real clicks, keys and typing, over a scratch home and a fake
// gateway on 127.0.0.1: the offers fill the region notes, Save writes both settings files, and Escape, the
// backdrop and "×" write nothing. Screenshots of the dialog, dark and light, go to the build folder.
#include <gtest/gtest.h>

#include "quillary/build_info.hpp"
#include "platform/rt/spawn.hpp"
#include "platform/secrets.hpp"
#include "state/accounts_store.hpp"
#include "state/app_config.hpp"
#include "state/config.hpp"
#include "support/app_window.hpp"
#include "support/e2e.hpp"
#include "support/http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/xinput.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace stdfs = std::filesystem;

constexpr const char* kSiteYaml =
    "site_name: Field notes\npreset: quillary\ncontent_paths:\n  langs:\n    en:\n      queue: content/en/queue\n"
    "      blog: content/en/blog\n";

class SettingsWindow : public test_support::AppWindowTest {
 protected:
  void SetUp() override {
    auto memory = std::make_unique<platform::secrets::MemoryStore>();
    store_ = memory.get();
    quillary::state::set_secret_store(std::move(memory));
    site_ = dir_.path() / "site";
    test_support::write_file(site_, "quillary.yaml", kSiteYaml);
    test_support::write_file(site_, "content/en/queue/first.md", "---\ntitle: First\n---\nHello.\n");
    save_open_site(site_);

    open_app(1280, 860);
    ASSERT_TRUE(d_->wait_for(".layout .kestrum-tabs"));
  }
  void TearDown() override {
    AppWindowTest::TearDown();
    quillary::state::set_secret_store(nullptr);
  }

  ui::Json eval(std::string js) { return d_->eval(std::move(js)); }
  bool wait_true(const std::string& js) {
    return d_->wait_until([&] { return eval(js) == true; });
  }
  std::string focused() {
    auto v = eval("const f = document.activeElement; return f ? (f.getAttribute('name') || f.className) : ''");
    return v.is_string() ? v.get<std::string>() : std::string();
  }
  // Clicks into a field, selects what it holds and types over it, as a person would.
  void retype(const std::string& name, const std::string& text) {
    const std::string selector = "[name=" + name + "]";
    ASSERT_TRUE(d_->click(selector)) << name;
    ASSERT_TRUE(d_->wait_until([&] { return focused() == name; }))
        << name << " did not take focus: "
        << eval("const f = document.querySelector(" + ui::Json(selector).dump() +
                "); const r = f.getBoundingClientRect();"
                "const e = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
                "return [r.top, r.left, innerHeight, e ? e.outerHTML.slice(0, 200) : null]")
               .dump();
    d_->press("ctrl+a");
    ASSERT_TRUE(d_->type(text)) << name;
    ASSERT_TRUE(d_->wait_until([&] {
      return eval("return document.querySelector(" + ui::Json(selector).dump() + ").value") == text;
    })) << name;
  }
  // A real click on the backdrop, where the dialog does not cover it.
  void click_backdrop() {
    auto at = eval(
        "for (const [x, y] of [[8, innerHeight - 8], [innerWidth - 8, innerHeight - 8], [8, 120]])"
        "  if (document.elementFromPoint(x, y)?.classList.contains('modal-backdrop')) return [x, y];"
        "return null");
    ASSERT_TRUE(at.is_array()) << "no bare backdrop to click";
    auto [ox, oy] = w_->page_origin();
    test_support::xinput::move(ox + at[0].get<int>(), oy + at[1].get<int>());
    d_->pump(50ms);
    test_support::xinput::button(1, true);
    d_->pump(30ms);
    test_support::xinput::button(1, false);
    d_->pump(100ms);
  }
  void open_settings() {
    ASSERT_TRUE(d_->click(".kestrum-model"));  // the model badge opens the dialog
    ASSERT_TRUE(d_->wait_for(".settings-modal"));
    // The offers have come when no note waits any more.
    ASSERT_TRUE(wait_true("return [...document.querySelectorAll('.region-note')].every(n => n.textContent !== '…')"));
  }
  std::string config_text() const { return test_support::read_file(quillary::state::AppConfig::config_path()); }
  std::string site_text() const { return test_support::read_file(site_ / "quillary.yaml"); }
  void screenshots(const std::string& name) { d_->screenshots(name); }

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
};

TEST_F(SettingsWindow, SaveWritesBothFiles) {
  open_settings();
  EXPECT_EQ(d_->text("button[data-region=europe] .region-note"), "≈ 1 credit a post");
  EXPECT_EQ(d_->text("button[data-region=china] .region-note"), "not offered");
  screenshots("settings-dialog");

  ASSERT_TRUE(d_->click("button[data-region=europe]"));
  ASSERT_TRUE(wait_true("return document.querySelector('button[data-region=europe]').classList.contains('active')"));
  retype("site_name", "  Notes from the field ");
  // Each keystroke renders the form again: the field keeps focus and caret, and the next types on where it is.
  EXPECT_EQ(eval("const f = document.activeElement; return [f.name, f.selectionStart]"), (ui::Json{"site_name", 23}));
  ASSERT_TRUE(d_->type("!"));
  EXPECT_TRUE(wait_true("return document.querySelector('[name=site_name]').value === '  Notes from the field !'"));
  d_->press("BackSpace");
  // Tab goes on to the next field, as in any form.
  d_->press("Tab");
  EXPECT_TRUE(d_->wait_until([&] { return focused() == "site_url"; })) << focused();
  retype("author", "Ada");
  retype("bluesky_handle", "ada.bsky.social");
  retype("bluesky_password", "app-pass");
  retype("tovu_api_key", "gw-key");
  EXPECT_EQ(focused(), "tovu_api_key");
  ASSERT_TRUE(d_->click(".modal-footer .btn-primary"));
  ASSERT_TRUE(d_->wait_for(".settings-saved"));
  EXPECT_EQ(d_->text(".settings-saved"), "Saved ✓");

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
  EXPECT_NE(site_text().find("Notes from the field"), std::string::npos) << site_text();
  // The saved secrets leave the page: the inputs are empty again, marked as stored.
  EXPECT_EQ(eval("return [document.querySelector('[name=bluesky_password]').value,"
                 " document.querySelector('[name=tovu_api_key]').value]"),
            (ui::Json{"", ""}));
  // The badge follows the saved region; the saved secret is not in the page.
  EXPECT_EQ(eval("return document.querySelector('.kestrum-model').title.startsWith('Europe')"), true);
  EXPECT_EQ(eval("return document.documentElement.outerHTML.includes('app-pass')"), false);
  screenshots("settings-dialog-saved");
}

TEST_F(SettingsWindow, EscapeBackdropAndCloseWriteNothing) {
  const auto config_before = config_text();
  const auto site_before = site_text();
  for (const std::string how : {"Escape", "backdrop", "×"}) {
    open_settings();
    retype("site_name", "Changed");
    ASSERT_TRUE(d_->click("button[data-region=usa]"));
    if (how == "Escape") {
      ASSERT_TRUE(d_->click("[name=site_name]"));  // the key goes to the focused field
      d_->press("Escape");
    } else if (how == "backdrop") {
      click_backdrop();
    } else {
      ASSERT_TRUE(d_->click(".settings-modal .modal-close"));
    }
    ASSERT_TRUE(wait_true("return !document.querySelector('.settings-modal')")) << how;
    EXPECT_EQ(config_text(), config_before) << how;
    EXPECT_EQ(site_text(), site_before) << how;
    // Opened again, the dialog shows what is saved, not what was typed.
    open_settings();
    EXPECT_EQ(eval("return document.querySelector('[name=site_name]').value"), "Field notes") << how;
    ASSERT_TRUE(d_->click(".settings-modal .modal-close"));
    ASSERT_TRUE(wait_true("return !document.querySelector('.settings-modal')")) << how;
  }
}

}  // namespace
