// The application's assistant server: its record, its handler and the task that serves.
#pragma once

#include "kestrum/mcp/server.hpp"
#include "platform/rt/task.hpp"

namespace quillary::mcp {

// The one server record of the program.
const ::kestrum::mcp::Server& server();

// Runs a tool; after a tool that may have changed the site's posts, brings the
// media library in line with them before the answer goes out.
platform::rt::Task<::kestrum::mcp::Outcome> call(::kestrum::mcp::Call call);

// Serves standard input and output until the input ends.
platform::rt::Task<void> serve();

}  // namespace quillary::mcp
