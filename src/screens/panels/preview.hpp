// The Blog tab's right column: the selected post as a reader sees it, share buttons that hand it to a network's
// composer, and its two teasers with copy buttons and direct posting.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/ui/ui.hpp"
#include "screens/compose.hpp"
#include "screens/tabs.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::screens::panels {

namespace ui = platform::ui;

struct PreviewPanelProps {
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<state::AppConfig> config;
  ui::Cell<ContentMode> tab;
  ui::Cell<std::optional<Compose>> compose;
  bool operator==(const PreviewPanelProps&) const = default;
};
ui::Element PreviewPanel(ui::Scope& s, const PreviewPanelProps& p);

// The post's body as the preview shows it: rendered, made safe, its local images pointed at the app's scheme.
std::string preview_html(const state::Post& post, const std::filesystem::path& site,
                         const state::ProjectConfig& settings);

// What "Share on {}…" hands to the network's composer.
Compose share(const state::Post& post, const state::ProjectConfig& settings, state::Channel channel);

}  // namespace quillary::screens::panels
