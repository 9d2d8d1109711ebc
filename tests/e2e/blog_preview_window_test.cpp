// The Blog tab in the real window: a hostile post in the preview runs nothing and changes nothing outside it;
// the editor with its tools and the preview, in both looks. Screenshots go to the build folder.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "platform/encoding.hpp"
#include "platform/rt/spawn.hpp"
#include "platform/window/window.hpp"
#include "screens/app.hpp"
#include "screens/panels/local_images.hpp"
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

const char* kHostile = R"(---
title: A hostile post
description: Everything a post should not be able to do
date: 2024-05-01
---

Plain words first, then [a link out](https://example.org/) and ![the logo](logo.png).

<script>window.__ran = 'script';</script>
<img src="nope.png" onerror="window.__ran = 'onerror'">
[run me](javascript:alert)
<div data-on-click="1" id="md-editor" class="modal-backdrop">hijack</div>
<style>body { display: none !important; } .layout { background: red !important; }</style>
<a href="/elsewhere/" onclick="window.__ran='onclick'">inside the site</a>

## A heading

> A quotation.
)";

class BlogWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    const stdfs::path site = dir_.path() / "site";
    test_support::write_file(site, "quillary.yaml",
                             "site_name: Site\nsite_url: https://me.example\npreset: quillary\ncontent_paths:\n  langs:\n"
                             "    en:\n      queue: content/en/queue\n      blog: content/en/blog\n");
    test_support::write_file(site, "content/en/blog/hostile.md", kHostile);
    test_support::write_file(site, "content/en/blog/logo.png",
                             *platform::encoding::base64_decode(
                                 "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="));
    test_support::write_file(site, "content/en/queue/draft.md",
                             "---\ntitle: A draft\nstatus: draft\n---\n\nSome text with [a link](https://example.org).\n");
    quillary::state::AppConfig config;
    config.project_path = site.string();
    quillary::state::AppConfig::save(config);
    w_ = window::Window::open(window::Config{.title = "Quillary",
                                             .width = 1400,
                                             .height = 900,
                                             .on_external_link = [this](const std::string& u) { opened_.push_back(u); },
                                             .asset = quillary::screens::panels::serve_local_image});
    w_->mount(quillary::screens::App);
    ASSERT_TRUE(w_->run_until([&] { return w_->ready(); }, 30s));
  }
  void TearDown() override { w_.reset(); }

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
    return w_->run_until(
        [&] { return eval("return !!document.querySelector(" + ui::Json(selector).dump() + ")") == true; }, 10s);
  }
  void open_post(const std::string& title) {
    eval("for (const el of document.querySelectorAll('.post-item')) if (el.querySelector('.post-item-title')"
         ".textContent === " + ui::Json(title).dump() + ") el.click(); return 1");
    ASSERT_TRUE(wait_for(".post-item.selected"));
    w_->run_until([] { return false; }, 400ms);
  }
  void screenshots(const std::string& name) {
    for (bool light : {false, true}) {
      eval(std::string("document.body.classList.toggle('light', ") + (light ? "true" : "false") + "); return 1");
      w_->run_until([] { return false; }, 300ms);
      const stdfs::path png =
          stdfs::path(quillary::build::kBuildDir) / "screenshots" / (name + (light ? "-light.png" : "-dark.png"));
      stdfs::create_directories(png.parent_path());
      auto shot = await(w_->snapshot(png));
      EXPECT_TRUE(shot.ok()) << (shot.ok() ? "" : shot.error().full());
    }
  }

  test_support::TempDir dir_;
  test_support::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
  test_support::ScopedEnv docs_{"XDG_DOCUMENTS_DIR", (dir_.path() / "docs").string()};
  std::vector<std::string> opened_;
  std::unique_ptr<window::Window> w_;
};

TEST_F(BlogWindow, AHostilePostRunsNothingAndStaysInsideThePreview) {
  ASSERT_TRUE(wait_for(".post-item"));
  open_post("A hostile post");
  ASSERT_TRUE(wait_for(".preview-content h2"));
  EXPECT_EQ(eval("return typeof window.__ran"), "undefined");
  EXPECT_EQ(eval("return getComputedStyle(document.body).display"), "block");
  EXPECT_NE(eval("return getComputedStyle(document.querySelector('.layout')).backgroundColor"), "rgb(255, 0, 0)");
  EXPECT_EQ(eval("return document.querySelectorAll('#md-editor').length"), 1);
  EXPECT_EQ(eval("return document.getElementById('md-editor').tagName"), "TEXTAREA");
  EXPECT_EQ(eval("return document.querySelectorAll('.preview-content script, .preview-content style, "
                 ".preview-content [onerror], .preview-content [onclick], .preview-content [data-on-click], "
                 ".preview-content [id], .preview-content [class]').length"),
            0);
  EXPECT_EQ(eval("return [...document.querySelectorAll('.preview-content a')].map(a => a.getAttribute('href'))"),
            (ui::Json{"https://example.org/", "https://me.example/elsewhere/"}));
  EXPECT_EQ(eval("return document.querySelector('.preview-content').innerHTML.includes('javascript:alert\"')"), false);
  // The site's own image is served from the app's scheme, and loads.
  ASSERT_TRUE(w_->run_until([&] {
    return eval("const i = document.querySelector('.preview-content img[alt=\"the logo\"]'); "
                "return !!i && i.complete && i.naturalWidth === 1") == true;
  }, 10s));

  // Clicking links never navigates the window: an outside one goes to the browser.
  eval("for (const a of document.querySelectorAll('.preview-content a')) a.click(); return 1");
  w_->run_until([&] { return opened_.size() >= 2; }, 5s);
  EXPECT_EQ(eval("return location.href"), "app://app/");
  EXPECT_EQ(eval("return typeof window.__ran"), "undefined");
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.org/", "https://me.example/elsewhere/"}));
  screenshots("blog-preview");
}

TEST_F(BlogWindow, TheEditorWithItsTools) {
  ASSERT_TRUE(wait_for(".post-item"));
  open_post("A draft");
  ASSERT_TRUE(wait_for(".format-bar .format-bold"));
  // The format bar goes through the editor script in the page.
  eval("const t = document.getElementById('md-editor'); t.focus(); t.setSelectionRange(0, 4); return 1");
  eval("document.querySelector('.format-bold').click(); return 1");
  ASSERT_TRUE(w_->run_until([&] {
    return eval("return document.getElementById('md-editor').value.startsWith('**Some**')") == true;
  }, 10s));
  ASSERT_TRUE(wait_for(".editor-footer .btn-primary:not([disabled])"));
  screenshots("blog-editor");
}

}  // namespace
