// What the tools ask of the language-model gateway. Messages are built here as
// values; the requests themselves go through the drafting services.
#pragma once

#include <string>
#include <utility>

#include "platform/result.hpp"
#include "platform/rt/task.hpp"
#include "state/channel.hpp"
#include "state/config.hpp"
#include "state/posts.hpp"

namespace quillary::mcp::gateway {

// (system message, user message) for a blog post's body from its title and summary.
std::pair<std::string, std::string> post_messages(const state::ProjectConfig& settings, const std::string& lang,
                                                  const std::string& title, const std::string& summary);

platform::rt::Task<platform::Result<std::string>> post_body(state::ProjectConfig settings, std::string lang,
                                                            std::string title, std::string summary);
platform::rt::Task<platform::Result<state::SocialPosts>> teasers(std::string title, std::string summary,
                                                                 std::string lang, std::string url);
platform::rt::Task<platform::Result<std::string>> social_post(state::Channel channel, state::ProjectConfig settings,
                                                              std::string lang, std::string topic, std::string angle,
                                                              std::string link);

}  // namespace quillary::mcp::gateway
