// The project tool: a site's settings, its post counts and the user's other sites.
#pragma once

#include "kestrum/mcp/server.hpp"
#include "state/config.hpp"

namespace quillary::mcp {

::kestrum::mcp::Outcome project_info(const platform::json::Json& args);

// The display name of a site layout ("Hugo", "Markdown folder", ...).
const char* framework_label(state::Preset preset);

}  // namespace quillary::mcp
