/*
 * Keeps a site's plan as maps from "language/name" to an Entry, turns them to and from JSON, and
 * changes the file under locks. update, plan_social and the forget functions pass a callback to
 * change_plan, which takes the process mutex and then the folder lock, loads the plan, runs the
 * callback and saves if it returns true. Writers load with load_checked and stop when the file
 * does not read; Plan::load turns the same failure into an empty plan, so its result is for
 * reading and not for saving back.
 */
#include "plan/plan.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <tuple>

#include "platform/fs.hpp"
#include "state/limits.hpp"
#include "platform/json.hpp"
#include "platform/owned.hpp"

namespace quillary::plan {

namespace json = platform::json;
using platform::Done;
using platform::Error;
using platform::Result;

std::string_view Stage::key() const {
  switch (v_) {
    case idea: return "idea";
    case draft: return "draft";
    case review: return "review";
  }
  return "draft";
}

std::optional<Stage> Stage::from_key(std::string_view key) {
  if (key == "idea") return Stage::idea;
  if (key == "draft") return Stage::draft;
  if (key == "review") return Stage::review;
  return std::nullopt;
}

// lang must hold no slash, as due() splits at the first one; name may: "en" and "a/b.md" give
// "en/a/b.md", which splits back into the same two.
std::string post_key(std::string_view lang, std::string_view name) {
  std::string key(lang);
  key += '/';
  key += name;
  return key;
}

std::map<std::string, Entry>& Plan::social(Channel channel) {
  switch (channel) {
    case Channel::LinkedIn: return linkedin;
    case Channel::X: return x;
    case Channel::Instagram: return instagram;
    case Channel::TikTok: return tiktok;
  }
  return linkedin;
}

const std::map<std::string, Entry>& Plan::social(Channel channel) const {
  return const_cast<Plan&>(*this).social(channel);
}

bool Plan::empty() const {
  return drafts.empty() && linkedin.empty() && x.empty() && instagram.empty() && tiktok.empty();
}

stdfs::path plan_path(const stdfs::path& site) { return site / ".quillary" / "plan.json"; }

namespace {

// Gives both the order of the maps in the file and the names the reader knows. A new map also
// needs its line in map_named, where an unlisted name falls through to tiktok, and its part in
// Plan::social and Plan::empty.
constexpr std::string_view kMaps[] = {"drafts", "linkedin", "x", "instagram", "tiktok"};

std::map<std::string, Entry>& map_named(Plan& plan, std::string_view name) {
  if (name == "drafts") return plan.drafts;
  if (name == "linkedin") return plan.linkedin;
  if (name == "x") return plan.x;
  if (name == "instagram") return plan.instagram;
  return plan.tiktok;
}

// Pieces of a JSON pointer ("/drafts/en~1a.md" has two).
std::vector<std::string> pointer_pieces(const std::string& pointer) {
  std::vector<std::string> out;
  size_t i = 1;
  // For "/drafts/en~1a.md" (16 characters) i goes 1, 8, 17 and the pieces are "drafts" and
  // "en~1a.md". The test is <= so that a trailing slash still yields its empty last piece, an
  // empty key. The ~1 stays undecoded: from_json_text looks only at the count and the first piece.
  while (i <= pointer.size() && !pointer.empty()) {
    size_t next = pointer.find('/', i);
    if (next == std::string::npos) next = pointer.size();
    out.push_back(pointer.substr(i, next - i));
    i = next + 1;
  }
  return out;
}

bool is_map_name(std::string_view s) { return std::find(std::begin(kMaps), std::end(kMaps), s) != std::end(kMaps); }

Result<Entry> read_entry(const json::Json& value, const std::string& key) {
  if (!value.is_object()) return Error("the entry of " + key + " is not an object");
  Entry entry;
  if (auto it = value.find("stage"); it != value.end()) {
    if (!it->is_string()) return Error("the stage of " + key + " is not a text");
    auto stage = Stage::from_key(it->get_ref<const std::string&>());
    if (!stage) return Error("unknown stage " + it->dump() + " for " + key);
    entry.stage = *stage;
  }
  // null counts as no time, while a null stage is an error. The text is not parsed as a date here;
  // due() passes over one that parse_when can't read.
  if (auto it = value.find("publish_at"); it != value.end() && !it->is_null()) {
    if (!it->is_string()) return Error("the publish_at of " + key + " is not a text");
    entry.publish_at = it->get<std::string>();
  }
  return entry;
}

json::Ordered entry_json(const Entry& entry) {
  json::Ordered out = json::Ordered::object();
  if (entry.stage != Stage::draft) out["stage"] = std::string(entry.stage.key());
  if (entry.publish_at) out["publish_at"] = *entry.publish_at;
  return out;
}

// The plan on disk: an empty plan when there is no file, an error when one exists
// but does not read.
Result<Plan> load_checked(const stdfs::path& site) {
  auto path = plan_path(site);
  std::error_code ec;
  auto st = stdfs::status(path, ec);
  if (ec || !stdfs::exists(st)) {
    // These two codes mean that there is no plan yet. Any other, such as permission denied, must
    // be an error: taken for an empty plan, it would let a writer replace a schedule it never saw.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      return Error(path.string() + ": " + ec.message());
    return Plan{};
  }
  auto text = platform::fs::read_regular_text(path, state::kSettingsFileCap);
  if (!text) return std::move(text).error();
  auto plan = from_json_text(*text);
  if (!plan) return std::move(plan).error().context(path.string());
  return plan;
}

Done refused(const stdfs::path& site, Error cause) {
  return std::move(cause).context(plan_path(site).string() + " can't be read, so it was left as it is");
}

// Serialises plan writers: one mutex in the process, flock on the .quillary folder across processes.
std::mutex& writers() {
  static std::mutex m;
  return m;
}

class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() {
    if (fd_) ::flock(fd_.get(), LOCK_UN);
  }
  // False with errno ENOENT when the folder is missing.
  Done lock(const stdfs::path& folder) {
    // Locks the folder because it stays in place while plan.json is replaced, and exists before
    // the first plan does. flock is advisory, so it holds off only those that take it too.
    fd_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_) return platform::fs::os_error(folder, errno);
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // Saved first, since closing the descriptor may change errno.
      int err = errno;
      fd_.reset();
      return platform::fs::os_error(folder, err);
    }
    return {};
  }

 private:
  platform::Fd fd_;
};

// One locked read-modify-write. `change` edits the plan and says whether to save it.
template <class F>
Done change_plan(const stdfs::path& site, F change) {
  std::lock_guard guard(writers());
  auto folder = site / ".quillary";
  FolderLock lock;
  std::error_code ec;
  if (!stdfs::is_directory(folder, ec)) {
    // Without the folder there is no plan yet: create it only when there is something to write.
    Plan empty;
    // Here change runs on a trial plan, and it runs again below on the loaded one, so a callback
    // must bear being called twice. forget finds nothing to erase in an empty plan and returns
    // false, so no folder appears.
    if (!change(empty) || empty.empty()) return {};
    stdfs::create_directories(folder, ec);
    if (ec) return Error(folder.string() + ": " + ec.message());
  }
  if (auto locked = lock.lock(folder); !locked) return locked;
  auto plan = load_checked(site);
  if (!plan) return refused(site, std::move(plan).error());
  if (!change(*plan)) return {};
  return Plan::save(*plan, site);
}

}  // namespace

std::string to_json_text(const Plan& plan) {
  json::Ordered out = json::Ordered::object();
  for (auto name : kMaps) {
    const auto& map = map_named(const_cast<Plan&>(plan), name);
    if (name != "drafts" && map.empty()) continue;
    json::Ordered members = json::Ordered::object();
    for (const auto& [key, entry] : map) members[key] = entry_json(entry);
    out[std::string(name)] = std::move(members);
  }
  return json::pretty(out);
}

Result<Plan> from_json_text(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::move(parsed).error();
  for (const auto& pointer : parsed->duplicates) {
    // By pieces: "/drafts" has 1 and "/drafts/en~1a.md/stage" has 3, both errors;
    // "/drafts/en~1a.md" has 2 and passes.
    auto pieces = pointer_pieces(pointer);
    // A post key given twice keeps the later entry; a member of the plan or of an entry given twice is an error.
    if (pieces.size() == 1 || (pieces.size() == 3 && is_map_name(pieces[0])))
      return Error("duplicate member \"" + pointer + "\"");
  }
  const auto& root = parsed->value;
  if (!root.is_object()) return Error("the plan is not an object");
  Plan plan;
  for (auto name : kMaps) {
    auto it = root.find(name);
    if (it == root.end()) continue;
    if (!it->is_object()) return Error("\"" + std::string(name) + "\" is not an object");
    auto& map = map_named(plan, name);
    for (const auto& [key, value] : it->items()) {
      auto entry = read_entry(value, key);
      if (!entry) return std::move(entry).error();
      map[key] = *entry;
    }
  }
  return plan;
}

Plan Plan::load(const stdfs::path& site) {
  auto plan = load_checked(site);
  return plan ? std::move(*plan) : Plan{};
}

Done Plan::save(const Plan& plan, const stdfs::path& site) {
  auto path = plan_path(site);
  std::error_code ec;
  bool exists = stdfs::exists(path, ec);
  // An empty plan is skipped only when no file exists: over an existing file it must be written,
  // or the last entry removed would come back at the next load.
  if (plan.empty() && !exists && !ec) return {};
  if (exists) {
    if (auto on_disk = load_checked(site); !on_disk) return refused(site, std::move(on_disk).error());
  }
  return platform::fs::replace(path, to_json_text(plan), {.create_parents = true, .within = site});
}

Entry Plan::get(const Plan& plan, std::string_view lang, std::string_view name) {
  auto it = plan.drafts.find(post_key(lang, name));
  return it == plan.drafts.end() ? Entry{} : it->second;
}

void Plan::set(Plan& plan, std::string_view lang, std::string_view name, Entry entry) {
  auto key = post_key(lang, name);
  // Keeps default entries out of the map, so that a plan with nothing planned is empty() and get()
  // returns the same Entry either way.
  if (entry == Entry{}) plan.drafts.erase(key);
  else plan.drafts[key] = std::move(entry);
}

std::vector<std::pair<std::string, std::string>> Plan::due(const Plan& plan, const LocalDateTime& now) {
  std::vector<std::tuple<LocalDateTime, std::string, std::string>> found;
  for (const auto& [key, entry] : plan.drafts) {
    if (!entry.publish_at) continue;
    auto at = parse_when(*entry.publish_at);
    auto slash = key.find('/');
    // A time equal to now is due: planned for 09:00, a post is found at 09:00 and not at 08:59.
    // Keys without a slash and unreadable times are passed over, so one bad entry does not hold up
    // the rest.
    if (!at || slash == std::string::npos || *at > now) continue;
    found.emplace_back(*at, key.substr(0, slash), key.substr(slash + 1));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(found.size());
  for (auto& [at, lang, name] : found) out.emplace_back(std::move(lang), std::move(name));
  return out;
}

std::optional<std::string> Plan::social_at(const Plan& plan, Channel channel, std::string_view lang,
                                           std::string_view name) {
  const auto& map = plan.social(channel);
  auto it = map.find(post_key(lang, name));
  if (it == map.end()) return std::nullopt;
  return it->second.publish_at;
}

Done update(const stdfs::path& site, std::string_view lang, std::string_view name,
            const std::function<void(Entry&)>& change) {
  Done refusal;
  auto done = change_plan(site, [&](Plan& plan) {
    Entry entry = Plan::get(plan, lang, name);
    // Kept to compare with, so that only a new or changed time is checked; an old one that would
    // no longer pass does not stop a change of stage.
    const auto before = entry.publish_at;
    change(entry);
    // A planned time that would not read back is refused, never written.
    if (entry.publish_at && entry.publish_at != before)
      if (auto checked = check_planned(*entry.publish_at); !checked) {
        // Returning false just tells change_plan not to save, which it reports as success; the
        // reason for the refusal is carried out in this variable and returned at the end.
        refusal = std::move(checked);
        return false;
      }
    Plan::set(plan, lang, name, std::move(entry));
    return true;
  });
  if (!refusal) return refusal;
  return done;
}

Done plan_social(const stdfs::path& site, Channel channel, std::string_view lang, std::string_view name,
                 std::optional<std::string> time) {
  if (time)
    if (auto checked = check_planned(*time); !checked) return checked;
  return change_plan(site, [&](Plan& plan) {
    auto& map = plan.social(channel);
    if (time) map[post_key(lang, name)] = Entry{Stage::draft, time};
    else map.erase(post_key(lang, name));
    return true;
  });
}

// The callback is true only if something was erased, so an unknown post causes no write. The
// outcome is dropped, and a caller can't tell a failed removal from a done one.
void forget(const stdfs::path& site, std::string_view lang, std::string_view name) {
  (void)change_plan(site, [&](Plan& plan) { return plan.drafts.erase(post_key(lang, name)) > 0; });
}

void forget_social(const stdfs::path& site, Channel channel, std::string_view lang, std::string_view name) {
  (void)change_plan(site, [&](Plan& plan) { return plan.social(channel).erase(post_key(lang, name)) > 0; });
}

// Reads without taking the locks. A plan that does not read gives no time, just like a post that
// is not planned.
std::optional<std::string> social_at(const stdfs::path& site, Channel channel, std::string_view lang,
                                     std::string_view name) {
  return Plan::social_at(Plan::load(site), channel, lang, name);
}

}  // namespace quillary::plan
