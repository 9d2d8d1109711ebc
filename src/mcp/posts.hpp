// The post tools: listing, reading, changing, publishing and scheduling posts.
// Each takes the call's arguments, resolves the site itself and runs to its end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kestrum/mcp/server.hpp"
#include "state/channel.hpp"
#include "state/config.hpp"

namespace quillary::mcp::posts {

using Json = platform::json::Json;
using Outcome = ::kestrum::mcp::Outcome;

Outcome list_posts(const Json& args);
Outcome get_post(const Json& args);
Outcome post_now(const Json& args);
Outcome update_post(const Json& args);
Outcome publish(const Json& args);
Outcome schedule(const Json& args);
Outcome delete_post(const Json& args);  // "delete" is a keyword
Outcome set_date(const Json& args);

// A blog post's public address: its file name and text through the site's template.
std::string post_url(const std::filesystem::path& site, const state::ProjectConfig& settings, std::string_view lang,
                     const std::filesystem::path& post);

// The network's page for writing a new post.
std::string compose_url(state::Channel channel);

// The most characters a post on the network takes.
std::size_t char_limit(state::Channel channel);

}  // namespace quillary::mcp::posts
