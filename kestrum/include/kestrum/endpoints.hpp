// The maker's web addresses. Each is a setting: an environment variable with
// an http(s) address (scheme and host, no trailing slash) overrides the
// built-in default.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrum::endpoints {

// The variables that override the maker's addresses. A .env file never sets them.
inline const std::vector<std::string_view> kOverrideVariables = {"TOVU_GATEWAY_URL", "ORVENDEL_WEBSITE_URL",
                                                                 "ORVENDEL_UPDATE_URL"};

// Whether an override may stand in for a built-in address: https, or plain
// http only to a loopback host (127.0.0.0/8, ::1, localhost).
bool acceptable_override(std::string_view address);

// The language-model gateway; TOVU_GATEWAY_URL overrides it.
std::string gateway();

// The maker's website; ORVENDEL_WEBSITE_URL overrides it.
std::string website();

}  // namespace kestrum::endpoints
