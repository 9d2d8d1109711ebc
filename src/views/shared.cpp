/*
 * Makes the short badge for a post's media: a lone video is named, anything else is counted,
 * nothing gives none.
 */
#include "views/shared.hpp"

#include <kestrum/library/item.hpp>

namespace quillary::views {

std::optional<std::string> media_label(const std::vector<std::string>& media) {
  if (media.empty()) return std::nullopt;
  if (media.size() == 1 && kestrum::library::Kind::of(media.front()) == kestrum::library::Kind::Video)
    return "🎞 video";
  return "🖼 " + std::to_string(media.size());
}

}  // namespace quillary::views
