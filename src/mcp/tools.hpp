// The application's tool catalogue, as tools/list gives it to an assistant.
#pragma once

#include "platform/json.hpp"
#include "state/channel.hpp"

namespace quillary::mcp::tools {

using Json = platform::json::Json;

// The seventeen tool descriptors, in catalogue order. The same value on every call.
Json tools();

// The descriptor of one network's queue tool, with copies of the shared schemas.
Json social_tool(state::Channel channel, const Json& project, const Json& lang, const Json& media);

}  // namespace quillary::mcp::tools
