/*
 * Drives the media picker of a social post through the preview panel that opens it, from what is
 * offered to what lands in the post's media list and folder. The fixture writes a site with one
 * queued X post that already has a picture, loads it into cells and mounts the panel on them.
 * Tests put items in the library or loose files on disk, open the picker, choose, and then read
 * the selected post and the queue folder. Checking and copying run off the UI thread, so results
 * are awaited with run_until before they are compared.
 */
#include "screens/channels/media.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "api/media.hpp"

#include "kestrum/library/library_env.hpp"
#include "kestrum/library/store.hpp"
#include "platform/encoding.hpp"
#include "platform/ui/headless.hpp"
#include "screens/channels/preview.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::screens::channels {
namespace {

namespace stdfs = std::filesystem;
namespace lib = kestrum::library;
using state::Channel;

// A 1×1 PNG: files taken in must decode as the image they claim to be.
const std::string kPng = *platform::encoding::base64_decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

// An X post with one picture beside it, shown in the preview panel, and a library of its own.
class PostMedia : public ::testing::Test {
 protected:
  // The order matters: the files must exist before reload() reads them, and the post must be
  // selected before the panel is mounted, as the button that opens the picker belongs to a shown
  // post.
  void SetUp() override {
    site_ = dir_.path() / "site";
    test_support::write_file(site_, "quillary.yaml",
                             "site_name: Lantern\npreset: quillary\ncontent_paths:\n"
                             "  langs:\n    en:\n      queue: content/en/queue\n      blog: content/en/blog\n");
    test_support::write_file(site_, "content/en/x/queue/launch.md",
                             "---\ntopic: \"Launch day\"\nlang: \"en\"\nstatus: \"draft\"\n"
                             "media:\n  - \"shot.png\"\n---\n\nThe lantern launch went well.\n");
    test_support::write_file(site_, "content/en/x/queue/shot.png", kPng);
    state::AppConfig settings;
    settings.project_path = site_.string();
    config_.set(settings);
    reload();
    h_.mount(SocialPreviewPanel, SocialPreviewPanelProps{Channel::X, config_, posts_, selected_, status_, {}});
  }
  // The selection is a copy of a post, so it is taken anew from the posts just read. at(0) needs
  // at least one unpublished English X post and throws without one; the fixture's site has exactly
  // one.
  void reload() {
    posts_.set(state::posts::load_posts(site_));
    selected_.set(state::ProjectPosts::social(posts_.peek(), Channel::X, "en").unpublished.at(0));
  }
  // A library item holding one file of that role.
  stdfs::path put(const std::string& title, const stdfs::path& path, lib::Kind kind, lib::Role role) {
    // An existing file is left as it is, which lets a test register the post's own shot.png as a
    // library item. Otherwise PNG bytes are written whatever the extension, so c.webp holds a PNG
    // too.
    if (!stdfs::exists(path)) test_support::write_file(path.parent_path(), path.filename().string(), kPng);
    // The id comes from the title, "Beta shot" becoming "Beta-shot", so items in one test need
    // different titles to stay apart.
    std::string id = title;
    std::replace(id.begin(), id.end(), ' ', '-');
    auto item = test_support::sample_item(id, kind);
    item.title = title;
    item.files = {{path, role}};
    EXPECT_TRUE(lib::write(lib_.folder(), item).ok());
    return path;
  }
  // The list fills in after the click, so this waits for either a row or the note for an empty
  // library. Waiting for rows alone would time out in the tests that put nothing in the library.
  void open_picker() {
    ASSERT_TRUE(h_.find_text("button", "Add media…").click());
    ASSERT_TRUE(
        h_.run_until([&] { return h_.find(".kestrum-pick-row").exists() || h_.find(".kestrum-pick-empty").exists(); }));
  }
  // The title must fill its div up to the closing tag, so a title that merely contains the given
  // text is not matched.
  ui::Found row(const std::string& title) {
    for (auto& r : h_.find_all(".kestrum-pick-row"))
      if (r.html().find(">" + title + "</div>") != std::string::npos) return r;
    return {};
  }
  std::vector<std::string> offered() {
    std::vector<std::string> out;
    for (auto& f : h_.find_all(".kestrum-pick-title")) out.push_back(f.text());
    return out;
  }
  std::vector<std::string> media() {
    return selected_.peek() ? selected_.peek()->media : std::vector<std::string>{"<none>"};
  }

  // Members are destroyed in reverse order, so h_ and the panel in it go before the cells, the
  // site folder and the library they use.
  test_support::LibraryEnv lib_;
  test_support::TempDir dir_;
  stdfs::path site_;
  ui::Cell<state::AppConfig> config_;
  ui::Cell<state::ProjectPosts> posts_;
  ui::Cell<std::optional<state::SocialPost>> selected_;
  ui::Cell<std::string> status_;
  ui::Headless h_;
};

TEST_F(PostMedia, TheRequestOffersOnlyWhatThePostCanTake) {
  const auto want = media_want(*selected_.peek());
  EXPECT_TRUE(want.many);
  EXPECT_EQ(want.title, "Images or one video for this X post");
  // Ties the picker's extensions to the check applied to files taken in: an extension added to the
  // request alone would let people choose a file that is then refused.
  for (const auto& ext : want.extensions)
    EXPECT_TRUE(api::media::Media::of("f." + ext)) << ext << " is offered but the post refuses it";
  // The post's listed picture is left out by its full path, so it can't be added a second time.
  EXPECT_EQ(want.exclude, std::vector<stdfs::path>{site_ / "content/en/x/queue/shot.png"});
  // A copy of the same post with just the channel changed, so the different first role comes from
  // the network.
  auto instagram = *selected_.peek();
  instagram.channel = Channel::Instagram;
  EXPECT_EQ(media_want(instagram).roles.front(), lib::Role::Clip);
}

TEST_F(PostMedia, ChosenFilesFollowTheListedOnesInPathOrder) {
  const auto scratch = lib_.scratch() / "media";
  put("Beta shot", scratch / "b.png", lib::Kind::Image, lib::Role::Image);
  put("Alpha shot", scratch / "a.png", lib::Kind::Image, lib::Role::Image);
  // Two of the four items must stay hidden: this one for its kind, and "Already there" because its
  // path is the post's own picture.
  put("Webp shot", scratch / "c.webp", lib::Kind::Image, lib::Role::Image);
  put("Already there", site_ / "content/en/x/queue/shot.png", lib::Kind::Image, lib::Role::Image);
  open_picker();
  EXPECT_EQ(h_.find(".kestrum-pick-head h2").text(), "Images or one video for this X post");
  // Sorted because the test is about which titles are offered, not about the order the picker
  // shows them in.
  auto shown = offered();
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"Alpha shot", "Beta shot"}))
      << "neither the post's own file nor a kind it refuses is offered";

  // Beta is clicked before Alpha on purpose. The media list must come out as shot.png, a.png,
  // b.png: the listed file first, then the chosen ones by path and not by click.
  ASSERT_TRUE(row("Beta shot").click());
  h_.settle();
  ASSERT_TRUE(row("Alpha shot").click());
  h_.settle();
  auto add = h_.find(".kestrum-pick-foot button.kestrum-chip");
  EXPECT_EQ(add.text(), "Add 2 files");
  ASSERT_TRUE(add.click());
  h_.settle();
  EXPECT_FALSE(h_.find(".kestrum-pick-window").exists()) << "adding closes the picker";
  // The files are checked and copied on the pool.
  ASSERT_TRUE(h_.run_until([&] { return h_.find_all(".li-media-cell").size() == 3; }));
  EXPECT_EQ(media(), (std::vector<std::string>{"shot.png", "a.png", "b.png"}));
  EXPECT_EQ(test_support::read_file(site_ / "content/en/x/queue/a.png"), kPng);
  EXPECT_EQ(h_.find_all(".li-media-cell").size(), 3u);
}

TEST_F(PostMedia, ARefusedChoiceShowsWhyAndClosingChangesNothing) {
  open_picker();
  ASSERT_TRUE(h_.find(".kestrum-pick-window").keydown("Escape"));
  h_.settle();
  EXPECT_FALSE(h_.find(".kestrum-pick-window").exists());
  EXPECT_EQ(media(), std::vector<std::string>{"shot.png"});

  // Five files are more than an X post takes: nothing is copied and the card says why.
  std::vector<std::string> files;
  // Four files fit an X post by themselves; with shot.png already listed they make five, one over
  // the limit of 4.
  for (const char* name : {"1.png", "2.png", "3.png", "4.png"}) {
    test_support::write_file(dir_.path() / "disk", name, kPng);
    files.push_back((dir_.path() / "disk" / name).string());
  }
  open_picker();
  // Fires the change event of the picker's file input with the paths, in place of the system's
  // file dialog.
  ASSERT_TRUE(h_.find("input.kestrum-pick-file").fire("change", {{"files", files}}));
  ASSERT_TRUE(h_.run_until([&] { return !h_.find(".kestrum-pick-window").exists(); }));
  ASSERT_TRUE(h_.run_until([&] { return h_.find(".panel-right .status-msg").exists(); }));
  EXPECT_NE(h_.find(".panel-right .status-msg").text().find("takes at most 4"), std::string::npos)
      << h_.find(".panel-right .status-msg").text();
  EXPECT_EQ(media(), std::vector<std::string>{"shot.png"});
  // Even the first file, which would still have fitted, is not copied: the choice is refused as a
  // whole.
  EXPECT_FALSE(stdfs::exists(site_ / "content/en/x/queue/1.png"));
}

TEST_F(PostMedia, ALinkOrAFileThatIsNotItsKindIsNotTakenIn) {
  test_support::write_file(dir_.path() / "secret", "notes.md", "my private notes");
  // write_file comes later for this folder, and create_symlink does not make missing parent
  // folders.
  stdfs::create_directories(dir_.path() / "disk");
  // The link has a picture's name but leads to a text file outside the site. Following it would
  // copy private notes into the post's folder.
  stdfs::create_symlink(dir_.path() / "secret/notes.md", dir_.path() / "disk/team-photo.png");
  test_support::write_file(dir_.path() / "disk", "talk.mp4", "my private notes");
  const std::pair<const char*, const char*> picks[] = {
      {"team-photo.png", " is a link: only the file itself can be taken"},
      {"talk.mp4", " isn't a mp4 video"},
  };
  for (const auto& [name, why] : picks) {
    const stdfs::path file = dir_.path() / "disk" / name;
    open_picker();
    ASSERT_TRUE(h_.find("input.kestrum-pick-file").fire("change", {{"files", {file.string()}}}));
    ASSERT_TRUE(h_.run_until([&] { return !h_.find(".kestrum-pick-window").exists(); }));
    // Waits for the exact text and not just for a message, because the one from the round before
    // may still be on the card. Each message starts with the full path of the refused file.
    ASSERT_TRUE(h_.run_until([&] { return h_.find(".panel-right .status-msg").text() == file.string() + why; }))
        << h_.find(".panel-right .status-msg").text();
    EXPECT_EQ(media(), std::vector<std::string>{"shot.png"});
    EXPECT_FALSE(stdfs::exists(site_ / "content/en/x/queue" / name));
  }
}

}  // namespace
}  // namespace quillary::screens::channels
