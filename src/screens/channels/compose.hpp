// A network tab's middle panel: the text of a new post with its count, the "Draft with AI" box, the language,
// and "Save draft"; it also takes a post handed over from the blog preview.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/ui.hpp"
#include "screens/compose.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::screens::channels::compose {

namespace ui = platform::ui;

struct SocialCenterPanelProps {
  state::Channel channel;
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::SocialPost>> selected;
  ui::Cell<std::optional<Compose>> pending;
  bool operator==(const SocialCenterPanelProps&) const = default;
};
ui::Element SocialCenterPanel(ui::Scope& s, const SocialCenterPanelProps& p);

// The composer's cells the model draft works on.
struct Cells {
  ui::Cell<std::string> text, topic, link, angle, lang;
  ui::Cell<bool> open, busy;
  ui::Cell<std::string> status;
};

// The "Draft with AI" box (while it is open).
ui::Element ai_draft(const ui::Spawner& spawner, const SocialCenterPanelProps& p, const Cells& c);

// "What you want to tell your network…" and the others.
const char* placeholder(state::Channel channel);

}  // namespace quillary::screens::channels::compose
