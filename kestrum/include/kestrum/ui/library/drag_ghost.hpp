// The floating title that follows the pointer while a calendar entry is dragged.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/ui/ui.hpp"

namespace kestrum::ui::library {

using Point = std::pair<double, double>;  // x, y in viewport pixels

struct DragGhostProps {
  platform::ui::Cell<std::optional<Point>> pointer;  // nothing: not dragging
  Point grab{0, 0};                                  // the pointer's offset inside the dragged element
  std::string cls;
  std::string title;
  bool operator==(const DragGhostProps&) const = default;
};

// Renders nothing while `pointer` is empty; otherwise one fixed-position div that
// never takes pointer events, so the elements under it keep receiving them.
platform::ui::Element DragGhost(platform::ui::Scope& s, const DragGhostProps& p);

// "position: fixed; left: {}px; top: {}px; pointer-events: none;"
std::string ghost_style(Point pointer, Point grab);

}  // namespace kestrum::ui::library
