// The "Tabs" field: whether the site has a blog, and which networks' tabs are shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.hpp"

namespace quillary::screens::settings::sections {

namespace ui = platform::ui;

// The hidden networks after a network's box changed: every entry equal to `key` removed, then `key` appended
// when the box is now unticked. Other entries keep their place.
std::vector<std::string> toggle_network(std::vector<std::string> hidden, std::string_view key, bool shown);

ui::Element tabs_field(ui::Cell<bool> blog, ui::Cell<std::vector<std::string>> hidden);

}  // namespace quillary::screens::settings::sections
