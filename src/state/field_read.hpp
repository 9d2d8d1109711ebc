// Reading one front-matter value as a text, a list of texts or a yes/no value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"

namespace quillary::state::field {

using Fields = platform::json::Json;

std::optional<std::string> text(const Fields& fields, std::string_view key);
std::vector<std::string> list(const Fields& fields, std::string_view key);
std::optional<bool> flag(const Fields& fields, std::string_view key);

}  // namespace quillary::state::field
