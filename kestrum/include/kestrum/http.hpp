// Kestrum's one road to the network: requests handed to the app's HTTP hook.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrum/app.hpp"
#include "platform/rt/task.hpp"

namespace kestrum::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string address;                 // full address, query included
  std::string user_agent;              // "{id}/{version} ({purpose})"
  Headers headers;                     // sent in this order
  std::optional<std::string> body;     // JSON text
  std::chrono::nanoseconds timeout{};  // the whole exchange
  bool post = false;                   // POST, else GET
  // Follow no redirect to another scheme, host or port: such an answer is
  // given as it came.
  bool same_origin = false;

  bool operator==(const Request&) const = default;
};

struct Response {
  std::uint16_t status = 0;
  std::string body;

  bool operator==(const Response&) const = default;
};

using Answer = std::optional<Response>;

// "{id}/{version} ({purpose})"
std::string user_agent(const app::App& app, std::string_view purpose);

// 200 to 299 inclusive.
constexpr bool is_success(std::uint16_t status) { return 200 <= status && status <= 299; }

// Through the app given to app::init; nothing (and no hook called) before it.
platform::rt::Task<Answer> send(std::string address, std::chrono::nanoseconds timeout, std::string purpose,
                                Headers headers, std::optional<std::string> body, bool post);
platform::rt::Task<Answer> get(std::string address, std::chrono::nanoseconds timeout, std::string purpose);
// The body of a success answer, else nothing.
platform::rt::Task<std::optional<std::string>> get_ok(std::string address, std::chrono::nanoseconds timeout,
                                                      std::string purpose);

// The same through an explicit app record (null: nothing is sent).
platform::rt::Task<Answer> send_via(const app::App* app, std::string address, std::chrono::nanoseconds timeout,
                                    std::string purpose, Headers headers, std::optional<std::string> body, bool post,
                                    bool same_origin = false);
platform::rt::Task<std::optional<std::string>> get_ok_via(const app::App* app, std::string address,
                                                          std::chrono::nanoseconds timeout, std::string purpose);

}  // namespace kestrum::http
