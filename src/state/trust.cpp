/*
 * Remembers, for each site, which commands and outside link targets the user allowed, and lists
 * the links still waiting for an answer. The JSON nests "sites", then the site's key, then
 * "commands" or "links", and ends in a list of hex digests. Checks read the file anew and find
 * nothing allowed if it can't be read, while additions go through add(), which refuses to write
 * over such a file. install_link_policy() connects allowed_link() to the platform's folder walks
 * and has to run before they can follow allowed links.
 */
#include "state/trust.hpp"

#include <fcntl.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/crypto.hpp"
#include "platform/encoding.hpp"
#include "platform/file_lock.hpp"
#include "platform/fs.hpp"
#include "platform/fs_links.hpp"
#include "platform/json.hpp"
#include "platform/owned.hpp"
#include "state/app_config.hpp"
#include "state/post_files.hpp"
#include "state/text.hpp"

namespace quillary::state::trust {

namespace json = platform::json;
using platform::Done;
using platform::Error;

namespace {

constexpr const char* kCommands = "commands";
constexpr const char* kLinks = "links";
// 8 times 1,048,576, so 8,388,608.
constexpr std::size_t kFileCap = std::size_t{8} << 20;

std::string digest(std::string_view text) { return platform::encoding::hex_encode(platform::crypto::sha256(text)); }

// The command as it is run: trimmed of Unicode white space at both ends.
std::string trimmed(std::string_view command) { return std::string(text::trim(command)); }

// The site's key: its real path, or the absolute path while it does not exist.
std::string site_key(const stdfs::path& site) {
  // Resolving links gives one key to a folder reached by different spellings. weakly_canonical
  // also takes a path whose last parts don't exist, so the fallback serves only when resolving
  // itself fails.
  std::error_code ec;
  auto real = stdfs::weakly_canonical(site, ec);
  if (!ec) return real.string();
  return stdfs::absolute(site, ec).lexically_normal().string();
}

// The file's document; an empty one when there is none, an error when it is there but unreadable.
platform::Result<json::Json> read_document(const stdfs::path& path) {
  std::error_code ec;
  // Only a clear "not there" gives an empty document. If the check itself failed, the read below
  // is tried, so add() gets an error and doesn't start from an empty document.
  if (!stdfs::exists(path, ec) && !ec) return json::Json::object();
  auto text = platform::fs::read_regular_text(path, kFileCap);
  if (!text) return std::move(text).error();
  auto parsed = json::parse(*text);
  if (!parsed) return std::move(parsed).error().context(path.string());
  if (!parsed->value.is_object()) return Error(path.string() + ": not a JSON object");
  return std::move(parsed->value);
}

// Goes down one level at a time and checks the type before each lookup. A missing level or one of
// the wrong type means "not allowed", so a file edited by hand into another shape grants nothing.
bool holds(const json::Json& doc, const std::string& site, const char* kind, const std::string& hash) {
  auto sites = doc.find("sites");
  if (sites == doc.end() || !sites->is_object()) return false;
  auto entry = sites->find(site);
  if (entry == sites->end() || !entry->is_object()) return false;
  auto list = entry->find(kind);
  if (list == entry->end() || !list->is_array()) return false;
  for (const auto& item : *list)
    if (item.is_string() && item.get_ref<const std::string&>() == hash) return true;
  return false;
}

// Adds the digests under the file lock, the file read again first, so two
// processes allowing at once both keep what they added.
Done add(const stdfs::path& site, const char* kind, const std::vector<std::string>& hashes) {
  const stdfs::path path = trust_path();
  stdfs::path lock_path = path;
  lock_path += ".lock";
  // Held until the function returns, so it covers the read, the change and the write together.
  auto lock = platform::fs::FileLock::take(lock_path);
  if (!lock) return std::move(lock).error();
  auto doc = read_document(path);
  if (!doc) return std::move(doc).error().context(path.string() + " can't be read, so it was left as it is");
  const std::string key = site_key(site);
  json::Json& sites = (*doc)["sites"];
  // operator[] has just created the key if it was missing. A value of the wrong type is replaced
  // by an empty one, here and at the two levels below.
  if (!sites.is_object()) sites = json::Json::object();
  json::Json& entry = sites[key];
  if (!entry.is_object()) entry = json::Json::object();
  json::Json& list = entry[kind];
  if (!list.is_array()) list = json::Json::array();
  bool changed = false;
  for (const auto& hash : hashes) {
    // `doc` already includes what this loop added, so a digest given twice is stored once.
    if (holds(*doc, key, kind, hash)) continue;
    list.push_back(hash);
    changed = true;
  }
  if (!changed) return {};
  // Mode 0600 lets only the owner read and write the file.
  return platform::fs::replace(path, json::pretty(*doc) + "\n", {.mode = 0600});
}

// Drops the read error on purpose of the checks: an unreadable file means that nothing is allowed,
// not that everything is.
json::Json current() {
  auto doc = read_document(trust_path());
  return doc ? std::move(*doc) : json::Json::object();
}

}  // namespace

stdfs::path trust_path() { return AppConfig::config_path().parent_path() / "trust.json"; }

bool command_allowed(const stdfs::path& site, std::string_view command) {
  std::string text = trimmed(command);
  // A blank command is allowed without a record, which matches allow_command() storing nothing for
  // it.
  if (text.empty()) return true;
  return holds(current(), site_key(site), kCommands, digest(text));
}

Done allow_command(const stdfs::path& site, std::string_view command) {
  std::string text = trimmed(command);
  if (text.empty()) return {};
  // The digest is of the trimmed text, so " make site " and "make site" are one command, while a
  // change inside the text needs a new permission.
  return add(site, kCommands, {digest(text)});
}

std::optional<stdfs::path> allowed_link(const stdfs::path& site, const stdfs::path& to) {
  json::Json doc = current();
  const std::string key = site_key(site);
  // Tries the target and then each folder above it. With /x/y allowed, /x/y/z is tried first, then
  // /x/y matches and is returned. Normalising first turns /x/y/../z into /x/z, which therefore
  // doesn't pass as something below /x/y.
  for (stdfs::path at = to.lexically_normal(); !at.empty(); at = at.parent_path()) {
    if (holds(doc, key, kLinks, digest(at.string()))) return at;
    // The root is its own parent, so without this the loop would never end.
    if (at == at.parent_path()) break;
  }
  return std::nullopt;
}

Done allow_link(const stdfs::path& site, const stdfs::path& to) {
  std::vector<std::string> hashes{digest(to.lexically_normal().string())};
  // Its real path too, so links met inside it, spelled from there, are followed as well.
  std::error_code ec;
  // canonical() fails for a path that doesn't exist; then only the path as given is stored.
  auto real = stdfs::canonical(to, ec);
  if (!ec && real != to.lexically_normal()) hashes.push_back(digest(real.string()));
  return add(site, kLinks, hashes);
}

std::string Outside::message() const { return link + " leads outside the site, to " + text::lossy(to); }

std::optional<Outside> outside(const stdfs::path& site, const stdfs::path& path) {
  auto found = platform::fs::outside_link(site, path);
  if (!found) return std::nullopt;
  return Outside{text::lossy(found->link), found->to};
}

std::vector<Outside> outside_in(const stdfs::path& site, const stdfs::path& folder) {
  std::vector<Outside> out;
  auto opened = platform::fs::open_folder_within(site, folder);
  if (!opened) return out;
  auto add = [&](const stdfs::path& path) {
    if (auto found = outside(site, path)) out.push_back(std::move(*found));
  };
  for (const auto& entry : posts::entries_at(opened->get())) {
    if (entry.link) {
      // A linked folder is reported whatever its name, since it may be a bundle; a linked file
      // only if its name is that of a post.
      if (entry.folder || posts::is_post_file_name(entry.name)) add(folder / entry.name);
      continue;
    }
    if (!entry.folder) continue;
    // Opened relative to the folder already held, and without following links, so an entry swapped
    // for a link after the listing fails to open and is skipped.
    platform::Fd bundle(::openat(opened->get(), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!bundle) continue;
    for (const auto& inner : posts::entries_at(bundle.get()))
      if (inner.link && inner.file && platform::fs::is_utf8(inner.name) && posts::is_bundle_index(inner.name))
        add(folder / entry.name / inner.name);
  }
  // Sorted by the shown link, so the list doesn't depend on the order in which the folder gives
  // its entries.
  std::sort(out.begin(), out.end(), [](const Outside& a, const Outside& b) { return a.link < b.link; });
  return out;
}

std::vector<Outside> outside_social_in(const stdfs::path& site, const stdfs::path& folder) {
  std::vector<Outside> out;
  auto opened = platform::fs::open_folder_within(site, folder);
  if (!opened) return out;
  for (const auto& entry : posts::entries_at(opened->get()))
    if (entry.link && posts::is_social_file_name(entry.name))
      if (auto found = outside(site, folder / entry.name)) out.push_back(std::move(*found));
  std::sort(out.begin(), out.end(), [](const Outside& a, const Outside& b) { return a.link < b.link; });
  return out;
}

void install_link_policy() {
  // allowed_link() reads the file at each call, so a link allowed later counts without installing
  // the policy again.
  platform::fs::set_link_policy([](const stdfs::path& root, const stdfs::path& to) { return allowed_link(root, to); });
}

}  // namespace quillary::state::trust
