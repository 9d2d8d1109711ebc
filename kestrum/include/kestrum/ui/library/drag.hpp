// The floating title that follows the pointer while a calendar entry is dragged.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/ui/ui.hpp"

namespace kestrum::ui::library {

struct DragGhostProps {
  platform::ui::Cell<std::optional<std::pair<double, double>>> pointer;  // viewport pixels; none: hidden
  std::pair<double, double> grab{0, 0};                                   // the pointer inside the taken element
  std::string class_name;
  std::string title;
  bool operator==(const DragGhostProps&) const = default;
};

// Nothing while the pointer cell is empty; else a fixed div at the pointer less the grab offset, which lets
// every mouse event through to what lies under it.
platform::ui::Element DragGhost(platform::ui::Scope& s, const DragGhostProps& p);

// "position: fixed; left: {}px; top: {}px; pointer-events: none;"
std::string ghost_style(std::pair<double, double> pointer, std::pair<double, double> grab);

}  // namespace kestrum::ui::library
