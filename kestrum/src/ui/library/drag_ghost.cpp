/*
 * Draws the title that follows the pointer during a drag; with no pointer position it renders
 * nothing.
 */
#include "kestrum/ui/library/drag_ghost.hpp"

namespace kestrum::ui::library {

namespace ui = platform::ui;

// A pointer at x 200 with a grab offset of 20 gives left 180px. Ignoring pointer events lets the
// elements beneath receive them.
std::string ghost_style(Point pointer, Point grab) {
  return "position: fixed; left: " + ui::number(pointer.first - grab.first) +
         "px; top: " + ui::number(pointer.second - grab.second) + "px; pointer-events: none;";
}

ui::Element DragGhost(ui::Scope&, const DragGhostProps& p) {
  const auto& at = p.pointer.get();
  if (!at) return {};
  return ui::div({ui::cls(p.cls), ui::style(ghost_style(*at, p.grab))}, p.title);
}

}  // namespace kestrum::ui::library
