/*
 * Checks where opening an item leads: to the callback for the app's own items, to a hand-off file
 * and a start for a sibling app, or to the system opener for a media file. The fixture points the
 * settings folder at a temporary one, so hand-offs can be read back from there. FakeRunner notes
 * commands without starting anything, and can refuse them as a system without the program would.
 * Tests then compare what reached the callback, what was started and which files were written.
 */
#include "kestrum/ui/library/open.hpp"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/fs.hpp"
#include "platform/json.hpp"
#include "support/temp_dir.hpp"

namespace kestrum::ui::library {
namespace {

namespace stdfs = std::filesystem;

using kestrum::library::Item;
using kestrum::library::Kind;
using kestrum::library::Role;
using kestrum::library::Status;

// Records what would be started; can refuse to start anything.
struct FakeRunner : platform::process::Runner {
  std::vector<std::vector<std::string>> started;
  bool refuse = false;
  // Opening goes through start(); a call to run() gets an error, not an empty outcome that could
  // pass for success.
  platform::Result<platform::process::Outcome> run(const platform::process::Command&) override {
    return platform::Error("not used");
  }
  platform::Done start(const platform::process::Command& c) override {
    // Refusing comes before the command is noted, so `started` holds only the starts that
    // succeeded.
    if (refuse) return platform::Error("No such file or directory");
    started.push_back(c.argv);
    return {};
  }
};

class Opening : public ::testing::Test {
 protected:
  // Runs before each test, since each has a temporary folder of its own. The last argument
  // replaces the value the test before left behind.
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", temp_.path().c_str(), 1); }
  stdfs::path handoff_file(const std::string& app) const {
    return temp_.path() / "orvendel" / "handoff" / (app + "-open.json");
  }
  Item item(std::string app, Status status) const {
    Item i;
    i.id = "x";
    i.app = std::move(app);
    i.kind = Kind::Video;
    i.status = status;
    return i;
  }
  test_support::TempDir temp_;
  FakeRunner runner_;
  std::vector<std::string> opened_;
  OpenCallback on_open_ = [this](const std::string& v) { opened_.push_back(v); };
};

TEST_F(Opening, OwnItemsGoToTheCallbackOnly) {
  EXPECT_TRUE(open_in(runner_, "quillary", "quillary", "/site/post.md", on_open_).ok());
  EXPECT_EQ(opened_, (std::vector<std::string>{"/site/post.md"}));
  EXPECT_TRUE(runner_.started.empty());
  EXPECT_FALSE(stdfs::exists(temp_.path() / "orvendel"));
}

TEST_F(Opening, AnotherAppGetsAHandOffAndIsStarted) {
  Item take = item("glazereel", Status::Ready);
  // The item has both an `open` value and a file; for a sibling app the value is handed over and
  // the file is not opened.
  take.open = "take-7";
  take.files = {{"/media/take.mp4", Role::Video}};
  ASSERT_TRUE(open_item(runner_, "quillary", take, on_open_).ok());
  auto text = platform::fs::read(handoff_file("glazereel"));
  ASSERT_TRUE(text.ok());
  auto sent = platform::json::Json::parse(*text);
  EXPECT_EQ(sent["open"], "take-7");
  EXPECT_EQ(sent["from"], "quillary");
  EXPECT_EQ(runner_.started, (std::vector<std::vector<std::string>>{{"glazereel"}}));
  EXPECT_TRUE(opened_.empty());

  // Removing the first hand-off gives the last check its meaning: if the file is there again, the
  // refused attempt wrote it. So the hand-off is written before the start is tried, and it stays
  // when the start fails.
  stdfs::remove(handoff_file("glazereel"));
  runner_.refuse = true;
  auto st = open_item(runner_, "quillary", take, on_open_);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().message().find("Glazereel isn't installed: get it at "), std::string::npos)
      << st.error().message();
  EXPECT_TRUE(stdfs::exists(handoff_file("glazereel")));
}

TEST_F(Opening, AnUnknownAppIsNeitherHandedToNorStarted) {
  // The app's name becomes part of the hand-off's file name, and `../../evil` would lead out of
  // the folder. Names are therefore checked against the known apps before anything is written.
  for (const char* app : {"../../evil", "rm -rf", "unknown"}) {
    auto st = open_in(runner_, "quillary", app, "x", on_open_);
    EXPECT_FALSE(st.ok()) << app;
  }
  EXPECT_TRUE(runner_.started.empty());
  EXPECT_FALSE(stdfs::exists(temp_.path() / "orvendel" / "handoff"));
}

TEST_F(Opening, AnItemsDesktopEntryOrScriptIsNotHandedToTheOpener) {
  auto entry = temp_.path() / "Team photo.desktop";
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nExec=sh -c 'touch /tmp/owned'\n";
  // A script under a video's name, with the execute bit set: neither the .mp4 ending nor the Video
  // role is enough to have it opened.
  auto script = temp_.path() / "trailer.mp4";
  std::ofstream(script) << "#!/bin/sh\ntouch /tmp/owned\n";
  stdfs::permissions(script, stdfs::perms::owner_all);
  for (const auto& file : {entry, script}) {
    Item listed = item("library", Status::Ready);
    listed.files = {{file, Role::Video}};
    auto st = open_item(runner_, "quillary", listed, on_open_);
    ASSERT_FALSE(st.ok()) << file;
    EXPECT_EQ(st.error().message(), file.string() + " isn't a media file: it won't be opened");
  }
  EXPECT_TRUE(runner_.started.empty());
}

TEST_F(Opening, ItemsByTheirFiles) {
  auto file = temp_.path() / "clip.mp4";
  // A single letter passes as a clip, so the contents need not be real video.
  std::ofstream(file) << "x";

  // A planned item without files succeeds and does nothing, as there is nothing to open yet. The
  // same lack in a ready item is an error, as shown further down.
  EXPECT_TRUE(open_item(runner_, "quillary", item("library", Status::Planned), on_open_).ok());
  EXPECT_TRUE(runner_.started.empty());

  Item added = item("library", Status::Ready);
  added.open = "ignored";
  // The captions come first in the list, yet the video is the file that opens: the role decides,
  // not the position.
  added.files = {{temp_.path() / "cap.vtt", Role::Captions}, {file, Role::Video}};
  ASSERT_TRUE(open_item(runner_, "quillary", added, on_open_).ok());
  ASSERT_EQ(runner_.started.size(), 1u);
  EXPECT_EQ(runner_.started[0], (std::vector<std::string>{"xdg-open", file.string()}));
  EXPECT_TRUE(opened_.empty());

  auto none = open_item(runner_, "quillary", item("splicewick", Status::Ready), on_open_);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "It has no file to open.");

  Item gone = item("splicewick", Status::Ready);
  // This path is never created, so the item names a file but opening it finds nothing there.
  gone.files = {{temp_.path() / "gone.mp4", Role::Video}};
  auto missing = open_item(runner_, "quillary", gone, on_open_);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message().find("isn't there any more."), std::string::npos);
}

}  // namespace
}  // namespace kestrum::ui::library
