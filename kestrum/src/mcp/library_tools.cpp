// Running the media library's assistant tools.
#include "kestrum/mcp/library_tools.hpp"

#include <array>

namespace kestrum::library::mcp {

namespace {

constexpr std::array<std::string_view, 9> NAMES = {"list_media",       "get_media",      "calendar",
                                                   "plan_media",       "fulfil_plan",    "set_media_status",
                                                   "set_media_tags",   "set_media_notes", "add_media"};

}  // namespace

std::optional<Outcome> call(std::string_view name, const Json&) {
  for (auto known : NAMES)
    if (known == name) return Outcome(platform::fail("the media library isn't available yet"));
  return std::nullopt;
}

}  // namespace kestrum::library::mcp
