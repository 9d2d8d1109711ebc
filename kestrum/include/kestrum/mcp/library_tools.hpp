// The shared media library's nine assistant tools, served beside an app's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrum/library/item.hpp"
#include "kestrum/mcp/server.hpp"

namespace kestrum::library::mcp {

using Json = kestrum::mcp::Json;
using Outcome = kestrum::mcp::Outcome;

extern const std::string_view INSTRUCTIONS;

// The nine descriptions, in the library's order.
Json tools();

// Runs the named library tool; nothing for any other name.
std::optional<Outcome> call(std::string_view name, const Json& arguments);

// An item as the tools describe it.
Json brief(const Item& item);
// get_media's work: the summary with its notes and missing files.
Outcome get(const Json& arguments);
// A required text argument, trimmed, or "{} is required".
platform::Result<std::string> required(const Json& arguments, std::string_view name);
// The kind whose name matches the text, ASCII case ignored.
platform::Result<Kind> kind_of(std::string_view text);

}  // namespace kestrum::library::mcp
