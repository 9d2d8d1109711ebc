// Where the six account secrets live: the desktop's secret store, or, when it
// cannot be reached or refuses, a user-only file beside config.json. The
// settings file itself never holds them.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "platform/secrets.hpp"
#include "state/accounts.hpp"

namespace quillary::state {

struct SecretField {
  const char* name;
  std::string crosspost::Accounts::*member;
};
// The secret fields of Accounts, in record order.
extern const std::array<SecretField, 6> kSecretFields;

// The secret store the settings use: the Secret Service unless one was set.
platform::secrets::Store& secret_store();
// Replaces it (tests); null goes back to the Secret Service.
void set_secret_store(std::unique_ptr<platform::secrets::Store> store);
// The user-only file beside the given settings file.
std::filesystem::path fallback_secrets_path(const std::filesystem::path& config_file);

// Fills each secret field that the settings file left empty: from the store,
// else from the fallback file, else it stays empty. Never fails; gives false
// when a store could not be read, so empty fields may not be truly empty.
bool read_secrets(crosspost::Accounts& accounts, platform::secrets::Store& store,
                  platform::secrets::FileStore& fallback);
// Puts every secret into the store (an empty one removes its item, unless
// `remove_empty` is false) and then deletes the fallback file; when the store
// fails, writes them all to the fallback file instead. Fails only when neither
// took them; the error never holds a secret.
platform::Done write_secrets(const crosspost::Accounts& accounts, platform::secrets::Store& store,
                             platform::secrets::FileStore& fallback, bool remove_empty = true);

// The same with the settings' own store and the fallback file beside `config_file`.
// After a load that could not read the store, saves of this process remove no
// item: the empty fields then stand for secrets not read, not for cleared ones.
void read_secrets(crosspost::Accounts& accounts, const std::filesystem::path& config_file);
platform::Done write_secrets(const crosspost::Accounts& accounts, const std::filesystem::path& config_file);

// One secret to store anew: its field name and value; an empty value removes it.
struct SecretChange {
  std::string name;
  std::string value;
  bool operator==(const SecretChange&) const = default;
};
// Stores or removes only the secrets named, leaving every other one where it is: in the store (a stored one
// also leaves the fallback file), else in the fallback file; a removal clears both. Fails when a change could
// be made in neither; the error never holds a secret.
platform::Done write_secret_changes(const std::vector<SecretChange>& changes, platform::secrets::Store& store,
                                    platform::secrets::FileStore& fallback);
platform::Done write_secret_changes(const std::vector<SecretChange>& changes, const std::filesystem::path& config_file);

// The accounts with every secret field emptied.
crosspost::Accounts without_secrets(crosspost::Accounts accounts);
// The "crosspost" member as config.json holds it: every field but the secrets.
platform::json::Ordered settings_member(const crosspost::Accounts& accounts);

}  // namespace quillary::state
