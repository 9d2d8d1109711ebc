/*
 * Checks, decodes, trims, splits and lowercases byte strings that should hold UTF-8 but may not.
 * One strict decoder serves the functions that walk UTF-8; next_code_point wraps it and turns a
 * byte it can't decode into U+FFFD, moving one byte on, so loops over broken text still end and
 * agree on counts. Positions are byte offsets, and a returned string_view points into the caller's
 * text, which must outlive it.
 */
#include "platform/text.hpp"

#include <glib.h>

#include <memory>

namespace platform::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the valid sequence at `at`, or 0.
std::size_t sequence_length(std::string_view s, std::size_t at, char32_t& c) {
  // char may be signed, so without the cast bytes from 0x80 up could compare as negative.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    c = lead;
    return 1;
  }
  std::size_t n = 0;
  char32_t min = 0;
  // C0 and C1 could only begin overlong forms and F5 up would pass U+10FFFF, so none of them is a
  // lead. The lead gives its payload bits and the loop below adds six per byte: E2 82 AC goes
  // 0x02, 0x82, 0x20AC.
  if (lead >= 0xC2 && lead <= 0xDF) n = 2, min = 0x80, c = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3, min = 0x800, c = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4, min = 0x10000, c = lead & 0x07;
  else return 0;
  if (s.size() - at < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (!is_continuation(byte(i))) return 0;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 gives 0, under 0x800), surrogates and values past U+10FFFF.
  // By now c is already written, so callers must check the length before they use it.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    char32_t c = 0;
    std::size_t n = sequence_length(bytes, at, c);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

// Needs at < s.size(), as the decoder reads its first byte unchecked.
char32_t next_code_point(std::string_view s, std::size_t& at) {
  char32_t c = 0;
  std::size_t n = sequence_length(s, at, c);
  if (n == 0) {
    ++at;
    return kReplacement;
  }
  at += n;
  return c;
}

// Steps back over at most three continuation bytes to a possible lead, then decodes forward. Only
// a sequence that ends exactly at `at` counts: for 61 80 and offset 2 it decodes the 61, which
// ends at 1, so the result is U+FFFD. At offset 0 it returns 0.
char32_t code_point_before(std::string_view s, std::size_t at) {
  if (at == 0) return 0;
  std::size_t start = at - 1;
  while (start > 0 && at - start < 4 && is_continuation(static_cast<unsigned char>(s[start]))) --start;
  std::size_t probe = start;
  char32_t c = next_code_point(s, probe);
  return probe == at ? c : kReplacement;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t at = 0;
  while (at < bytes.size()) {
    char32_t c = 0;
    std::size_t n = sequence_length(bytes, at, c);
    if (n == 0) {
      // One mark per bad byte: a cut-off E2 82 becomes two.
      out += "\xEF\xBF\xBD";
      ++at;
    } else {
      out.append(bytes.substr(at, n));
      at += n;
    }
  }
  return out;
}

std::string lossy_utf8(const std::filesystem::path& path) { return lossy_utf8(std::string_view(path.native())); }

std::size_t count_code_points(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < s.size(); ++n) next_code_point(s, at);
  return n;
}

std::string_view first_code_points(std::string_view s, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < n && at < s.size(); ++i) next_code_point(s, at);
  return s.substr(0, at);
}

std::string_view last_code_points(std::string_view s, std::size_t n) {
  std::size_t total = count_code_points(s);
  // Also keeps total - n below from wrapping round.
  if (total <= n) return s;
  std::size_t at = 0;
  for (std::size_t i = 0; i < total - n; ++i) next_code_point(s, at);
  return s.substr(at);
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Spacing marks count as part of a word here, but non-spacing ones such as U+0301 fall to the
// default and do not.
bool is_unicode_alnum(char32_t c) {
  switch (g_unichar_type(static_cast<gunichar>(c))) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
    case G_UNICODE_SPACING_MARK: return true;
    default: return false;
  }
}

std::string_view trim_unicode_start(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    // A copy moves ahead, so start stays on the first character that is no space.
    std::size_t at = start;
    if (!is_unicode_space(next_code_point(s, at))) break;
    start = at;
  }
  return s.substr(start);
}

std::string_view trim_unicode_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(s[start]))) --start;
    std::size_t probe = start;
    char32_t c = next_code_point(s, probe);
    // Malformed bytes end the trim and stay in the text. For 61 C2 A0 the first round moves end
    // from 3 to 1, and the next stops at the letter.
    if (probe != end || !is_unicode_space(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim_unicode(std::string_view s) { return trim_unicode_end(trim_unicode_start(s)); }

bool is_unicode_blank(std::string_view s) { return trim_unicode_start(s).empty(); }

std::vector<std::string_view> unicode_words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (std::size_t at = 0; at < s.size();) {
    // Kept from before the decoder moves on, so a word ends ahead of its space. While start is
    // npos no word is open, and runs of spaces give no empty words.
    std::size_t here = at;
    bool space = is_unicode_space(next_code_point(s, at));
    if (space && start != std::string_view::npos) {
      out.push_back(s.substr(start, here - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = here;
    }
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

// Gives the size unicode_words would, without building the list. The count goes up only at the
// step from space to non-space, and ASCII bytes skip the decoder.
std::size_t count_unicode_words(std::string_view s) {
  std::size_t count = 0;
  bool in_word = false;
  for (std::size_t at = 0; at < s.size();) {
    auto byte = static_cast<unsigned char>(s[at]);
    bool space;
    if (byte < 0x80) {
      space = (byte >= 0x09 && byte <= 0x0D) || byte == 0x20;
      ++at;
    } else {
      space = is_unicode_space(next_code_point(s, at));
    }
    if (!space && !in_word) ++count;
    in_word = !space;
  }
  return count;
}

std::string lower_unicode(std::string_view s) {
  // GLib's lowercasing requires valid UTF-8, so broken bytes are replaced first. The result may
  // differ in length from the input.
  std::string valid = lossy_utf8(s);
  std::unique_ptr<gchar, decltype(&g_free)> down(g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size())),
                                                 &g_free);
  return down ? std::string(down.get()) : valid;
}

// A final newline adds no empty line, but blank lines are kept: "a\r\n\nb\n" gives "a", "" and
// "b". A \r is dropped only right before a newline.
std::vector<std::string_view> lines_of(std::string_view s) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t end = s.find('\n', start);
    std::string_view line = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace platform::text
