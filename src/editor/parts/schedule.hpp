// The schedule row of a draft: its stage and the local time it is to be published at, kept in the site's plan.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "plan/plan.hpp"
#include "platform/ui/ui.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::editor::parts {

namespace ui = platform::ui;

using EntryChange = std::function<void(plan::Entry&)>;
using ChangeSchedule = std::function<void(const EntryChange&)>;

// The value of the date-time input as a planned time ("%Y-%m-%dT%H:%M"), or none when it does not read.
std::optional<std::string> planned_time(std::string_view input);

ui::Element schedule_row(plan::Stage stage, const std::string& publish_at, const ChangeSchedule& change_schedule);

// Applies `change` to the selected post's plan entry, then refreshes the selected post and the posts; a failure
// goes to the status text.
void change_schedule(const ui::Cell<std::optional<state::Post>>& selected, const ui::Cell<state::AppConfig>& config,
                     const ui::Cell<std::string>& status_text, const ui::Cell<state::ProjectPosts>& posts,
                     const EntryChange& change);

}  // namespace quillary::editor::parts
