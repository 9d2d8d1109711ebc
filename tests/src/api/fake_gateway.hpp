// A language-model gateway on 127.0.0.1 that answers chat completions from a
// script and records every request, with the environment pointed at it.
#pragma once

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.hpp"
#include "support/http_server.hpp"
#include "support/scoped_env.hpp"

namespace test_support {

// A 200 answer whose first choice's content is `content`.
inline HttpResponse chat_answer(const std::string& content) {
  platform::json::Json body = {{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}};
  return HttpResponse::json(200, body.dump());
}

class FakeGateway {
 public:
  // `answer` gets each request's user text and its whole request.
  using Script = std::function<HttpResponse(const std::string& user, const HttpRequest&)>;

  explicit FakeGateway(Script script)
      : server_([script = std::move(script)](const HttpRequest& request) {
          return script(user_text(request.body), request);
        }),
        url_("TOVU_GATEWAY_URL", base_of(server_.url("/"))),
        key_("TOVU_API_KEY", std::string("test-key")),
        no_proxy_("NO_PROXY", std::string("127.0.0.1,localhost")),
        no_proxy_lower_("no_proxy", std::string("127.0.0.1,localhost")) {}

  std::vector<HttpRequest> requests() const { return server_.requests(); }
  HttpServer& server() { return server_; }

  // The "user" message of a recorded chat request; empty when it has none.
  static std::string user_text(const std::string& body) {
    auto parsed = platform::json::parse(body);
    if (!parsed) return {};
    try {
      return parsed->value.at("messages").at(1).at("content").get<std::string>();
    } catch (...) {
      return {};
    }
  }
  static std::string system_text(const std::string& body) {
    auto parsed = platform::json::parse(body);
    if (!parsed) return {};
    try {
      return parsed->value.at("messages").at(0).at("content").get<std::string>();
    } catch (...) {
      return {};
    }
  }

 private:
  static std::string base_of(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
  }

  HttpServer server_;
  ScopedEnv url_;
  ScopedEnv key_;
  ScopedEnv no_proxy_;
  ScopedEnv no_proxy_lower_;
};

}  // namespace test_support
