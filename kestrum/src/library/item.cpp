/*
 * Defines how a library item looks in memory and on disk: the key and label tables behind Kind,
 * Status and Role, path helpers that work on a path's text alone, and Item with its search, file
 * lookup and JSON form. Item::to_file and Item::parse are two halves of one format, so a member
 * added to one needs adding to the other. parse stops at the first error and hands it up as a
 * platform::Result; absent members keep their defaults, apart from six it requires. Searching
 * lower-cases both the item's text and the query before comparing them.
 */
#include "kestrum/library/item.hpp"

#include <sys/stat.h>

#include <array>

#include "kestrum/library/store.hpp"
#include "library/unicode.hpp"
#include "platform/text.hpp"
#include "platform/fs.hpp"
#include "platform/json.hpp"

namespace kestrum::library {

namespace {

// The tables are indexed by the enum value, and from_key casts a position back to that value.
// Entries must therefore stay in enum order, with the key, label and name tables aligned. Keys go
// into the item file, so renaming one makes files that hold the old key fail to parse.
constexpr std::array<std::string_view, 5> kKindKeys = {"video", "audio", "image", "blog", "social"};
constexpr std::array<std::string_view, 5> kKindLabels = {"Video", "Audio", "Image", "Blog post", "Social post"};
constexpr std::array<std::string_view, 5> kKindNames = {"Video", "Audio", "Image", "Blog", "Social"};
// Position carries meaning beyond lookup, because statuses are also compared with < and >=: a
// later one is further along, as Posted is past Ready.
constexpr std::array<std::string_view, 7> kStatusKeys = {"planned", "recording", "polishing", "ready",
                                                         "queued",  "posted",    "published"};
constexpr std::array<std::string_view, 7> kStatusLabels = {"Planned", "Recording", "Polishing", "Ready",
                                                           "Queued",  "Posted",    "Published"};
// Some keys differ from what is shown: "source" appears as "Recording", "image" as "Picture" and
// "other" as "File".
constexpr std::array<std::string_view, 9> kRoleKeys = {"source", "video",    "clip", "audio", "thumbnail",
                                                       "image",  "captions", "text", "other"};
constexpr std::array<std::string_view, 9> kRoleLabels = {"Recording", "Video",    "Clip", "Audio", "Thumbnail",
                                                         "Picture",   "Captions", "Text", "File"};

// Matches exactly, case included. The position found doubles as the enum value in the from_key
// methods.
template <size_t N>
std::optional<size_t> index_of(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (size_t i = 0; i < N; ++i)
    if (keys[i] == key) return i;
  return std::nullopt;
}

// Lexical components: a leading "/" is one, a leading "." is one, other "."
// pieces and empty pieces are dropped.
std::vector<std::string_view> components(std::string_view s) {
  // The pieces are views into s, so the caller's path must outlive them. "/a//b/./c/" gives "/",
  // "a", "b", "c", while "./a" gives ".", "a". A ".." stays as an ordinary piece, since resolving
  // it would need the disk.
  std::vector<std::string_view> out;
  size_t i = 0;
  if (!s.empty() && s[0] == '/') {
    out.push_back("/");
    i = 1;
  }
  // After a leading slash no dot can count as the first piece, so "/./a" gives just "/" and "a".
  bool first = out.empty();
  // With <= a text ending in a slash, or an empty one, gets one last pass whose empty piece is
  // dropped; i then becomes size + 1 and the loop ends.
  while (i <= s.size()) {
    size_t end = s.find('/', i);
    if (end == std::string_view::npos) end = s.size();
    std::string_view piece = s.substr(i, end - i);
    if (!piece.empty() && (piece != "." || first)) out.push_back(piece);
    if (!piece.empty()) first = false;
    i = end + 1;
  }
  return out;
}

// The last component when it names a file, as Rust-like path readers do.
std::optional<std::string_view> file_name_of(std::string_view s) {
  auto parts = components(s);
  if (parts.empty()) return std::nullopt;
  std::string_view last = parts.back();
  // These name a position in the tree, not a file. "a/." still yields "a", because components has
  // already dropped the dot.
  if (last == "/" || last == "." || last == "..") return std::nullopt;
  return last;
}

}  // namespace

std::optional<std::string> file_name(const stdfs::path& path) {
  auto name = file_name_of(path.native());
  if (!name) return std::nullopt;
  return std::string(*name);
}

// Takes what follows the last dot, without the dot and with its case unchanged: "a.tar.gz" gives
// "gz". A name whose only dot comes first, such as ".profile", has no extension, while "a." has an
// empty one, which is not the same as none.
std::optional<std::string> extension(const stdfs::path& path) {
  auto name = file_name_of(path.native());
  if (!name) return std::nullopt;
  size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(name->substr(dot + 1));
}

// Splits at the same dot as extension, so "a.tar.gz" gives "a.tar" and ".profile" stays whole.
std::optional<std::string> stem(const stdfs::path& path) {
  auto name = file_name_of(path.native());
  if (!name) return std::nullopt;
  size_t dot = name->rfind('.');
  if (*name == ".." || dot == std::string_view::npos || dot == 0) return std::string(*name);
  return std::string(name->substr(0, dot));
}

std::string_view Kind::key() const { return kKindKeys[v_]; }
std::string_view Kind::label() const { return kKindLabels[v_]; }
std::string_view Kind::name() const { return kKindNames[v_]; }
std::optional<Kind> Kind::from_key(std::string_view key) {
  auto i = index_of(kKindKeys, key);
  if (!i) return std::nullopt;
  return Kind(static_cast<Value>(*i));
}

// Judges by the extension, not the content, and ignores case, so "clip.MOV" is a video; gif counts
// as video too. An extension that isn't UTF-8 is turned away before it is lower-cased. The table
// yields just Video, Audio and Image, which add_files relies on when it picks a role.
std::optional<Kind> Kind::of(const stdfs::path& path) {
  auto ext = extension(path);
  if (!ext || !platform::fs::is_utf8(*ext)) return std::nullopt;
  std::string lowered = unicode::lower(*ext);
  static const std::array<std::pair<std::string_view, Kind>, 18> table = {{
      {"webm", Kind::Video},
      {"mp4", Kind::Video},
      {"mov", Kind::Video},
      {"m4v", Kind::Video},
      {"mkv", Kind::Video},
      {"gif", Kind::Video},
      {"flac", Kind::Audio},
      {"opus", Kind::Audio},
      {"mp3", Kind::Audio},
      {"wav", Kind::Audio},
      {"m4a", Kind::Audio},
      {"aac", Kind::Audio},
      {"ogg", Kind::Audio},
      {"jpeg", Kind::Image},
      {"webp", Kind::Image},
      {"heic", Kind::Image},
      {"png", Kind::Image},
      {"jpg", Kind::Image},
  }};
  for (const auto& [key, kind] : table)
    if (key == lowered) return kind;
  return std::nullopt;
}

std::string_view Status::key() const { return kStatusKeys[v_]; }
std::string_view Status::label() const { return kStatusLabels[v_]; }
std::optional<Status> Status::from_key(std::string_view key) {
  auto i = index_of(kStatusKeys, key);
  if (!i) return std::nullopt;
  return Status(static_cast<Value>(*i));
}

std::string_view Role::key() const { return kRoleKeys[v_]; }
std::string_view Role::label() const { return kRoleLabels[v_]; }
std::optional<Role> Role::from_key(std::string_view key) {
  auto i = index_of(kRoleKeys, key);
  if (!i) return std::nullopt;
  return Role(static_cast<Value>(*i));
}

// Compares text without asking the disk: "/a//b/" equals "/a/b", but "/a/x/../b" does not, and
// links aren't followed. same_file adds the disk check.
bool same_components(const stdfs::path& a, const stdfs::path& b) {
  return components(a.native()) == components(b.native());
}

// Gives equal strings exactly when same_components holds, so paths can be keys in a map or set.
// The NUL after each piece can't occur in a POSIX file name, which keeps "ab/c" and "a/bc" apart.
std::string component_key(const stdfs::path& path) {
  std::string key;
  for (std::string_view part : components(path.native())) {
    key += part;
    key += '\0';
  }
  return key;
}

// Compares whole pieces, so "/a/bc" is not under "/a/b" as a plain prefix test would say. A folder
// starts with itself, and an empty folder path matches every path.
bool starts_with_components(const stdfs::path& path, const stdfs::path& folder) {
  auto p = components(path.native());
  auto f = components(folder.native());
  if (f.size() > p.size()) return false;
  for (size_t i = 0; i < f.size(); ++i)
    if (p[i] != f[i]) return false;
  return true;
}

std::string lossy_utf8(std::string_view s) { return platform::text::lossy_utf8(s); }

// The app comes before the id, and both are strings, so swapped arguments still compile. The date
// starts as today; a caller that wants another one sets it afterwards, as plan_in does.
Item Item::make(std::string app, std::string id, Kind kind, std::string title, Status status) {
  Item item;
  item.id = std::move(id);
  item.app = std::move(app);
  item.kind = kind;
  item.title = std::move(title);
  item.status = status;
  item.date = today();
  item.updated = now();
  return item;
}

// For chaining on a temporary: the item is moved out, so the one it was called on shouldn't be
// used afterwards.
Item Item::with_file(const stdfs::path& path, Role role) && {
  files.push_back(File{path, role});
  return std::move(*this);
}

// On a named item this works on a copy and leaves the original as it was. The copy is a temporary,
// so the call picks the moving overload and doesn't recurse.
Item Item::with_file(const stdfs::path& path, Role role) const& { return Item(*this).with_file(path, role); }

std::string Item::day() const {
  // "2026-11-05T09:00" becomes "2026-11-05". parse accepts any string as a date, so byte 10 may
  // lie inside a multi-byte UTF-8 character; bytes of the form 10xxxxxx continue one, and then the
  // whole date is returned instead of half a character.
  if (date.size() > 10 && (static_cast<unsigned char>(date[10]) & 0xC0) != 0x80) return date.substr(0, 10);
  return date;
}

// The pointer refers into files, so it is good only until that vector changes or the item goes
// away. It is null when the item has no files.
const File* Item::main_file() const {
  static constexpr std::array<Role::Value, 7> order = {Role::Video, Role::Audio, Role::Clip,     Role::Source,
                                                       Role::Text,  Role::Image, Role::Thumbnail};
  // Roles form the outer loop, so preference beats position: with a thumbnail first and a video
  // second, the video wins. Captions and Other aren't in the order, so they are returned only
  // through the fallback to the first file.
  for (Role::Value role : order)
    for (const File& f : files)
      if (f.role == role) return &f;
  return files.empty() ? nullptr : &files.front();
}

// A file counts as missing when stat fails for whatever reason, so an unreadable parent folder or
// a dangling link counts as well as a deleted file.
std::vector<File> Item::missing() const {
  std::vector<File> out;
  for (const File& f : files) {
    struct stat st {};
    if (::stat(f.path.c_str(), &st) != 0) out.push_back(f);
  }
  return out;
}

// Rebuilds the search text on each call. To test one query against many items, query_words can be
// run once and its result passed to has_words.
bool Item::matches(std::string_view query) const { return has_words(search_text(), query_words(query)); }

std::vector<std::string> query_words(std::string_view query) {
  return unicode::split_whitespace(unicode::lower(query));
}

// Words match as substrings, in any order: "record" finds "recording". An empty list is satisfied
// by any text, so a blank query matches every item. Both arguments must already be lower-cased.
bool has_words(std::string_view text, const std::vector<std::string>& words) {
  for (const std::string& word : words)
    if (text.find(word) == std::string_view::npos) return false;
  return true;
}

// The spaces between parts stop a query word from matching across two of them, as query words
// contain no whitespace. Kind and status go in by label, so "post" finds a blog item through "Blog
// post".
std::string Item::search_text() const {
  std::string hay = title + " ";
  for (size_t i = 0; i < tags.size(); ++i) {
    if (i) hay += ' ';
    hay += tags[i];
  }
  hay += " ";
  hay += kind.label();
  hay += " ";
  hay += status.label();
  hay += " ";
  hay += network.value_or("");
  hay += " ";
  bool first = true;
  for (const File& f : files) {
    auto name = file_name_of(f.path.native());
    if (!name) continue;
    if (!first) hay += ' ';
    hay += lossy_utf8(*name);
    first = false;
  }
  return unicode::lower(hay);
}

// ---- the item file ----

platform::Result<std::string> Item::to_file() const {
  using Ordered = platform::json::Ordered;
  // The ordered object keeps members in the order they are assigned, so the order of these
  // statements is the order in the file.
  Ordered j = Ordered::object();
  j["id"] = id;
  j["app"] = app;
  j["kind"] = std::string(kind.key());
  j["title"] = title;
  j["status"] = std::string(status.key());
  // Members at their default are left out, and parse reads their absence as that same default. The
  // six that parse requires are written unconditionally.
  if (manual) j["manual"] = true;
  if (auto_status) j["auto"] = std::string(auto_status->key());
  if (network) j["network"] = *network;
  Ordered fs = Ordered::array();
  for (const File& f : files) {
    // JSON text must be UTF-8, while a POSIX path may hold other bytes. Failing here avoids
    // storing a path that no longer names the file.
    if (!platform::fs::is_utf8(f.path.native())) return platform::Error("path contains invalid UTF-8 characters");
    Ordered fj = Ordered::object();
    fj["path"] = f.path.native();
    fj["role"] = std::string(f.role.key());
    fs.push_back(std::move(fj));
  }
  j["files"] = std::move(fs);
  if (!tags.empty()) j["tags"] = tags;
  if (!links.empty()) {
    Ordered ls = Ordered::array();
    for (const Link& l : links) {
      Ordered lj = Ordered::object();
      lj["app"] = l.app;
      lj["label"] = l.label;
      lj["target"] = l.target;
      ls.push_back(std::move(lj));
    }
    j["links"] = std::move(ls);
  }
  j["date"] = date;
  if (!open.empty()) j["open"] = open;
  if (!notes.empty()) j["notes"] = notes;
  if (url) j["url"] = *url;
  j["updated"] = updated;
  return platform::json::pretty(j);
}

namespace {

using Json = platform::json::Json;
using platform::Error;

// Words the value found for an error message, with its content for scalars: the number 5 reads as
// integer `5`, while arrays and objects are named only by shape.
std::string type_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: return "string \"" + v.get<std::string>() + "\"";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

Error invalid_type(const Json& v, std::string_view expected) {
  return Error("invalid type: " + type_name(v) + ", expected " + std::string(expected));
}

template <size_t N>
Error unknown_variant(const std::string& got, const std::array<std::string_view, N>& keys) {
  std::string msg = "unknown variant `" + got + "`, expected one of ";
  for (size_t i = 0; i < N; ++i) {
    if (i) msg += ", ";
    msg += "`" + std::string(keys[i]) + "`";
  }
  return Error(msg);
}

platform::Result<std::string> string_of(const Json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

// The keys serve only the error message, as from_key searches its own table; pass the table that
// belongs to E, or the message lists the wrong choices.
template <class E, size_t N>
platform::Result<E> enum_of(const Json& v, const std::array<std::string_view, N>& keys) {
  if (!v.is_string()) return invalid_type(v, "a string");
  std::string key = v.get<std::string>();
  auto e = E::from_key(key);
  if (!e) return unknown_variant(key, keys);
  return *e;
}

platform::Result<File> file_of(const Json& v) {
  if (!v.is_object()) return invalid_type(v, "struct File");
  // Both names are checked first because operator[] on a const JSON object requires the key to
  // exist. A missing role is thus reported ahead of a path of the wrong type.
  for (auto name : {"path", "role"})
    if (!v.contains(name)) return Error(std::string("missing field `") + name + "`");
  auto path = string_of(v["path"]);
  if (!path) return std::move(path).error();
  auto role = enum_of<Role>(v["role"], kRoleKeys);
  if (!role) return std::move(role).error();
  return File{stdfs::path(*path), *role};
}

platform::Result<Link> link_of(const Json& v) {
  if (!v.is_object()) return invalid_type(v, "struct Link");
  Link link;
  // Each name is paired with the member it fills, and each is looked up, checked and stored in
  // turn, so the first faulty one in this order gives the error.
  for (auto [name, field] : {std::pair{"app", &link.app}, {"label", &link.label}, {"target", &link.target}}) {
    auto it = v.find(name);
    if (it == v.end()) return Error(std::string("missing field `") + name + "`");
    auto s = string_of(*it);
    if (!s) return std::move(s).error();
    *field = std::move(*s);
  }
  return link;
}

template <class Names>
bool is_member_of(std::string_view key, const Names& names) {
  for (auto n : names)
    if (n == key) return true;
  return false;
}

// These must match the names Item::parse reads. A member left out here would have its duplicates
// pass unnoticed.
constexpr std::array<std::string_view, 16> kItemMembers = {"id",   "app",     "kind",  "title",  "status", "manual",
                                                           "auto", "network", "files", "tags",   "links",  "date",
                                                           "open", "notes",   "url",   "updated"};

// A member given twice counts only where the reader knows the member; unknown
// members are skipped whole, duplicates inside them included.
std::optional<Error> duplicate_error(const std::vector<std::string>& pointers) {
  for (const std::string& ptr : pointers) {
    std::vector<std::string_view> parts;
    std::string_view rest(ptr);
    // Splits a JSON pointer at its slashes: "/files/0/path" becomes "files", "0", "path". Each
    // round starts at a slash, which is removed before the next one is sought.
    while (!rest.empty()) {
      rest.remove_prefix(1);
      size_t slash = rest.find('/');
      parts.push_back(rest.substr(0, slash));
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    bool known = false;
    // One part is a member of the item itself; three parts are a member of one entry in files or
    // links, where the middle part is the entry's index.
    if (parts.size() == 1) known = is_member_of(parts[0], kItemMembers);
    else if (parts.size() == 3 && parts[0] == "files")
      known = is_member_of(parts[2], std::array<std::string_view, 2>{"path", "role"});
    else if (parts.size() == 3 && parts[0] == "links")
      known = is_member_of(parts[2], std::array<std::string_view, 3>{"app", "label", "target"});
    if (known) return Error("duplicate field `" + std::string(parts.back()) + "`");
  }
  return std::nullopt;
}

}  // namespace

platform::Result<Item> Item::parse(std::string_view text) {
  // The JSON reader here skips a byte-order mark; the other apps' readers refuse it.
  if (text.starts_with(platform::text::kByteOrderMark)) return Error("expected value at line 1 column 1");
  auto parsed = platform::json::parse(text);
  if (!parsed) return std::move(parsed).error();
  const Json& j = parsed->value;
  if (!j.is_object()) return invalid_type(j, "struct Item");
  // Checked before any member is read, so a repeated member is an error even when both values are
  // fine.
  if (auto dup = duplicate_error(parsed->duplicates)) return *dup;

  Item item;
  // Absent strings are passed over here, and the required ones are caught at the end. A null is
  // refused, unlike for auto, network and url below, where it counts as absent.
  for (auto [name, field] : {std::pair{"id", &item.id},
                             {"app", &item.app},
                             {"title", &item.title},
                             {"date", &item.date},
                             {"open", &item.open},
                             {"notes", &item.notes}}) {
    auto it = j.find(name);
    if (it == j.end()) continue;
    auto s = string_of(*it);
    if (!s) return std::move(s).error();
    *field = std::move(*s);
  }
  if (auto it = j.find("kind"); it != j.end()) {
    auto k = enum_of<Kind>(*it, kKindKeys);
    if (!k) return std::move(k).error();
    item.kind = *k;
  }
  if (auto it = j.find("status"); it != j.end()) {
    auto s = enum_of<Status>(*it, kStatusKeys);
    if (!s) return std::move(s).error();
    item.status = *s;
  }
  if (auto it = j.find("manual"); it != j.end()) {
    if (!it->is_boolean()) return invalid_type(*it, "a boolean");
    item.manual = it->get<bool>();
  }
  if (auto it = j.find("auto"); it != j.end() && !it->is_null()) {
    auto s = enum_of<Status>(*it, kStatusKeys);
    if (!s) return std::move(s).error();
    item.auto_status = *s;
  }
  for (auto [name, field] : {std::pair{"network", &item.network}, {"url", &item.url}}) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) continue;
    auto s = string_of(*it);
    if (!s) return std::move(s).error();
    *field = std::move(*s);
  }
  if (auto it = j.find("files"); it != j.end()) {
    if (!it->is_array()) return invalid_type(*it, "a sequence");
    for (const Json& f : *it) {
      auto file = file_of(f);
      if (!file) return std::move(file).error();
      item.files.push_back(std::move(*file));
    }
  }
  if (auto it = j.find("tags"); it != j.end()) {
    if (!it->is_array()) return invalid_type(*it, "a sequence");
    for (const Json& t : *it) {
      auto s = string_of(t);
      if (!s) return std::move(s).error();
      item.tags.push_back(std::move(*s));
    }
  }
  if (auto it = j.find("links"); it != j.end()) {
    if (!it->is_array()) return invalid_type(*it, "a sequence");
    for (const Json& l : *it) {
      auto link = link_of(l);
      if (!link) return std::move(link).error();
      item.links.push_back(std::move(*link));
    }
  }
  if (auto it = j.find("updated"); it != j.end()) {
    // The unsigned test has to come first, because is_number_integer is true for unsigned numbers
    // too. A value of -5 is refused as out of range, and 2.5 as the wrong type.
    if (it->is_number_unsigned()) {
      item.updated = it->get<std::uint64_t>();
    } else if (it->is_number_integer()) {
      // "-0" reads as a signed zero.
      if (it->get<std::int64_t>() != 0) return Error("invalid value: " + type_name(*it) + ", expected u64");
    } else {
      return invalid_type(*it, "u64");
    }
  }
  // Runs last, so a member of the wrong type is reported before a missing one. An empty string
  // passes, since only presence is tested.
  for (auto name : {"id", "app", "kind", "title", "status", "date"})
    if (!j.contains(name)) return Error(std::string("missing field `") + name + "`");
  return item;
}

}  // namespace kestrum::library
