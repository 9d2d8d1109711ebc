// Text helpers the assistant tools share beyond platform/text.hpp: word counts and JSON quoting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrum::mcp::text {

// Runs of characters that are not Unicode white space.
std::size_t words(std::string_view text);

// The text as a JSON string literal: double quotes, backslash, double quote and
// control characters escaped.
std::string quoted(std::string_view text);

}  // namespace kestrum::mcp::text
