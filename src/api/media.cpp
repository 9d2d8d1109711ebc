/*
 * Attaches images and videos to a post: it checks them against the channel's limits, copies them
 * beside the post and keeps the `media` list in the front matter in step with the files.
 * `set_media` replaces the whole list, in the order check, copy, write the post, delete what
 * dropped out. `move_media` takes the files along to another folder and returns the changed text
 * for its caller to write. Both pick names with `free_media_path`, which only tests and reserves
 * nothing, so the file operations themselves must refuse to overwrite.
 */
#include "api/media.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "api/files.hpp"
#include "api/names.hpp"
#include "api/queue.hpp"
#include "api/text.hpp"
#include "frontmatter/frontmatter.hpp"
#include "platform/fs.hpp"

namespace quillary::api::media {

namespace fm = quillary::frontmatter;
namespace fs = platform::fs;
using platform::Done;
using platform::Error;
using platform::Result;
using state::Channel;

namespace {

// Gives the extension without its dot, so "a.JPG" yields "jpg" and a name without extension an
// empty string.
std::string lower_extension(const stdfs::path& file) {
  std::string ext = text::lossy(file.extension());
  if (!ext.empty()) ext.erase(0, 1);
  return text::lower(ext);
}

// The `error_code` overload does not throw for file-system errors: a path that can't be examined
// counts as no file.
bool is_file(const stdfs::path& path) {
  std::error_code ec;
  return stdfs::is_regular_file(path, ec);
}

// Copies `from` to a free name in `folder`, never replacing a file there: a name
// another writer takes between the test and the create is skipped.
Result<stdfs::path> copy_free(const stdfs::path& from, const stdfs::path& folder) {
  // Never a link's target or a pipe.
  auto bytes = fs::read_regular(from, files::kLargestTaken);
  if (!bytes) return std::move(bytes).error();
  // The bytes are read once, and only the search for a name repeats. `exists` tells a lost race,
  // which is worth another round, from a real failure such as a full disk, which ends the loop.
  while (true) {
    stdfs::path target = free_media_path(folder, from);
    bool exists = false;
    Done made = fs::create_new(target, *bytes, &exists);
    if (made) return target;
    if (!exists) return std::move(made).error().context(from.string());
  }
}

std::size_t limit_of(Channel channel) {
  switch (channel) {
    case Channel::LinkedIn: return 20;
    case Channel::X: return 4;
    case Channel::Instagram: return 20;
    case Channel::TikTok: return 35;
  }
  // A channel without a case gets a limit of 0, so any file at all is refused.
  return 0;
}

}  // namespace

// Judges by the extension alone, in any letter case, and never opens the file. A name such as
// ".png" has no extension for `std::filesystem` and gives nothing, as does an extension that isn't
// UTF-8.
std::optional<Media> Media::of(const stdfs::path& path) {
  std::string raw = path.extension().native();
  if (raw.empty() || !fs::is_utf8(raw)) return std::nullopt;
  std::string ext = text::lower(std::string_view(raw).substr(1));
  for (auto e : {"jpeg", "png", "jpg", "gif"})
    if (ext == e) return Media::Image;
  for (auto e : {"webm", "mp4", "mov", "mkv", "avi"})
    if (ext == e) return Media::Video;
  return std::nullopt;
}

stdfs::path free_media_path(const stdfs::path& folder, const stdfs::path& file) {
  std::string stem = files::slugify(text::lossy(file.stem()));
  // A name with nothing left for a slug still needs a stem.
  if (stem.empty()) stem = "media";
  std::string ext = lower_extension(file);
  if (ext.empty()) {
    // free_path would add "md"; a media file without extension keeps none.
    for (std::size_t n = 1;; ++n) {
      // The first try is the bare stem, then "clip-2", "clip-3" and so on. An error from `status`
      // also ends the search, as otherwise an unreadable folder would keep it running for ever.
      stdfs::path candidate = folder / (n == 1 ? stem : stem + "-" + std::to_string(n));
      std::error_code ec;
      auto st = stdfs::status(candidate, ec);
      if (ec || st.type() == stdfs::file_type::not_found) return candidate;
    }
  }
  return queue::free_path(folder, stem, ext);
}

// Works on names only, so it can run before anything is touched on disk. An empty list passes for
// the four channels, which is how all media can be taken off a post.
Done check_media(Channel channel, const std::vector<std::string>& names) {
  bool any_video = false;
  for (const auto& name : names) {
    auto kind = Media::of(name);
    if (!kind) return platform::fail(name + " is not an image (png, jpg, gif) or a video (mp4, mov, webm, mkv, avi)");
    any_video = any_video || *kind == Media::Video;
  }
  // Instagram may mix photos and videos and returns before the rules below, so its limit is the 20
  // in this test and not the one in `limit_of`.
  if (channel == Channel::Instagram) {
    if (names.size() > 20) return platform::fail("Instagram takes at most 20 photos and videos in a post");
    return {};
  }
  std::string label(channel.label());
  // On the other channels a video must stand alone: one video passes, a video with an image does
  // not. Five images on X are refused by the limit of 4 below.
  if (any_video && names.size() > 1)
    return platform::fail("a post on " + label + " has images or one video, not both or several videos");
  if (names.size() > limit_of(channel))
    return platform::fail(label + " takes at most " + std::to_string(limit_of(channel)) + " images in a post");
  return {};
}

Result<std::vector<std::string>> set_media(const stdfs::path& post, Channel channel,
                                           const std::vector<stdfs::path>& files) {
  return set_media(post.parent_path(), post, channel, files);
}

Result<std::vector<std::string>> set_media(const stdfs::path& site, const stdfs::path& post, Channel channel,
                                           const std::vector<stdfs::path>& files) {
  stdfs::path folder = post.parent_path();
  if (folder.empty()) return platform::fail("a post is in a folder");
  auto text = queue::read_post(site, post);
  if (!text) return std::move(text).error();
  std::vector<std::string> current = fm::list(fm::fields(*text), "media");

  // Gives the listed name when `file` is already attached, so it is kept and not copied again. The
  // name must be in the current list and the file in the post's folder; a bare file name counts as
  // being there. `equivalent` covers two spellings of one folder, such as a path through a link. A
  // file of the same name from elsewhere is new and gets copied.
  auto attached_name = [&](const stdfs::path& file) -> std::optional<std::string> {
    std::string name = text::lossy(file.filename());
    bool listed = false;
    for (const auto& c : current) listed = listed || c == name;
    if (!listed) return std::nullopt;
    if (!file.has_parent_path()) return name;
    if (file.parent_path().lexically_normal() == folder.lexically_normal()) return name;
    std::error_code ec;
    if (stdfs::equivalent(file.parent_path(), folder, ec)) return name;
    return std::nullopt;
  };

  std::vector<std::optional<std::string>> attached;
  std::vector<std::string> check_names;
  for (const auto& file : files) {
    attached.push_back(attached_name(file));
    check_names.push_back(attached.back() ? *attached.back() : text::lossy(file.filename()));
  }
  if (Done ok = check_media(channel, check_names); !ok) return std::move(ok).error();
  // All new files are tested before the first copy, so a wrong path among several leaves the
  // folder as it was.
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!attached[i] && !is_file(files[i])) return platform::fail(files[i].string() + " is not a file");

  std::vector<std::string> names;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (attached[i]) {
      names.push_back(*attached[i]);
      continue;
    }
    auto copied = copy_free(files[i], folder);
    if (!copied) return std::move(copied).error();
    names.push_back(text::lossy(copied->filename()));
  }
  std::optional<fm::Field> value;
  if (!names.empty()) value = fm::Field::List{names};
  std::string changed = fm::edit(*text, "media", value, fm::Format::yaml);
  // The list is written before a file is deleted: a failed write leaves every listed file in place.
  if (Done written = fs::replace(post, changed, {.within = site}); !written) return std::move(written).error();
  // Deletes the files that were listed before and are not any more. The old names come from the
  // post's text, so `media_name` decides which may be joined to the folder and removed. A failed
  // removal is ignored because the post is already written and no longer names the file.
  for (const auto& old : current) {
    bool kept = false;
    for (const auto& n : names) kept = kept || n == old;
    if (kept || !media_name(old)) continue;
    std::error_code ignored;
    stdfs::remove(folder / old, ignored);
  }
  return names;
}

// The result has one name for each name in the list, in the same order, whether the file moved or
// not. A failure returns at once, and files moved before it stay in `to`.
Result<std::string> move_media(std::string_view text, const stdfs::path& from, const stdfs::path& to) {
  std::vector<std::string> names = fm::list(fm::fields(text), "media");
  if (names.empty()) return std::string(text);
  std::vector<std::string> moved;
  for (const auto& name : names) {
    stdfs::path source = from / name;
    // Only images and videos travel with a post: anything else stays where it is.
    if (!media_name(name) || !Media::of(source) || !is_file(source)) {
      moved.push_back(name);
      continue;
    }
    stdfs::path target = free_media_path(to, source);
    // Never onto an existing file: another writer may have taken the name meanwhile.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      moved.push_back(text::lossy(target.filename()));
      continue;
    }
    // Reached after any failed rename, for instance between two file systems or when the name was
    // taken. The source is unlinked only once the copy exists, so an error on the way never loses
    // the file.
    auto copied = copy_free(source, to);
    if (!copied) return std::move(copied).error();
    if (::unlink(source.c_str()) != 0) return fs::os_error(source, errno).context(source.string());
    moved.push_back(text::lossy(copied->filename()));
  }
  return fm::edit(text, "media", fm::Field::List{moved}, fm::Format::yaml);
}

}  // namespace quillary::api::media
