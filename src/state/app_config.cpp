/*
 * Reads and writes the user settings as JSON text, with the secrets kept apart through
 * accounts_store. load falls back to defaults on an unreadable file, so the writing paths check
 * that the file on disk still parses before replacing it. save_reporting writes a whole record and
 * its secrets, while update rereads the file, applies a change and writes the result; both hold
 * the lock file from the read to the write. A window builds that change with changes, which
 * compares two snapshots. The remaining functions keep the open project and the recent list in
 * step.
 */
#include "state/app_config.hpp"

#include <algorithm>
#include <system_error>

#include "platform/dirs.hpp"
#include "platform/file_lock.hpp"
#include "platform/fs.hpp"
#include "platform/json.hpp"
#include "state/accounts_store.hpp"

namespace quillary::state {

namespace json = platform::json;
using platform::Done;
using platform::Error;
using platform::Result;

namespace {

// A well-formed provider value of any other shape gives the default provider.
LlmProvider read_provider(const json::Json& value, bool region_twice) {
  LlmProvider fallback;
  if (!value.is_object() || value.size() != 1 || !value.contains("Tovu")) return fallback;
  const auto& tovu = value["Tovu"];
  if (tovu.is_object()) {
    auto region = tovu.find("region");
    if (region == tovu.end() || !region->is_string() || region_twice) return fallback;
    return LlmProvider{region->get<std::string>()};
  }
  // The region may also come as a one-element list: {"Tovu": ["china"]} reads like {"Tovu":
  // {"region": "china"}}.
  if (tovu.is_array() && tovu.size() == 1 && tovu[0].is_string()) return LlmProvider{tovu[0].get<std::string>()};
  return fallback;
}

Result<std::optional<std::string>> optional_text(const json::Json& root, const char* name) {
  auto it = root.find(name);
  // Missing and null both mean unset; to_json_text writes an unset value as null, so the two
  // agree.
  if (it == root.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return Error(std::string("\"") + name + "\" is not a text");
  return std::optional<std::string>(it->get<std::string>());
}

json::Ordered optional_json(const std::optional<std::string>& v) { return v ? json::Ordered(*v) : json::Ordered(); }

// The lock file that serialises the writers of config.json, in this process and across processes.
stdfs::path lock_path(const stdfs::path& config_file) {
  auto out = config_file;
  out += ".lock";
  return out;
}

bool is_folder(const std::string& path) {
  std::error_code ec;
  return stdfs::is_directory(path, ec) && !ec;
}

}  // namespace

std::string to_json_text(const AppConfig& s) {
  json::Ordered out = json::Ordered::object();
  out["project_path"] = optional_json(s.project_path);
  json::Ordered region = json::Ordered::object();
  region["region"] = s.provider.region;
  json::Ordered provider = json::Ordered::object();
  provider["Tovu"] = std::move(region);
  out["provider"] = std::move(provider);
  out["crosspost"] = settings_member(s.crosspost);
  out["recent_projects"] = json::Ordered::array();
  for (const auto& p : s.recent_projects) out["recent_projects"].push_back(p);
  out["left_panel_width"] = s.left_panel_width ? json::Ordered(*s.left_panel_width) : json::Ordered();
  out["last_tab"] = optional_json(s.last_tab);
  return json::pretty(out);
}

Result<AppConfig> from_json_text(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::move(parsed).error();
  bool region_twice = false;
  for (const auto& pointer : parsed->duplicates) {
    // A member of the file, or of "crosspost", given twice makes the file unreadable;
    // inside "provider" it only costs the provider its value.
    if (pointer.rfind("/provider/", 0) == 0) {
      region_twice = true;
      continue;
    }
    // A pointer with no second slash, such as /last_tab or /provider, names a member of the root.
    // Duplicates deeper in other members, such as /recent_projects/0/a, are passed over.
    if (pointer.find('/', 1) == std::string::npos || pointer.rfind("/crosspost/", 0) == 0) {
      // "/crosspost/" is 11 characters long, so a slash found from index 11 on means a level below
      // the account fields: /crosspost/ghost_key is refused, /crosspost/x/y is skipped.
      if (pointer.rfind("/crosspost/", 0) == 0 && pointer.find('/', 11) != std::string::npos) continue;
      return Error("duplicate member \"" + pointer + "\"");
    }
  }
  const auto& root = parsed->value;
  if (!root.is_object()) return Error("the settings are not an object");
  AppConfig out;
  auto project = optional_text(root, "project_path");
  if (!project) return std::move(project).error();
  out.project_path = *project;
  if (auto it = root.find("provider"); it != root.end()) out.provider = read_provider(*it, region_twice);
  if (auto it = root.find("crosspost"); it != root.end()) {
    auto accounts = crosspost::accounts_from_json(*it);
    if (!accounts) return std::move(accounts).error();
    out.crosspost = *accounts;
  }
  if (auto it = root.find("recent_projects"); it != root.end()) {
    if (!it->is_array()) return Error("\"recent_projects\" is not a list");
    for (const auto& item : *it) {
      if (!item.is_string()) return Error("\"recent_projects\" holds something other than a text");
      out.recent_projects.push_back(item.get<std::string>());
    }
  }
  if (auto it = root.find("left_panel_width"); it != root.end() && !it->is_null()) {
    if (!it->is_number()) return Error("\"left_panel_width\" is not a number");
    out.left_panel_width = it->get<double>();
  }
  auto tab = optional_text(root, "last_tab");
  if (!tab) return std::move(tab).error();
  out.last_tab = *tab;
  return out;
}

Done write_config_text(const stdfs::path& path, std::string_view text) {
  std::error_code ec;
  if (stdfs::exists(path, ec)) {
    // Settings that failed to load came back as defaults: writing them would lose the file.
    auto on_disk = platform::fs::read_text(path);
    if (!on_disk) return std::move(on_disk).error().context(path.string() + " can't be read, so it was left as it is");
    if (auto parsed = from_json_text(*on_disk); !parsed)
      return std::move(parsed).error().context(path.string() + " can't be read, so it was left as it is");
  }
  return platform::fs::replace(path, text, {.create_parents = true});
}

stdfs::path AppConfig::config_path() {
  auto base = platform::dirs::config_home();
  if (!base) return stdfs::path(".") / "config.json";
  return *base / "scrivanto" / "config.json";
}

AppConfig AppConfig::load() {
  auto path = config_path();
  auto text = platform::fs::read_text(path);
  if (!text) {
    // Without a settings file the stored secrets still count: a save would
    // otherwise clear them.
    AppConfig defaults;
    std::error_code ec;
    // Only when the file is surely absent: a file that exists but can't be read, or a failed
    // check, gives plain defaults without looking up the secrets.
    if (!stdfs::exists(path, ec) && !ec) read_secrets(defaults.crosspost, path);
    return defaults;
  }
  auto parsed = from_json_text(*text);
  if (!parsed) return AppConfig{};
  // Fills only the fields the file left empty, so secrets still in the file win over stored ones.
  read_secrets(parsed->crosspost, path);
  return std::move(*parsed);
}

Done AppConfig::save_reporting(const AppConfig& settings) {
  auto path = config_path();
  // Held until the function returns, so no other writer taking this lock can change the file
  // between the check and the write.
  auto lock = platform::fs::FileLock::take(lock_path(path));
  if (!lock) return std::move(lock).error();
  // Settings from a file that did not read are defaults: their empty secrets
  // must not clear the stored ones, so the refusal comes before the secrets.
  std::error_code ec;
  if (stdfs::exists(path, ec)) {
    auto on_disk = platform::fs::read_text(path);
    // Called for its refusal: it reads the file again and returns the error with its reason,
    // before the secrets are touched.
    if (!on_disk || !from_json_text(*on_disk)) return write_config_text(path, to_json_text(settings));
  }
  // Secrets next: the settings file no longer holds them once it is written.
  if (auto stored = write_secrets(settings.crosspost, path); !stored) return stored;
  // A failure here comes after the secrets were stored, so a returned error does not mean that
  // nothing was saved.
  return write_config_text(path, to_json_text(settings));
}

void AppConfig::save(const AppConfig& settings) { (void)save_reporting(settings); }

Result<AppConfig> AppConfig::update(const Change& change) {
  auto path = config_path();
  auto lock = platform::fs::FileLock::take(lock_path(path));
  if (!lock) return std::move(lock).error();
  AppConfig fresh;
  std::error_code ec;
  if (stdfs::exists(path, ec)) {
    auto text = platform::fs::read_text(path);
    auto parsed = text ? from_json_text(*text) : Result<AppConfig>(std::move(text).error());
    if (!parsed) return std::move(parsed).error().context(path.string() + " can't be read, so it was left as it is");
    fresh = std::move(*parsed);
  }
  // Secrets still in the file would be dropped by writing it: they go to the store first.
  std::vector<SecretChange> in_clear;
  // Only non-empty fields are collected, because an empty value in a SecretChange means removal.
  for (const auto& field : kSecretFields)
    if (!(fresh.crosspost.*field.member).empty()) in_clear.push_back({field.name, fresh.crosspost.*field.member});
  if (!in_clear.empty())
    if (auto stored = write_secret_changes(in_clear, path); !stored) return std::move(stored).error();
  // The secrets are stored by now. Clearing them here means the change sees empty secret fields,
  // and clearing again after it drops any secret the change put in.
  fresh.crosspost = without_secrets(fresh.crosspost);
  change(fresh);
  fresh.crosspost = without_secrets(fresh.crosspost);
  if (auto written = write_config_text(path, to_json_text(fresh)); !written) return std::move(written).error();
  return fresh;
}

// Copies both snapshots into the returned function, so it can run later on settings read afresh.
// If the width went from 200 to 240 between them and another window saved a new last_tab, only the
// width is set and the new tab stays. A list counts as one member and is replaced whole.
AppConfig::Change AppConfig::changes(const AppConfig& before, const AppConfig& after) {
  return [before, after](AppConfig& s) {
    auto take = [&](auto member) {
      if (before.*member != after.*member) s.*member = after.*member;
    };
    take(&AppConfig::project_path);
    take(&AppConfig::provider);
    take(&AppConfig::recent_projects);
    take(&AppConfig::left_panel_width);
    take(&AppConfig::last_tab);
    // Account fields one by one: another window may have saved a different account meanwhile.
    const auto old_accounts = without_secrets(before.crosspost), new_accounts = without_secrets(after.crosspost);
    // kTextFields includes the secret fields, but both copies have them emptied, so they compare
    // equal and are never assigned.
    for (const auto& field : crosspost::kTextFields)
      if (old_accounts.*field.member != new_accounts.*field.member)
        s.crosspost.*field.member = new_accounts.*field.member;
    if (old_accounts.as_draft != new_accounts.as_draft) s.crosspost.as_draft = new_accounts.as_draft;
  };
}

// Puts folder at the front of the recent list and makes it the open project. With A open and the
// list B, C, opening C gives A, B, C, then A, B, then C, A, B. folder must not view a string
// inside s, since the list is rearranged before folder is last read.
void AppConfig::open_project(AppConfig& s, std::string_view folder) {
  auto& recent = s.recent_projects;
  if (s.project_path && std::find(recent.begin(), recent.end(), *s.project_path) == recent.end())
    recent.insert(recent.begin(), *s.project_path);
  std::erase(recent, std::string(folder));
  recent.insert(recent.begin(), std::string(folder));
  if (recent.size() > kMaxRecent) recent.resize(kMaxRecent);
  s.project_path = std::string(folder);
}

void AppConfig::forget_project(AppConfig& s, std::string_view folder) {
  std::erase(s.recent_projects, std::string(folder));
  if (s.project_path && *s.project_path == folder) {
    s.project_path.reset();
    // The open path was reset above, so sites can't offer it again; the first recent folder that
    // still exists becomes the open one, or none does.
    auto known = sites(s);
    if (!known.empty()) s.project_path = known.front();
  }
}

std::vector<std::string> AppConfig::sites(const AppConfig& s) {
  std::vector<std::string> all;
  // The open project goes first and duplicates are dropped before the disk is asked, so each path
  // is checked once.
  if (s.project_path) all.push_back(*s.project_path);
  for (const auto& p : s.recent_projects)
    if (std::find(all.begin(), all.end(), p) == all.end()) all.push_back(p);
  std::vector<std::string> out;
  for (auto& p : all)
    if (is_folder(p)) out.push_back(std::move(p));
  return out;
}

}  // namespace quillary::state
