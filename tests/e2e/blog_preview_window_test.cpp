// The Blog tab in the real window, driven with real clicks, keys and drops: a hostile post in the preview runs
// nothing and changes nothing outside it; the editor with its format bar and dropped files, checked on disk.
// Screenshots of the editor and the preview, in both looks, go to the build folder.
#include <gtest/gtest.h>

#include "platform/encoding.hpp"
#include "platform/rt/spawn.hpp"
#include "platform/window/window.hpp"
#include "screens/panels/local_images.hpp"
#include "support/app_window.hpp"
#include "support/e2e.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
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

class BlogWindow : public test_support::AppWindowTest {
 protected:
  void SetUp() override {
    const stdfs::path site = dir_.path() / "site";
    test_support::write_file(
        site, "quillary.yaml",
        "site_name: Site\nsite_url: https://me.example\npreset: quillary\ncontent_paths:\n  langs:\n"
        "    en:\n      queue: content/en/queue\n      blog: content/en/blog\n");
    test_support::write_file(site, "content/en/blog/hostile.md", kHostile);
    test_support::write_file(
        site, "content/en/blog/logo.png",
        *platform::encoding::base64_decode(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="));
    test_support::write_file(
        site, "content/en/queue/draft.md",
        "---\ntitle: A draft\nstatus: draft\n---\n\nSome text with [a link](https://example.org).\n");
    save_open_site(site);
    open_app(window::Config{.title = "Quillary",
                            .width = 1400,
                            .height = 900,
                            .on_external_link = [this](const std::string& u) { opened_.push_back(u); },
                            .asset = quillary::screens::panels::serve_local_image});
  }

  stdfs::path site() const { return dir_.path() / "site"; }
  ui::Json eval(std::string js) { return d_->eval(std::move(js)); }
  bool wait_for(const std::string& selector) { return d_->wait_for(selector); }
  void open_post(const std::string& title) {
    // On its title: a draft's row holds its own buttons as well.
    ASSERT_TRUE(
        d_->click_where("return [...document.querySelectorAll('.post-item .post-item-title')].find(el => "
                        "el.textContent === " +
                        ui::Json(title).dump() + ")"));
    ASSERT_TRUE(wait_for(".post-item.selected"));
    d_->pump(400ms);
  }
  std::string editor_text() {
    auto v = eval("return document.getElementById('md-editor').value");
    return v.is_string() ? v.get<std::string>() : std::string();
  }
  void screenshots(const std::string& name) { d_->screenshots(name); }

  std::vector<std::string> opened_;
};

TEST_F(BlogWindow, AHostilePostRunsNothingAndStaysInsideThePreview) {
  ASSERT_TRUE(wait_for(".post-item"));
  open_post("A hostile post");
  ASSERT_TRUE(wait_for(".preview-content h2"));
  EXPECT_EQ(d_->eval_in_page("return typeof window.__ran"), "undefined");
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
  ASSERT_TRUE(w_->run_until(
      [&] {
        return eval(
                   "const i = document.querySelector('.preview-content img[alt=\"the logo\"]'); "
                   "return !!i && i.complete && i.naturalWidth === 1") == true;
      },
      10s));

  // Clicking links never navigates the window: each goes to the browser, and nothing of the post runs.
  const int links = eval("return document.querySelectorAll('.preview-content a').length").get<int>();
  ASSERT_EQ(links, 2);
  for (int i = 0; i < links; ++i) {
    ASSERT_TRUE(d_->click_where("return document.querySelectorAll('.preview-content a')[" + std::to_string(i) + "]"));
    EXPECT_TRUE(d_->wait_until([&] { return opened_.size() == std::size_t(i + 1); }, 5s)) << i;
  }
  d_->pump(300ms);
  EXPECT_EQ(eval("return location.href"), "app://app/");
  EXPECT_EQ(d_->eval_in_page("return typeof window.__ran"), "undefined");
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.org/", "https://me.example/elsewhere/"}));
  // The element the post's markup pretends to be is out of reach: a click on its text does nothing either.
  ASSERT_TRUE(
      d_->click_where("return [...document.querySelectorAll('.preview-content div, .preview-content p')]"
                      ".find(e => e.textContent === 'hijack')"));
  d_->pump(300ms);
  EXPECT_EQ(d_->eval_in_page("return [location.href, typeof window.__ran]"), (ui::Json{"app://app/", "undefined"}));
  EXPECT_EQ(eval("return !!document.querySelector('.post-item.selected')"), true);
  screenshots("blog-preview");
}

TEST_F(BlogWindow, TheEditorWithItsTools) {
  ASSERT_TRUE(wait_for(".post-item"));
  open_post("A draft");
  ASSERT_TRUE(wait_for(".format-bar .format-bold"));
  // Selected with the keyboard, then made bold from the format bar: the editor keeps focus and its selection.
  ASSERT_TRUE(d_->click("#md-editor"));
  d_->press("ctrl+Home");
  for (int i = 0; i < 4; ++i) d_->press("shift+Right");
  ASSERT_EQ(eval("const t = document.activeElement; return [t.id, t.selectionStart, t.selectionEnd]"),
            (ui::Json{"md-editor", 0, 4}));
  ASSERT_TRUE(d_->click(".format-bold"));
  ASSERT_TRUE(d_->wait_until([&] { return editor_text().rfind("**Some**", 0) == 0; })) << editor_text();
  EXPECT_EQ(eval("return document.activeElement.id"), "md-editor");
  // Typing goes on where the caret is.
  d_->press("End");
  ASSERT_TRUE(d_->type(" More."));
  EXPECT_TRUE(d_->wait_until([&] { return editor_text().find("(https://example.org). More.") != std::string::npos; }))
      << editor_text();
  ASSERT_TRUE(wait_for(".editor-footer .btn-primary:not([disabled])"));
  ASSERT_TRUE(d_->click(".editor-footer .btn-primary"));
  const auto draft = site() / "content/en/queue/draft.md";
  EXPECT_TRUE(d_->wait_until([&] {
    return test_support::read_file(draft).find("**Some** text with [a link](https://example.org). More.") !=
           std::string::npos;
  })) << test_support::read_file(draft);
  screenshots("blog-editor");
}

TEST_F(BlogWindow, FilesDroppedOnTheEditor) {
  ASSERT_TRUE(wait_for(".post-item"));
  open_post("A draft");
  ASSERT_TRUE(wait_for("#md-editor"));
  const std::string png = *platform::encoding::base64_decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
  const auto outside = dir_.path() / "outside";
  test_support::write_file(outside, "a-photo.png", png);
  test_support::write_file(outside, "notes.txt", "not an image\n");
  ASSERT_TRUE(d_->click("#md-editor"));
  d_->press("ctrl+End");

  // An image is copied into the site and linked in the text; the post on disk gets the link once saved.
  ASSERT_TRUE(d_->drop_files("#md-editor", {outside / "a-photo.png"}));
  ASSERT_TRUE(d_->wait_until([&] { return editor_text().find("![a photo](") != std::string::npos; })) << editor_text();
  std::vector<stdfs::path> copies;
  for (const auto& e : stdfs::recursive_directory_iterator(site()))
    if (e.is_regular_file() && e.path().extension() == ".png" && e.path().filename() != "logo.png" &&
        test_support::read_file(e.path()) == png)
      copies.push_back(e.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(editor_text().find(copies[0].filename().string()), std::string::npos) << editor_text();
  EXPECT_EQ(eval("return location.href"), "app://app/");
  ASSERT_TRUE(wait_for(".editor-footer .btn-primary:not([disabled])"));
  ASSERT_TRUE(d_->click(".editor-footer .btn-primary"));
  const auto draft = site() / "content/en/queue/draft.md";
  EXPECT_TRUE(d_->wait_until([&] { return test_support::read_file(draft).find("![a photo](") != std::string::npos; }))
      << test_support::read_file(draft);

  // A text file is no image: it is refused with a note, nothing is copied, the text and the window stay.
  const std::string before = editor_text();
  ASSERT_TRUE(d_->drop_files("#md-editor", {outside / "notes.txt"}));
  EXPECT_TRUE(d_->wait_until([&] {
    auto status = d_->text(".editor-footer .status-msg");
    return status && status->find("is not an image") != std::string::npos;
  })) << d_->text(".editor-footer .status-msg").value_or("");
  d_->pump(300ms);
  EXPECT_EQ(editor_text(), before);
  EXPECT_EQ(eval("return location.href"), "app://app/");
  for (const auto& e : stdfs::recursive_directory_iterator(site()))
    EXPECT_NE(e.path().filename(), "notes.txt") << e.path();
  screenshots("blog-editor-dropped");
}

}  // namespace
