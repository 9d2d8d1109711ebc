// What the board and the calendar share with the workspaces.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.hpp"
#include "screens/channels/social.hpp"
#include "screens/shared.hpp"

namespace quillary::views {

namespace ui = platform::ui;

using screens::shown_lang;
using screens::when_label;
// The badge of a post's media, as the social workspace's list shows it.
using screens::channels::media_label;

}  // namespace quillary::views
