// The records of the shared media library and the item file every app of the
// maker reads and writes. The file format is a contract between separately built
// programs: key order, omission rules and what makes a file malformed are fixed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace kestrum::library {

namespace stdfs = std::filesystem;

// What an item is. Used like an enumeration; the order is the declared one.
class Kind {
 public:
  enum Value : std::uint8_t { Video, Audio, Image, Blog, Social };
  constexpr Kind(Value v) : v_(v) {}               // NOLINT(implicit)
  constexpr operator Value() const { return v_; }  // NOLINT(implicit)

  // "video" ... "social": the key in the item file.
  std::string_view key() const;
  // "Video", "Audio", "Image", "Blog post", "Social post".
  std::string_view label() const;
  // "Video", "Audio", "Image", "Blog", "Social": the library screen's filter key.
  std::string_view name() const;
  // Blog and social items stand for posts whose text lives in the owning app.
  bool is_post() const { return v_ > Image; }

  // Exactly one of the keys; anything else gives none.
  static std::optional<Kind> from_key(std::string_view key);
  // A file's kind by its extension (case-insensitive); never blog or social.
  static std::optional<Kind> of(const stdfs::path& path);

 private:
  Value v_;
};

// How far the work has come; a later value means further along.
class Status {
 public:
  enum Value : std::uint8_t { Planned, Recording, Polishing, Ready, Queued, Posted, Published };
  constexpr Status(Value v) : v_(v) {}             // NOLINT(implicit)
  constexpr operator Value() const { return v_; }  // NOLINT(implicit)

  std::string_view key() const;
  std::string_view label() const;
  // Exact match on the key: no trimming, no case folding.
  static std::optional<Status> from_key(std::string_view key);

 private:
  Value v_;
};

// The part a file plays in an item. Roles carry no rank.
class Role {
 public:
  enum Value : std::uint8_t { Source, Video, Clip, Audio, Thumbnail, Image, Captions, Text, Other };
  constexpr Role(Value v) : v_(v) {}               // NOLINT(implicit)
  constexpr operator Value() const { return v_; }  // NOLINT(implicit)

  std::string_view key() const;
  // "Recording", "Video", "Clip", "Audio", "Thumbnail", "Picture", "Captions", "Text", "File".
  std::string_view label() const;
  static std::optional<Role> from_key(std::string_view key);

 private:
  Value v_;
};

// Paths equal component by component: doubled or trailing separators and "."
// components inside the path make no difference; ".." counts as written.
bool same_components(const stdfs::path& a, const stdfs::path& b);
// A text that is equal for two paths exactly when same_components holds.
std::string component_key(const stdfs::path& path);
// Whether `path` lies at or under `folder`, compared component by component.
bool starts_with_components(const stdfs::path& path, const stdfs::path& folder);
// The last component when it names a file (not "/", "." or ".."), as raw bytes.
std::optional<std::string> file_name(const stdfs::path& path);
// The file name's part after its last dot; none for a name whose only dot leads it.
std::optional<std::string> extension(const stdfs::path& path);
// The file name without its last extension.
std::optional<std::string> stem(const stdfs::path& path);
// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

struct File {
  stdfs::path path;
  Role role = Role::Other;

  bool operator==(const File& other) const { return role == other.role && same_components(path, other.path); }
};

// A work, made by some app, that used the item.
struct Link {
  std::string app;
  std::string label;
  std::string target;

  bool operator==(const Link&) const = default;
};

struct Item {
  std::string id;
  std::string app;
  Kind kind = Kind::Video;
  std::string title;
  Status status = Status::Planned;
  bool manual = false;
  // The status the owning app last proposed through the merge (the file's "auto").
  std::optional<Status> auto_status;
  std::optional<std::string> network;
  std::vector<File> files;
  std::vector<std::string> tags;
  std::vector<Link> links;
  std::string date;  // "%Y-%m-%d" or "%Y-%m-%dT%H:%M"; readers accept any text
  std::string open;
  std::string notes;
  std::optional<std::string> url;
  std::uint64_t updated = 0;

  bool operator==(const Item&) const = default;

  // A new item dated today and stamped now, with nothing else set.
  static Item make(std::string app, std::string id, Kind kind, std::string title, Status status);

  Item with_file(const stdfs::path& path, Role role) &&;
  Item with_file(const stdfs::path& path, Role role) const&;

  // The first ten bytes of the date when it is longer and byte ten begins a character.
  std::string day() const;
  // The file to open: by role video, audio, clip, source, text, image, thumbnail,
  // else the first file; null without files.
  const File* main_file() const;
  // The files whose path does not exist (metadata read following links).
  std::vector<File> missing() const;
  // Every word of the query (lower-cased) occurs in the title, tags, kind and
  // status labels, network or file names.
  bool matches(std::string_view query) const;
  // The lower-cased text `matches` looks in; with `has_words` it answers the same, for a caller that keeps it.
  std::string search_text() const;

  // The item file's text: pretty JSON, members in the contract's order, optional
  // members left out. Fails only for a file path that is not valid UTF-8.
  platform::Result<std::string> to_file() const;
  // Reads an item file; a malformed file gives an error naming the cause
  // ("missing field `date`", "duplicate field `id`", "unknown variant ...").
  static platform::Result<Item> parse(std::string_view text);
};

// The words of a search, lower-cased.
std::vector<std::string> query_words(std::string_view query);
// Whether every one of `words` occurs in `text` (an item's search_text).
bool has_words(std::string_view text, const std::vector<std::string>& words);

}  // namespace kestrum::library
