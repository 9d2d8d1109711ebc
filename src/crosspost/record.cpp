/*
 * Keeps track of which copies of each post exist on the blog platforms, in one JSON file per site.
 * Reading goes from the file through record_from_text to a Record, and writing goes back through
 * record_to_text. One malformed copy or unknown target fails the whole file, because save_copy
 * writes the file anew from what was parsed and would drop whatever had been skipped.
 */
#include "crosspost/record.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "platform/fs.hpp"
#include "state/limits.hpp"
#include "platform/json.hpp"

namespace quillary::crosspost {

namespace json = platform::json;
using platform::fail;

std::filesystem::path Record::path(const std::filesystem::path& site) { return site / ".quillary" / "crossposts.json"; }

// Both maps are walked in key order, so the order in which copies were added leaves no trace in
// the text.
std::string record_to_text(const Record& record) {
  json::Ordered posts = json::Ordered::object();
  for (const auto& [post_key, copies] : record.posts) {
    json::Ordered targets = json::Ordered::object();
    for (const auto& [target, copy] : copies) {
      json::Ordered c = json::Ordered::object();
      c["id"] = copy.id;
      c["url"] = copy.url;
      targets[std::string(key(target))] = std::move(c);
    }
    posts[post_key] = std::move(targets);
  }
  json::Ordered root = json::Ordered::object();
  root["posts"] = std::move(posts);
  return json::pretty(root);
}

namespace {

// Takes two forms of a copy, the pair [id, url] and the object with id and url. record_to_text
// writes the object, so a pair turns into one at the next save. Other members of the object are
// ignored.
platform::Result<Copy> copy_from(const json::Json& value) {
  if (value.is_array()) {
    if (value.size() != 2 || !value[0].is_string() || !value[1].is_string()) return fail("a copy is not [id, url]");
    return Copy{value[0].get<std::string>(), value[1].get<std::string>()};
  }
  if (!value.is_object()) return fail("a copy is not an object");
  auto id = value.find("id");
  auto url = value.find("url");
  if (id == value.end() || url == value.end() || !id->is_string() || !url->is_string())
    return fail("a copy needs the texts id and url");
  return Copy{id->get<std::string>(), url->get<std::string>()};
}

}  // namespace

platform::Result<Record> record_from_text(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::move(parsed).error();
  // A copy's member or the top-level "posts" twice is malformed; a post key or
  // a target twice keeps the later one.
  for (const auto& pointer : parsed->duplicates) {
    // The depth is the number of slashes: /posts has 1, /posts/{post}/{target}/id has 4. The slash
    // inside a post key has to arrive escaped, as JSON Pointer writes it (~1), or the depths would
    // shift.
    size_t depth = static_cast<size_t>(std::count(pointer.begin(), pointer.end(), '/'));
    if (depth == 1 && pointer == "/posts") return fail("\"posts\" is given twice");
    if (depth == 4) return fail("a copy has a member twice");
  }
  const auto& root = parsed->value;
  if (!root.is_object()) return fail("the record is not an object");
  Record record;
  auto posts = root.find("posts");
  // An object without posts is a valid, empty record.
  if (posts == root.end()) return record;
  if (!posts->is_object()) return fail("\"posts\" is not an object");
  for (const auto& [post_key, targets] : posts->items()) {
    if (!targets.is_object()) return fail("a post's copies are not an object");
    Copies copies;
    for (const auto& [name, value] : targets.items()) {
      auto target = target_from_key(name);
      // Passing over an unknown target would erase it from the file at the next save.
      if (!target) return fail("unknown target \"" + name + "\"");
      auto copy = copy_from(value);
      if (!copy) return std::move(copy).error();
      copies[*target] = std::move(*copy);
    }
    record.posts[post_key] = std::move(copies);
  }
  return record;
}

platform::Result<Record> Record::load_checked(const std::filesystem::path& site) {
  auto file = path(site);
  std::error_code ec;
  auto st = std::filesystem::status(file, ec);
  // Only a file that is not there gives an empty record. When the status can't be told for another
  // reason, the read below decides.
  if (st.type() == std::filesystem::file_type::not_found) return Record{};
  auto text = platform::fs::read_regular_text(file, state::kSettingsFileCap);
  if (!text) return std::move(text).error();
  auto record = record_from_text(*text);
  if (!record) return std::move(record).error().context(file.string());
  return record;
}

// Turns every failure into an empty record, so the result serves for looking up copies but must
// not be the base of a save.
Record Record::load(const std::filesystem::path& site) {
  auto record = load_checked(site);
  return record ? std::move(*record) : Record{};
}

Copies Record::copies(const Record& record, std::string_view lang, std::string_view name) {
  auto it = record.posts.find(std::string(lang) + "/" + std::string(name));
  return it == record.posts.end() ? Copies{} : it->second;
}

platform::Done Record::save_copy(const std::filesystem::path& site, std::string_view lang, std::string_view name,
                                 Target target, const Copy& copy) {
  // Read-modify-write: two recordings at once would drop one of them.
  static std::mutex saving;
  // Held from the load to the replace. The one mutex serves all sites in this process, and waiting
  // for it blocks the thread; crosspost therefore calls this through the pool.
  std::lock_guard lock(saving);
  auto record = load_checked(site);
  if (!record) return std::move(record).error().context("the record of copies can't be read, so it was left as it is");
  // Makes the post's entry if this is its first copy; its copies on other targets stay.
  record->posts[std::string(lang) + "/" + std::string(name)][target] = copy;
  platform::fs::ReplaceOptions options;
  // The first copy may be recorded before the site has a .quillary folder.
  options.create_parents = true;
  options.within = site;
  return platform::fs::replace(path(site), record_to_text(*record), options);
}

}  // namespace quillary::crosspost
