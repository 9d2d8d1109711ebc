// Photos and videos of a queued social post: plain files beside the post file,
// listed by name under the front-matter key "media".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "state/channel.hpp"

namespace quillary::api::media {

namespace stdfs = std::filesystem;

class Media {
 public:
  enum Value { Image, Video };
  constexpr Media(Value v) : v_(v) {}              // NOLINT(implicit)
  constexpr operator Value() const { return v_; }  // NOLINT(implicit)

  // By the extension, compared in lower case; none when unrecognised or missing.
  static std::optional<Media> of(const stdfs::path& path);

 private:
  Value v_;
};

// A free name in `folder` for a copy of `file`: its slugged stem ("media" when
// none) and its lower-cased extension.
stdfs::path free_media_path(const stdfs::path& folder, const stdfs::path& file);

// Makes `files` (old and new, in display order) the post's media list; the
// result is the new list of names.
platform::Result<std::vector<std::string>> set_media(const stdfs::path& post, state::Channel channel,
                                                     const std::vector<stdfs::path>& files);
// The same, the post's file written only within `site` (the form above keeps it within the post's folder).
// The new list is written before the files taken off are deleted.
platform::Result<std::vector<std::string>> set_media(const stdfs::path& site, const stdfs::path& post,
                                                     state::Channel channel, const std::vector<stdfs::path>& files);

// The checks set_media makes before touching a file: per-network kinds and counts.
// `names` are the names the files are judged by.
platform::Done check_media(state::Channel channel, const std::vector<std::string>& names);

// Moves the media files a post text lists from `from` to `to`; the result is the
// text with its list naming them as they now are.
platform::Result<std::string> move_media(std::string_view text, const stdfs::path& from, const stdfs::path& to);

}  // namespace quillary::api::media
