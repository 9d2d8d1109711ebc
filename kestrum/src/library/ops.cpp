/*
 * Changes the stored library: apps report items, uses of a file are recorded, and the user edits,
 * plans and removes. Each change reads the item's file, alters the Item in memory, stamps updated
 * and writes it back. The functions ending in _in work on a given folder, and their namesakes look
 * the folder up with dir() first. Three status members interact: status is the current one, manual
 * marks one set by hand, and auto_status remembers the app's last report so that merge can tell
 * news from repetition.
 */
#include "kestrum/library/ops.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "kestrum/library/store.hpp"
#include "library/unicode.hpp"
#include "platform/dates.hpp"
#include "platform/fs.hpp"

namespace kestrum::library {

namespace {

using platform::Error;
using platform::Result;

Error no_folder() { return Error(std::string(kNoFolder)); }

// The stored item of an id, with the read or parse error as the failure.
Result<Item> read_item(const stdfs::path& folder, std::string_view id) {
  auto bytes = platform::fs::read_regular(item_file(folder, id), kItemFileCap);
  if (!bytes) return std::move(bytes).error();
  return Item::parse(*bytes);
}

// A failed read returns before change runs, so nothing is written. The change has no way to
// refuse, which is why set_date, which can, does the steps itself.
template <class Change>
platform::Done edit(std::string_view id, Change&& change) {
  auto folder = dir();
  if (!folder) return no_folder();
  auto item = read_item(*folder, id);
  if (!item) return std::move(item).error();
  change(*item);
  item->updated = now();
  return write(*folder, *item);
}

bool holds(const Item& item, const stdfs::path& path) {
  return std::any_of(item.files.begin(), item.files.end(), [&](const File& f) { return same_file(f.path, path); });
}

}  // namespace

// The incoming item wins and the old one fills gaps: title, files and kind come from incoming,
// tags and links are united, and notes and url are taken from old only when incoming has none.
Item merge(Item incoming, const Item& old) {
  for (const std::string& tag : old.tags)
    if (std::find(incoming.tags.begin(), incoming.tags.end(), tag) == incoming.tags.end()) incoming.tags.push_back(tag);
  for (const Link& link : old.links) {
    // A link is identified by its target, so an incoming link with the same target replaces the
    // old one, label included.
    bool taken = std::any_of(incoming.links.begin(), incoming.links.end(),
                             [&](const Link& l) { return l.target == link.target; });
    if (!taken) incoming.links.push_back(link);
  }
  if (incoming.notes.empty()) incoming.notes = old.notes;
  if (!incoming.url) incoming.url = old.url;
  bool keep_old_status = false;
  // Posts take the incoming status as it is. For the rest, incoming.auto_status must be set
  // whenever old has one, as upsert_in ensures. Say an app reported Recording and the user chose
  // Ready: another Recording is a repeat, and Polishing is no further than Ready, so both leave
  // Ready in place. Queued would replace it.
  if (!incoming.kind.is_post()) {
    // The app repeating its last report, or reporting no progress, keeps what the
    // user set by hand or what use raised.
    keep_old_status = (old.auto_status && *incoming.auto_status == *old.auto_status) || old.status >= incoming.status;
  }
  if (keep_old_status) {
    incoming.status = old.status;
    incoming.manual = old.manual;
    incoming.date = old.date;
  }
  // Carrying over the old stamp keeps the time from making two otherwise equal items differ when
  // upsert_in compares them.
  incoming.updated = old.updated;
  return incoming;
}

Result<Item> upsert_in(const stdfs::path& folder, Item item) {
  // Records the app's own report before merge may put the older status back.
  item.auto_status = item.status;
  std::optional<Item> stored;
  // A file that can't be read or parsed counts as no stored item, and the incoming one is written
  // in its place.
  if (auto bytes = platform::fs::read_regular(item_file(folder, item.id), kItemFileCap)) {
    if (auto parsed = Item::parse(*bytes)) stored = std::move(*parsed);
  }
  if (stored) {
    item = merge(std::move(item), *stored);
    // A report that changes nothing skips the write, so updated keeps meaning the last real
    // change.
    if (item == *stored) return item;
  }
  item.updated = now();
  if (auto st = write(folder, item); !st) return std::move(st).error();
  return item;
}

Result<Item> upsert(Item item) {
  auto folder = dir();
  if (!folder) return no_folder();
  return upsert_in(*folder, std::move(item));
}

// Returns false when no item holds the file, which is not an error. Only the first item that holds
// it is updated.
Result<bool> used_in(const stdfs::path& folder, const stdfs::path& path, Link link, Status status) {
  std::vector<Item> items = load_in(folder);
  auto it = std::find_if(items.begin(), items.end(), [&](const Item& item) { return holds(item, path); });
  if (it == items.end()) return false;
  Item& item = *it;
  auto same = std::find_if(item.links.begin(), item.links.end(),
                           [&](const Link& l) { return l.target == link.target; });
  if (same != item.links.end()) {
    // The same use recorded again, with nothing to raise, succeeds without writing.
    if (same->app == link.app && same->label == link.label && item.status >= status) return true;
    *same = std::move(link);
  } else {
    item.links.push_back(std::move(link));
  }
  // Use only ever raises a status, and then clears the manual mark and moves the date to today.
  // auto_status stays as it was, so merge keeps the raised status when the app repeats its report.
  if (status > item.status) {
    item.status = status;
    item.manual = false;
    item.date = today();
  }
  item.updated = now();
  if (auto st = write(folder, item); !st) return std::move(st).error();
  return true;
}

Result<bool> used(const stdfs::path& path, Link link, Status status) {
  auto folder = dir();
  // Without a library folder no item can hold the file, so the answer is false rather than an
  // error.
  if (!folder) return false;
  return used_in(*folder, path, std::move(link), status);
}

// May lower a status as well as raise it. auto_status is left alone, so a repeated app report
// won't undo the choice.
platform::Done set_status(std::string_view id, Status status) {
  return edit(id, [&](Item& item) {
    item.status = status;
    item.manual = true;
    item.date = today();
  });
}

platform::Done set_date(std::string_view id, std::string_view date) {
  auto folder = dir();
  if (!folder) return no_folder();
  std::string_view text = unicode::trim(date);
  // The length test sits beside the format so that accepted texts have a fixed width, which makes
  // comparing them as strings the same as comparing them as dates.
  bool valid = (text.size() == 16 && platform::dates::parse_datetime(text, "%Y-%m-%dT%H:%M")) ||
               (text.size() == 10 && platform::dates::parse_date(text, "%Y-%m-%d"));
  if (!valid) return Error("a date is like 2026-11-05 or 2026-11-05T09:00, not " + std::string(text));
  auto item = read_item(*folder, id);
  if (!item) return std::move(item).error();
  if (item->kind.is_post()) return Error("a post's date is in its own file: move it in Quillary");
  item->date = std::string(text);
  item->updated = now();
  return write(*folder, *item);
}

// Replaces the whole list; tags are trimmed and blank ones dropped, so a list of blanks clears
// them.
platform::Done set_tags(std::string_view id, const std::vector<std::string>& tags) {
  return edit(id, [&](Item& item) {
    item.tags.clear();
    for (const std::string& tag : tags) {
      std::string_view t = unicode::trim(tag);
      if (!t.empty()) item.tags.emplace_back(t);
    }
  });
}

platform::Done set_notes(std::string_view id, std::string_view notes) {
  return edit(id, [&](Item& item) { item.notes = std::string(unicode::trim(notes)); });
}

// Skips paths with no known kind and paths an item already holds. An error ends the loop, but
// items stored before it stay stored.
Result<std::vector<Item>> add_files(const std::vector<stdfs::path>& paths) {
  auto folder = dir();
  if (!folder) return no_folder();
  const std::vector<Item> loaded = load_in(*folder);
  std::vector<Item> added;
  for (const stdfs::path& path : paths) {
    auto kind = Kind::of(path);
    if (!kind) continue;
    if (std::any_of(loaded.begin(), loaded.end(), [&](const Item& item) { return holds(item, path); })) continue;
    Role role = *kind == Kind::Video ? Role::Video : *kind == Kind::Audio ? Role::Audio : Role::Image;
    std::string title = lossy_utf8(stem(path).value_or(""));
    // The id comes from the path, so the same path given twice in one call reaches the same item
    // file the second time, although loaded was read before the loop.
    Item item = Item::make("library", "library:" + lossy_utf8(path.native()), *kind, std::move(title), Status::Ready)
                    .with_file(path, role);
    auto stored = upsert_in(*folder, std::move(item));
    if (!stored) return std::move(stored).error();
    added.push_back(std::move(*stored));
  }
  return added;
}

// The text comparison comes first and also works for files that no longer exist. Only then are
// both paths resolved on disk, which sees through links and ".."; if either can't be resolved,
// they count as different.
bool same_file(const stdfs::path& a, const stdfs::path& b) {
  if (same_components(a, b)) return true;
  std::error_code ea, eb;
  stdfs::path ra = stdfs::canonical(a, ea);
  if (ea) return false;
  stdfs::path rb = stdfs::canonical(b, eb);
  return !eb && ra == rb;
}

// Each character that isn't a letter or digit becomes its own dash, with no merging: "Hello,
// World!" gives "hello--world-".
std::string slug(std::string_view title) {
  std::string out;
  for (char32_t c : unicode::decode(unicode::lower(title)))
    out += unicode::is_alphanumeric(c) ? unicode::encode(c) : "-";
  return out;
}

Result<Item> plan_in(const stdfs::path& folder, Kind kind, std::string_view title, std::string_view date,
                     std::string_view notes, std::vector<std::string> tags) {
  // The time in the id keeps ideas with equal titles apart: at time 1000, "My trip" gets
  // "plan:1000-my-trip". The date set by make is then replaced by the one given, even when that is
  // blank.
  Item idea = Item::make("library", "plan:" + std::to_string(now()) + "-" + slug(title), kind,
                         std::string(unicode::trim(title)), Status::Planned);
  idea.tags = std::move(tags);
  idea.date = std::string(unicode::trim(date));
  idea.notes = std::string(unicode::trim(notes));
  return upsert_in(folder, std::move(idea));
}

Result<Item> plan(Kind kind, std::string_view title, std::string_view date, std::string_view notes,
                  std::vector<std::string> tags) {
  auto folder = dir();
  if (!folder) return no_folder();
  return plan_in(*folder, kind, title, date, notes, std::move(tags));
}

Result<Item> fulfil_in(const stdfs::path& folder, std::string_view idea_id, std::string_view item_id) {
  auto idea = read_item(folder, idea_id);
  if (!idea) return std::move(idea).error();
  // Both items are read and this test is made before anything changes. The finished item keeps its
  // own status, date and title, and takes only notes, tags and links from the idea.
  if (idea->status != Status::Planned) return Error(std::string(idea_id) + " isn't a planned idea");
  auto item = read_item(folder, item_id);
  if (!item) return std::move(item).error();
  if (item->notes.empty()) item->notes = idea->notes;
  else if (!idea->notes.empty()) item->notes = idea->notes + "\n\n" + item->notes;
  for (const std::string& tag : idea->tags)
    if (std::find(item->tags.begin(), item->tags.end(), tag) == item->tags.end()) item->tags.push_back(tag);
  for (const Link& link : idea->links) {
    bool taken = std::any_of(item->links.begin(), item->links.end(),
                             [&](const Link& l) { return l.target == link.target; });
    if (!taken) item->links.push_back(link);
  }
  item->updated = now();
  // The item is written before the idea is deleted, so a failed write leaves the idea intact. If
  // the deletion fails, an error is returned though the item is already updated.
  if (auto st = write(folder, *item); !st) return std::move(st).error();
  // Handing an item to itself must not delete it.
  if (item_file(folder, idea_id) != item_file(folder, item_id)) {
    stdfs::path file = item_file(folder, idea_id);
    if (::unlink(file.c_str()) != 0) return platform::fs::os_error(file, errno);
  }
  return std::move(*item);
}

Result<Item> fulfil(std::string_view idea_id, std::string_view item_id) {
  auto folder = dir();
  if (!folder) return no_folder();
  return fulfil_in(*folder, idea_id, item_id);
}

// Removes the app's items whose id starts with prefix and isn't in keep. An empty keep removes all
// of those, and an empty prefix covers all the app's items. The first failed removal stops the
// loop, and earlier ones stand.
platform::Done retain_in(const stdfs::path& folder, std::string_view app, std::string_view prefix,
                         const std::set<std::string>& keep) {
  for (const Item& item : load_in(folder)) {
    if (item.app != app || item.id.rfind(prefix, 0) != 0 || keep.count(item.id)) continue;
    if (auto st = remove_in(folder, item.id); !st) return st;
  }
  return {};
}

platform::Done retain(std::string_view app, std::string_view prefix, const std::set<std::string>& keep) {
  auto folder = dir();
  if (!folder) return {};
  return retain_in(folder.value(), app, prefix, keep);
}

}  // namespace kestrum::library
