// Pieces of the network queue tools that decide: the topic and the advice notes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "state/channel.hpp"

namespace quillary::mcp::posts {

// The first non-blank line without leading "#" marks, cut to 60 characters with "…".
std::string topic_of(std::string_view body);

// The notes on length, hashtags and missing media for a body on the network.
std::vector<std::string> social_notes(state::Channel channel, std::string_view body, std::size_t media_count);

}  // namespace quillary::mcp::posts
