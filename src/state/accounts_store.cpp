/*
 * Moves the six secret account fields between an Accounts record, a secret store and a fallback
 * file, one item per field under the field's name. Reading asks the store first and the file
 * second; writing goes to the store and turns to the file when the store fails. The overloads
 * taking a settings path build the fallback beside it and use the process-wide store. One flag
 * ties reads to writes: a load that missed something stops later full saves from removing items
 * for empty fields.
 */
#include "state/accounts_store.hpp"

#include <atomic>
#include <mutex>

namespace quillary::state {

namespace secrets = platform::secrets;
using crosspost::Accounts;

// Each name is the item's key in the store and in the fallback file, and also the JSON member that
// settings_member erases, so it must match the name in kTextFields.
const std::array<SecretField, 6> kSecretFields = {{
    {"devto_key", &Accounts::devto_key},
    {"hashnode_token", &Accounts::hashnode_token},
    {"wordpress_password", &Accounts::wordpress_password},
    {"ghost_key", &Accounts::ghost_key},
    {"bluesky_password", &Accounts::bluesky_password},
    {"mastodon_token", &Accounts::mastodon_token},
}};

namespace {

// Guards the slot, not the calls made on the store it holds.
std::mutex store_mutex;
// Never destroyed: a keyring call on a worker thread may still be running while
// the process exits.
std::unique_ptr<secrets::Store>& store_slot() {
  static auto* slot = new std::unique_ptr<secrets::Store>;
  return *slot;
}

std::unique_ptr<secrets::Store> default_store() {
  secrets::SecretServiceOptions options;
  options.schema = "org.quillary.Account";
  options.application = "quillary";
  options.label_prefix = "Quillary";
  return secrets::secret_service(std::move(options));
}

}  // namespace

// Creates the default store on first use, and again after a null was set. The reference outlives
// the lock, so it holds only until set_secret_store replaces the store.
secrets::Store& secret_store() {
  std::lock_guard lock(store_mutex);
  auto& slot = store_slot();
  if (!slot) slot = default_store();
  return *slot;
}

void set_secret_store(std::unique_ptr<secrets::Store> store) {
  std::lock_guard lock(store_mutex);
  store_slot() = std::move(store);
}

std::filesystem::path fallback_secrets_path(const std::filesystem::path& config_file) {
  return config_file.parent_path() / "secrets.json";
}

bool read_secrets(Accounts& accounts, secrets::Store& store, secrets::FileStore& fallback) {
  bool store_reachable = true;
  bool fallback_readable = true;
  for (const auto& field : kSecretFields) {
    std::string& value = accounts.*field.member;
    // A value already present, such as one read from the settings file, wins and is not looked up.
    if (!value.empty()) continue;
    if (store_reachable) {
      auto got = store.get(field.name);
      // Two layers: a failed call means an unreachable store, while a successful call with no
      // value just means the item is absent, and the fallback file is asked next.
      if (!got) {
        store_reachable = false;  // one failure is enough: don't wait on each field
      } else if (*got) {
        value = **got;
        continue;
      }
    }
    if (fallback_readable) {
      auto got = fallback.get(field.name);
      if (!got) {
        fallback_readable = false;
      } else if (*got) {
        value = **got;
      }
    }
  }
  return store_reachable && fallback_readable;
}

platform::Done write_secrets(const Accounts& accounts, secrets::Store& store, secrets::FileStore& fallback,
                             bool remove_empty) {
  platform::Done stored;
  // Stops at the first failure. The loop over the fallback file then starts again from the first
  // field, so secrets the store took before failing go to the file too.
  for (const auto& field : kSecretFields) {
    const std::string& value = accounts.*field.member;
    if (value.empty() && !remove_empty) continue;
    stored = value.empty() ? store.remove(field.name) : store.put(field.name, value);
    if (!stored) break;
  }
  if (stored) {
    // A stale fallback file would still be read for fields the store lacks.
    if (auto cleared = fallback.clear(); !cleared)
      return std::move(cleared).error().context("the old account secrets file couldn't be removed");
    return {};
  }
  for (const auto& field : kSecretFields) {
    const std::string& value = accounts.*field.member;
    if (value.empty() && !remove_empty) continue;
    auto written = value.empty() ? fallback.remove(field.name) : fallback.put(field.name, value);
    if (!written)
      return std::move(written).error().context("the account secrets couldn't be stored (" + stored.error().full() +
                                                ")");
  }
  return {};
}

namespace {
// Set by a load and never reset, so it holds for the rest of the process.
std::atomic<bool> missed_at_load{false};
}  // namespace

void read_secrets(Accounts& accounts, const std::filesystem::path& config_file) {
  secrets::FileStore fallback(fallback_secrets_path(config_file));
  if (!read_secrets(accounts, secret_store(), fallback)) missed_at_load = true;
}

platform::Done write_secrets(const Accounts& accounts, const std::filesystem::path& config_file) {
  secrets::FileStore fallback(fallback_secrets_path(config_file));
  return write_secrets(accounts, secret_store(), fallback, !missed_at_load.load());
}

platform::Done write_secret_changes(const std::vector<SecretChange>& changes, secrets::Store& store,
                                    secrets::FileStore& fallback) {
  for (const auto& change : changes) {
    if (change.value.empty()) {
      // Both removals run before either result is checked, so a failing store doesn't keep the
      // file's copy from being removed.
      auto from_store = store.remove(change.name);
      auto from_file = fallback.remove(change.name);
      if (!from_store || !from_file) return platform::Error(change.name + " couldn't be removed from the keyring");
      continue;
    }
    if (store.put(change.name, change.value)) {
      // The fallback file is read for what the store lacks: an older value there must not come back.
      if (auto left = fallback.remove(change.name); !left)
        return std::move(left).error().context("the old " + change.name + " couldn't be removed");
      continue;
    }
    if (auto written = fallback.put(change.name, change.value); !written)
      return std::move(written).error().context(change.name + " couldn't be stored");
  }
  return {};
}

platform::Done write_secret_changes(const std::vector<SecretChange>& changes,
                                    const std::filesystem::path& config_file) {
  secrets::FileStore fallback(fallback_secrets_path(config_file));
  return write_secret_changes(changes, secret_store(), fallback);
}

platform::json::Ordered settings_member(const Accounts& accounts) {
  platform::json::Ordered member = crosspost::accounts_to_json(accounts);
  // Of the 14 members written, 13 texts and as_draft, 8 remain.
  for (const auto& field : kSecretFields) member.erase(field.name);
  return member;
}

// Takes its argument by value, so the caller's record keeps its secrets.
Accounts without_secrets(Accounts accounts) {
  for (const auto& field : kSecretFields) (accounts.*field.member).clear();
  return accounts;
}

}  // namespace quillary::state
