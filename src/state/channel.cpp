/*
 * Maps each channel to its key and label, and finds a channel by comparing a text with key() for
 * the entries of kChannels, so key() alone defines the accepted spellings.
 */
#include "state/channel.hpp"

namespace quillary::state {

std::string_view Channel::key() const {
  switch (v_) {
    case LinkedIn: return "linkedin";
    case X: return "x";
    case Instagram: return "instagram";
    case TikTok: return "tiktok";
  }
  // Reached only by a value outside the four cases.
  return "linkedin";
}

std::string_view Channel::label() const {
  switch (v_) {
    case LinkedIn: return "LinkedIn";
    case X: return "X";
    case Instagram: return "Instagram";
    case TikTok: return "TikTok";
  }
  return "LinkedIn";
}

std::optional<Channel> Channel::from_key(std::string_view key) {
  for (Channel c : kChannels)
    if (c.key() == key) return c;
  return std::nullopt;
}

}  // namespace quillary::state
