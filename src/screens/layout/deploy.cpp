/*
 * Provides the Deploy button, its dialog and the background run of the site's deploy command.
 * Opening the dialog loads the site's settings into a DeployView, and deploy_dialog draws from
 * that view plus the typed command and the checkbox state. Pressing to deploy goes through
 * plan_deploy, which settles the command, saves a typed one and records it as allowed; the plan is
 * then handed to the start callback. run_deploy runs a command off the UI and reports through two
 * shared cells, the deploying flag that disables the button and the status line.
 */
#include "screens/layout/deploy.hpp"

#include <kestrum/ui/escape.hpp>

#include "platform/rt/pool.hpp"
#include "screens/services.hpp"
#include "state/names.hpp"
#include "state/text.hpp"
#include "state/trust.hpp"

namespace quillary::screens::layout {

namespace {

std::string trimmed(const std::string& s) { return std::string(state::text::trim(s)); }

ui::Element field(const char* label, ui::Element body, ui::Element hint) {
  return ui::div({ui::cls("settings-field")}, ui::label({}, label), std::move(body), std::move(hint));
}

ui::Element hint(std::string text) { return ui::p({ui::cls("settings-hint")}, std::move(text)); }

}  // namespace

// Takes a snapshot for one opening of the dialog, including whether this exact command was already
// allowed for this folder.
DeployView open_view(const std::string& folder, const state::ProjectConfig& site) {
  return DeployView{state::site_label(folder), folder, site.deploy_command,
                    state::trust::command_allowed(folder, site.deploy_command)};
}

std::string button_title(const std::string& command) {
  return command.empty() ? "Set the command that puts your site online" : "Runs " + command + ", after asking";
}

// A stored command wins over a typed one, and blanks count as no command: stored "  " with typed
// "git push " gives "git push". The dialog uses the result to enable its button and to name the
// command on hover.
std::string command_to_run(const DeployView& view, const std::string& typed) {
  auto stored = trimmed(view.command);
  return stored.empty() ? trimmed(typed) : stored;
}

// Draws from its arguments alone and changes things only through `on`. The command part takes one
// of three forms: a stored command still to be allowed, a stored and allowed one, or an input
// field when none is stored.
ui::Element deploy_dialog(const DeployView& view, const std::string& typed, bool auto_deploy,
                          const DeployDialogActions& on) {
  const std::string stored = trimmed(view.command);
  const std::string to_run = command_to_run(view, typed);

  // Only a stored command needs this question, because it can arrive with the site's settings; one
  // typed here is the user's own.
  const bool ask = !stored.empty() && !view.allowed;
  ui::Element command_part;
  if (ask) {
    command_part = ui::fragment(
        {ui::code({ui::cls("deploy-value")}, stored),
         ui::p({ui::cls("settings-hint deploy-unallowed")},
               "This command comes with the site's settings and hasn't been allowed yet. Allow and run lets it run "
               "in the site folder, now and after each publish when that is switched on.")});
  } else if (!stored.empty()) {
    command_part = ui::code({ui::cls("deploy-value")}, stored);
  } else {
    command_part = ui::fragment(
        {ui::input({ui::cls("deploy-command"), ui::placeholder("e.g. git push"), ui::attr("spellcheck", "false"),
                    ui::value(typed), ui::on_input([f = on.typed](const ui::Event& e) { f(e.value()); }),
                    ui::on_keydown([f = on.deploy_now](const ui::Event& e) {
                      // Enter isn't held back by the disabled button, so it can arrive with an
                      // empty field; plan_deploy then returns nothing and the dialog stays open.
                      if (e.key() == "Enter") f();
                    })}),
         ui::p({ui::cls("settings-hint")},
               "No deploy command is set for this site yet. Type the one you would run in a terminal, in the "
               "site’s folder, to put it online. For example: ",
               ui::code({}, "git push"), ", ", ui::code({}, "npm run deploy"), ", ", ui::code({}, "vercel --prod"),
               ". It is saved for next time.")});
  }

  // The backdrop is a sibling of the dialog, not its parent, so clicks inside the dialog don't
  // bubble up to it and close it.
  return ui::fragment(
      {ui::div({ui::cls("modal-backdrop"), ui::on_click(on.close)}),
       ui::div(
           {ui::cls("modal deploy-modal"), ui::attr("role", "dialog")},
           ui::div({ui::cls("modal-head")}, ui::h2({}, "Deploy " + view.label),
                   ui::button({ui::cls("modal-close"), ui::title("Close"), ui::on_click(on.close)}, "×")),
           ui::div(
               {ui::cls("modal-body")},
               field("Site folder", ui::code({ui::cls("deploy-value")}, view.folder),
                     hint("This is the folder that is put online.")),
               field("Command", std::move(command_part),
                     hint("Deploy now runs it once, now, on this computer, in the site folder.")),
               field("After each publish",
                     ui::label({ui::cls("settings-check")},
                               ui::input({ui::type("checkbox"), ui::flag("checked", auto_deploy),
                                          ui::on_change([f = on.auto_deploy](const ui::Event& e) { f(e.checked()); })}),
                               "Also deploy automatically after each publish"),
                     ui::p({ui::cls("settings-hint deploy-auto")},
                           auto_deploy ? "On: it also runs by itself after each post is published, scheduled "
                                         "ones included."
                                       : "Off: it runs only when you press Deploy."))),
           ui::div({ui::cls("modal-footer deploy-footer")},
                   ui::button(
                       {ui::cls("btn-link deploy-settings"),
                        ui::title("Open Settings for everything else about this site"), ui::on_click(on.all_settings)},
                       "All settings…"),
                   ui::button({ui::cls("btn-small"), ui::on_click(on.close)}, ask ? "Not now" : "Cancel"),
                   ui::button({ui::cls("btn-primary"), ui::flag("disabled", to_run.empty()),
                               ui::title(to_run.empty() ? "Type the command first" : "Runs " + to_run),
                               ui::on_click(on.deploy_now)},
                              ask ? "Allow and run" : "Deploy now")))});
}

// Loads the whole settings, changes one flag and saves them all, so the other fields go back as
// they were loaded. A refused save is returned for the caller to report.
platform::Done save_auto_deploy(const std::string& folder, bool on) {
  auto settings = state::ProjectConfig::load(folder);
  settings.deploy_after_publish = on;
  return state::ProjectConfig::save_reporting(settings, folder);
}

// Gives no plan only when both the stored and the typed command are blank. Failures to save or to
// allow don't stop the deploy; they travel in the note, which run_deploy adds to the outcome.
std::optional<DeployPlan> plan_deploy(const std::string& folder, const std::string& typed) {
  DeployPlan plan{state::ProjectConfig::load(folder), {}};
  if (trimmed(plan.settings.deploy_command).empty()) {
    auto command = trimmed(typed);
    if (command.empty()) return std::nullopt;
    plan.settings.deploy_command = command;
    // The deploy still runs when the save is refused; the note says why the command will be asked for again.
    if (auto saved = state::ProjectConfig::save_reporting(plan.settings, folder); !saved)
      plan.note = "The command wasn't saved: " + saved.error().full();
  }
  // The dialog showed the command in full and the user pressed to run it: a typed one or an allowed stored one.
  if (auto allowed = state::trust::allow_command(folder, plan.settings.deploy_command); !allowed) {
    std::string why = "The command wasn't allowed for later: " + allowed.error().full();
    // Both steps can fail, and then the note holds both sentences with a space between them.
    plan.note = plan.note.empty() ? why : plan.note + " " + why;
  }
  return plan;
}

// No run gives an empty line, which run_deploy tests for so that a note can stand alone.
std::string deploy_outcome(const std::optional<api::publish::CommandRun>& run) {
  if (!run) return "";
  return run->ok ? "Deployed: " + run->command + " ran." : "The deploy failed: " + run->output;
}

// The flag and the first status line are set before the task is spawned, so the button is disabled
// from the moment of the call and not only once the task gets going.
void run_deploy(const ui::Spawner& owner, const std::string& folder, const state::ProjectConfig& settings,
                ui::Cell<bool> deploying, ui::Cell<std::string> status, std::string note) {
  deploying.set(true);
  status.set("Deploying with " + settings.deploy_command + "…");
  // Folder and command are captured by value, since the references passed in may be gone by the
  // time the task runs.
  owner.spawn(
      [folder, command = settings.deploy_command, deploying, status, note = std::move(note)]() -> platform::rt::Task<> {
        std::optional<api::publish::CommandRun> run;
        // Lives until the task ends, so it covers the wait for the command as well as the
        // reporting.
        const RunningWork busy("the deploy");
        try {
          // run_command keeps its own time limit on the child.
          auto job = platform::rt::blocking([folder, command] { return api::publish::run_command(folder, command); });
          // Awaited inside the try, so an exception from the worker ends up in the catch and the
          // lines that reset the button still run.
          run = co_await std::move(job);
        } catch (...) {
          run.reset();
        }
        auto line = deploy_outcome(run);
        if (!note.empty()) line = line.empty() ? note : line + " " + note;
        status.set(std::move(line));
        // Cleared last, after the outcome is in the status line. Leaving it set would keep the
        // button disabled.
        deploying.set(false);
      });
}

ui::Element DeployControl(ui::Scope& s, const DeployControlProps& p) {
  auto dialog = s.cell<std::optional<DeployView>>(std::nullopt);
  auto typed = s.cell<std::string>("");
  auto auto_deploy = s.cell(false);

  const bool busy = p.deploying.get();
  // Looks the folder up at each use, so a handler follows a change of project made after the
  // button was drawn. Without a project it is the empty string.
  auto folder_of = [config = p.config] { return config.peek().project_path.value_or(""); };

  // The field and the checkbox are reset before the dialog cell is filled, so text typed in an
  // earlier opening doesn't come back.
  auto open = [dialog, typed, auto_deploy, folder_of] {
    const auto folder = folder_of();
    const auto site = state::ProjectConfig::load(folder);
    typed.set("");
    auto_deploy.set(site.deploy_after_publish);
    dialog.set(open_view(folder, site));
  };

  kestrum::ui::escape::use_escape(s, s.callback<>([dialog] {
    if (dialog.peek()) dialog.set(std::nullopt);
  }));

  // Focuses the command field when the dialog opens without a stored command, the one case in
  // which the field is drawn. The script still checks that the element exists.
  s.effect([dialog, page = s.page()] {
    const auto& view = dialog.get();
    if (view && trimmed(view->command).empty())
      page.run("const f = document.querySelector('.deploy-command'); if (f) f.focus();");
  });

  ui::Element shown;
  if (const auto& view = dialog.get()) {
    DeployDialogActions on;
    on.close = [dialog] { dialog.set(std::nullopt); };
    // Closes this dialog before the settings open, so the two don't stack.
    on.all_settings = [dialog, open_settings = p.settings_open] {
      dialog.set(std::nullopt);
      open_settings.set(true);
    };
    on.typed = [typed](std::string v) { typed.set(std::move(v)); };
    // Shows the new checkbox state at once, then puts the old one back if the save is refused, so
    // the box doesn't claim something that wasn't stored. The bool `on` hides the outer action set
    // of the same name.
    on.auto_deploy = [auto_deploy, folder_of, status = p.status](bool on) {
      const bool before = auto_deploy.peek();
      auto_deploy.set(on);
      if (auto saved = save_auto_deploy(folder_of(), on); !saved) {
        auto_deploy.set(before);
        status.set(saved.error().full());
      }
    };
    // Plans first and closes afterwards: without a command the dialog has to stay open for typing.
    // Once there is a plan, its settings and note are moved into start.
    on.deploy_now = [dialog, typed, folder_of, start = p.start] {
      const auto folder = folder_of();
      auto plan = plan_deploy(folder, typed.peek());
      if (!plan) return;
      dialog.set(std::nullopt);
      start(folder, std::move(plan->settings), std::move(plan->note));
    };
    shown = deploy_dialog(*view, typed.get(), auto_deploy.get(), on);
  }

  return ui::fragment({ui::button({ui::cls("kestrum-btn kestrum-deploy"), ui::flag("disabled", busy),
                                   ui::title(button_title(p.command)), ui::on_click(open)},
                                  busy ? "Deploying…" : "Deploy"),
                       std::move(shown)});
}

// A site without a blog gets an empty element, so no button appears. The command passed on here
// only feeds the button's hover text; the dialog loads its own when it opens.
ui::Element deploy_button(const state::ProjectConfig& site, ui::Cell<state::AppConfig> config, ui::Cell<bool> deploying,
                          ui::Cell<std::string> status, ui::Cell<bool> settings_open, StartDeploy start) {
  if (!site.blog) return {};
  return ui::component(DeployControl,
                       DeployControlProps{std::move(config), std::move(deploying), std::move(status),
                                          std::move(settings_open), site.deploy_command, std::move(start)});
}

}  // namespace quillary::screens::layout
