/*
 * Turns edited fields and body back into file text, writes it under a check against the disk, and
 * keeps edits that can't be written in a private folder. `Meta::of` and `editable_body` take a
 * file apart, `compose` puts it together again, and `rebase` carries edits over to a newer file.
 * `write_post` compares the disk with the text last known before it replaces anything. Kept copies
 * are found again by name alone, so `keep_unsaved` and `unsaved_copy` must build their names
 * through the same helpers.
 */
#include "editor/saving.hpp"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <glib.h>

#include "api/queue.hpp"
#include "platform/crypto.hpp"
#include "platform/dirs.hpp"
#include "platform/encoding.hpp"
#include "platform/fs.hpp"
#include "platform/text.hpp"
#include "state/posts.hpp"
#include "state/text.hpp"

namespace quillary::editor {

namespace fm = frontmatter;

Meta Meta::of(std::string_view file_text) {
  const fm::Fields fields = fm::fields(file_text);
  Meta m;
  m.title = fm::text(fields, "title").value_or("");
  // Which key holds the description depends on the file, so `compose` asks the same function when
  // it writes the field back.
  m.description = fm::text(fields, api::queue::description_key(file_text)).value_or("");
  m.date = fm::text(fields, "date").value_or("");
  const auto tags = fm::list(fields, "tags");
  for (size_t i = 0; i < tags.size(); ++i) {
    if (i) m.tags += ", ";
    m.tags += tags[i];
  }
  return m;
}

std::string editable_body(std::string_view file_text) { return std::string(fm::body(file_text)); }

// Merges by whole field. If the user changed the title while the tags changed on disk, the result
// has both changes; if both sides changed the body, the user's body wins entire. `loaded_text` and
// `loaded_meta` become the disk's, so a later `compose` or `write_post` compares against the new
// file.
Copy rebase(const Copy& held, std::string_view disk) {
  Copy out{std::string(disk), Meta::of(disk), {}, {}};
  out.meta = out.loaded_meta;
  for (auto part : {&Meta::title, &Meta::description, &Meta::date, &Meta::tags})
    if (held.meta.*part != held.loaded_meta.*part) out.meta.*part = held.meta.*part;
  out.body = held.body != editable_body(held.loaded_text) ? held.body : editable_body(disk);
  return out;
}

namespace {

// Undoes the ", " joining of `Meta::of`: pieces are trimmed and empty ones dropped, so "a, , b"
// gives "a" and "b".
std::vector<std::string> tag_items(std::string_view typed) {
  std::vector<std::string> out;
  size_t start = 0;
  // `start` may equal the size, which lets a last empty piece through to be dropped. The step past
  // the final piece makes it size + 1 and ends the loop.
  while (start <= typed.size()) {
    size_t comma = typed.find(',', start);
    if (comma == std::string_view::npos) comma = typed.size();
    auto piece = state::text::trim(typed.substr(start, comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = comma + 1;
  }
  return out;
}

// Every bare "\n" as "\r\n".
std::string with_crlf(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 32);
  for (size_t i = 0; i < s.size(); ++i) {
    // A feed that already follows "\r" is left alone, so "a\nb\r\nc" becomes "a\r\nb\r\nc" and a
    // second pass changes nothing.
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

bool has_bare_lf(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return true;
  return false;
}

}  // namespace

// A field is rewritten only when it differs from `loaded`, so an untouched one keeps its quoting
// and layout. A field the user emptied is written as an empty value, not removed. `site_format`
// matters only for a text without front matter.
std::string compose(std::string_view loaded_text, const Meta& loaded, const Meta& edited, std::string_view body,
                    fm::Format site_format) {
  const auto parts = fm::split(loaded_text);
  const fm::Format format = parts ? parts->format : site_format;
  auto text_of = [](std::string_view v) { return fm::Field(fm::Field::Text{std::string(state::text::trim(v))}); };

  std::string working(loaded_text);
  bool head_edited = false;
  if (edited.title != loaded.title) {
    working = fm::edit(working, "title", text_of(edited.title), format);
    head_edited = true;
  }
  if (edited.description != loaded.description) {
    // The key is looked up in the loaded text, as `Meta::of` did, and not in `working`, which the
    // title edit may have changed.
    working = fm::edit(working, api::queue::description_key(loaded_text), text_of(edited.description), format);
    head_edited = true;
  }
  if (edited.date != loaded.date) {
    working = fm::edit(working, "date", text_of(edited.date), format);
    head_edited = true;
  }
  if (edited.tags != loaded.tags) {
    working = fm::edit(working, "tags", fm::Field(fm::Field::List{tag_items(edited.tags)}), format);
    head_edited = true;
  }

  if (!parts) {
    // No head when loaded: the body is the whole text, or follows the head the first edit created.
    return head_edited ? fm::with_body(working, body) : std::string(body);
  }

  // Keep the loaded file's line ends and the blank lines between head and body as they were.
  const bool crlf = loaded_text.find("\r\n") != std::string_view::npos;
  // Works only because the body is a view into `loaded_text`; if `split` returned a copy, this
  // subtraction would be meaningless.
  const size_t body_at = static_cast<size_t>(parts->body.data() - loaded_text.data());
  std::string_view old_tail = loaded_text.substr(body_at);
  size_t gap_len = 0;
  while (gap_len < old_tail.size() && (old_tail[gap_len] == '\r' || old_tail[gap_len] == '\n')) ++gap_len;
  const std::string_view gap = old_tail.substr(0, gap_len);

  std::string out;
  if (head_edited) {
    // The edits may have changed the head's length, so its end is found anew. `fm::edit` writes
    // its lines with bare "\n", which is why a CRLF file needs the whole head converted.
    auto now = fm::split(working);
    std::string_view w(working);
    std::string_view head_part = now ? w.substr(0, static_cast<size_t>(now->body.data() - w.data())) : w;
    out = crlf ? with_crlf(head_part) : std::string(head_part);
  } else {
    out = std::string(loaded_text.substr(0, body_at));
  }
  // The editor's body comes without its leading line ends, so the gap has to be put back here or
  // each save would drop the blank lines.
  out += gap;
  // Only a body that used CRLF throughout has it restored; one with mixed line ends takes the
  // edited text as it is. So does an edited body that already holds a "\r".
  const bool body_crlf = old_tail.find("\r\n") != std::string_view::npos && !has_bare_lf(old_tail);
  if (body_crlf && body.find('\r') == std::string_view::npos) out += with_crlf(body);
  else out += body;
  return out;
}

std::size_t word_count(std::string_view text) { return platform::text::count_unicode_words(text); }

// Adding 224 before the division rounds up: 225 words give 1 minute and 226 give 2.
std::size_t reading_minutes(std::size_t words) { return words == 0 ? 1 : (words + 224) / 225; }

Written write_post(const std::filesystem::path& path, std::string_view on_disk, std::string_view text, bool overwrite,
                   const std::filesystem::path& site) {
  // Read by the same walk the write takes: a file behind a link out of the site is compared only once allowed.
  auto now = site.empty() ? platform::fs::read(path) : state::posts::read_post_file(site, path);
  // When overwriting, an unreadable file is no obstacle, and the replace below decides the
  // outcome.
  if (!now && !overwrite) {
    std::error_code ec;
    // Asks about the path itself and not a link's target, so a dangling link counts as present and
    // is reported as failed, not missing.
    bool gone = !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    if (gone) return {Written::Kind::missing, {}};
    return {Written::Kind::failed, now.error().full()};
  }
  if (now && !overwrite && *now != on_disk) return {Written::Kind::changed_on_disk, {}};
  auto status = platform::fs::replace(path, text, {.within = site});
  if (!status) return {Written::Kind::failed, status.error().full()};
  return {};
}

namespace {

namespace stdfs = std::filesystem;

std::string readable_stem(const stdfs::path& path) {
  std::string stem = path.stem().string();
  // A page bundle's "index.md" is known by its folder.
  if ((stem == "index" || stem == "_index") && path.has_parent_path()) stem = path.parent_path().filename().string();
  std::string out;
  for (char ch : stem) {
    // Judged byte by byte, so a letter outside ASCII turns into one "_" for each of its bytes. The
    // result stops at 40 bytes to keep file names short; the hash in `kept_stem` tells apart posts
    // that look alike here.
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                       ch == '_' || ch == '.';
    out += plain ? ch : '_';
    if (out.size() >= 40) break;
  }
  return out.empty() ? "post" : out;
}

stdfs::path absolute_of(const stdfs::path& p) {
  std::error_code ec;
  auto abs = stdfs::absolute(p, ec);
  return (ec ? p : abs).lexically_normal();
}

// The number goes before the extension: the second copy of a "hello.md" ends in "-2.md.unsaved".
// The first has no number.
std::string copy_file_name(const std::string& stem, const stdfs::path& post, int n) {
  std::string name = stem;
  if (n > 1) name += "-" + std::to_string(n);
  return name + post.extension().string() + ".unsaved";
}

// The copies an earlier version kept beside the post, oldest first.
std::vector<stdfs::path> copies_beside(const stdfs::path& path) {
  std::vector<stdfs::path> out;
  for (int n = 1; n <= 100; ++n) {
    auto name = path.filename().native() + ".unsaved";
    if (n > 1) name += "-" + std::to_string(n);
    const auto copy = path.parent_path() / name;
    std::error_code ec;
    if (!stdfs::is_regular_file(stdfs::symlink_status(copy, ec))) {
      // A missing first name doesn't end the search, since "-2" may still be there; after that,
      // the first gap ends it.
      if (n > 1) break;
      continue;
    }
    out.push_back(copy);
  }
  return out;
}

}  // namespace

std::optional<stdfs::path> unsaved_folder() {
  auto state = platform::dirs::state_home();
  if (!state) return std::nullopt;
  return *state / "quillary" / "unsaved";
}

// The site's path is resolved through links, so the same site reached by another path gives the
// same key. The post's path is taken relative to the site as written. Sixteen hex digits, 8 bytes
// of the hash, go into the name; changing any part of this would leave existing copies unfound.
std::string kept_stem(const stdfs::path& site, const stdfs::path& path) {
  std::error_code ec;
  stdfs::path real_site = stdfs::weakly_canonical(site, ec);
  if (ec) real_site = absolute_of(site);
  const stdfs::path inside = absolute_of(path).lexically_relative(absolute_of(site));
  const std::string key = real_site.string() + '\n' + inside.generic_string();
  return readable_stem(path) + "-" + platform::encoding::hex_encode(platform::crypto::sha256(key)).substr(0, 16);
}

platform::Result<stdfs::path> keep_unsaved(const stdfs::path& site, const stdfs::path& path, std::string_view text) {
  auto where = unsaved_folder();
  if (!where) return platform::fail("no state folder of the user's own to keep the edits in");
  auto folder = platform::dirs::private_folder(*where);
  if (!folder) return std::move(folder).error();
  const std::string stem = kept_stem(site, path);
  for (int n = 1; n <= 100; ++n) {
    const auto copy = *folder / copy_file_name(stem, path, n);
    bool taken = false;
    auto made = platform::fs::create_new(copy, text, &taken, 0600);
    if (made) return copy;
    // Only a taken name moves on to the next number. Other failures, such as a full disk, would
    // repeat for each name and are returned at once.
    if (!taken) return made.error();
  }
  return platform::Error("no free name for a copy of " + path.string());
}

platform::Done update_unsaved(const stdfs::path& copy, std::string_view text) {
  return platform::fs::replace(copy, text, {.mode = 0600});
}

// Looking a copy up also changes the disk, as old copies are moved first. One that can't be moved
// stays where it is and does not stop the search.
std::optional<stdfs::path> unsaved_copy(const stdfs::path& site, const stdfs::path& path) {
  for (const auto& old : copies_beside(path)) {
    if (!platform::fs::check_within(site, old)) continue;
    auto text = platform::fs::read(old);
    if (!text) continue;
    // The old file is removed only after its text is stored in the new place, so a failure here
    // loses nothing.
    auto kept = keep_unsaved(site, path, *text);
    if (!kept) {
      g_warning("%s was not moved out of the site: %s", old.c_str(), kept.error().full().c_str());
      continue;
    }
    std::error_code ec;
    stdfs::remove(old, ec);
  }
  auto folder = unsaved_folder();
  if (!folder) return std::nullopt;
  const std::string stem = kept_stem(site, path);
  std::optional<stdfs::path> oldest;
  int oldest_n = 0;
  std::error_code ec;
  // A folder that doesn't exist sets `ec`, so the loop is skipped and the result is none.
  for (stdfs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    for (int n = 1; n <= 100; ++n) {
      if (it->path().filename() != copy_file_name(stem, path, n)) continue;
      // Directory order is unspecified, so the lowest number seen so far is remembered instead of
      // taking the first match.
      if (!oldest || n < oldest_n) {
        oldest = it->path();
        oldest_n = n;
      }
      break;
    }
  }
  return oldest;
}

}  // namespace quillary::editor
