/*
 * Converts between UTF-8 and code points with GLib, and splits text into words by decoding it and
 * encoding each kept character back into its piece.
 */
#include "library/unicode.hpp"

#include <glib.h>

#include "kestrum/library/item.hpp"

namespace kestrum::library::unicode {

std::u32string decode(std::string_view text) {
  // The GLib calls below expect valid UTF-8, so invalid bytes are replaced before the walk.
  std::string valid = lossy_utf8(text);
  std::u32string out;
  out.reserve(valid.size());
  for (const char* p = valid.data(); p < valid.data() + valid.size(); p = g_utf8_next_char(p))
    out.push_back(static_cast<char32_t>(g_utf8_get_char(p)));
  return out;
}

std::string encode(char32_t c) {
  // g_unichar_to_utf8 writes at most six bytes and no closing zero, so the length has to come from
  // n.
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
    case G_UNICODE_OTHER_NUMBER: return true;
    default: return false;
  }
}

std::vector<std::string> split_whitespace(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  for (char32_t c : decode(text)) {
    if (is_space(c)) {
      if (!piece.empty()) out.push_back(std::move(piece));
      // A moved-from string has no promised content, so it is cleared before the next piece.
      piece.clear();
    } else {
      piece += encode(c);
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

}  // namespace kestrum::library::unicode
