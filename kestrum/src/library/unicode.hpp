// Unicode text helpers for the library's searches, words and slugs; the shared ones come from platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text.hpp"

namespace kestrum::library::unicode {

// Full lower-casing; invalid UTF-8 is replaced by U+FFFD first.
inline std::string lower(std::string_view text) { return platform::text::lower_unicode(text); }
// The code points of valid UTF-8 text (invalid bytes become U+FFFD).
std::u32string decode(std::string_view text);
std::string encode(char32_t c);
bool is_alphanumeric(char32_t c);
inline bool is_space(char32_t c) { return platform::text::is_unicode_space(c); }
// Pieces between white space, empty pieces dropped.
std::vector<std::string> split_whitespace(std::string_view text);

// Without leading and trailing Unicode white space.
inline std::string_view trim(std::string_view text) { return platform::text::trim_unicode(text); }

}  // namespace kestrum::library::unicode
