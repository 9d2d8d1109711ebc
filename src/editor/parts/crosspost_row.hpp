// The cross-post row of a published post: one button per blog platform set up in the settings, sending the post
// as a copy (created the first time, updated later), and a link to each copy's page.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "crosspost/flow.hpp"
#include "platform/ui/ui.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::editor::parts {

namespace ui = platform::ui;

struct CrosspostCells {
  ui::Cell<state::AppConfig> config;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<std::optional<crosspost::Target>> sending;
  ui::Cell<std::string> status_text;
  ui::Cell<std::optional<std::filesystem::path>> loaded_path;  // the post an outcome belongs to
  std::function<bool()> has_unsaved_edits;
  std::function<bool()> save;  // true when nothing is left unsaved
  ui::Spawner spawner;
  crosspost::FlowOptions options;
  // The selection as the row shows it, when not `selected` itself: one whose text is left out.
  std::optional<ui::Cell<std::optional<state::Post>>> shown;
};

ui::Element crosspost_row(const CrosspostCells& c);

// Sends the post's file as it is on disk (the text held in memory when it can't be read) to `target`.
platform::rt::Task<platform::Result<crosspost::Copy>> send_post(std::filesystem::path site, state::Post post,
                                                                crosspost::Accounts accounts, crosspost::Target target,
                                                                crosspost::FlowOptions options);

}  // namespace quillary::editor::parts
