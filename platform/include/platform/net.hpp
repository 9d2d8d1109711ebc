// The one HTTP client of the program: every outgoing request goes through `send` or `send_all`.
// Each call uses a fresh libcurl handle (nothing is shared between calls), the
// system's certificates with peer and host always verified, and the proxy from
// the environment (http_proxy, https_proxy, NO_PROXY).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "platform/rt/task.hpp"

namespace platform::net {

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

struct LowSpeed {
  long bytes_per_second = 1;        // slower than this...
  std::chrono::seconds period{30};  // ...for this long aborts the transfer
};

struct Request {
  std::string method = "GET";  // GET, POST, PUT, PATCH, DELETE, HEAD, ...
  std::string url;
  Headers headers;  // sent in this order, names and values unchanged
  std::optional<std::string> body;
  // Limit of the whole exchange, redirects and the reading of the body included.
  std::chrono::milliseconds timeout{30'000};
  std::optional<std::chrono::milliseconds> connect_timeout;
  std::optional<LowSpeed> low_speed;
  // 0 follows no redirect: a 3xx answer is returned as it is.
  int max_redirects = 0;
  // Whether a redirect may lead to another origin (scheme, host, port). When it
  // does, Authorization, Cookie, Proxy-Authorization and every header named in
  // `secret_headers` are dropped from the redirected request.
  bool redirect_across_origins = false;
  std::vector<std::string> secret_headers;
  // A PEM file of extra certificate authorities, trusted besides the system's.
  std::string ca_file;
  // Larger bodies fail the request rather than fill memory.
  std::size_t max_body = std::size_t{64} << 20;
  // Instead, keep the answer with its body cut at `max_body`.
  bool cut_body = false;
  // Whether a redirect to another origin may lead to a loopback, private or
  // link-local address. When not, such a redirect fails the request: the host
  // of the address is checked and, without a proxy, the address connected to.
  bool redirect_to_local = true;
  // Whether the first address may be a loopback, private or link-local one. When not, such an address fails
  // the request before anything is sent, checked as for redirects above.
  bool first_to_local = true;

  bool operator==(const Request&) const = default;
};

struct Response {
  long status = 0;
  Headers headers;   // of the last answer, in order, names as sent
  std::string body;  // raw bytes
  std::string url;   // the address that gave this answer, after redirects

  // The first header of that name (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
  // The charset parameter of Content-Type, empty when none.
  std::string charset() const;
  // The body decoded by its declared charset into UTF-8 (UTF-8 when none is
  // declared or the declared one is unknown; invalid UTF-8 becomes U+FFFD).
  // Fails when the body does not decode in a known charset.
  Result<std::string> text() const;
};

// Performs one request. Transport failures (bad address or header, refused
// connection, name resolution, TLS, time limit, a body over `max_body`) are
// errors whose cause is curl's own text; any HTTP status is a Response.
Result<Response> send(const Request& request);

// The cause of the error when a request with `first_to_local` off names a local address.
inline constexpr std::string_view kLocalAddress = "the address is a local one";

// May follow the outcome of the request at `index` with another request in its place (run at once, on the
// sending thread); nothing ends it there.
using FollowUp =
    std::function<std::optional<Request>(std::size_t index, const Request& request, const Result<Response>& outcome)>;

// Performs every request at once on libcurl's multi interface, from a thread of the call's own that waits on
// all their connections together, so no worker of the pool waits on the network. Each request keeps its own
// time limit, redirects and address rules, as with `send`; the outcomes come back in the requests' order.
rt::Task<std::vector<Result<Response>>> send_all(std::vector<Request> requests, FollowUp then = {});

// Scheme, host and port of an absolute URL ("https://example.org:443"); empty
// when it does not parse. Default ports are made explicit so origins compare.
std::string origin(std::string_view url);

// `location` resolved against `base`; empty when either does not parse.
std::string resolve(std::string_view base, std::string_view location);

// The standard reason phrase of an HTTP status ("Not Found"), empty when unknown.
std::string_view reason_phrase(long status);

}  // namespace platform::net
