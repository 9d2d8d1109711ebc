// An app record whose HTTP hook is a real client trusting the test server's CA,
// for talking to a fake of the maker's website on 127.0.0.1.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "kestrum/app.hpp"
#include "kestrum/http.hpp"
#include "platform/net.hpp"
#include "platform/rt/pool.hpp"
#include "support/scoped_env.hpp"

namespace fake_site {

inline platform::rt::Task<kestrum::http::Answer> send(kestrum::http::Request r, std::string ca_file) {
  auto work = [r = std::move(r), ca_file = std::move(ca_file)]() -> kestrum::http::Answer {
    platform::net::Request req;
    req.method = r.post ? "POST" : "GET";
    req.url = r.address;
    req.headers.push_back({"User-Agent", r.user_agent});
    req.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(r.timeout);
    req.ca_file = ca_file;
    // Redirects as the program's own hook follows them.
    req.max_redirects = 10;
    req.redirect_across_origins = !r.same_origin;
    auto res = platform::net::send(req);
    if (!res.ok()) return std::nullopt;
    return kestrum::http::Response{static_cast<std::uint16_t>(res->status), res->body};
  };
  auto answer = co_await platform::rt::blocking(std::move(work));
  co_return answer;
}

inline kestrum::app::App app(std::string ca_file = {}, std::string version = "0.1.61") {
  kestrum::app::App a{
      .id = "quillary", .name = "Quillary", .version = std::move(version), .data_key = "scrivanto", .http = {}};
  a.http = [ca_file](kestrum::http::Request r) { return send(std::move(r), ca_file); };
  return a;
}

using Env = test_support::ScopedEnv;

}  // namespace fake_site
