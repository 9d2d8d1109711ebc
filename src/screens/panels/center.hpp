// The Blog tab's centre column (the post editor, or the form that starts a new post) and the divider between
// the post list and it.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/ui.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::screens::panels {

namespace ui = platform::ui;

struct CenterPanelProps {
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<bool> editing;
  bool operator==(const CenterPanelProps&) const = default;
};
ui::Element CenterPanel(ui::Scope& s, const CenterPanelProps& p);

struct PanelResizerProps {
  ui::Cell<bool> dragging;
  ui::Cell<double> left_width;
  ui::Cell<state::AppConfig> config;
  bool operator==(const PanelResizerProps&) const = default;
};
ui::Element PanelResizer(ui::Scope& s, const PanelResizerProps& p);

inline constexpr double kDefaultLeftWidth = 240;

}  // namespace quillary::screens::panels
