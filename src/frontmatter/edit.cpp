#include <algorithm>

#include "frontmatter/frontmatter.hpp"
#include "frontmatter/whitespace.hpp"
#include "platform/toml.hpp"
#include "platform/yaml.hpp"

namespace quillary::frontmatter {
namespace {

using Lines = std::vector<std::string_view>;

// Lines end at "\n" or "\r\n". In YAML a lone "\r" ends one too, as YAML reads
// it, unless a side of it would then read as the head's closing line.
Lines head_lines(std::string_view head, Format format) {
  Lines lines;
  const std::string_view breaks = format == Format::yaml ? "\r\n" : "\n";
  size_t begin = 0;
  size_t scan = 0;
  while (begin < head.size()) {
    size_t brk = head.find_first_of(breaks, scan);
    if (brk == std::string_view::npos) {
      lines.push_back(head.substr(begin));
      break;
    }
    size_t next = brk + 1;
    if (head[brk] == '\r' && (next == head.size() || head[next] != '\n')) {
      size_t piece_end = std::min(head.find_first_of("\r\n", next), head.size());
      scan = next;
      if (detail::trim_end(head.substr(begin, brk - begin)) == "---" ||
          detail::trim_end(head.substr(next, piece_end - next)) == "---")
        continue;
    } else if (head[brk] == '\r') {
      ++next;
    }
    std::string_view line = head.substr(begin, brk - begin);
    if (head[brk] == '\n' && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    begin = scan = next;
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

// Where each top-level key's value ends, and which lines lie inside a value after
// its key's line (a quoted text running over lines, a block, a flow list),
// known when the head reads as one YAML mapping. A line there that looks like a
// key is text of that value.
struct YamlLayout {
  std::vector<bool> inside;
  std::vector<std::optional<size_t>> value_last_line;  // by key line
};

// `lines` are views into `head`.
YamlLayout yaml_layout(std::string_view head, const Lines& lines) {
  const size_t count = lines.size();
  YamlLayout layout{std::vector<bool>(count, false), std::vector<std::optional<size_t>>(count)};
  auto docs = platform::yaml::parse(head);
  if (!docs || docs->size() != 1 || !(*docs)[0].is_mapping()) return layout;
  // libyaml counts characters, and breaks lines at U+0085 as well: a mark is
  // placed by its byte among the lines as split here.
  // A byte order mark that opens the head is no character there.
  std::vector<size_t> byte_of_char;
  for (size_t i = platform::text::byte_order_mark_length(head); i < head.size(); ++i)
    if ((static_cast<unsigned char>(head[i]) & 0xC0) != 0x80) byte_of_char.push_back(i);
  byte_of_char.push_back(head.size());
  std::vector<size_t> starts;
  for (auto line : lines) starts.push_back(static_cast<size_t>(line.data() - head.data()));
  if (starts.empty()) return layout;
  auto byte_at = [&](size_t index) { return byte_of_char[std::min(index, byte_of_char.size() - 1)]; };
  auto line_of = [&](size_t byte) {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), byte) - starts.begin()) - 1;
  };
  for (const auto& [key, value] : (*docs)[0].members) {
    size_t first = line_of(byte_at(key.start.index));
    size_t end_byte = byte_at(value.end.index);
    size_t last = line_of(end_byte);
    // A block ends where the next line begins, past the blank and comment lines
    // after it, which the entry keeps no more than the line rule does.
    if (last > first && end_byte == starts[last]) {
      --last;
      while (last > first && (detail::is_blank(lines[last]) || detail::trim_start(lines[last]).starts_with("#")))
        --last;
    }
    layout.value_last_line[first] = last;
    for (size_t i = first + 1; i <= last; ++i) layout.inside[i] = true;
  }
  return layout;
}

std::optional<size_t> yaml_key_line(const Lines& lines, std::string_view key, const std::vector<bool>& inside) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (inside[i]) continue;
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
  for (const auto& [first, last] : doc->multiline_values)
    for (size_t line = first; line < last && line < count; ++line) inside[line] = true;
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
// with blank lines between them, and at least its value as YAML reads it.
size_t yaml_entry_end(const Lines& lines, size_t key_line, const YamlLayout& layout) {
  size_t end = key_line + 1;
  if (const auto& last = layout.value_last_line[key_line]) end = std::max(end, std::min(*last + 1, lines.size()));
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
  Lines lines = head_lines(parts->head, format);
  std::string new_line;
  if (value) new_line = render(format, key, *value);

  std::optional<platform::toml::Document> doc;
  if (format == Format::toml) {
    if (auto parsed = platform::toml::parse(parts->head)) doc = std::move(*parsed);
  }
  YamlLayout yaml;
  if (format == Format::yaml) yaml = yaml_layout(parts->head, lines);
  const std::vector<bool> inside = toml_value_lines(doc, lines.size());
  // Both readers skip a byte order mark that opens the head.
  Lines match = lines;
  if (!match.empty()) match[0].remove_prefix(platform::text::byte_order_mark_length(match[0]));
  auto key_line = format == Format::yaml ? yaml_key_line(match, key, yaml.inside) : toml_key_line(match, key, inside);
  if (key_line) {
    size_t end = format == Format::yaml ? yaml_entry_end(lines, *key_line, yaml)
                                        : toml_entry_end(doc, lines, *key_line, key);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*key_line),
                lines.begin() + static_cast<std::ptrdiff_t>(end));
    if (value) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*key_line), new_line);
  } else if (value) {
    size_t at = lines.size();
    if (format == Format::toml) {
      for (size_t i = 0; i < lines.size(); ++i) {
        if (!inside[i] && is_table_line(match[i])) {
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
