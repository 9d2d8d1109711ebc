// The maker's web addresses. Each is a setting: an environment variable with
// an http(s) address (scheme and host, no trailing slash) overrides the
// built-in default.
#pragma once

#include <string>

namespace kestrum::endpoints {

// The language-model gateway; TOVU_GATEWAY_URL overrides it.
std::string gateway();

// The maker's website; ORVENDEL_WEBSITE_URL overrides it.
std::string website();

}  // namespace kestrum::endpoints
