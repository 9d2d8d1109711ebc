/*
 * Passes the tools' drafting requests on to api::generate, adding the provider from the
 * application's settings and the gateway key. Each function makes the service's task, awaits it
 * and returns its result as it came, errors included. Nothing is kept between calls, so a changed
 * provider takes effect with the next request.
 */
#include "mcp/gateway.hpp"

#include "api/generate.hpp"
#include "state/app_config.hpp"

namespace quillary::mcp::gateway {

using platform::rt::Task;

Task<platform::Result<std::string>> post_body(state::ProjectConfig settings, std::string lang, std::string title,
                                              std::string summary) {
  // The parameters are held by value in this coroutine and aren't used again, so they are moved
  // into the service's task.
  auto writing = api::generate::generate_post(state::AppConfig::load().provider, api::generate::gateway_key(),
                                              std::move(settings), std::move(lang), std::move(title),
                                              std::move(summary));
  co_return co_await std::move(writing);
}

Task<platform::Result<state::SocialPosts>> teasers(std::string title, std::string summary, std::string lang,
                                                   std::string url) {
  auto writing = api::generate::generate_social_posts(state::AppConfig::load().provider, api::generate::gateway_key(),
                                                      std::move(lang), std::move(title), std::move(summary),
                                                      std::move(url));
  co_return co_await std::move(writing);
}

Task<platform::Result<std::string>> social_post(state::Channel channel, state::ProjectConfig settings, std::string lang,
                                                std::string topic, std::string angle, std::string link) {
  // The argument order differs from this function's own: the service takes the settings before the
  // channel.
  auto writing = api::generate::generate_social_post(state::AppConfig::load().provider, api::generate::gateway_key(),
                                                     std::move(settings), channel, std::move(lang), std::move(topic),
                                                     std::move(angle), std::move(link));
  co_return co_await std::move(writing);
}

}  // namespace quillary::mcp::gateway
