// Running the media library's assistant tools.
#include "kestrum/mcp/library_tools.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "kestrum/library/item.hpp"
#include "kestrum/library/ops.hpp"
#include "kestrum/library/store.hpp"
#include "kestrum/mcp/text.hpp"
#include "mcp/library_handlers.hpp"
#include "platform/text.hpp"
#include "platform/dates.hpp"

namespace kestrum::library::mcp {

namespace {

using platform::fail;
namespace dates = platform::dates;

// A text argument: the trimmed string, or nothing when absent, no string or blank.
std::optional<std::string> text_arg(const Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  std::string v(platform::text::trim_unicode(it->get_ref<const std::string&>()));
  if (v.empty()) return std::nullopt;
  return v;
}

// A list argument: its string elements as they are; others skipped.
std::vector<std::string> list_arg(const Json& args, const char* key) {
  std::vector<std::string> out;
  if (!args.is_object()) return out;
  auto it = args.find(key);
  if (it == args.end() || !it->is_array()) return out;
  for (const auto& e : *it)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

// A Linux file name can hold any bytes but JSON text is UTF-8, so invalid bytes are replaced; such
// a path is fit for showing, not for opening the file.
std::string path_text(const stdfs::path& p) { return lossy_utf8(p.string()); }

Outcome io(const platform::Error& e) { return fail(e.full()); }

std::optional<dates::Date> day_of(std::string_view text) { return dates::parse_date(text, "%Y-%m-%d"); }

// The setters answer through this, so the caller sees the item as it was stored rather than as it
// was sent.
Outcome reread(const std::string& id) { return get(Json::object({{"id", id}})); }

}  // namespace

namespace handlers {

Outcome list(const Json& args) {
  std::optional<Kind> kind;
  if (auto k = text_arg(args, "kind")) {
    auto got = kind_of(*k);
    // A kind that is not known leaves the filter unset, as if none was given, whereas plan_media
    // refuses it.
    if (got) kind = *got;
  }
  std::optional<Status> status;
  if (auto s = text_arg(args, "status")) status = Status::from_key(*s);
  auto app = text_arg(args, "app");
  std::string query = text_arg(args, "query").value_or("");
  std::size_t limit = 50;
  if (args.is_object()) {
    auto it = args.find("limit");
    if (it != args.end()) {
      // A whole number may be held as unsigned or signed, so both are accepted; a negative number,
      // a fraction or a string leaves the limit at 50.
      if (it->is_number_unsigned()) limit = it->get<std::size_t>();
      else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) limit = it->get<std::size_t>();
    }
  }
  std::vector<Item> items;
  // No library folder means an empty list, not an error. load_in sorts newest first, and the loop
  // below keeps that order.
  if (auto folder = dir()) items = load_in(*folder);
  Json summaries = Json::array();
  std::size_t total = 0;
  for (const auto& item : items) {
    if (kind && item.kind != *kind) continue;
    if (status && item.status != *status) continue;
    if (app && item.app != *app) continue;
    if (!item.matches(query)) continue;
    // Counted before the limit applies, so 120 matches with a limit of 50 give 50 items and a
    // total of 120.
    ++total;
    if (summaries.size() < limit) summaries.push_back(brief(item));
  }
  Json out = Json::object();
  out["items"] = std::move(summaries);
  out["total"] = total;
  return out;
}

Outcome calendar(const Json& args) {
  // Keeps three cases apart: an absent day is an empty optional, for which a default is used, an
  // unreadable one is an error, and a good one is the date.
  auto read_day = [&](const char* key) -> platform::Result<std::optional<dates::Date>> {
    auto t = text_arg(args, key);
    if (!t) return std::optional<dates::Date>{};
    auto d = day_of(*t);
    if (!d) return fail(std::string(key) + " is a day like 2026-11-02, not " + *t);
    return std::optional<dates::Date>{*d};
  };
  auto from_arg = read_day("from");
  if (!from_arg) return std::move(from_arg).error();
  auto to_arg = read_day("to");
  if (!to_arg) return std::move(to_arg).error();
  dates::Date from = from_arg->value_or(dates::now_local().date);
  // A week after the last day the dates can hold cannot be written as a day.
  if (from.year >= 9999 && from.month == 12 && from.day > 24) return fail("from is too late: days end in 9999");
  // From 2026-11-02 this gives 2026-11-09; the latest start let through, 9999-12-24, gives
  // 9999-12-31.
  dates::Date to = to_arg->value_or(from.add_days(7));
  if (to < from) return fail("to is before from");
  // Days written as year, month and day with leading zeros sort as text in date order, so the
  // items' days can be compared below without parsing them.
  std::string from_text = dates::format(from, "%Y-%m-%d");
  std::string to_text = dates::format(to, "%Y-%m-%d");

  std::vector<Item> items;
  if (dir()) items = load_all();
  std::vector<Item> kept;
  for (auto& item : items) {
    std::string day = item.day();
    // Both ends are included, and an item without a day is left out.
    if (!day.empty() && day >= from_text && day <= to_text) kept.push_back(std::move(item));
  }
  // load_all gives the newest first, while a calendar runs forward. The sort is stable, so items
  // with equal dates keep their order from load_all, the latest updated first.
  std::stable_sort(kept.begin(), kept.end(), [](const Item& a, const Item& b) { return a.date < b.date; });
  Json days = Json::array();
  for (const auto& item : kept) {
    std::string day = item.day();
    // A group opens when the day differs from the last group's, which relies on the sort having
    // put equal days side by side. Days 02, 02 and 04 give two groups, and the empty 03 gets none.
    if (days.empty() || days.back()["day"] != day)
      days.push_back(Json::object({{"day", day}, {"items", Json::array()}}));
    days.back()["items"].push_back(brief(item));
  }
  Json out = Json::object();
  out["days"] = std::move(days);
  out["from"] = from_text;
  out["to"] = to_text;
  return out;
}

Outcome plan_media(const Json& args) {
  auto title = required(args, "title");
  if (!title) return std::move(title).error();
  auto date = required(args, "date");
  if (!date) return std::move(date).error();
  const std::string& d = *date;
  // The day part: the first ten bytes when the date is longer and byte ten starts a character.
  std::string_view part = d;
  // 2026-11-04T09:00 has T at byte ten, so 2026-11-04 is parsed as the day, while plan gets the
  // whole text with its time. A byte of the form 10xxxxxx continues a character, and cutting there
  // would split it.
  if (d.size() > 10 && (static_cast<unsigned char>(d[10]) & 0xC0) != 0x80) part = std::string_view(d).substr(0, 10);
  if (!day_of(part)) return fail("date is a day like 2026-11-04, or 2026-11-04T09:00, not " + d);
  Kind kind = Kind::Video;
  if (auto k = text_arg(args, "kind")) {
    auto got = kind_of(*k);
    if (!got) return std::move(got).error();
    kind = *got;
  }
  auto made = plan(kind, *title, d, text_arg(args, "notes").value_or(""), list_arg(args, "tags"));
  if (!made) return io(made.error());
  return brief(*made);
}

Outcome fulfil_plan(const Json& args) {
  auto idea = required(args, "plan");
  if (!idea) return std::move(idea).error();
  auto id = required(args, "id");
  if (!id) return std::move(id).error();
  auto made = fulfil(*idea, *id);
  if (!made) return io(made.error());
  return brief(*made);
}

Outcome set_media_status(const Json& args) {
  auto id = required(args, "id");
  if (!id) return std::move(id).error();
  auto status_text = required(args, "status");
  if (!status_text) return std::move(status_text).error();
  auto status = Status::from_key(*status_text);
  if (!status) return fail("no status " + *status_text);
  auto item = library::get(*id);
  if (!item) return fail("no item " + *id);
  // The item is read first because this rule needs its kind and app. Both must match: a post from
  // another app can still have its status set by hand.
  if (item->kind.is_post() && item->app == "quillary")
    return fail("a post's status is Quillary's: publish or schedule it there");
  if (auto done = set_status(*id, *status); !done) return io(done.error());
  return reread(*id);
}

Outcome set_media_tags(const Json& args) {
  auto id = required(args, "id");
  if (!id) return std::move(id).error();
  // list_arg gives an empty list when tags is absent or no list, so such a call does the same as
  // one that sends [].
  if (auto done = set_tags(*id, list_arg(args, "tags")); !done) return io(done.error());
  return reread(*id);
}

Outcome set_media_notes(const Json& args) {
  auto id = required(args, "id");
  if (!id) return std::move(id).error();
  // Not read with text_arg, which would trim the text and drop a blank one: notes keep their line
  // breaks and indents, and an empty string can be sent to clear them.
  std::string notes;
  if (args.is_object()) {
    auto it = args.find("notes");
    if (it != args.end() && it->is_string()) notes = it->get<std::string>();
  }
  if (auto done = set_notes(*id, notes); !done) return io(done.error());
  return reread(*id);
}

Outcome add_media(const Json& args) {
  if (!args.is_object() || !args.contains("paths") || !args["paths"].is_array())
    return fail("paths is a list of absolute paths");
  std::vector<stdfs::path> paths;
  // All paths are checked before add_files runs, so one bad path refuses the whole call and
  // nothing is added.
  for (const auto& p : list_arg(args, "paths")) {
    stdfs::path path(p);
    // With an error code, a path that cannot be looked at counts as no regular file instead of
    // throwing.
    std::error_code ec;
    if (!path.is_absolute() || !stdfs::is_regular_file(path, ec)) return fail(p + " isn't a file, as an absolute path");
    paths.push_back(path);
  }
  auto added = add_files(paths);
  if (!added) return io(added.error());
  Json list = Json::array();
  for (const auto& item : *added) list.push_back(brief(item));
  return Json::object({{"added", std::move(list)}});
}

}  // namespace handlers

// The short form that lists and most answers use. The members up to files are always there; the
// later ones appear only when they have something to say. Notes are shown just as a flag, since
// they can be long, and get adds their text.
Json brief(const Item& item) {
  Json out = Json::object();
  out["id"] = item.id;
  out["title"] = item.title;
  out["kind"] = std::string(item.kind.key());
  out["app"] = item.app;
  out["status"] = std::string(item.status.key());
  out["date"] = item.date;
  Json files = Json::array();
  for (const auto& f : item.files)
    files.push_back(Json::object({{"path", path_text(f.path)}, {"role", std::string(f.role.key())}}));
  out["files"] = std::move(files);
  if (item.network) out["network"] = *item.network;
  if (item.manual) out["set_by_hand"] = true;
  if (!item.tags.empty()) out["tags"] = item.tags;
  if (!item.links.empty()) {
    Json links = Json::array();
    for (const auto& l : item.links)
      links.push_back(Json::object({{"app", l.app}, {"label", l.label}, {"open", l.target}}));
    out["in"] = std::move(links);
  }
  if (item.url) out["url"] = *item.url;
  if (!item.notes.empty()) out["has_notes"] = true;
  return out;
}

platform::Result<std::string> required(const Json& args, std::string_view name) {
  // text_arg needs a key that ends in a zero byte, which a string_view does not promise; the
  // temporary string lives until the call returns. A blank value counts as missing.
  auto v = text_arg(args, std::string(name).c_str());
  if (!v) return fail(std::string(name) + " is required");
  return *v;
}

platform::Result<Kind> kind_of(std::string_view text) {
  for (Kind k : {Kind::Video, Kind::Audio, Kind::Image, Kind::Blog, Kind::Social}) {
    std::string_view name = k.name();
    // The sizes are compared first, because std::equal reads as many characters from text as name
    // has. Case is ignored, so VIDEO matches video but vid does not. The casts are needed because
    // tolower is undefined for negative char values.
    if (name.size() == text.size() && std::equal(name.begin(), name.end(), text.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return k;
  }
  return fail("kind is video, audio, image, blog or social, not " + std::string(text));
}

Outcome get(const Json& args) {
  auto id = required(args, "id");
  if (!id) return std::move(id).error();
  // The qualifier picks the store's get; a plain get would find this function. The store also
  // gives nothing for a file it cannot read or parse, so those too are reported as no item.
  auto item = library::get(*id);
  if (!item) return fail("no item " + *id + " (list_media gives them)");
  Json out = brief(*item);
  out["notes"] = item->notes;
  auto missing = item->missing();
  // Left out when every file is there, so its presence alone tells that something is gone.
  if (!missing.empty()) {
    Json paths = Json::array();
    for (const auto& f : missing) paths.push_back(path_text(f.path));
    out["missing"] = std::move(paths);
  }
  return out;
}

}  // namespace kestrum::library::mcp
