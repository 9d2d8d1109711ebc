// The settings dialog: the user's settings (the model's region and key, the accounts) and the open site's
// settings, edited in the dialog's own cells and written only by Save. Escape, the backdrop and "×" close it and
// write nothing.
#pragma once

#include <kestrum/ui/theme.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "platform/ui/ui.hpp"
#include "screens/settings/sections/secret_input.hpp"
#include "state/accounts_store.hpp"
#include "state/app_config.hpp"
#include "state/config.hpp"
#include "state/posts.hpp"

namespace quillary::screens::settings {

namespace ui = platform::ui;
namespace stdfs = std::filesystem;

struct SettingsModalProps {
  ui::Cell<state::AppConfig> config;
  ui::Cell<bool> settings_open;
  ui::Cell<state::ProjectPosts> posts;
  kestrum::ui::theme::Theme theme;
  bool operator==(const SettingsModalProps&) const = default;
};
ui::Element SettingsModal(ui::Scope& s, const SettingsModalProps& p);

// Where the site's posts live, one piece per language, joined by " · ".
std::string layout_hint(const state::ProjectConfig& settings);

inline constexpr const char* kSaved = "Saved ✓";

// The site's fields as the dialog holds them, untrimmed.
struct SiteForm {
  std::string site_name, site_url, author, tags, brief, preset, publish_command, deploy_command, post_url;
  bool deploy_after = false;
  std::string images_dir, images_url, language;
  bool blog = true;
  std::vector<std::string> hidden_networks;
  bool operator==(const SiteForm&) const = default;
};
// The form as the settings fill it when the dialog opens.
SiteForm form_of(const state::ProjectConfig& settings, const stdfs::path& site);

// What Save makes of the site settings read afresh: the preset applied when another was chosen, the fields set
// from the form (trimmed), the images kept empty while they equal the layout's default, and the one language
// renamed when `opening_language` is given and still the only one.
void apply_form(state::ProjectConfig& settings, const SiteForm& form, const stdfs::path& site,
                const std::optional<std::string>& opening_language);

// The default tags from their field: split at ",", trimmed, empty pieces dropped.
std::vector<std::string> split_tags(std::string_view text);

// Everything one Save writes, taken from the dialog when Save is pressed.
struct SaveRequest {
  state::AppConfig config;  // provider and crosspost already from the dialog
  state::AppConfig opened;  // the same settings with provider and crosspost as the dialog showed them at first
  std::string site;         // empty: no site open
  SiteForm form;
  std::optional<std::string> opening_language;
  std::optional<sections::SecretEdit> gateway_key;  // none: the stored key stays
  std::vector<state::SecretChange> secrets;         // account secrets the user typed anew or cleared
};
struct SaveOutcome {
  std::vector<std::string> errors;  // every write that failed
  bool config_saved = false;
  std::optional<state::AppConfig> written;  // the user's settings as saved, secrets empty
  std::optional<std::string> hint;          // the site's layout hint after its settings were saved
  std::optional<state::ProjectPosts> posts;
  bool operator==(const SaveOutcome&) const = default;
};
// Writes the dialog's changes into the user's settings as they are on disk (members it did not change keep what
// other windows saved), the secrets the user typed or cleared, the gateway key and the site settings, then reads the
// site's posts. Blocking.
SaveOutcome save_settings(const SaveRequest& request);
// "Saved ✓", or what failed.
std::string saved_note(const SaveOutcome& outcome);

// Stores or removes the gateway key in the secret store (its fallback file when the store refuses). The error
// never holds the key.
platform::Done store_gateway_key(const sections::SecretEdit& edit);
// Whether a gateway key is stored (the environment's TOVU_API_KEY not counted). Blocking.
bool gateway_key_stored();

}  // namespace quillary::screens::settings
