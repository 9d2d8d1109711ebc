/*
 * Renders the top bar, a toolbar container and the model button. Header fills its right side in a
 * fixed order: badge or settings button, MCP button, feedback link, then the trailing element. The
 * components keep no state of their own; clicks go to callbacks copied from the props.
 */
#include "kestrum/ui/header.hpp"

#include <kestrum/app.hpp>
#include <kestrum/feedback.hpp>
#include <kestrum/ui/flag.hpp>

namespace kestrum::ui::header {

namespace ui = platform::ui;

namespace {

// Empty when no app is registered, so the titles lose the name but the header still renders.
std::string app_name() {
  const app::App* a = app::get();
  return a ? a->name : std::string();
}

ui::Element gear() {
  return ui::svg({ui::attr("viewBox", "0 0 24 24"), ui::attr("aria-hidden", "true")},
                 ui::path({ui::attr("d", "M12 15a3 3 0 100-6 3 3 0 000 6z")}),
                 ui::path({ui::attr("d",
                                    "M19.42 10.34 L21.52 10.76 L21.52 13.24 L19.42 13.66 L18.42 16.07 L19.61 17.85 "
                                    "L17.85 19.61 L16.07 18.42 L13.66 19.42 L13.24 21.52 L10.76 21.52 L10.34 19.42 "
                                    "L7.93 18.42 L6.15 19.61 L4.39 17.85 L5.58 16.07 L4.58 13.66 L2.48 13.24 "
                                    "L2.48 10.76 L4.58 10.34 L5.58 7.93 L4.39 6.15 L6.15 4.39 L7.93 5.58 "
                                    "L10.34 4.58 L10.76 2.48 L13.24 2.48 L13.66 4.58 L16.07 5.58 L17.85 4.39 "
                                    "L19.61 6.15 L18.42 7.93 Z")}));
}

}  // namespace

ui::Element Header(ui::Scope&, const HeaderProps& p) {
  std::vector<ui::Element> right;
  // A badge takes the place of the settings button, and on_settings is then not wired to anything
  // here.
  if (p.badge) {
    right.push_back(*p.badge);
  } else {
    right.push_back(ui::button({ui::cls("kestrum-btn kestrum-icon"), ui::title("Settings"), ui::aria_label("Settings"),
                                ui::on_click([cb = p.on_settings] { cb(); })},
                               gear()));
  }
  // Without a callback the button is left out, not shown disabled.
  if (p.on_mcp) {
    right.push_back(
        ui::button({ui::cls("kestrum-btn"), ui::title("Use " + app_name() + " from Claude Desktop or Claude Code"),
                    ui::on_click([cb = *p.on_mcp] { cb(); })},
                   "MCP"));
  }
  right.push_back(ui::a({ui::cls("kestrum-btn"), ui::href(feedback::contact_url()), ui::attr("target", "_blank"),
                         ui::title("Ideas, bugs, questions: send them to the person who makes " + app_name())},
                        "Feedback"));
  if (p.trailing) right.push_back(*p.trailing);
  return ui::fragment({ui::style_sheet(STYLESHEET),
                       ui::header({ui::cls("kestrum-header")}, ui::div({ui::cls("kestrum-right")}, std::move(right)))});
}

// Emits both stylesheets itself, so it is styled even where no Header is on the page.
ui::Element Toolbar(ui::Scope&, const ToolbarProps& p) {
  return ui::fragment({ui::style_sheet(STYLESHEET), ui::style_sheet(TOOLBAR_STYLESHEET),
                       ui::div({ui::cls("kestrum-toolbar")}, p.children)});
}

// The button shows just a flag whose svg is hidden from screen readers, so the label has to come
// from the title and the aria label. A missing region is passed on as an empty string, which
// drawing turns into the plain grey flag.
ui::Element ModelBadge(ui::Scope&, const ModelBadgeProps& p) {
  return ui::button({ui::cls("kestrum-btn kestrum-icon kestrum-model"), ui::title(p.label + " \u2014 " + p.title),
                     ui::aria_label(p.label), ui::on_click([cb = p.onclick] { cb(); })},
                    ui::component(flag::RegionFlag, flag::RegionFlagProps{p.region.value_or("")}));
}

}  // namespace kestrum::ui::header
