// What the board and the calendar share with the workspaces, and a social post's media label.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.hpp"
#include "screens/shared.hpp"

namespace quillary::views {

namespace ui = platform::ui;

using screens::shown_lang;
using screens::when_label;
// "🎞 video" for a single video, "🖼 {n}" for other files, none without files.
std::optional<std::string> media_label(const std::vector<std::string>& media);

}  // namespace quillary::views
