/*
 * Writes a site's settings as YAML text, finds the file they live in, and derives default settings
 * from a site's path. to_yaml builds the text line by line, passing free text through yaml_text
 * for quoting and writing fixed words bare. save_reporting replaces an existing file only after it
 * has been read and parsed, so a file it can't understand is kept. The path helpers turn folder
 * text into a path and refuse pieces that would climb out of it.
 */
#include "state/config.hpp"

#include <system_error>

#include "platform/fs.hpp"
#include "state/limits.hpp"
#include "state/text.hpp"

namespace quillary::state {

using platform::Done;
using platform::Error;

namespace {

// Indexed by Preset::Value, so the order must follow that enumeration, and the 9 in from_key must
// follow the length.
constexpr std::string_view kPresetWords[] = {"quillary", "hugo",       "jekyll", "astro",  "eleventy",
                                             "zola",     "docusaurus", "next",   "generic"};

bool path_exists(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::exists(p, ec) && !ec;
}

// A YAML double-quoted scalar. Everything YAML (and libyaml's YAML 1.1 line breaks)
// would not take raw is escaped, so the text always reads back the same.
std::string yaml_text(std::string_view raw) {
  std::string s = text::lossy(raw);
  std::string out = "\"";
  static const char* hex = "0123456789ABCDEF";
  for (size_t i = 0; i < s.size(); ++i) {
    // Unsigned, so bytes from 0x80 up compare and shift as positive numbers.
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
      continue;
    }
    if (c >= 0x80) {
      // Decode the code point to find the ones that need an escape.
      uint32_t cp = 0;
      // The lead byte gives the length. For E2 80 A8 it is 3: cp starts at 2, becomes 0x80 with
      // the second byte and 0x2028 with the third, so it is written as an escape.
      size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
      for (size_t k = 1; k < len && i + k < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      // All of these fit in 16 bits, so four hex digits are enough.
      if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
      } else {
        out.append(s, i, len);
      }
      // The loop's own step adds the last byte.
      i += len - 1;
      continue;
    }
    out += static_cast<char>(c);
  }
  out += '"';
  return out;
}

// The value is written as it is: the caller quotes free text first.
void line(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += ": ";
  out += value;
  out += '\n';
}

void list(std::string& out, std::string_view key, const std::vector<std::string>& items) {
  // A key with nothing after it would read as null, so an empty list is spelled out.
  if (items.empty()) return line(out, key, "[]");
  out += key;
  out += ":\n";
  for (const auto& item : items) out += "  - " + yaml_text(item) + "\n";
}

std::string_view yes_no(bool v) { return v ? "true" : "false"; }

}  // namespace

std::string_view Preset::key() const { return kPresetWords[static_cast<int>(v_)]; }

std::optional<Preset> Preset::from_key(std::string_view key) {
  for (int i = 0; i < 9; ++i)
    if (kPresetWords[i] == key) return Preset(static_cast<Preset::Value>(i));
  return std::nullopt;
}

// The scrivanto.yaml name stays in use as long as only that file exists, so a save goes back to
// the file already there. With neither present, quillary.yaml is given.
stdfs::path config_path(const stdfs::path& site) {
  auto current = site / "quillary.yaml";
  if (path_exists(current)) return current;
  auto older = site / "scrivanto.yaml";
  if (path_exists(older)) return older;
  return current;
}

// Splits at both kinds of slash and joins the pieces with the platform's separator, dropping empty
// ones: "/a//b\c" gives a, b, c without the leading slash. A ".." piece anywhere gives none; empty
// text gives an empty path.
std::optional<stdfs::path> native(std::string_view folder_text) {
  stdfs::path out;
  size_t start = 0;
  while (start <= folder_text.size()) {
    size_t cut = folder_text.find_first_of("/\\", start);
    if (cut == std::string_view::npos) cut = folder_text.size();
    auto piece = folder_text.substr(start, cut - start);
    if (piece == "..") return std::nullopt;
    if (!piece.empty()) out /= std::string(piece);
    start = cut + 1;
  }
  return out;
}

bool is_path_piece(std::string_view code) {
  return !code.empty() && code != "." && code != ".." && code.find_first_of("/\\") == std::string_view::npos;
}

ProjectConfig ProjectConfig::neutral(const stdfs::path& site) {
  ProjectConfig settings;
  // "." pieces stand for the folder they are in ("." is the working folder); a path
  // ending in ".." names no folder of its own.
  stdfs::path given;
  for (const auto& piece : site)
    if (!piece.empty() && piece != ".") given = piece;
  if (given == "..") return settings;
  std::error_code ec;
  stdfs::path p = stdfs::absolute(site, ec);
  if (ec) p = site;
  p = p.lexically_normal();
  // A trailing slash leaves an empty file name: /srv/blog/ becomes /srv/blog, and the name is
  // blog. The root has no relative part and is left alone, so its site name stays at the default.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  auto last = p.filename();
  if (!last.empty() && last != ".." && last != ".") settings.site_name = text::lossy(last);
  return settings;
}

std::string to_yaml(const ProjectConfig& s) {
  std::string out;
  line(out, "site_name", yaml_text(s.site_name));
  line(out, "site_url", yaml_text(s.site_url));
  line(out, "author", yaml_text(s.author));
  list(out, "default_tags", s.default_tags);
  line(out, "system_prompt", yaml_text(s.system_prompt));
  line(out, "social_enabled", yes_no(s.social_enabled));
  // Unset and present but empty are different states: null for the first, an empty langs map for
  // the second.
  if (!s.content_paths) {
    line(out, "content_paths", "null");
  } else if (s.content_paths->langs.empty()) {
    out += "content_paths:\n  langs: {}\n";
  } else {
    out += "content_paths:\n  langs:\n";
    for (const auto& [code, paths] : s.content_paths->langs) {
      out += "    " + yaml_text(code) + ":\n";
      out += "      queue: " + yaml_text(paths.queue) + "\n";
      out += "      blog: " + yaml_text(paths.blog) + "\n";
      if (!paths.suffix.empty()) out += "      suffix: " + yaml_text(paths.suffix) + "\n";
    }
  }
  line(out, "preset", s.preset ? s.preset->key() : "null");
  line(out, "drafts", s.drafts == Drafts::flag ? "flag" : "folder");
  line(out, "front_matter", s.front_matter == frontmatter::Format::toml ? "toml" : "yaml");
  line(out, "extension", yaml_text(s.extension));
  line(out, "bundles", yes_no(s.bundles));
  line(out, "title_heading", yes_no(s.title_heading));
  line(out, "date_in_filename", yes_no(s.date_in_filename));
  line(out, "publish_command", yaml_text(s.publish_command));
  line(out, "post_url", yaml_text(s.post_url));
  line(out, "linkedin_dir", yaml_text(s.linkedin_dir));
  line(out, "deploy_command", yaml_text(s.deploy_command));
  line(out, "deploy_after_publish", yes_no(s.deploy_after_publish));
  line(out, "images_dir", yaml_text(s.images_dir));
  line(out, "images_url", yaml_text(s.images_url));
  line(out, "blog", yes_no(s.blog));
  list(out, "hidden_networks", s.hidden_networks);
  return out;
}

Done ProjectConfig::save_reporting(const ProjectConfig& settings, const stdfs::path& site) {
  auto path = config_path(site);
  if (path_exists(path)) {
    auto text = platform::fs::read_regular_text(path, kSettingsFileCap);
    if (!text) return std::move(text).error().context(path.string() + " can't be read, so it was left as it is");
    if (auto parsed = from_yaml(*text); !parsed)
      return std::move(parsed).error().context(path.string() + " can't be read, so it was left as it is");
  }
  // Written only into an existing site folder: the folder is not created.
  return platform::fs::replace(path, to_yaml(settings), {.within = site});
}

void ProjectConfig::save(const ProjectConfig& settings, const stdfs::path& site) {
  (void)save_reporting(settings, site);
}

}  // namespace quillary::state
