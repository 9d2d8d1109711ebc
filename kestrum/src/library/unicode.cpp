#include "library/unicode.hpp"

#include <glib.h>

#include "kestrum/library/item.hpp"

namespace kestrum::library::unicode {

std::string lower(std::string_view text) {
  std::string valid = lossy_utf8(text);
  gchar* down = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
  std::string out = down ? down : "";
  g_free(down);
  return out;
}

std::u32string decode(std::string_view text) {
  std::string valid = lossy_utf8(text);
  std::u32string out;
  out.reserve(valid.size());
  for (const char* p = valid.data(); p < valid.data() + valid.size(); p = g_utf8_next_char(p))
    out.push_back(static_cast<char32_t>(g_utf8_get_char(p)));
  return out;
}

std::string encode(char32_t c) {
  char buf[8];
  gint n = g_unichar_to_utf8(static_cast<gunichar>(c), buf);
  return std::string(buf, static_cast<size_t>(n));
}

bool is_alphanumeric(char32_t c) {
  gunichar u = static_cast<gunichar>(c);
  if (g_unichar_isalpha(u)) return true;
  switch (g_unichar_type(u)) {
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_space(char32_t c) { return g_unichar_isspace(static_cast<gunichar>(c)) || c == 0x85; }

std::vector<std::string> split_whitespace(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  for (char32_t c : decode(text)) {
    if (is_space(c)) {
      if (!piece.empty()) out.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += encode(c);
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

}  // namespace kestrum::library::unicode

namespace kestrum::library::unicode {

std::string_view trim(std::string_view text) {
  // Walk whole characters from both ends; invalid bytes are not white space.
  auto char_at = [&](size_t i, size_t* len) -> char32_t {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (i + n > text.size()) n = 1;
    *len = n;
    if (n == 1) return c < 0x80 ? c : 0xFFFD;
    gunichar u = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(n));
    return u >= 0x110000 ? 0xFFFD : u;
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t len;
    if (!is_space(char_at(start, &len))) break;
    start += len;
  }
  size_t end = start;
  size_t last_end = start;
  while (end < text.size()) {
    size_t len;
    bool space = is_space(char_at(end, &len));
    end += len;
    if (!space) last_end = end;
  }
  return text.substr(start, last_end - start);
}

}  // namespace kestrum::library::unicode
