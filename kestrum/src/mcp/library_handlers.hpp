// The media library tools' handlers, each run by its row of the catalogue.
#pragma once

#include "kestrum/mcp/library_tools.hpp"

namespace kestrum::library::mcp::handlers {

Outcome list(const Json& args);
Outcome calendar(const Json& args);
Outcome plan_media(const Json& args);
Outcome fulfil_plan(const Json& args);
Outcome set_media_status(const Json& args);
Outcome set_media_tags(const Json& args);
Outcome set_media_notes(const Json& args);
Outcome add_media(const Json& args);

}  // namespace kestrum::library::mcp::handlers
