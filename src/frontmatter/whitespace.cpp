/*
 * Trims and splits UTF-8 text on Unicode white space without copying it. The functions walk the
 * bytes with decode, which yields a code point and its length, and ask white about the result. The
 * strings they return are views into the argument, so its storage must outlive them.
 */
#include "frontmatter/whitespace.hpp"

#include <cstdint>

namespace quillary::frontmatter::detail {
namespace {

bool white(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at `i` and its length; invalid bytes count as one non-space byte.
std::uint32_t decode(std::string_view s, size_t i, size_t& len) {
  auto b = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b < 0x80) return b;
  size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0xFFFD;
  // Keeps the lead byte's payload bits; each following byte then adds six. For C2 A0 the lead
  // gives 2, and 2 << 6 | 0x20 is 0xA0, a no-break space.
  std::uint32_t c = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (cb & 0x3F);
  }
  len = n;
  return c;
}

}  // namespace

std::string_view trim_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t len = 0;
    if (!white(decode(s, i, len))) break;
    i += len;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    // Step back to the start of the last character.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    size_t len = 0;
    std::uint32_t c = decode(s, start, len);
    // The decoded character must end exactly at end. For a space followed by a stray 0x80, start
    // lands on the space with len 1, so the loop stops and both bytes stay.
    if (start + len != end || !white(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

bool is_blank(std::string_view s) { return trim_start(s).empty(); }

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  // npos means that no word is open, so a run of white space closes a word only once.
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    size_t len = 0;
    bool w = white(decode(s, i, len));
    if (w && start != std::string_view::npos) {
      out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!w && start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

}  // namespace quillary::frontmatter::detail
