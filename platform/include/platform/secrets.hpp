// Secret storage: a small key/value interface with three implementations: the
// desktop's Secret Service (libsecret), a user-only file, and memory (tests).
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform::secrets {

// Values are stored under names within one store. Errors never hold a value.
class Store {
 public:
  virtual ~Store() = default;
  // The value, none when nothing is stored under the name, or an error when
  // the store cannot be reached.
  virtual Result<std::optional<std::string>> get(std::string_view name) = 0;
  virtual Done put(std::string_view name, std::string_view value) = 0;
  // Removing what is not there succeeds.
  virtual Done remove(std::string_view name) = 0;
};

// The Secret Service on the session bus. Items carry the attributes
// "application" = `application` and "name" = the name, under the schema
// `schema`; labels read "{label_prefix} {name}". Every call is cancelled after
// `timeout`, so a locked keyring waiting for a prompt fails instead of hanging.
// Once a call ran out of time, every later call of the process fails at once: a
// service that does not answer costs the time limit once. Calls block, so they
// belong on the worker pool, never on the UI thread.
struct SecretServiceOptions {
  std::string schema;
  std::string application;
  std::string label_prefix;
  std::chrono::milliseconds timeout{1000};
};
std::unique_ptr<Store> secret_service(SecretServiceOptions options);

// A JSON object of name to value in one file, readable and writable by the user
// alone: every write replaces the whole file atomically with mode 0600. A missing
// file holds nothing; removing the last value deletes the file.
class FileStore : public Store {
 public:
  explicit FileStore(std::filesystem::path path) : path_(std::move(path)) {}
  Result<std::optional<std::string>> get(std::string_view name) override;
  Done put(std::string_view name, std::string_view value) override;
  Done remove(std::string_view name) override;
  // Deletes the file; a missing file is fine.
  Done clear();
  const std::filesystem::path& path() const { return path_; }

 private:
  Result<std::map<std::string, std::string>> read_all() const;
  Done write_all(const std::map<std::string, std::string>& values);
  std::filesystem::path path_;
};

// Values in memory; `available = false` makes every call fail as an
// unreachable store would.
class MemoryStore : public Store {
 public:
  Result<std::optional<std::string>> get(std::string_view name) override;
  Done put(std::string_view name, std::string_view value) override;
  Done remove(std::string_view name) override;

  std::map<std::string, std::string, std::less<>> values;
  bool available = true;
};

}  // namespace platform::secrets
