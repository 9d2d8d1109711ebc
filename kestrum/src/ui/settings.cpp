/*
 * Builds the general settings panel: a row with the Dark and Light buttons, then a version row
 * when there is an app with a version to show. The buttons hold no state of their own; they
 * highlight from the theme's light flag and change it through toggle().
 */
#include "kestrum/ui/settings.hpp"

#include <kestrum/app.hpp>
#include <kestrum/ui/header.hpp>

namespace kestrum::ui::settings {

namespace ui = platform::ui;

ui::Element SettingsGeneral(ui::Scope&, const SettingsGeneralProps& p) {
  const bool light = p.theme.light.get();
  auto look = [&](const char* text, bool names_light) {
    return ui::button({ui::cls(light == names_light ? "kestrum-on" : ""), ui::on_click([t = p.theme, names_light] {
                         // The button of the look already shown is no choice.
                         if (t.light.peek() != names_light) t.toggle();
                       })},
                      text);
  };
  std::vector<ui::Element> rows;
  rows.push_back(ui::div({ui::cls("kestrum-set-row")}, ui::span({ui::cls("kestrum-set-label")}, "Appearance"),
                         ui::div({ui::cls("kestrum-set-seg")}, look("Dark", false), look("Light", true))));
  // Without an app or a version the row is left out rather than shown empty.
  const app::App* a = app::get();
  if (a && !a->version.empty()) {
    rows.push_back(ui::div({ui::cls("kestrum-set-row")}, ui::span({ui::cls("kestrum-set-label")}, "Version"),
                           ui::span({ui::cls("kestrum-set-muted")}, a->name + " v" + a->version)));
  }
  // The kestrum-set-* rules live in the header's stylesheet, so the panel brings it along.
  return ui::fragment(
      {ui::style_sheet(header::STYLESHEET), ui::div({ui::cls("kestrum-set-general")}, std::move(rows))});
}

}  // namespace kestrum::ui::settings
