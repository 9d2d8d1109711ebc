/*
 * Walks UTF-8 text one code point at a time with GLib and builds counting, trimming, slicing and
 * repair on that walk. next() decodes forward and moves the caller's index; before() looks back
 * from an index by finding a lead byte and decoding it with next(). Broken bytes never stop a
 * walk, because next() yields U+FFFD for them and goes on, so counts and slices agree on how many
 * characters damaged text has.
 */
#include "api/text.hpp"

#include <glib.h>

#include <memory>

namespace quillary::api::text {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::size_t chars(std::string_view s) {
  std::size_t n = 0;
  std::size_t at = 0;
  while (at < s.size()) {
    next(s, at);
    ++n;
  }
  return n;
}

// Needs at < s.size(). At the end GLib would report a cut-off sequence and the index would move
// past the text.
char32_t next(std::string_view s, std::size_t& at) {
  const char* p = s.data() + at;
  gunichar c = g_utf8_get_char_validated(p, static_cast<gssize>(s.size() - at));
  // GLib answers -1 for an invalid sequence and -2 for one the text ends in the middle of. Both
  // skip a single byte, so a good character right after the damage is still decoded.
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    ++at;
    return 0xFFFD;
  }
  at += static_cast<std::size_t>(g_utf8_next_char(p) - p);
  return c;
}

char32_t before(std::string_view s, std::size_t at) {
  if (at == 0) return 0;
  std::size_t start = at - 1;
  while (start > 0 && at - start < 4 && is_continuation(static_cast<unsigned char>(s[start]))) --start;
  std::size_t probe = start;
  char32_t c = next(s, probe);
  // The decoded character has to end exactly at the index. For C3 A9 80 and index 3 the walk back
  // reaches C3, but decoding stops at 2, so the stray 80 counts as U+FFFD.
  return probe == at ? c : 0xFFFD;
}

bool is_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_alnum(char32_t c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_LOWERCASE_LETTER: case G_UNICODE_MODIFIER_LETTER: case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_TITLECASE_LETTER: case G_UNICODE_UPPERCASE_LETTER: case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER: case G_UNICODE_OTHER_NUMBER: case G_UNICODE_SPACING_MARK:
      return true;
    default:
      return false;
  }
}

std::string_view trim(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t at = start;
    if (!is_space(next(s, at))) break;
    start = at;
  }
  std::size_t end = s.size();
  while (end > start) {
    char32_t c = before(s, end);
    if (!is_space(c)) break;
    // Finds the lead byte of the space just seen: U+3000 is E3 80 80, so width grows from 1 to 3.
    std::size_t width = 1;
    while (width < end - start && is_continuation(static_cast<unsigned char>(s[end - width]))) ++width;
    end -= width;
  }
  return s.substr(start, end - start);
}

void append_utf8(std::string& out, char32_t c) {
  char buf[8];
  int n = g_unichar_to_utf8(c, buf);
  out.append(buf, static_cast<std::size_t>(n));
}

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    unsigned char b = static_cast<unsigned char>(bytes[at]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++at;
      continue;
    }
    append_utf8(out, next(bytes, at));
  }
  return out;
}

std::string lossy(const std::filesystem::path& path) { return lossy(std::string_view(path.native())); }

std::string lower(std::string_view s) {
  // g_utf8_strdown expects valid UTF-8, so the text is repaired first.
  std::string valid = lossy(s);
  std::unique_ptr<gchar, decltype(&g_free)> down(g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size())),
                                                 &g_free);
  return down ? std::string(down.get()) : valid;
}

std::string_view first_chars(std::string_view s, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < n && at < s.size(); ++i) next(s, at);
  return s.substr(0, at);
}

std::string_view last_chars(std::string_view s, std::size_t n) {
  // Counts first, then skips from the front: the last 2 of "héllo" skip 5 - 2 = 3 characters and
  // leave "lo".
  std::size_t total = chars(s);
  if (total <= n) return s;
  std::size_t at = 0;
  for (std::size_t i = 0; i < total - n; ++i) next(s, at);
  return s.substr(at);
}

}  // namespace quillary::api::text
