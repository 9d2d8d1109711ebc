// The library's file picker in the real window, driven with real clicks: the editor's "Image…" takes the ticked
// images into the post's text, "Add media…" on a social post appends the ticked files to its media, and the
// repurpose window's "Choose…" takes a recording.
#include <gtest/gtest.h>

#include "kestrum/library/library_env.hpp"
#include "kestrum/library/store.hpp"
#include "platform/encoding.hpp"
#include "platform/window/window.hpp"
#include "screens/panels/local_images.hpp"
#include "support/app_window.hpp"
#include "support/e2e.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace window = platform::window;
namespace lib = kestrum::library;
namespace stdfs = std::filesystem;

// One set of image bytes serves every picture here, the post's own shot.png and both library
// files. It is decoded once, at static initialisation, and the dereference takes the decode to
// have succeeded.
const std::string kPng = *platform::encoding::base64_decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

// Fixture for the three tests below. SetUp puts a site with a blog draft and an X post, and a
// library with two images, on disk before the window opens. Each test then reaches the picker
// through a different button and asserts picker_on_top() before it clicks a row.
class MediaPickerWindow : public test_support::AppWindowTest {
 protected:
  void SetUp() override {
    site_ = dir_.path() / "site";
    test_support::write_file(site_, "quillary.yaml",
                             "site_name: Lantern\nsite_url: https://me.example\npreset: quillary\ncontent_paths:\n"
                             "  langs:\n    en:\n      queue: content/en/queue\n      blog: content/en/blog\n");
    test_support::write_file(site_, "content/en/queue/draft.md",
                             "---\ntitle: A draft\nstatus: draft\n---\n\nSome text.\n");
    test_support::write_file(site_, "content/en/x/queue/launch.md",
                             "---\ntopic: \"Launch day\"\nlang: \"en\"\nstatus: \"draft\"\n"
                             "media:\n  - \"shot.png\"\n---\n\nWe launched today.\n");
    test_support::write_file(site_, "content/en/x/queue/shot.png", kPng);
    // Lantern_photo is written before Crowd, the reverse of path order, so a picker that kept the
    // order of writing would fail the order checks in the tests. The spelling matters too: from
    // this one name the tests expect the alt text "Lantern photo" and the file name
    // lantern-photo.png.
    for (const char* name : {"Lantern_photo.png", "Crowd.png"}) {
      auto path = lib_.touch(std::string("media/") + name, kPng);
      auto item = test_support::sample_item(stdfs::path(name).stem().string(), lib::Kind::Image);
      item.title = stdfs::path(name).stem().string();
      item.files = {{path, lib::Role::Image}};
      ASSERT_TRUE(lib::write(lib_.folder(), item).ok());
    }
    save_open_site(site_);
    open_app(window::Config{
        .title = "Quillary", .width = 1400, .height = 900, .asset = quillary::screens::panels::serve_local_image});
    // The usage question sits over the window's foot until it is answered, as a person would first.
    if (d_->wait_for(".kestrum-banner-link", 3s)) {
      // A banner that does not show within three seconds is no failure and set-up goes on; one
      // that shows must take the click.
      ASSERT_TRUE(d_->click_text(".kestrum-banner-link", "OK"));
    }
  }

  ui::Json eval(const std::string& js) { return d_->eval(js); }
  // The picker is open and on top: the element under the centre of its first row is inside that row.
  // On top of everything, its backdrop over the whole window whichever panel opened it.
  bool picker_on_top() {
    // The wait comes first because the script reads the row's rectangle, and there is none before
    // the row exists. elementFromPoint gives the topmost element at the row's centre: for a row at
    // left 100 and 600 wide that is x = 400. If another panel covered that point, closest() would
    // find no row and the answer would be false.
    return d_->wait_for(".kestrum-pick-row") &&
           eval(
               "const r = document.querySelector('.kestrum-pick-row').getBoundingClientRect(); "
               "const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2); "
               "const b = document.querySelector('.kestrum-pick-backdrop').getBoundingClientRect(); "
               "return !!hit && !!hit.closest('.kestrum-pick-row') && b.left === 0 && b.top === 0 && "
               "b.width === innerWidth && b.height === innerHeight") == true;
  }
  bool picker_gone() {
    return d_->wait_until([&] { return eval("return !document.querySelector('.kestrum-pick-window')") == true; });
  }

  test_support::LibraryEnv lib_;
  stdfs::path site_;
};

TEST_F(MediaPickerWindow, TheEditorsImageButtonInsertsTheTickedImages) {
  ASSERT_TRUE(d_->wait_for(".post-item"));
  ASSERT_TRUE(d_->click_text(".post-item-title", "A draft"));
  ASSERT_TRUE(d_->wait_for("#md-editor"));
  ASSERT_TRUE(d_->click_text(".editor-toolbar button", "Image…"));
  ASSERT_TRUE(picker_on_top());
  EXPECT_EQ(d_->text(".kestrum-pick-head h2"), "Images for this post");
  d_->screenshots("image-picker");

  // Escape dismisses it; ticked rows go in with the add button, in path order.
  d_->press("Escape");
  ASSERT_TRUE(picker_gone());
  ASSERT_TRUE(d_->click_text(".editor-toolbar button", "Image…"));
  ASSERT_TRUE(picker_on_top());
  // Ticked in the reverse of path order, so the order check below cannot pass on click order.
  ASSERT_TRUE(d_->click_text(".kestrum-pick-title", "Lantern_photo"));
  ASSERT_TRUE(d_->click_text(".kestrum-pick-title", "Crowd"));
  // The count shows that both ticks have registered; pressing the button sooner could add fewer
  // files.
  ASSERT_TRUE(d_->wait_until([&] { return d_->text(".kestrum-pick-foot .kestrum-chip") == "Add 2 files"; }));
  d_->screenshots("image-picker-ticked");
  ASSERT_TRUE(d_->click(".kestrum-pick-foot .kestrum-chip"));
  ASSERT_TRUE(picker_gone());
  const auto shown = [&] { return eval("return document.getElementById('md-editor').value").get<std::string>(); };
  ASSERT_TRUE(d_->wait_until([&] { return shown().find("![Lantern photo](") != std::string::npos; })) << shown();
  // A missing Crowd fails here as well: find() then gives npos, the largest value, which is not
  // less than anything.
  EXPECT_LT(shown().find("![Crowd]("), shown().find("![Lantern photo]("));

  // Typing on after the insertion keeps the images, in the field and on disk.
  ASSERT_TRUE(d_->type(" The end."));
  const stdfs::path file = site_ / "content/en/queue/draft.md";
  // No save is clicked between the typing and this wait, so the text has to reach the file on its
  // own.
  ASSERT_TRUE(d_->wait_until([&] { return test_support::read_file(file).find("The end.") != std::string::npos; }))
      << test_support::read_file(file);
  const std::string saved = test_support::read_file(file);
  EXPECT_NE(saved.find("![Crowd]("), std::string::npos) << saved;
  EXPECT_NE(saved.find("![Lantern photo]("), std::string::npos) << saved;
  EXPECT_NE(shown().find("![Lantern photo]("), std::string::npos) << shown();
}

TEST_F(MediaPickerWindow, AddMediaAppendsTheTickedFilesToASocialPost) {
  ASSERT_TRUE(d_->wait_for(".kestrum-tab"));
  ASSERT_TRUE(d_->click_text(".kestrum-tab", "X"));
  ASSERT_TRUE(d_->wait_for(".panel-left .post-item-title"));
  ASSERT_TRUE(d_->click_text(".panel-left .post-item-title", "Launch day"));
  ASSERT_TRUE(d_->wait_for(".panel-right .li-media img"));
  ASSERT_TRUE(d_->click_text(".panel-right .btn-copy", "Add media…"));
  ASSERT_TRUE(picker_on_top());
  EXPECT_EQ(d_->text(".kestrum-pick-head h2"), "Images or one video for this X post");

  ASSERT_TRUE(d_->click_text(".kestrum-pick-title", "Lantern_photo"));
  ASSERT_TRUE(d_->click_text(".kestrum-pick-title", "Crowd"));
  ASSERT_TRUE(d_->wait_until([&] { return d_->text(".kestrum-pick-foot .kestrum-chip") == "Add 2 files"; }));
  ASSERT_TRUE(d_->click(".kestrum-pick-foot .kestrum-chip"));
  ASSERT_TRUE(picker_gone());
  // Three cells: shot.png, listed in launch.md from the start, and the two ticked files.
  ASSERT_TRUE(d_->wait_until(
      [&] { return eval("return document.querySelectorAll('.panel-right .li-media-cell').length") == 3; }));
  EXPECT_EQ(eval("return [...document.querySelectorAll('.panel-right .li-media-item')].map(e => e.title)"),
            ui::Json({"shot.png", "crowd.png", "lantern-photo.png"}))
      << "the ticked files follow the listed one, in path order";
  // The picture must stand in the post's own queue folder, beside shot.png, and not only in the
  // library.
  EXPECT_TRUE(stdfs::exists(site_ / "content/en/x/queue/lantern-photo.png"));
}

TEST_F(MediaPickerWindow, TheRepurposeWindowsChooserTakesARecording) {
  auto path = lib_.touch("media/talk.mp4", "not really a video");
  auto item = test_support::sample_item("talk", lib::Kind::Video);
  // The title and the file name differ, which tells the two apart: the picker's row is found by
  // "Lantern talk", while the repurpose window must show "talk.mp4".
  item.title = "Lantern talk";
  item.files = {{path, lib::Role::Video}};
  // This item is written after the window has opened, so the picker has to list what was added
  // since the start.
  ASSERT_TRUE(lib::write(lib_.folder(), item).ok());
  ASSERT_TRUE(d_->wait_for(".kestrum-tab"));
  ASSERT_TRUE(d_->click_text(".kestrum-btn", "Repurpose"));
  ASSERT_TRUE(d_->wait_for(".repurpose-modal"));
  ASSERT_TRUE(d_->click(".repurpose-choose-recording"));
  ASSERT_TRUE(picker_on_top()) << "the picker stands over the window that opened it";
  EXPECT_EQ(d_->text(".kestrum-pick-head h2"), "Choose a recording to repurpose");
  d_->screenshots("repurpose-picker");
  // One click on the row takes the recording and closes the picker, with no add button to press as
  // there is for images.
  ASSERT_TRUE(d_->click_text(".kestrum-pick-title", "Lantern talk"));
  ASSERT_TRUE(picker_gone());
  EXPECT_TRUE(d_->wait_until([&] { return d_->text(".repurpose-modal .repurpose-file") == "talk.mp4"; }))
      << d_->text(".repurpose-modal .repurpose-file").value_or("");
}

}  // namespace
