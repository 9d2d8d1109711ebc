// What the tools ask of the language-model gateway: the drafting services, given
// the user's model settings and the gateway key, read at each call.
#pragma once

#include <string>

#include "platform/result.hpp"
#include "platform/rt/task.hpp"
#include "state/channel.hpp"
#include "state/config.hpp"
#include "state/posts.hpp"

namespace quillary::mcp::gateway {

// A blog post's Markdown body from its title and summary, unchanged.
platform::rt::Task<platform::Result<std::string>> post_body(state::ProjectConfig settings, std::string lang,
                                                            std::string title, std::string summary);
// A blog post's LinkedIn and X teasers.
platform::rt::Task<platform::Result<state::SocialPosts>> teasers(std::string title, std::string summary,
                                                                 std::string lang, std::string url);
// One network post, its link placed for LinkedIn and X.
platform::rt::Task<platform::Result<std::string>> social_post(state::Channel channel, state::ProjectConfig settings,
                                                              std::string lang, std::string topic, std::string angle,
                                                              std::string link);

}  // namespace quillary::mcp::gateway
