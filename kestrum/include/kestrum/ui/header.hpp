// The bar at the top of every window of the maker's apps: header, toolbar, model badge, and their stylesheet.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/ui.hpp"

namespace kestrum::ui::header {

// Rendered in a style element before the header's, the toolbar's and the general settings' own markup.
extern const char* const STYLESHEET;
// The toolbar's addition to it: the height of the header and toolbar together, for the banners under them.
extern const char* const TOOLBAR_STYLESHEET;

struct HeaderProps {
  std::optional<platform::ui::Element> badge;  // shown instead of the settings button
  platform::ui::Callback<> on_settings;
  std::optional<platform::ui::Callback<>> on_mcp;  // an "MCP" button when given
  std::optional<platform::ui::Element> trailing;   // after the Feedback link
  bool operator==(const HeaderProps&) const = default;
};
platform::ui::Element Header(platform::ui::Scope& s, const HeaderProps& p);

struct ToolbarProps {
  platform::ui::Element children;
  bool operator==(const ToolbarProps&) const = default;
};
platform::ui::Element Toolbar(platform::ui::Scope& s, const ToolbarProps& p);

struct ModelBadgeProps {
  std::string label;
  std::optional<std::string> region;
  std::string title;
  platform::ui::Callback<> onclick;
  bool operator==(const ModelBadgeProps&) const = default;
};
platform::ui::Element ModelBadge(platform::ui::Scope& s, const ModelBadgeProps& p);

}  // namespace kestrum::ui::header
