// What the window asks before a site acts outside its files: its commands that were
// never allowed (shown in full, with "Allow and run" and "Not now") and its folders
// and post files that lead outside it through a link (each with "Allow").
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "api/publish.hpp"
#include "platform/ui/ui.hpp"
#include "state/config.hpp"

namespace quillary::screens::layout {

namespace ui = platform::ui;

// Commands of a site waiting for the user's approval, in the order they run.
struct CommandAsk {
  std::string site;
  std::vector<std::string> commands;
  bool operator==(const CommandAsk&) const = default;
};

// The commands a publish skipped because they were never allowed, and the deploy
// that would have followed them, in running order; empty when nothing was skipped.
std::vector<std::string> skipped_commands(const std::string& site, const state::ProjectConfig& settings,
                                          const api::publish::Published& published);

// Allows the commands for the site and runs them in turn, stopping at the first
// that fails; one status line for the whole. Blocking.
std::string allow_and_run(const std::string& site, const std::vector<std::string>& commands);

// The site's post folders, and the posts and social posts in them, that lead outside it unallowed, once
// each, in order.
std::vector<std::pair<std::string, std::filesystem::path>> outside_folders(const std::string& site);

struct TrustPromptProps {
  ui::Cell<std::optional<CommandAsk>> ask;
  ui::Cell<std::string> status;
  std::string folder;     // the open site
  ui::Callback<> reload;  // reads the open site's posts again
  bool operator==(const TrustPromptProps&) const = default;
};
ui::Element TrustPrompt(ui::Scope& s, const TrustPromptProps& p);

}  // namespace quillary::screens::layout
