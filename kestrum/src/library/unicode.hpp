// Unicode text helpers for the library's searches, words and slugs (over GLib).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrum::library::unicode {

// Full lower-casing; invalid UTF-8 is replaced by U+FFFD first.
std::string lower(std::string_view text);
// The code points of valid UTF-8 text (invalid bytes become U+FFFD).
std::u32string decode(std::string_view text);
std::string encode(char32_t c);
bool is_alphanumeric(char32_t c);
bool is_space(char32_t c);
// Pieces between white space, empty pieces dropped.
std::vector<std::string> split_whitespace(std::string_view text);

}  // namespace kestrum::library::unicode

namespace kestrum::library::unicode {
// Without leading and trailing Unicode white space.
std::string_view trim(std::string_view text);
}  // namespace kestrum::library::unicode
