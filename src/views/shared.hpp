// Small pieces the board and the calendar show the way the workspaces do: the language tabs, a planned time's
// label, a social post's media label.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.hpp"

namespace quillary::views {

namespace ui = platform::ui;

// `wanted` when the list holds it, else the list's first code; "en" for an empty list.
std::string shown_lang(std::string_view wanted, const std::vector<std::string>& languages);
// "%b %-d, %H:%M" of a planned time, else the text as written.
std::string when_label(std::string_view text);
// One tab per code (in capitals) when there are two or more; a click chooses that code.
ui::Element lang_tabs(const std::vector<std::string>& languages, ui::Cell<std::string> chosen);
// "🎞 video" for a single video, "🖼 {n}" for other files, none without files.
std::optional<std::string> media_label(const std::vector<std::string>& media);

}  // namespace quillary::views
