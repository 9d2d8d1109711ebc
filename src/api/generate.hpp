// Chat completions at the language-model gateway, and the prompts that draft
// blog bodies, teasers and network posts through it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net.hpp"
#include "platform/result.hpp"
#include "platform/rt/task.hpp"
#include "state/app_config.hpp"
#include "state/channel.hpp"
#include "state/config.hpp"
#include "state/posts.hpp"

namespace quillary::api::generate {

// Where and how long: the gateway's base address (its host, as the region list
// uses it, followed by "/v1") and the two time limits of a call.
struct Gateway {
  std::string base;
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds timeout{std::chrono::minutes(15)};

  bool operator==(const Gateway&) const = default;
};

// The settings: kestrum's gateway address; QUILLARY_GATEWAY_CONNECT_SECONDS and
// QUILLARY_GATEWAY_TIMEOUT_SECONDS (positive whole seconds) override the limits.
Gateway gateway();

// The secret store's item that holds the gateway key.
inline constexpr std::string_view kKeyName = "tovu_api_key";
// The gateway key: TOVU_API_KEY from the environment (a loaded .env counts),
// else the secret store the account secrets use, else its user-only fallback
// file; empty when none holds one.
std::string gateway_key();

// The region's label for messages ("🇪🇺 Europe"), "tovu" for an unknown region.
std::string region_label(std::string_view region);

// The chat-completion request (a value; `call` sends it).
platform::net::Request chat_request(const Gateway& gateway, const state::LlmProvider& provider, std::string_view key,
                                    std::string_view system, std::string_view user);
// The reply text from the gateway's answer (or the transport failure).
platform::Result<std::string> read_reply(std::string_view label,
                                         const platform::Result<platform::net::Response>& answer);

// One chat completion: the model's reply text, unchanged.
// Reads the gateway settings at each call; the other form takes them.
platform::rt::Task<platform::Result<std::string>> call(state::LlmProvider provider, std::string key, std::string system,
                                                       std::string user);
platform::rt::Task<platform::Result<std::string>> call(Gateway gateway, state::LlmProvider provider, std::string key,
                                                       std::string system, std::string user);

// "Write entirely in {language}."
std::string write_in(std::string_view lang);
// The user text of a network post.
std::string social_prompt(state::Channel channel, std::string_view topic, std::string_view angle,
                          std::string_view link);
// The system text of a network post.
std::string social_system(const state::ProjectConfig& settings, state::Channel channel, std::string_view lang);

// Reads the teasers' reply: an object with the texts `linkedin` and `twitter`,
// possibly inside a code fence.
platform::Result<state::SocialPosts> read_social_posts(std::string_view reply);

// A blog post's Markdown body.
platform::rt::Task<platform::Result<std::string>> generate_post(state::LlmProvider provider, std::string key,
                                                                state::ProjectConfig settings, std::string lang,
                                                                std::string title, std::string summary);
// A blog post's two teasers.
platform::rt::Task<platform::Result<state::SocialPosts>> generate_social_posts(state::LlmProvider provider,
                                                                               std::string key, std::string lang,
                                                                               std::string title, std::string summary,
                                                                               std::string url);
// One network post, its link placed for LinkedIn and X.
platform::rt::Task<platform::Result<std::string>> generate_social_post(state::LlmProvider provider, std::string key,
                                                                       state::ProjectConfig settings,
                                                                       state::Channel channel, std::string lang,
                                                                       std::string topic, std::string angle,
                                                                       std::string link);

}  // namespace quillary::api::generate
