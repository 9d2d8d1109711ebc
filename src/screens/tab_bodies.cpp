// The tabs' bodies. Each is the slot its screen takes over; until then an empty panel.
#include <kestrum/ui/library/view.hpp>

#include "screens/main_layout.hpp"
#include "state/app_config.hpp"

namespace quillary::screens {

namespace {

ui::Element empty_panel(const char* cls, const char* title, const char* note) {
  return ui::div({ui::cls(std::string("panel empty-panel ") + cls)}, ui::div({ui::cls("empty-title")}, title),
                 ui::div({ui::cls("empty-note")}, note));
}

// List, divider, centre and preview side by side, keyed so that another site or channel builds them afresh.
ui::Element three_panels(const TabContext& t, std::string key, const char* list, const char* centre) {
  return ui::keyed(std::move(key),
                   ui::div({ui::cls("panel-group")}, empty_panel("panel-left", list, "Nothing to show yet."),
                           panel_divider(t), empty_panel("panel-center", centre, ""),
                           empty_panel("panel-right", "Preview", "")));
}

}  // namespace

ui::Element panel_divider(const TabContext& t) {
  return ui::div({ui::cls("panel-divider"), ui::title("Drag to resize; double-click for the default width"),
                  ui::on_mousedown([drag = t.dragging] { drag.set(true); }, {.prevent_default = true}),
                  ui::on_dblclick([width = t.left_width, settings = t.root.site.settings] {
                    width.set(kDefaultLeftWidth);
                    auto copy = settings.peek();
                    copy.left_panel_width.reset();
                    settings.set(copy);
                    state::AppConfig::save(copy);
                  })});
}

ui::Element blog_tab(const TabContext& t) { return three_panels(t, t.folder, "Posts", "New post"); }

ui::Element social_tab(const TabContext& t, state::Channel channel) {
  return three_panels(t, t.folder + "-" + std::string(channel.key()), "Social posts", "New social post");
}

ui::Element board_tab(const TabContext&) { return empty_panel("board", "Board", "Ideas, drafts and reviews."); }

ui::Element calendar_tab(const TabContext&) {
  return empty_panel("calendar", "Calendar", "Posts by the day they go out.");
}

ui::Element library_tab(const TabContext& t) {
  return ui::div({ui::cls("library-pane")},
                 ui::component(kestrum::ui::library::LibraryView,
                               kestrum::ui::library::LibraryViewProps{
                                   .app = "quillary", .items = t.library_items, .on_open = t.open_path}));
}

}  // namespace quillary::screens
