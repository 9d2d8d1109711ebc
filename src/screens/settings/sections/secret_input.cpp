/*
 * Draws password inputs that record what the user wants done to a secret and works out the
 * resulting value at save time. secret_input knows nothing of the cell and only reports edits;
 * secret_field connects it to one name in the edits map. resolved later reads that map, where a
 * missing entry means the stored value stays.
 */
#include "screens/settings/sections/secret_input.hpp"

namespace quillary::screens::settings::sections {

ui::Element secret_input(const std::string& name, const std::string& placeholder, bool stored,
                         const std::optional<SecretEdit>& edit,
                         std::function<void(std::optional<SecretEdit>)> on_edit) {
  const bool cleared = edit && edit->clear;
  std::string shown_placeholder = placeholder;
  if (cleared) {
    shown_placeholder = kClearedPlaceholder;
  } else if (stored) {
    shown_placeholder = kStoredPlaceholder;
  }
  auto typed = [on_edit, cleared](const ui::Event& e) {
    auto v = e.value();
    // An emptied input drops the edit, so the stored value is kept, unless Clear is in force,
    // which then stays in force. Typing after Clear ends the clear, and emptying the input after
    // that brings the stored value back.
    if (v.empty()) {
      on_edit(cleared ? std::optional<SecretEdit>(SecretEdit{"", true}) : std::nullopt);
    } else {
      on_edit(SecretEdit{std::move(v), false});
    }
  };
  std::optional<ui::Element> clear;
  if (stored && !cleared)
    clear = ui::button({ui::cls("btn-link secret-clear"), ui::type("button"), ui::attr("data-secret", name),
                        ui::title("Remove the stored value when you save"), ui::on_click([on_edit] {
                          on_edit(SecretEdit{"", true});
                        })},
                       "Clear");
  return ui::div({ui::cls(clear ? "secret-input secret-clearable" : "secret-input")},
                 ui::input({ui::type("password"), ui::attr("name", name), ui::attr("autocomplete", "off"),
                            ui::placeholder(shown_placeholder), ui::value(edit ? edit->value : std::string()),
                            ui::on_input(typed)}),
                 std::move(clear));
}

ui::Element secret_field(ui::Cell<SecretEdits> edits, const std::string& name, const std::string& placeholder,
                         bool stored) {
  std::optional<SecretEdit> edit;
  if (auto it = edits.get().find(name); it != edits.get().end()) edit = it->second;
  return secret_input(name, placeholder, stored, edit, [edits, name](std::optional<SecretEdit> e) {
    edits.update([&](SecretEdits& all) {
      if (e) {
        all[name] = std::move(*e);
      } else {
        // The entry has to go, not just become empty: resolved would take an empty entry as an
        // empty secret to save.
        all.erase(name);
      }
    });
  });
}

std::string resolved(const SecretEdits& edits, const std::string& name, const std::string& stored) {
  auto it = edits.find(name);
  if (it == edits.end()) return stored;
  return it->second.clear && it->second.value.empty() ? std::string() : it->second.value;
}

}  // namespace quillary::screens::settings::sections
