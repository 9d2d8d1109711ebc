// The window's tabs: which one is current, how it is stored in `last_tab`, and which a site offers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/channel.hpp"
#include "state/config.hpp"

namespace quillary::screens {

class ContentMode {
 public:
  enum class Kind { Blog, Social, Board, Calendar, Library };

  static ContentMode blog() { return ContentMode(Kind::Blog); }
  static ContentMode social(state::Channel channel) { return ContentMode(Kind::Social, channel); }
  static ContentMode board() { return ContentMode(Kind::Board); }
  static ContentMode calendar() { return ContentMode(Kind::Calendar); }
  static ContentMode library() { return ContentMode(Kind::Library); }

  Kind kind() const { return kind_; }
  // The channel of a Social tab; none for the others.
  std::optional<state::Channel> channel() const {
    return kind_ == Kind::Social ? std::optional<state::Channel>(channel_) : std::nullopt;
  }

  // Stored in `last_tab`: "blog", a channel's key, "board", "calendar", "library".
  std::string_view key() const;
  // Shown on the tab button: "Blog", a channel's label, "Board", "Calendar", "Library".
  std::string_view label() const;
  // Exactly one of the keys (case matters, nothing trimmed); anything else, or none, is Blog.
  static ContentMode from_key(const std::optional<std::string>& key);

  // Every tab, in toolbar order.
  static std::vector<ContentMode> all();
  // The tabs a site offers: a channel's tab when the site shows that network, Blog and Board when it has a
  // blog, Calendar and Library always.
  static std::vector<ContentMode> shown(const state::ProjectConfig& site);
  // The tab to display: `current` when it is offered, else the first offered one.
  static ContentMode displayed(const ContentMode& current, const std::vector<ContentMode>& offered);

  bool operator==(const ContentMode& o) const {
    return kind_ == o.kind_ && (kind_ != Kind::Social || channel_ == o.channel_);
  }

 private:
  explicit ContentMode(Kind k, state::Channel c = state::Channel::LinkedIn) : kind_(k), channel_(c) {}
  Kind kind_;
  state::Channel channel_;
};

// The left panel's width while the divider is dragged to client position `x`: clamped to 200…640 and rounded to
// the nearest whole pixel (halves away from zero).
double dragged_width(double x);
inline constexpr double kDefaultLeftWidth = 240;

}  // namespace quillary::screens
