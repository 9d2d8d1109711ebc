#include "kestrum/hook.hpp"

#include "platform/rt/pool.hpp"
#include "quillary/build_info.hpp"

namespace quillary::kestrum {

namespace {
// A default client follows a few redirects; secrets are dropped across origins.
constexpr int kRedirects = 10;
}  // namespace

::kestrum::app::App app_record() {
  return {.id = "quillary", .name = "Quillary", .version = build::kVersion, .data_key = "scrivanto", .http = &http};
}

platform::net::Request to_net(const ::kestrum::http::Request& request) {
  platform::net::Request out;
  out.method = request.post ? "POST" : "GET";
  out.url = request.address;
  out.headers.push_back({"User-Agent", request.user_agent});
  for (const auto& [name, value] : request.headers) out.headers.push_back({name, value});
  if (request.body) {
    out.headers.push_back({"Content-Type", "application/json"});
    out.body = request.body;
  }
  // Rounded up: a limit below a millisecond must still be a limit, not none.
  out.timeout = std::chrono::ceil<std::chrono::milliseconds>(request.timeout);
  out.max_redirects = kRedirects;
  out.redirect_across_origins = !request.same_origin;
  return out;
}

std::optional<::kestrum::http::Response> perform(const ::kestrum::http::Request& request) {
  auto answer = platform::net::send(to_net(request));
  if (!answer.ok()) return std::nullopt;
  auto text = answer->text();
  if (!text.ok()) return std::nullopt;
  return ::kestrum::http::Response{static_cast<std::uint16_t>(answer->status), std::move(*text)};
}

platform::rt::Task<std::optional<::kestrum::http::Response>> http(::kestrum::http::Request request) {
  // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
  auto work = platform::rt::blocking([request = std::move(request)] { return perform(request); });
  auto answer = co_await std::move(work);
  co_return answer;
}

}  // namespace quillary::kestrum
