// The toolbar's Deploy button and its dialog: shows what is put online with which command, takes a command when
// the site has none, switches the deploy after each publish, and runs the command once, now.
#pragma once

#include <optional>
#include <string>

#include "api/publish.hpp"
#include "platform/ui/ui.hpp"
#include "state/app_config.hpp"
#include "state/config.hpp"

namespace quillary::screens::layout {

namespace ui = platform::ui;

// Starts one deploy: (site folder, the site settings to run with, a note to add to the outcome). Built by the main
// layout, which owns the task, so taking the control off the toolbar mid-run still ends the deploy.
using StartDeploy = ui::Callback<std::string, state::ProjectConfig, std::string>;

struct DeployControlProps {
  ui::Cell<state::AppConfig> config;
  ui::Cell<bool> deploying;
  ui::Cell<std::string> status;
  ui::Cell<bool> settings_open;
  std::string command;  // the site's deploy_command as the layout read it
  StartDeploy start;
  bool operator==(const DeployControlProps&) const = default;
};
ui::Element DeployControl(ui::Scope& s, const DeployControlProps& p);

// Nothing for a site without a blog; else the control.
ui::Element deploy_button(const state::ProjectConfig& site, ui::Cell<state::AppConfig> config, ui::Cell<bool> deploying,
                          ui::Cell<std::string> status, ui::Cell<bool> settings_open, StartDeploy start);

// What the open dialog shows, fixed when it opens.
struct DeployView {
  std::string label;
  std::string folder;
  std::string command;  // as stored, untrimmed
  bool allowed = true;  // the stored command's text was allowed for the site
  bool operator==(const DeployView&) const = default;
};
DeployView open_view(const std::string& folder, const state::ProjectConfig& site);

// The toolbar button's title.
std::string button_title(const std::string& command);
// The command Deploy now runs: the stored one trimmed, else the typed one trimmed.
std::string command_to_run(const DeployView& view, const std::string& typed);

// The dialog's markup; its actions come in as callbacks.
struct DeployDialogActions {
  std::function<void()> close, all_settings, deploy_now;
  std::function<void(std::string)> typed;
  std::function<void(bool)> auto_deploy;
};
ui::Element deploy_dialog(const DeployView& view, const std::string& typed, bool auto_deploy,
                          const DeployDialogActions& on);

// Saves the automatic-deploy switch into the site settings read afresh. A settings file that exists but does not
// read is left alone: the error says so.
platform::Done save_auto_deploy(const std::string& folder, bool on);

// What Deploy now runs with: the site settings read afresh, the typed command stored in them (and saved) when
// they hold none, and allowed for the site. None when there is nothing to run. `note` tells of a save or an
// approval that was refused.
struct DeployPlan {
  state::ProjectConfig settings;
  std::string note;
};
std::optional<DeployPlan> plan_deploy(const std::string& folder, const std::string& typed);

// The status line after a run: "Deployed: {} ran.", "The deploy failed: {}", or empty when nothing ran.
std::string deploy_outcome(const std::optional<api::publish::CommandRun>& run);

// Runs the settings' deploy command on the pool, as a task of `owner`, keeping `deploying` and `status` up to
// date.
void run_deploy(const ui::Spawner& owner, const std::string& folder, const state::ProjectConfig& settings,
                ui::Cell<bool> deploying, ui::Cell<std::string> status, std::string note = {});

}  // namespace quillary::screens::layout
