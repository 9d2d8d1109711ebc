#include "screens/layout/trust_prompt.hpp"

#include <algorithm>
#include <memory>

#include "platform/rt/pool.hpp"
#include "screens/services.hpp"
#include "state/channel.hpp"
#include "state/text.hpp"
#include "state/trust.hpp"

namespace quillary::screens::layout {

namespace {

using Found = std::vector<std::pair<std::string, std::filesystem::path>>;

bool blank(const std::string& command) { return state::text::trim(command).empty(); }

ui::Element command_box(const CommandAsk& ask, std::function<void()> allow, std::function<void()> later) {
  std::vector<ui::Element> shown;
  for (const auto& command : ask.commands) shown.push_back(ui::div({ui::cls("trust-command")}, ui::code({}, command)));
  return ui::fragment(
      {ui::div({ui::cls("modal-backdrop")}),
       ui::div({ui::cls("modal trust-modal"), ui::attr("role", "dialog")},
               ui::div({ui::cls("modal-head")}, ui::h2({}, "Run this site's commands?")),
               ui::div({ui::cls("modal-body")},
                       ui::p({ui::cls("settings-hint")},
                             "The site's settings ask for these commands, which haven't been allowed yet. They run "
                             "in the site folder only once you allow their exact text."),
                       ui::div({ui::cls("trust-commands")}, std::move(shown))),
               ui::div({ui::cls("modal-footer")},
                       ui::button({ui::cls("btn-small trust-later"), ui::on_click(std::move(later))}, "Not now"),
                       ui::button({ui::cls("btn-primary trust-allow"), ui::on_click(std::move(allow))},
                                  "Allow and run")))});
}

// The site's folders that lead out unallowed, looked at on the pool.
platform::rt::Task<> look(ui::Cell<Found> links, std::string folder) {
  auto job = platform::rt::blocking([folder] { return outside_folders(folder); });
  links.set(co_await std::move(job));
}

}  // namespace

std::vector<std::string> skipped_commands(const std::string& site, const state::ProjectConfig& settings,
                                          const api::publish::Published& published) {
  std::vector<std::string> out;
  if (published.publish && !published.publish->allowed) {
    out.push_back(published.publish->command);
    // The deploy waits for the publish command, so it is asked for with it.
    if (settings.deploy_after_publish && !blank(settings.deploy_command) &&
        !state::trust::command_allowed(site, settings.deploy_command))
      out.push_back(std::string(state::text::trim(settings.deploy_command)));
  }
  if (published.deploy && !published.deploy->allowed) out.push_back(published.deploy->command);
  return out;
}

std::string allow_and_run(const std::string& site, const std::vector<std::string>& commands) {
  std::string line;
  auto add = [&line](const std::string& more) { line += line.empty() ? more : " " + more; };
  for (const auto& command : commands) {
    if (auto allowed = state::trust::allow_command(site, command); !allowed) {
      add(command + " wasn't allowed: " + allowed.error().full());
      return line;
    }
  }
  for (const auto& command : commands) {
    auto run = api::publish::run_command(site, command);
    if (!run) continue;
    if (!run->ok) {
      add(run->command + " failed: " + run->output);
      return line;
    }
    add(run->command + " ran.");
  }
  return line;
}

std::vector<std::pair<std::string, std::filesystem::path>> outside_folders(const std::string& site) {
  Found out;
  if (site.empty()) return out;
  auto settings = state::ProjectConfig::load(site);
  auto add = [&out](const state::trust::Outside& found) {
    std::pair<std::string, std::filesystem::path> item{found.message(), found.to};
    if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(std::move(item));
  };
  for (const auto& lang : state::ProjectConfig::languages(settings)) {
    auto [queue, blog] = state::ProjectConfig::resolve_paths(settings, site, lang);
    // A posts folder that is open can still hold posts that lead out one by one.
    for (const auto& folder : {queue, blog}) {
      if (auto found = state::trust::outside(site, folder)) add(*found);
      else
        for (const auto& post : state::trust::outside_in(site, folder)) add(post);
    }
    for (auto channel : state::kChannels) {
      auto [social_queue, posted] = state::ProjectConfig::resolve_social_paths(settings, site, channel, lang);
      for (const auto& folder : {social_queue, posted}) {
        if (auto found = state::trust::outside(site, folder)) add(*found);
        else
          for (const auto& post : state::trust::outside_social_in(site, folder)) add(post);
      }
    }
  }
  return out;
}

ui::Element TrustPrompt(ui::Scope& s, const TrustPromptProps& p) {
  auto links = s.cell(Found{});
  const auto spawner = s.spawner();

  // The layout keys this part by the open site, so it looks once per site and after each Allow.
  s.spawn([links, folder = p.folder] { return look(links, folder); });

  std::vector<ui::Element> parts;
  if (!links.get().empty()) {
    std::vector<ui::Element> rows;
    for (const auto& [message, to] : links.get()) {
      auto allow = [spawner, links, folder = p.folder, to = to, status = p.status, reload = p.reload] {
        spawner.spawn([folder, to, status, reload, links]() -> platform::rt::Task<> {
          auto job = platform::rt::blocking([folder, to] { return state::trust::allow_link(folder, to); });
          auto done = co_await std::move(job);
          if (!done) status.set(done.error().full());
          co_await look(links, folder);
          reload();
        });
      };
      rows.push_back(
          ui::keyed(message, ui::div({ui::cls("trust-link")}, ui::span({}, message),
                                     ui::button({ui::cls("btn-small trust-link-allow"),
                                                 ui::title("Read and write there as in the site"), ui::on_click(allow)},
                                                "Allow"))));
    }
    parts.push_back(ui::div({ui::cls("trust-links")}, std::move(rows)));
  }

  if (const auto& ask = p.ask.get()) {
    auto later = [cell = p.ask] { cell.set(std::nullopt); };
    auto allow = [spawner, cell = p.ask, status = p.status] {
      auto asked = cell.peek();
      cell.set(std::nullopt);
      if (!asked) return;
      status.set("Running " + asked->commands.front() + "…");
      spawner.spawn([asked = *asked, status]() -> platform::rt::Task<> {
        const RunningWork busy("the site's commands");
        auto job = platform::rt::blocking([asked] { return allow_and_run(asked.site, asked.commands); });
        status.set(co_await std::move(job));
      });
    };
    parts.push_back(command_box(*ask, allow, later));
  }
  return ui::fragment(std::move(parts));
}

}  // namespace quillary::screens::layout
