// Unicode white space (the White_Space property) over UTF-8 text.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrum::text {

bool is_white_space(char32_t c);

// The code point at `at` and its length in bytes; a byte that does not start
// a valid sequence counts as one code point of its own (never white space).
char32_t decode(std::string_view s, std::size_t at, std::size_t& length);

// `s` without white space at either end.
std::string_view trim(std::string_view s);

}  // namespace kestrum::text
