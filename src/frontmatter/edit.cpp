#include "frontmatter/frontmatter.hpp"
#include "frontmatter/whitespace.hpp"
#include "platform/toml.hpp"

namespace quillary::frontmatter {
namespace {

using Lines = std::vector<std::string_view>;

Lines head_lines(std::string_view head) {
  Lines lines;
  size_t begin = 0;
  while (begin < head.size()) {
    size_t lf = head.find('\n', begin);
    size_t end = lf == std::string_view::npos ? head.size() : lf;
    std::string_view line = head.substr(begin, end - begin);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    begin = lf + 1;
  }
  return lines;
}

// The rest of `line` after the key written bare, in double or in single quotes.
std::optional<std::string_view> after_key(std::string_view line, std::string_view key) {
  if (line.starts_with(key)) return line.substr(key.size());
  for (char q : {'"', '\''}) {
    if (line.size() >= key.size() + 2 && line[0] == q && line.substr(1, key.size()) == key && line[key.size() + 1] == q)
      return line.substr(key.size() + 2);
  }
  return std::nullopt;
}

bool is_table_line(std::string_view line) { return detail::trim_start(line).starts_with("["); }

std::optional<size_t> yaml_key_line(const Lines& lines, std::string_view key) {
  for (size_t i = 0; i < lines.size(); ++i) {
    auto rest = after_key(lines[i], key);
    // A bare key's ":" is followed by a blank or the line end; "tags:x: 1" is the key "tags:x".
    bool bare = std::string_view(lines[i]).starts_with(key);
    if (rest && (*rest).starts_with(":") && (!bare || rest->size() == 1 || (*rest)[1] == ' ' || (*rest)[1] == '\t'))
      return i;
  }
  return std::nullopt;
}

// Lines inside another key's multi-line value (a string or an array), known when
// the head reads as TOML. A key or table line there is text of that value:
// editing it would change the other key.
std::vector<bool> toml_value_lines(const std::optional<platform::toml::Document>& doc, size_t count) {
  std::vector<bool> inside(count, false);
  if (!doc) return inside;
  for (const auto& region : doc->keys)
    for (size_t line = region.key_line; line < region.value_end_line && line < count; ++line) inside[line] = true;
  return inside;
}

std::optional<size_t> toml_key_line(const Lines& lines, std::string_view key, const std::vector<bool>& inside) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (inside[i]) continue;
    if (is_table_line(lines[i])) return std::nullopt;
    auto rest = after_key(detail::trim_start(lines[i]), key);
    if (rest && std::string_view(detail::trim_start(*rest)).starts_with("=")) return i;
  }
  return std::nullopt;
}

// One past the entry's last line: the key's line and its indented or "-" lines,
// with blank lines between them.
size_t yaml_entry_end(const Lines& lines, size_t key_line) {
  size_t end = key_line + 1;
  for (;;) {
    size_t next = end;
    while (next < lines.size() && detail::is_blank(lines[next])) ++next;
    if (next >= lines.size()) return end;
    char c = lines[next].front();
    if (c != ' ' && c != '\t' && c != '-') return end;
    end = next + 1;
  }
}

std::string join(const Lines& lines, size_t begin, size_t end) {
  std::string out;
  for (size_t i = begin; i < end; ++i) {
    if (i > begin) out += '\n';
    out += lines[i];
  }
  return out;
}

size_t toml_entry_end(const std::optional<platform::toml::Document>& doc, const Lines& lines, size_t key_line,
                      std::string_view key) {
  // A head that parses tells where the key's value ends; this agrees with the
  // shortest run of lines that parses and spares parsing every run.
  if (doc) {
    for (const auto& region : doc->keys) {
      if (region.key == key && region.key_line == key_line + 1 && region.value_end_line >= region.key_line &&
          region.value_end_line <= lines.size())
        return region.value_end_line;
    }
  }
  for (size_t end = key_line + 1; end <= lines.size(); ++end) {
    if (platform::toml::parse(join(lines, key_line, end))) return end;
  }
  return key_line + 1;
}

}  // namespace

std::string edit(std::string_view text, std::string_view key, const std::optional<Field>& value, Format format_if_new) {
  auto parts = split(text);
  if (!parts) {
    if (!value) return std::string(text);
    return build(format_if_new, {{std::string(key), *value}}, text);
  }
  const Format format = parts->format;
  Lines lines = head_lines(parts->head);
  std::string new_line;
  if (value) new_line = render(format, key, *value);

  std::optional<platform::toml::Document> doc;
  if (format == Format::toml) {
    if (auto parsed = platform::toml::parse(parts->head)) doc = std::move(*parsed);
  }
  const std::vector<bool> inside = toml_value_lines(doc, lines.size());
  auto key_line = format == Format::yaml ? yaml_key_line(lines, key) : toml_key_line(lines, key, inside);
  if (key_line) {
    size_t end = format == Format::yaml ? yaml_entry_end(lines, *key_line) : toml_entry_end(doc, lines, *key_line, key);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*key_line),
                lines.begin() + static_cast<std::ptrdiff_t>(end));
    if (value) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*key_line), new_line);
  } else if (value) {
    size_t at = lines.size();
    if (format == Format::toml) {
      for (size_t i = 0; i < lines.size(); ++i) {
        if (!inside[i] && is_table_line(lines[i])) {
          at = i;
          break;
        }
      }
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), new_line);
  }

  std::string_view delimiter = format == Format::yaml ? "---" : "+++";
  std::string out(delimiter);
  out += '\n';
  for (const auto& line : lines) {
    out += line;
    out += '\n';
  }
  out += delimiter;
  out += '\n';
  out += parts->body;
  return out;
}

}  // namespace quillary::frontmatter
