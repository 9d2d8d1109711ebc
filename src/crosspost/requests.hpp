// The requests to the four blog platforms, built as values, and the reading of
// their answers into the copy each platform reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crosspost/article.hpp"
#include "crosspost/endpoints.hpp"
#include "crosspost/http.hpp"
#include "crosspost/record.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"
#include "platform/rt/task.hpp"
#include "state/accounts.hpp"

namespace quillary::crosspost {

struct Request {
  std::string method;  // "POST", "PUT" or "GET"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  platform::json::Json json;  // the body; not sent with "GET"

  bool operator==(const Request&) const = default;
};

// Sends one request through the flow's client: the answer's JSON, or the error
// "{url} couldn't be reached", "{status}: {text}" or "the answer wasn't JSON".
platform::rt::Task<platform::Result<platform::json::Json>> send(Client client, Request request);
// The same without a runtime (runs on the calling thread).
platform::Result<platform::json::Json> send_now(const Client& client, const Request& request);

// At most four devto tags: lower-cased ASCII letters and digits, adjacent repeats dropped.
std::vector<std::string> devto_tags(const std::vector<std::string>& tags);
// Lower-case words of letters and digits joined by "-".
std::string slug(std::string_view text);

Request devto_request(const Accounts& accounts, const Article& article, const std::optional<Copy>& existing,
                      const Endpoints& endpoints = default_endpoints());
Request hashnode_request(const Accounts& accounts, const Article& article, const std::optional<Copy>& existing,
                         const Endpoints& endpoints = default_endpoints());
Request wordpress_request(const Accounts& accounts, const Article& article, const std::optional<Copy>& existing);

// A signed HS256 token for Ghost's Admin interface, valid 300 seconds from `issued_at`.
platform::Result<std::string> ghost_token(std::string_view key, std::int64_t issued_at);
// A copy to update, with the "updated_at" Ghost last gave for it.
struct GhostExisting {
  Copy copy;
  std::string updated_at;
  // The copy's "status" on Ghost; an update sent as a draft keeps it.
  std::optional<std::string> status;
};
platform::Result<Request> ghost_request(const Accounts& accounts, const Article& article,
                                        const std::optional<GhostExisting>& existing, std::int64_t issued_at);
// The fetch of a recorded Ghost post, to learn its "updated_at".
platform::Result<Request> ghost_fetch_request(const Accounts& accounts, const Copy& copy, std::int64_t issued_at);
// "updated_at" of the first post of a Ghost answer, when it is a text.
std::optional<std::string> ghost_updated_at(const platform::json::Json& answer);
// "status" of the first post of a Ghost answer, when it is a text.
std::optional<std::string> ghost_status(const platform::json::Json& answer);
// Ghost's excerpt limit: at most 300 characters, cut at a word with "…".
std::string ghost_excerpt(std::string_view description);

// The same WordPress request sent to "{site}/?rest_route=/wp/v2/posts…", the address
// that works under every permalink setting.
Request wordpress_rest_route(const Accounts& accounts, const Request& pretty);
// Sends `pretty`; when what comes back is not JSON (a site with "Plain" permalinks
// answers the REST path with its home page), sends `fallback` once instead.
platform::rt::Task<platform::Result<platform::json::Json>> send_or_fallback(Client client, Request pretty,
                                                                            Request fallback);

// The copy each platform's answer reports.
platform::Result<Copy> devto_copy(const platform::json::Json& answer, const Endpoints& endpoints = default_endpoints());
platform::Result<Copy> hashnode_copy(const platform::json::Json& answer,
                                     const Endpoints& endpoints = default_endpoints());
platform::Result<Copy> wordpress_copy(const platform::json::Json& answer);
platform::Result<Copy> ghost_copy(const platform::json::Json& answer);

// The site address of a WordPress or Ghost account: trimmed, trailing "/" dropped,
// "https://" added when it names no scheme.
std::string site_address(std::string_view stored);

}  // namespace quillary::crosspost
