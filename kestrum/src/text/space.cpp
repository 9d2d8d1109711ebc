/*
 * Trims Unicode white space from UTF-8 text by decoding it code point by code point. decode always
 * advances by at least one byte, so trim gets to the end even of malformed input.
 */
#include "text/space.hpp"

namespace kestrum::text {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t decode(std::string_view s, std::size_t at, std::size_t& length) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(at);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (n == 0 || at + n > s.size()) return 0xFFFFFFFF;
  char32_t c = lead & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return 0xFFFFFFFF;
    // Each continuation byte adds six bits: C2 A0 gives 2 * 64 + 32 = 0xA0, the no-break space.
    c = (c << 6) | (b(at + i) & 0x3F);
  }
  length = n;
  return c;
}

std::string_view trim(std::string_view s) {
  // A start equal to the size means that no visible character was found yet. For " a b " start
  // becomes 1 and end 4, so the inner space stays.
  std::size_t start = s.size(), end = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 1;
    char32_t c = decode(s, i, len);
    if (!is_white_space(c)) {
      if (start == s.size()) start = i;
      end = i + len;
    }
    i += len;
  }
  return start == s.size() ? std::string_view() : s.substr(start, end - start);
}

}  // namespace kestrum::text
