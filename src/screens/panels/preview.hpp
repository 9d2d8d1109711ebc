// The Blog tab's right column: the selected post as a reader sees it, share buttons that hand it to a network's
// composer, and its two teasers with copy buttons and direct posting.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The preview's markup cut into parts the page puts in one by one, so a key changes only the part it is in: each
// top-level element (a paragraph, a heading, a list...) is one, with the text between elements kept with the one
// before; past `most` pieces, neighbours share a part so that there are at most `most`. Takes well-formed markup,
// as preview_html writes it: a "<" starts a tag, and no tag is left open.
constexpr size_t kMostPreviewParts = 256;
std::vector<std::string> preview_parts(std::string_view html, size_t most = kMostPreviewParts);

// What "Share on {}…" hands to the network's composer.
Compose share(const state::Post& post, const state::ProjectConfig& settings, state::Channel channel);

}  // namespace quillary::screens::panels
