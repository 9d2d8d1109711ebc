// The social workspace's small helpers: row dates and media badges, opening a file, the character count, the
// per-network advice lines and the check of a picture's size and shape.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.hpp"
#include "state/channel.hpp"
#include "state/posts.hpp"

namespace quillary::screens::channels {

namespace ui = platform::ui;

// "%Y-%m-%d", with " %H:%M" for a dated time; the front-matter text as written when it does not parse.
std::string date_label(const state::SocialPost& post);
// "🎞 video" for one video, "🖼 {n}" otherwise; nothing without media.
std::optional<std::string> media_label(const std::vector<std::string>& media);
// Opens the file in the desktop's default application; reports nothing.
void open_file(const std::filesystem::path& path);

// The network's character limit (LinkedIn 3000, X 280, Instagram 2200, TikTok 4000).
std::uint16_t char_limit(state::Channel channel);
// The Unicode scalar values of the text trimmed of white space at both ends.
std::size_t char_count(std::string_view text);

struct CharCountProps {
  state::Channel channel;
  std::string text;
  bool operator==(const CharCountProps&) const = default;
};
// "{count} / {limit}", marked "over" past the limit.
ui::Element CharCount(ui::Scope& s, const CharCountProps& p);

// A picture's pixel width and height from its header (PNG, GIF or JPEG, told by content); none when the file
// cannot be read or is none of those.
std::optional<std::pair<std::uint32_t, std::uint32_t>> picture_size(const std::filesystem::path& file);

// The advice on one attached picture (named relative to the post's folder); none when it looks fine or its
// size cannot be read.
std::optional<std::string> image_advice(const std::filesystem::path& post, state::Channel channel,
                                        std::string_view media);
// The advice lines shown under a post: hashtags, missing media, unclickable links, the link card, picture sizes.
std::vector<std::string> notes(const state::SocialPost& post);

// The file beside the post that a media name stands for; none for a name that is not one plain file name (a
// path, "..", a post file), so a front matter cannot point elsewhere.
std::optional<std::filesystem::path> beside(const std::filesystem::path& post, std::string_view media);

}  // namespace quillary::screens::channels
