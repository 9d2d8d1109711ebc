// UTF-8 text helpers the assistant tools share: Unicode white space, scalar counts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrum::mcp::text {

// Whether the code point has the Unicode White_Space property.
bool is_space(char32_t cp);

// The text without Unicode white space at either end. Invalid UTF-8 is kept as it is.
std::string_view trim(std::string_view text);

// The text without Unicode white space at its start.
std::string_view trim_start(std::string_view text);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string repair(std::string_view text);

// Unicode scalar values in valid UTF-8; an invalid byte counts as one.
std::size_t chars(std::string_view text);

// Runs of characters that are not Unicode white space.
std::size_t words(std::string_view text);

// The text as a JSON string literal: double quotes, backslash, double quote and
// control characters escaped.
std::string quoted(std::string_view text);

}  // namespace kestrum::mcp::text
