// The writers' and checks' names for the platform text helpers (UTF-8 in, UTF-8 out).
#pragma once

#include "platform/text.hpp"

namespace quillary::api::text {

// Forwards short names to the platform's text helpers, so the code using them shares one notion of
// a character, of white space and of lower case. trim, first_chars and last_chars return views,
// which own no text, so whatever they point into must outlive them.
inline std::size_t chars(std::string_view s) { return platform::text::count_code_points(s); }
inline bool is_space(char32_t c) { return platform::text::is_unicode_space(c); }
inline bool is_alnum(char32_t c) { return platform::text::is_unicode_alnum(c); }
inline std::string_view trim(std::string_view s) { return platform::text::trim_unicode(s); }
inline std::string lower(std::string_view s) { return platform::text::lower_unicode(s); }
inline std::string lossy(std::string_view bytes) { return platform::text::lossy_utf8(bytes); }
inline std::string lossy(const std::filesystem::path& path) { return platform::text::lossy_utf8(path); }
// The index is taken by reference so that a loop can move through the text with it, while before()
// leaves the caller's index alone.
inline char32_t next(std::string_view s, std::size_t& at) { return platform::text::next_code_point(s, at); }
inline char32_t before(std::string_view s, std::size_t at) { return platform::text::code_point_before(s, at); }
inline std::string_view first_chars(std::string_view s, std::size_t n) {
  return platform::text::first_code_points(s, n);
}
inline std::string_view last_chars(std::string_view s, std::size_t n) { return platform::text::last_code_points(s, n); }
using platform::text::append_utf8;

}  // namespace quillary::api::text
