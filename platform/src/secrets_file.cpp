/*
 * Keeps named secrets as strings, either in one JSON file or in a map in memory. The file version
 * holds no copy between calls: a lookup parses the whole file, and a change reads all values,
 * edits the map and writes the file anew. Failures come back as error results, while a lookup of
 * an unknown name succeeds with an empty optional.
 */
#include <cerrno>
#include <system_error>

#include "platform/fs.hpp"
#include "platform/json.hpp"
#include "platform/secrets.hpp"

namespace platform::secrets {

Result<std::map<std::string, std::string>> FileStore::read_all() const {
  std::error_code ec;
  // A missing file is a store with nothing in it yet. Links are not followed here, so a dangling
  // link counts as present and goes on to the read.
  auto st = std::filesystem::symlink_status(path_, ec);
  if (ec || st.type() == std::filesystem::file_type::not_found) return std::map<std::string, std::string>{};
  auto text = fs::read_text(path_);
  if (!text) return std::move(text).error();
  // The parser's own message may quote the file's bytes, so it is not passed on.
  auto parsed = json::parse_strict(*text);
  if (!parsed || !parsed->is_object()) return fail(path_.string() + ": not a secrets file");
  std::map<std::string, std::string> values;
  for (const auto& [name, value] : parsed->items()) {
    // One value that is no string rejects the whole file, so put and remove stop before a rewrite
    // could lose that entry.
    if (!value.is_string()) return fail(path_.string() + ": not a secrets file");
    values[name] = value.get<std::string>();
  }
  return values;
}

Done FileStore::write_all(const std::map<std::string, std::string>& values) {
  // Removing the last secret deletes the file rather than leaving an empty object behind.
  if (values.empty()) return clear();
  json::Json object = json::Json::object();
  for (const auto& [name, value] : values) object[name] = value;
  fs::ReplaceOptions options;
  options.mode = 0600;
  options.create_parents = true;
  return fs::replace(path_, json::pretty(object), options);
}

Result<std::optional<std::string>> FileStore::get(std::string_view name) {
  auto values = read_all();
  if (!values) return std::move(values).error();
  auto it = values->find(std::string(name));
  if (it == values->end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

Done FileStore::put(std::string_view name, std::string_view value) {
  auto values = read_all();
  if (!values) return std::move(values).error();
  (*values)[std::string(name)] = std::string(value);
  return write_all(*values);
}

Done FileStore::remove(std::string_view name) {
  auto values = read_all();
  if (!values) return std::move(values).error();
  // Removing an unknown name succeeds and leaves the file untouched.
  if (values->erase(std::string(name)) == 0) return {};
  return write_all(*values);
}

Done FileStore::clear() {
  std::error_code ec;
  // A file that is already gone sets no error, so clearing twice succeeds.
  std::filesystem::remove(path_, ec);
  if (ec) return fs::os_error(path_, ec.value());
  return {};
}

Result<std::optional<std::string>> MemoryStore::get(std::string_view name) {
  if (!available) return fail("the secret store is not available");
  auto it = values.find(name);
  if (it == values.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

Done MemoryStore::put(std::string_view name, std::string_view value) {
  if (!available) return fail("the secret store is not available");
  values.insert_or_assign(std::string(name), std::string(value));
  return {};
}

Done MemoryStore::remove(std::string_view name) {
  if (!available) return fail("the secret store is not available");
  auto it = values.find(name);
  if (it != values.end()) values.erase(it);
  return {};
}

}  // namespace platform::secrets
