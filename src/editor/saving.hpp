// Turning the editor's copy of a post back into the post's file: the editable fields, the new file text, and
// the guarded write that never creates a missing file nor writes over a change made on disk meanwhile.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "frontmatter/frontmatter.hpp"
#include "platform/result.hpp"

namespace quillary::editor {

// The editable front-matter fields, as texts; tags joined by ", ".
struct Meta {
  std::string title;
  std::string description;
  std::string date;
  std::string tags;

  bool operator==(const Meta&) const = default;
  static Meta of(std::string_view file_text);
};

// The editor's copy of a post: the text it was loaded from, its fields as read, and the fields and body as edited.
struct Copy {
  std::string loaded_text;
  Meta loaded_meta;
  Meta meta;
  std::string body;
  bool operator==(const Copy&) const = default;
};
// The copy moved onto `disk`, the file as it is now: what the user changed since loading keeps the user's value;
// a field or a body left alone takes the disk's.
Copy rebase(const Copy& held, std::string_view disk);

// The body the editor shows: the text after the front matter without its leading line ends.
std::string editable_body(std::string_view file_text);

// The new file text: the loaded text with only the fields that differ from `loaded` rewritten, then the body.
// Untouched bytes stay as they were: the gap between the head and the body, and CRLF line ends (a body typed
// with bare line feeds gets CRLF back when the loaded file used them).
std::string compose(std::string_view loaded_text, const Meta& loaded, const Meta& edited, std::string_view body,
                    frontmatter::Format site_format);

// Runs of characters between Unicode white space.
std::size_t word_count(std::string_view text);
// Minutes at 225 words a minute, rounded up, at least 1.
std::size_t reading_minutes(std::size_t words);

// The outcome of writing a post file.
struct Written {
  enum class Kind { written, changed_on_disk, missing, failed };
  Kind kind = Kind::written;
  std::string error;  // for failed: the system's message
};

// Replaces the file at `path` with `text` atomically, but only while the file still holds `on_disk` (what was
// loaded or last written). `overwrite` writes whatever the file holds now, and recreates a missing one. The
// write stays within `site`: a path that leads outside it fails.
Written write_post(const std::filesystem::path& path, std::string_view on_disk, std::string_view text, bool overwrite,
                   const std::filesystem::path& site);

// Kept copies of held edits that could not be written: never inside the site (its generator would publish them)
// but in the user's state folder, $XDG_STATE_HOME/quillary/unsaved, private to the user.
std::optional<std::filesystem::path> unsaved_folder();
// A kept copy's name without its number and extension: the post's readable stem and a hash of the site's real path
// and the post's path inside it, "yaml-notes-1f2e3d4c5b6a7988".
std::string kept_stem(const std::filesystem::path& site, const std::filesystem::path& path);
// Keeps `text`, held edits to the post at `path` in `site`, in a new file of the unsaved folder (0600):
// "STEM.md.unsaved", or "STEM-2.md.unsaved" and on when that is taken. Never replaces a file. The copy's path.
platform::Result<std::filesystem::path> keep_unsaved(const std::filesystem::path& site,
                                                     const std::filesystem::path& path, std::string_view text);
// Replaces a copy keep_unsaved made with newer held edits.
platform::Done update_unsaved(const std::filesystem::path& copy, std::string_view text);
// The oldest kept copy of the post, when there is one. Copies an earlier version left beside the post
// ("hello.md.unsaved", "hello.md.unsaved-2", …) are moved into the unsaved folder first.
std::optional<std::filesystem::path> unsaved_copy(const std::filesystem::path& site, const std::filesystem::path& path);

inline constexpr std::string_view kChangedOnDisk = "Couldn't save: changed on disk: reload or overwrite";
inline constexpr std::string_view kGoneFromDisk =
    "Couldn't save: the file is no longer on disk (published, moved or deleted): overwrite to write it again";

}  // namespace quillary::editor
