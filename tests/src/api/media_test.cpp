/*
 * Tests how pictures and videos are attached to social posts: telling their kind by name, checking
 * each network's limits, and keeping the files in step with the "media" list in a post's front
 * matter. The first two work on names alone. The rest use a temporary queue folder, change a
 * post's list or move its files, then compare the list with what is on disk. Names that climb out
 * of the folder may appear in a list, but their files must never be deleted or moved.
 */
#include "api/media.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontmatter/frontmatter.hpp"
#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace media = quillary::api::media;
namespace fm = quillary::frontmatter;
using quillary::state::Channel;
namespace stdfs = std::filesystem;

TEST(MediaKind, ByLowerCasedExtension) {
  struct Case {
    std::string name;
    std::optional<media::Media> kind;
  };
  // The extension is compared in lower case. A name like ".png" is a hidden file without an
  // extension, so it has no kind.
  std::vector<Case> cases = {
      {"PHOTO.JPEG", media::Media::Image},
      {"a.png", media::Media::Image},
      {"clip.MOV", media::Media::Video},
      {"x.webm", media::Media::Video},
      {"notes.txt", std::nullopt},
      {"noext", std::nullopt},
      {".png", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(media::Media::of(c.name), c.kind) << c.name;
}

TEST(CheckMedia, EachNetworksLimits) {
  // Repeats one name, which is enough because the limits depend on kinds and counts, not on the
  // files themselves.
  auto n = [](std::size_t count, std::string name) { return std::vector<std::string>(count, name); };
  auto mix = [](std::vector<std::string> a, std::vector<std::string> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    Channel channel;
    std::vector<std::string> names;
    std::string error;  // empty: accepted
  };
  // The limits are tested on both sides where it matters: TikTok accepts 35 images and refuses 36.
  // X refuses a video next to an image, while Instagram counts both kinds together, so 3 photos
  // and 2 videos pass as 5 of 20.
  std::vector<Case> cases = {
      {Channel::X, n(5, "a.png"), "X takes at most 4 images in a post"},
      {Channel::X, n(1, "v.mp4"), ""},
      {Channel::X, {"v.mp4", "a.png"}, "a post on X has images or one video, not both or several videos"},
      {Channel::Instagram, n(21, "a.png"), "Instagram takes at most 20 photos and videos in a post"},
      {Channel::Instagram, mix(n(3, "a.jpg"), n(2, "v.mov")), ""},
      {Channel::TikTok, n(35, "a.gif"), ""},
      {Channel::TikTok, n(36, "a.gif"), "TikTok takes at most 35 images in a post"},
      {Channel::LinkedIn,
       {"a.png", "notes.txt"},
       "notes.txt is not an image (png, jpg, gif) or a video (mp4, mov, webm, mkv, avi)"},
      {Channel::LinkedIn, {}, ""},
  };
  for (const auto& c : cases) {
    auto checked = media::check_media(c.channel, c.names);
    // Success is turned into an empty string, so one comparison covers accepted and refused lists.
    EXPECT_EQ(checked ? std::string() : checked.error().full(), c.error) << c.names.size();
  }
}

// The queue lies one level below the temporary folder, which leaves room for files outside it that
// still vanish with the test.
class MediaFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    queue_ = dir_.path() / "queue";
    stdfs::create_directories(queue_);
    post_ = queue_ / "post.md";
  }
  void put(const stdfs::path& path, std::string_view bytes) {
    stdfs::create_directories(path.parent_path());
    // A fatal failure here only leaves this helper; the test itself goes on.
    ASSERT_TRUE(platform::fs::replace(path, bytes));
  }
  // Reads the post from disk each time, so it shows what was saved, not what a call returned. An
  // unreadable post gives an empty list.
  std::vector<std::string> listed() { return fm::list(fm::fields(platform::fs::read(post_).value_or("")), "media"); }

  test_support::TempDir dir_;
  stdfs::path queue_, post_;
};

TEST_F(MediaFolder, SetMediaCopiesNewFilesAndDropsRemovedOnes) {
  put(post_, "---\ntopic: T\nmedia: [old.png, keep.png, ../outside.png]\n---\n\nText\n");
  put(queue_ / "old.png", "old");
  put(queue_ / "keep.png", "keep");
  // This file is in the way but is not in the post's list, so it belongs to another post and must
  // be neither overwritten nor deleted.
  put(queue_ / "holiday-photo.jpg", "someone else's");
  put(dir_.path() / "outside.png", "outside");
  auto source = dir_.path() / "in/Holiday Photo.JPG";
  put(source, "new");

  // keep.png is already in the queue and keeps its name. The new photo is copied; its cleaned
  // name, holiday-photo.jpg, is taken, so it gets -2.
  auto names = media::set_media(post_, Channel::LinkedIn, {queue_ / "keep.png", source});
  ASSERT_TRUE(names) << names.error().full();
  EXPECT_EQ(*names, (std::vector<std::string>{"keep.png", "holiday-photo-2.jpg"}));
  EXPECT_EQ(listed(), *names);
  EXPECT_FALSE(stdfs::exists(queue_ / "old.png"));
  // Its entry left the list just like old.png, but the name points outside the queue, so the file
  // stays.
  EXPECT_TRUE(stdfs::exists(dir_.path() / "outside.png"));
  EXPECT_EQ(platform::fs::read(queue_ / "holiday-photo.jpg").value_or(""), "someone else's");

  // An empty list removes the field altogether instead of leaving an empty one, and the files it
  // named go too.
  ASSERT_TRUE(media::set_media(post_, Channel::LinkedIn, {}));
  EXPECT_EQ(fm::fields(platform::fs::read(post_).value_or("")).count("media"), 0u);
  EXPECT_FALSE(stdfs::exists(queue_ / "keep.png"));
}

TEST_F(MediaFolder, SetMediaChecksBeforeTouchingAnything) {
  put(post_, "---\ntopic: T\nmedia: [a.png]\n---\n");
  put(queue_ / "a.png", "a");
  // The bare a.png passes and the second name fails. Had the list been saved before the check, it
  // would no longer match below.
  auto missing = media::set_media(post_, Channel::X, {"a.png", "nowhere.png"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full(), "nowhere.png is not a file");
  EXPECT_EQ(listed(), (std::vector<std::string>{"a.png"}));
  auto no_folder = media::set_media("post.md", Channel::X, {});
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().full(), "a post is in a folder");
}

TEST_F(MediaFolder, MoveMediaMovesPlainNamesOnly) {
  auto to = dir_.path() / "published";
  stdfs::create_directories(to);
  put(queue_ / "A B.PNG", "ab");
  put(queue_ / "other.md", "a post");
  put(dir_.path() / "up.png", "up");
  // Only the first entry is moved. gone.png has no file, ../up.png is not a plain name, and
  // other.md is neither image nor video, so these three keep their entries unchanged.
  std::string text = "---\ntopic: T\nmedia: [A B.PNG, gone.png, ../up.png, other.md]\n---\n\nBody\n";
  auto moved = media::move_media(text, queue_, to);
  ASSERT_TRUE(moved) << moved.error().full();
  // The returned text carries the cleaned name a-b.png. The caller has to save it, or the post
  // would still name the old file.
  EXPECT_EQ(fm::list(fm::fields(*moved), "media"),
            (std::vector<std::string>{"a-b.png", "gone.png", "../up.png", "other.md"}));
  EXPECT_EQ(platform::fs::read(to / "a-b.png").value_or(""), "ab");
  EXPECT_FALSE(stdfs::exists(queue_ / "A B.PNG"));
  EXPECT_TRUE(stdfs::exists(queue_ / "other.md"));
  EXPECT_TRUE(stdfs::exists(dir_.path() / "up.png"));
  EXPECT_EQ(fm::body(*moved), "Body\n");

  // Without a media list the text comes back exactly as it was.
  EXPECT_EQ(*media::move_media("---\ntopic: T\n---\n", queue_, to), "---\ntopic: T\n---\n");
}

}  // namespace
