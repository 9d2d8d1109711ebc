// Pieces of the network queue tools that decide: the topic and the advice notes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "api/generate_links.hpp"
#include "state/channel.hpp"

namespace quillary::mcp::posts {

// A post's topic when none is given: the first non-blank line without its "#"
// marks, cut to about 60 characters.
using api::generate::topic_of;

// The notes on length, hashtags and missing media for a body on the network.
std::vector<std::string> social_notes(state::Channel channel, std::string_view body, std::size_t media_count);

}  // namespace quillary::mcp::posts
