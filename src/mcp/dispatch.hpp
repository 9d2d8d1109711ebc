// The application's tool dispatcher and the tools that may wait on the network.
#pragma once

#include <string>

#include "kestrum/mcp/server.hpp"
#include "platform/rt/task.hpp"
#include "state/channel.hpp"

namespace quillary::mcp {

using Json = platform::json::Json;
using Outcome = ::kestrum::mcp::Outcome;

// Runs the tool of that exact name; "no tool {}" for any other name.
platform::rt::Task<Outcome> run(std::string name, Json args);

namespace posts {
platform::rt::Task<Outcome> queue_post(Json args);
platform::rt::Task<Outcome> set_social(Json args);
platform::rt::Task<Outcome> queue_social(Json args, state::Channel channel);
platform::rt::Task<Outcome> crosspost(Json args);
}  // namespace posts

namespace repurpose {
platform::rt::Task<Outcome> repurpose(Json args);
}  // namespace repurpose

}  // namespace quillary::mcp
