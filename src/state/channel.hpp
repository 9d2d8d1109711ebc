// The social networks that have folders of their own.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quillary::state {

// Used like an enumeration: Channel::X, switch (channel), ordered comparisons (the
// order of the values is the order channels are listed and sorted in).
class Channel {
 public:
  enum Value { LinkedIn, X, Instagram, TikTok };
  constexpr Channel(Value v) : v_(v) {}            // NOLINT(implicit)
  constexpr operator Value() const { return v_; }  // NOLINT(implicit)

  // "linkedin", "x", "instagram", "tiktok": folder names, settings and plan maps.
  std::string_view key() const;
  // "LinkedIn", "X", "Instagram", "TikTok".
  std::string_view label() const;
  // Exactly one of the four keys (case matters); anything else gives none.
  static std::optional<Channel> from_key(std::string_view key);

 private:
  Value v_;
};

inline constexpr std::array<Channel, 4> kChannels = {Channel::LinkedIn, Channel::X, Channel::Instagram,
                                                     Channel::TikTok};

}  // namespace quillary::state
