// JSON reading and writing over nlohmann-json, in the shapes the program's files use.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace platform::json {

using Json = nlohmann::json;             // members sorted by key
using Ordered = nlohmann::ordered_json;  // members in insertion order

// Two-space indentation, one member per line, no line feed after the last
// brace. Invalid UTF-8 inside strings is replaced by U+FFFD, never thrown.
std::string pretty(const Json& value);
std::string pretty(const Ordered& value);
// No white space; keys of `Json` come out sorted.
std::string compact(const Json& value);
std::string compact(const Ordered& value);

// A member name as one token of a JSON pointer ("~" as "~0", "/" as "~1").
std::string pointer_token(const std::string& key);

template <class J>
struct Parsed {
  J value;
  // JSON pointers ("/a/b") of members that appeared more than once in one
  // object; the last occurrence is the one kept in `value`.
  std::vector<std::string> duplicates;
};

// Parses one JSON document. Errors are nlohmann's message ("syntax error ...").
Result<Parsed<Json>> parse(std::string_view text);
Result<Parsed<Ordered>> parse_ordered(std::string_view text);

// Parses and refuses a document with a duplicate member:
// "duplicate member \"{pointer}\"".
Result<Json> parse_strict(std::string_view text);
Result<Ordered> parse_strict_ordered(std::string_view text);

}  // namespace platform::json
