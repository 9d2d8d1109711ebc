// The application's tool catalogue, as tools/list gives it to an assistant.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/mcp/server.hpp"
#include "platform/json.hpp"
#include "platform/rt/task.hpp"
#include "state/channel.hpp"

namespace quillary::mcp::tools {

using Json = platform::json::Json;

// Whether a tool may change the site's posts.
enum class Effect { reads, changes };

// One row of the catalogue: a tool is added here and nowhere else.
struct Tool {
  std::string name;
  Json descriptor;  // name, description and inputSchema, as tools/list gives it
  std::function<platform::rt::Task<::kestrum::mcp::Outcome>(Json)> run;
  Effect effect;
};

// The seventeen tools, in catalogue order.
const std::vector<Tool>& catalogue();

// The tool of that exact name (bytes compared, nothing trimmed), or null.
const Tool* find(std::string_view name);

// The seventeen tool descriptors, in catalogue order. The same value on every call.
Json tools();

// The descriptor of one network's queue tool, with copies of the shared schemas.
Json social_tool(state::Channel channel, const Json& project, const Json& lang, const Json& media);

}  // namespace quillary::mcp::tools
