#include "state/text.hpp"

#include <glib.h>

#include <memory>

namespace quillary::state::text {

namespace {

// Decodes one code point at `i` of valid UTF-8; advances `i`.
gunichar next(std::string_view s, size_t& i) {
  const char* p = s.data() + i;
  gunichar c = g_utf8_get_char_validated(p, static_cast<gssize>(s.size() - i));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    ++i;
    return 0xFFFD;
  }
  i = static_cast<size_t>(g_utf8_next_char(p) - s.data());
  return c;
}

bool space(gunichar c) { return g_unichar_isspace(c) || c == 0x85 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xA0; }

}  // namespace

std::string_view trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t i = begin;
    if (!space(next(s, i))) break;
    begin = i;
  }
  size_t end = begin;
  for (size_t i = begin; i < s.size();) {
    gunichar c = next(s, i);
    if (!space(c)) end = i;
  }
  return s.substr(begin, end - begin);
}

std::string lossy(std::string_view bytes) {
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return std::string(bytes);
  std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())),
                                                  &g_free);
  return valid ? std::string(valid.get()) : std::string();
}

std::string lossy(const std::filesystem::path& path) { return lossy(std::string_view(path.native())); }

std::string lower(std::string_view s) {
  std::string valid = lossy(s);
  std::unique_ptr<gchar, decltype(&g_free)> down(g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size())),
                                                 &g_free);
  return down ? std::string(down.get()) : valid;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
  return s;
}

}  // namespace quillary::state::text
