// Unicode text helpers shared by the writers and the checks (UTF-8 in, UTF-8 out).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillary::api::text {

// Code points of valid UTF-8; each invalid byte counts as one.
std::size_t chars(std::string_view s);
// The Unicode White_Space property.
bool is_space(char32_t c);
// Unicode letters and numbers.
bool is_alnum(char32_t c);
// White space removed at both ends.
std::string_view trim(std::string_view s);
// Full Unicode lower-casing; invalid UTF-8 is replaced first.
std::string lower(std::string_view s);
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy(std::string_view bytes);
std::string lossy(const std::filesystem::path& path);
// The code point that starts at `at` (advancing it), or the one ending just before `at`.
char32_t next(std::string_view s, std::size_t& at);
char32_t before(std::string_view s, std::size_t at);
// The first `n` and the last `n` code points.
std::string_view first_chars(std::string_view s, std::size_t n);
std::string_view last_chars(std::string_view s, std::size_t n);
void append_utf8(std::string& out, char32_t c);

}  // namespace quillary::api::text
