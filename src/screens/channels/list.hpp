// A network tab's left panel: the queue and the posted posts of one language, with "Mark as posted…" and delete
// on every queued row.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/ui.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::screens::channels {

namespace ui = platform::ui;

struct SocialListProps {
  state::Channel channel;
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::SocialPost>> selected;
  bool operator==(const SocialListProps&) const = default;
};
ui::Element SocialList(ui::Scope& s, const SocialListProps& p);

struct SocialItemProps {
  state::SocialPost post;
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::SocialPost>> selected;
  bool is_selected = false;
  bool queued = false;
  bool operator==(const SocialItemProps&) const = default;
};
ui::Element SocialItem(ui::Scope& s, const SocialItemProps& p);

// Records a queued post as posted at `when` (a date-time field's text), writing `address` as its `url` when it
// is a web address. The error text, with its causes, when it could not be moved.
std::optional<std::string> mark_posted(const std::filesystem::path& site, const state::SocialPost& post,
                                       std::string_view when, std::string_view address);

}  // namespace quillary::screens::channels
