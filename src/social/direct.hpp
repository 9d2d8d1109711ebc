// Posting a teaser straight to Bluesky or Mastodon.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "crosspost/endpoints.hpp"
#include "platform/json.hpp"
#include "platform/net.hpp"
#include "platform/result.hpp"
#include "platform/rt/task.hpp"
#include "state/accounts.hpp"

namespace quillary::social {

enum class Network { Bluesky, Mastodon };

// "Bluesky", "Mastodon".
std::string_view name(Network network);
// The longest teaser in characters: 300, 500.
size_t longest_teaser(Network network);

struct PostOptions {
  crosspost::Endpoints endpoints = crosspost::default_endpoints();
  std::string ca_file;                        // extra trusted authorities (tests)
  std::chrono::milliseconds timeout{30'000};  // per request
  // The record's "createdAt"; the current UTC time when empty.
  std::string created_at;
};

// Posts the teaser; the new post's public address, or an error.
platform::rt::Task<platform::Result<std::string>> post(Network network, crosspost::Accounts accounts,
                                                       std::string teaser, PostOptions options = {});

// The answer's body as JSON: a status outside 200-299 fails with "{status}: {first 300 characters}".
platform::rt::Task<platform::Result<platform::json::Json>> json_of(platform::net::Response response);

// One Bluesky link facet per web address in the text, with byte offsets; members sorted.
platform::json::Json link_facets(std::string_view text);

// The Bluesky service to use: the account's, trimmed and without trailing "/",
// or the default service.
std::string bluesky_service(const crosspost::Accounts& accounts,
                            const crosspost::Endpoints& endpoints = crosspost::default_endpoints());

// The Mastodon server address: trimmed, trailing "/" dropped, "https://" added
// unless it starts with "http://" or "https://".
std::string mastodon_base(const crosspost::Accounts& accounts);

// The current UTC time as "2024-05-01T09:30:00.000Z".
std::string utc_now_millis();

}  // namespace quillary::social
