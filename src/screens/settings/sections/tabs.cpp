/*
 * Draws the checkboxes that choose which tabs are shown and writes each change into the dialog's
 * cells. The blog box sets its own flag, while the network boxes share one list of hidden keys,
 * which toggle_network rebuilds on each change.
 */
#include "screens/settings/sections/tabs.hpp"

#include <algorithm>

#include "state/channel.hpp"

namespace quillary::screens::settings::sections {

std::vector<std::string> toggle_network(std::vector<std::string> hidden, std::string_view key, bool shown) {
  std::erase(hidden, std::string(key));
  if (!shown) hidden.emplace_back(key);
  return hidden;
}

namespace {

ui::Element check(const std::string& text, bool checked, std::function<void(bool)> on) {
  return ui::label({ui::cls("settings-check")},
                   ui::input({ui::type("checkbox"), ui::flag("checked", checked),
                              ui::on_change([on = std::move(on)](const ui::Event& e) { on(e.checked()); })}),
                   text);
}

}  // namespace

ui::Element tabs_field(ui::Cell<bool> blog, ui::Cell<std::vector<std::string>> hidden) {
  std::vector<ui::Element> boxes;
  boxes.push_back(check("Blog", blog.get(), [blog](bool on) { blog.set(on); }));
  const auto& list = hidden.get();
  for (auto channel : state::kChannels) {
    const std::string key(channel.key());
    // The list names what is hidden, so a channel missing from it is ticked and an empty list
    // ticks them all.
    const bool shown = std::find(list.begin(), list.end(), key) == list.end();
    // The list is peeked when the box changes, not when it is drawn, so the other boxes' latest
    // changes are kept.
    boxes.push_back(check(std::string(channel.label()), shown,
                          [hidden, key](bool on) { hidden.set(toggle_network(hidden.peek(), key, on)); }));
  }
  return ui::fragment(
      {ui::div({ui::cls("settings-field")}, ui::label({}, "Tabs"),
               ui::div({ui::cls("settings-checks")}, std::move(boxes))),
       ui::p({ui::cls("settings-hint")},
             "Blog shows the Blog and Board tabs; leave it off for a folder of social posts only. Untick a network "
             "you don't post on to hide its tab: its posts stay in the folder.")});
}

}  // namespace quillary::screens::settings::sections
