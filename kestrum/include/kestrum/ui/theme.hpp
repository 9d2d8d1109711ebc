// The window's light or dark look: it follows the desktop's preference until the user picks one.
#pragma once

#include "platform/ui/ui.hpp"

namespace kestrum::ui::theme {

struct Theme {
  platform::ui::Cell<bool> light{false};   // the light look is on
  platform::ui::Cell<bool> chosen{false};  // the user picked a look in this run

  // Marks the look as chosen, then switches it.
  void toggle() const {
    chosen.set(true);
    light.set(!light.peek());
  }
  bool operator==(const Theme&) const = default;
};

// Called once, by the root component: listens to the desktop's preference and keeps the body's "light" class in
// step with `light`. Until the user picks a look, the page applies the desktop's preference itself, so that its
// first frame is already in it.
Theme use_theme(platform::ui::Scope& s);

}  // namespace kestrum::ui::theme
