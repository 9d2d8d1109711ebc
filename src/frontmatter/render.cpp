#include <cstdint>

#include "frontmatter/frontmatter.hpp"

namespace quillary::frontmatter {
namespace {

void append_escape(std::string& out, std::uint32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
}

// Next code point of UTF-8 text; an invalid sequence reads as U+FFFD over one byte.
std::uint32_t next(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    ++i;
    return 0xFFFD;
  }
  std::uint32_t c = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    ++i;
    return 0xFFFD;
  }
  i += n;
  return c;
}

void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A JSON string literal that both YAML and TOML read back as the same text.
// Beyond JSON's own escapes, characters a YAML or TOML reader refuses or
// folds (DEL, the C1 controls, line and paragraph separators, U+FEFF, U+FFFE,
// U+FFFF) are escaped too, and invalid UTF-8 becomes U+FFFD.
void append_literal(std::string& out, std::string_view s) {
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    std::uint32_t c = next(s, i);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      default: break;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE ||
        c == 0xFFFF) {
      append_escape(out, c);
    } else {
      append_utf8(out, c);
    }
  }
  out += '"';
}

}  // namespace

std::string render(Format format, std::string_view key, const Field& value) {
  std::string out(key);
  out += format == Format::yaml ? ": " : " = ";
  if (const auto* t = std::get_if<Field::Text>(&value.value)) {
    append_literal(out, t->value);
  } else if (const auto* b = std::get_if<Field::Bool>(&value.value)) {
    out += b->value ? "true" : "false";
  } else {
    const auto& items = std::get<Field::List>(value.value).items;
    out += '[';
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out += ", ";
      append_literal(out, items[i]);
    }
    out += ']';
  }
  return out;
}

std::string build(Format format, const std::vector<std::pair<std::string, Field>>& pairs, std::string_view body) {
  std::string_view delimiter = format == Format::yaml ? "---" : "+++";
  std::string out(delimiter);
  out += '\n';
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += '\n';
    out += render(format, pairs[i].first, pairs[i].second);
  }
  out += '\n';
  out += delimiter;
  out += "\n\n";
  out += body;
  return out;
}

}  // namespace quillary::frontmatter
