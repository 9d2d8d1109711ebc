// The user's own settings, kept in config.json in the per-user configuration folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "state/accounts.hpp"

namespace quillary::state {

namespace stdfs = std::filesystem;

// The language-model provider. Its only variant is Tovu, holding the gateway region.
struct LlmProvider {
  std::string region = "china";

  bool operator==(const LlmProvider&) const = default;
};

struct AppConfig {
  static constexpr std::size_t kMaxRecent = 12;

  std::optional<std::string> project_path;
  LlmProvider provider;
  crosspost::Accounts crosspost;
  std::vector<std::string> recent_projects;  // newest first, at most 12
  std::optional<double> left_panel_width;
  std::optional<std::string> last_tab;

  bool operator==(const AppConfig&) const = default;

  // config.json in the folder "scrivanto" of the user's configuration folder;
  // "./config.json" when there is no home folder.
  static stdfs::path config_path();
  // The settings from the file, or the defaults; never fails.
  static AppConfig load();
  // Writes every member and secret atomically; failures are dropped. A window changes the settings with
  // update instead, so that it never writes back another window's members as they were. An existing config.json that
  // cannot be read is never replaced.
  static void save(const AppConfig& settings);
  // The same save for a change the user started: its failure is returned.
  static platform::Done save_reporting(const AppConfig& settings);

  // A window's change to some members of the settings.
  using Change = std::function<void(AppConfig&)>;
  // Reads config.json afresh under a lock on "config.json.lock" beside it, applies `change` to what it
  // read and writes it back, so members another window saved meanwhile are kept. The secrets are not
  // touched, but any the file still holds in the clear move to the secret store first. Gives the settings
  // as written, secrets empty; an existing config.json that cannot be read is left as it is and refused.
  static platform::Result<AppConfig> update(const Change& change);
  // The change that gives `after`'s value to each member (and each account field) in which it differs
  // from `before`; the secret fields are left out.
  static Change changes(const AppConfig& before, const AppConfig& after);

  static void open_project(AppConfig& settings, std::string_view folder);
  static void forget_project(AppConfig& settings, std::string_view folder);
  // The open site, then the recent sites, once each, that exist as folders.
  static std::vector<std::string> sites(const AppConfig& settings);
};

// The file's text form and its reader; load and save go through these.
std::string to_json_text(const AppConfig& settings);
platform::Result<AppConfig> from_json_text(std::string_view text);
// The one place the file is written: refuses to replace a file that exists but
// does not read, then replaces it atomically (creating the folder).
platform::Done write_config_text(const stdfs::path& path, std::string_view text);

}  // namespace quillary::state
