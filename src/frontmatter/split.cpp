/*
 * Finds the metadata block at the top of a post, fenced by --- or +++ lines, and separates it from
 * the text below. split does the parsing and returns views into the caller's text, so that text
 * must outlive them. body and with_body build on it and treat input without a complete block as
 * having no metadata.
 */
#include "frontmatter/frontmatter.hpp"
#include "frontmatter/whitespace.hpp"

namespace quillary::frontmatter {

std::string_view format_name(Format format) { return format == Format::toml ? "toml" : "yaml"; }

std::optional<Format> format_from_name(std::string_view name) {
  if (name == "yaml") return Format::yaml;
  if (name == "toml") return Format::toml;
  return std::nullopt;
}

std::optional<Parts> split(std::string_view text) {
  if (text.size() < 3) return std::nullopt;
  const size_t start = platform::text::byte_order_mark_length(text);
  if (text.size() - start < 3) return std::nullopt;
  std::string_view rest = text.substr(start);
  std::string_view delimiter;
  Format format;
  if (rest.substr(0, 3) == "---") {
    delimiter = "---";
    format = Format::yaml;
  } else if (rest.substr(0, 3) == "+++") {
    delimiter = "+++";
    format = Format::toml;
  } else {
    return std::nullopt;
  }
  size_t open_end = rest.find('\n');
  if (open_end == std::string_view::npos) return std::nullopt;
  if (detail::trim_end(rest.substr(0, open_end)) != delimiter) return std::nullopt;
  const size_t head_begin = start + open_end + 1;
  size_t line_begin = head_begin;
  // The closing line must equal the opening delimiter once trailing white space is gone. For
  // "---\na: 1\n---\nhi", head_begin is 4 and the closing line starts at 9, giving the head "a:
  // 1\n" and the body "hi" from 13.
  while (line_begin <= text.size()) {
    size_t lf = text.find('\n', line_begin);
    size_t line_end = lf == std::string_view::npos ? text.size() : lf;
    if (detail::trim_end(text.substr(line_begin, line_end - line_begin)) == delimiter) {
      size_t body_begin = lf == std::string_view::npos ? text.size() : lf + 1;
      return Parts{text.substr(head_begin, line_begin - head_begin), text.substr(body_begin), format};
    }
    if (lf == std::string_view::npos) break;
    line_begin = lf + 1;
  }
  return std::nullopt;
}

namespace {
std::string_view strip_leading_line_ends(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == '\r' || s[i] == '\n')) ++i;
  return s.substr(i);
}
}  // namespace

std::string_view body(std::string_view text) {
  auto parts = split(text);
  if (!parts) return text;
  return strip_leading_line_ends(parts->body);
}

std::string with_body(std::string_view text, std::string_view new_body) {
  auto parts = split(text);
  if (!parts) return std::string(new_body);
  // The subtraction gives the body's offset, which works only because the body is a view into
  // text.
  size_t body_at = static_cast<size_t>(parts->body.data() - text.data());
  std::string out(text.substr(0, body_at));
  // After a closing line that ends in a line feed this adds a blank line; after one that ends the
  // text it only ends that line.
  out += '\n';
  out += strip_leading_line_ends(new_body);
  return out;
}

}  // namespace quillary::frontmatter
