#include "editor/saving.hpp"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "api/queue.hpp"
#include "frontmatter/whitespace.hpp"
#include "platform/fs.hpp"
#include "state/text.hpp"

namespace quillary::editor {

namespace fm = frontmatter;

Meta Meta::of(std::string_view file_text) {
  const fm::Fields fields = fm::fields(file_text);
  Meta m;
  m.title = fm::text(fields, "title").value_or("");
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

namespace {

std::vector<std::string> tag_items(std::string_view typed) {
  std::vector<std::string> out;
  size_t start = 0;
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
  const size_t body_at = static_cast<size_t>(parts->body.data() - loaded_text.data());
  std::string_view old_tail = loaded_text.substr(body_at);
  size_t gap_len = 0;
  while (gap_len < old_tail.size() && (old_tail[gap_len] == '\r' || old_tail[gap_len] == '\n')) ++gap_len;
  const std::string_view gap = old_tail.substr(0, gap_len);

  std::string out;
  if (head_edited) {
    auto now = fm::split(working);
    std::string_view w(working);
    std::string_view head_part = now ? w.substr(0, static_cast<size_t>(now->body.data() - w.data())) : w;
    out = crlf ? with_crlf(head_part) : std::string(head_part);
  } else {
    out = std::string(loaded_text.substr(0, body_at));
  }
  out += gap;
  const bool body_crlf = old_tail.find("\r\n") != std::string_view::npos && !has_bare_lf(old_tail);
  if (body_crlf && body.find('\r') == std::string_view::npos) out += with_crlf(body);
  else out += body;
  return out;
}

std::size_t word_count(std::string_view text) { return frontmatter::detail::words(text).size(); }

std::size_t reading_minutes(std::size_t words) { return words == 0 ? 1 : (words + 224) / 225; }

Written write_post(const std::filesystem::path& path, std::string_view on_disk, std::string_view text, bool overwrite,
                   const std::filesystem::path& site) {
  auto now = platform::fs::read(path);
  if (!now && !overwrite) {
    std::error_code ec;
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
std::filesystem::path copy_name(const std::filesystem::path& path, int n) {
  auto name = path.filename().native() + ".unsaved";
  if (n > 1) name += "-" + std::to_string(n);
  return path.parent_path() / name;
}
}  // namespace

platform::Result<std::filesystem::path> keep_unsaved(const std::filesystem::path& path, std::string_view text,
                                                     const std::filesystem::path& site) {
  if (auto inside = platform::fs::check_within(site, path); !inside) return inside.error();
  for (int n = 1; n <= 100; ++n) {
    const auto copy = copy_name(path, n);
    bool taken = false;
    auto made = platform::fs::create_new(copy, text, &taken);
    if (made) return copy;
    if (!taken) return made.error();
  }
  return platform::Error("no free name for a copy of " + path.string());
}

std::optional<std::filesystem::path> unsaved_copy(const std::filesystem::path& path) {
  std::error_code ec;
  auto copy = copy_name(path, 1);
  if (std::filesystem::is_regular_file(copy, ec)) return copy;
  return std::nullopt;
}

}  // namespace quillary::editor
