// The general section of an app's settings: the look and the app's version.
#pragma once

#include <kestrum/ui/theme.hpp>

#include "platform/ui/ui.hpp"

namespace kestrum::ui::settings {

struct SettingsGeneralProps {
  theme::Theme theme;
  bool operator==(const SettingsGeneralProps&) const = default;
};

platform::ui::Element SettingsGeneral(platform::ui::Scope& s, const SettingsGeneralProps& p);

}  // namespace kestrum::ui::settings
