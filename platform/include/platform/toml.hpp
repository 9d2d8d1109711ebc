// TOML 1.0 documents read into JSON values, with where each top-level key stands.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace platform::toml {

// Lines are 1-based and inclusive, as in the parsed text.
struct KeyRegion {
  std::string key;
  std::size_t key_line = 0;        // where the key is written
  std::size_t value_end_line = 0;  // the last line of its value
};

struct Document {
  // The root table as a JSON object (members sorted). Strings stay strings,
  // integers integers, floats floats (NaN and the infinities null), dates and
  // times their RFC 3339 texts ("2024-05-01", "09:30:00", "2024-05-01T09:30:00.5+02:00",
  // a zero offset as "Z"), arrays lists, tables objects.
  nlohmann::json value;
  // The top-level keys in file order.
  std::vector<KeyRegion> keys;
  // Every value written over more than one line, at any depth (strings, arrays,
  // inline tables), as {first line, last line}. Lines after the first are text of
  // that value, whatever they look like.
  std::vector<std::pair<std::size_t, std::size_t>> multiline_values;
};

// Errors: "line {L} column {C}: {description}".
Result<Document> parse(std::string_view text);

}  // namespace platform::toml
