/*
 * Sends requests through the http function that the app record carries. The other helpers all end
 * in send_via, which builds the request; send, get and get_ok use the current record from
 * app::get, while the _via forms take it from the caller.
 */
#include "kestrum/http.hpp"

namespace kestrum::http {

std::string user_agent(const app::App& app, std::string_view purpose) {
  return app.id + "/" + app.version + " (" + std::string(purpose) + ")";
}

// Strings and headers come by value so the coroutine owns them while suspended; app is only a
// pointer and must stay alive until the answer arrives.
platform::rt::Task<Answer> send_via(const app::App* app, std::string address, std::chrono::nanoseconds timeout,
                                    std::string purpose, Headers headers, std::optional<std::string> body, bool post,
                                    bool same_origin) {
  // Without a record or an http function the answer is empty and nothing is sent.
  if (!app || !app->http) co_return std::nullopt;
  Request req{std::move(address), user_agent(*app, purpose), std::move(headers), std::move(body), timeout, post,
              same_origin};
  co_return co_await app->http(std::move(req));
}

platform::rt::Task<std::optional<std::string>> get_ok_via(const app::App* app, std::string address,
                                                          std::chrono::nanoseconds timeout, std::string purpose) {
  Answer answer = co_await send_via(app, std::move(address), timeout, std::move(purpose), {}, std::nullopt, false);
  // No answer and a non-success status both give none, so callers can't tell them apart.
  if (answer && is_success(answer->status)) co_return std::move(answer->body);
  co_return std::nullopt;
}

platform::rt::Task<Answer> send(std::string address, std::chrono::nanoseconds timeout, std::string purpose,
                                Headers headers, std::optional<std::string> body, bool post) {
  // The record is read at the call itself, not when the task is awaited.
  return send_via(app::get(), std::move(address), timeout, std::move(purpose), std::move(headers), std::move(body),
                  post);
}

platform::rt::Task<Answer> get(std::string address, std::chrono::nanoseconds timeout, std::string purpose) {
  return send_via(app::get(), std::move(address), timeout, std::move(purpose), {}, std::nullopt, false);
}

platform::rt::Task<std::optional<std::string>> get_ok(std::string address, std::chrono::nanoseconds timeout,
                                                      std::string purpose) {
  return get_ok_via(app::get(), std::move(address), timeout, std::move(purpose));
}

}  // namespace kestrum::http
