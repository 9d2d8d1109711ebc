// The shared media library's nine assistant tools, served beside an app's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrum/mcp/server.hpp"

namespace kestrum::library::mcp {

using Json = kestrum::mcp::Json;
using Outcome = kestrum::mcp::Outcome;

extern const std::string_view INSTRUCTIONS;

// The nine descriptions, in the library's order.
Json tools();

// Runs the named library tool; nothing for any other name.
std::optional<Outcome> call(std::string_view name, const Json& arguments);

}  // namespace kestrum::library::mcp
