// The places where the maker's language-model gateway runs.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/task.hpp"

namespace kestrum::region {

struct Region {
  std::string_view id;     // stored in the settings and sent to the gateway
  std::string_view flag;   // emoji flag
  std::string_view name;   // English name
  std::string_view label;  // flag, a blank, name

  bool operator==(const Region&) const = default;
};

// The fixed list, in display order: europe, china, usa.
const std::array<Region, 3>& all();

// The row whose id equals `id` trimmed of white space (case counts).
std::optional<Region> find(std::string_view id);

// The ids of the regions the gateway's region list marks unavailable, in its order.
std::vector<std::string> parse_closed(std::string_view text);

// "{gateway}/v1/regions"
std::string regions_address();

// Fetches the gateway's region list through the app's HTTP hook (10 s);
// nothing when that fails or the answer is not a success.
platform::rt::Task<std::optional<std::vector<std::string>>> fetch_closed();

}  // namespace kestrum::region
