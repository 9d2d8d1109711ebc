// A password input for a stored secret. It never shows the stored value: it stays empty with a "stored"
// placeholder, and what the user types replaces the secret only when saved. Clear empties it on Save.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/ui/ui.hpp"

namespace quillary::screens::settings::sections {

namespace ui = platform::ui;

// What the user did to one secret: typed a new value, or asked for it to be cleared.
struct SecretEdit {
  std::string value;
  bool clear = false;
  bool operator==(const SecretEdit&) const = default;
};
// By field name; a field without an entry keeps its stored value.
using SecretEdits = std::map<std::string, SecretEdit>;

inline constexpr const char* kStoredPlaceholder = "Stored — type to replace it";
inline constexpr const char* kClearedPlaceholder = "Removed when you save";

// The input and, while a value is stored and not yet cleared, its Clear button. `on_edit` gets none when the
// field is back to keeping what is stored.
ui::Element secret_input(const std::string& name, const std::string& placeholder, bool stored,
                         const std::optional<SecretEdit>& edit, std::function<void(std::optional<SecretEdit>)> on_edit);

// The same for a field of an edits cell.
ui::Element secret_field(ui::Cell<SecretEdits> edits, const std::string& name, const std::string& placeholder,
                         bool stored);

// The value to save: the typed one, empty when cleared, else the stored one.
std::string resolved(const SecretEdits& edits, const std::string& name, const std::string& stored);

}  // namespace quillary::screens::settings::sections
