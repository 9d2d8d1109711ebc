// Text helpers over UTF-8 strings. Names say which rule applies: `ascii` ones look at
// ASCII bytes only and leave every other byte alone; `unicode` ones decode UTF-8, where a
// byte that does not start a valid sequence (overlong, surrogate, past U+10FFFF, cut
// short) counts as one code point U+FFFD of its own, never as white space.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// The UTF-8 byte order mark, which some editors write at the start of a file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Its length when `s` starts with it, else 0.
inline std::size_t byte_order_mark_length(std::string_view s) {
  return s.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

// ASCII: space, tab, line feed, vertical tab, form feed, carriage return.
bool is_ascii_space(char c);
std::string_view trim_ascii(std::string_view s);
// A-Z to a-z; every other byte as it is.
std::string lower_ascii(std::string_view s);
// Equal but for the case of A-Z.
bool equals_ascii_nocase(std::string_view a, std::string_view b);

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. NUL is valid.
bool is_utf8(std::string_view bytes);
// Every byte of an invalid sequence replaced by U+FFFD; valid text comes back as it is.
std::string lossy_utf8(std::string_view bytes);
std::string lossy_utf8(const std::filesystem::path& path);
inline std::string lossy_utf8(const std::string& bytes) { return lossy_utf8(std::string_view(bytes)); }
inline std::string lossy_utf8(const char* bytes) { return lossy_utf8(std::string_view(bytes)); }
// The code point that starts at `at` (advancing `at`), or the one that ends just before `at`
// (0 at the start).
char32_t next_code_point(std::string_view s, std::size_t& at);
char32_t code_point_before(std::string_view s, std::size_t at);
void append_utf8(std::string& out, char32_t c);
// Code points; each invalid byte counts as one.
std::size_t count_code_points(std::string_view s);
// The first `n` and the last `n` code points.
std::string_view first_code_points(std::string_view s, std::size_t n);
std::string_view last_code_points(std::string_view s, std::size_t n);

// The White_Space property.
bool is_unicode_space(char32_t c);
// Letters (and spacing marks) and numbers.
bool is_unicode_alnum(char32_t c);
std::string_view trim_unicode(std::string_view s);
std::string_view trim_unicode_start(std::string_view s);
std::string_view trim_unicode_end(std::string_view s);
// Only white space (or nothing).
bool is_unicode_blank(std::string_view s);
// The runs of characters between white space.
std::vector<std::string_view> unicode_words(std::string_view s);
// unicode_words(s).size(), without building the list.
std::size_t count_unicode_words(std::string_view s);
// Full Unicode lower-casing; invalid UTF-8 is replaced first.
std::string lower_unicode(std::string_view s);

// Lines cut at line feeds, a carriage return before a feed dropped; a final line feed opens no
// empty line.
std::vector<std::string_view> lines_of(std::string_view s);

}  // namespace platform::text
