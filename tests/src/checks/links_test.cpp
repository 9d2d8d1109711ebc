#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/checks.hpp"
#include "platform/rt/block_on.hpp"
#include "support/http_server.hpp"
#include "quillary/build_info.hpp"

namespace {

namespace checks = quillary::checks;
using test_support::HttpRequest;
using test_support::HttpResponse;
using test_support::HttpServer;

HttpResponse answer(const HttpRequest& request) {
  if (request.path == "/ok") return HttpResponse::text(200, "fine");
  if (request.path == "/moved") return HttpResponse::redirect(301, "/ok");
  if (request.path == "/moved-to-missing") return HttpResponse::redirect(302, "/missing");
  if (request.path == "/no-head") return HttpResponse::text(request.method == "HEAD" ? 405 : 200, "");
  if (request.path == "/hang") return HttpResponse::hang();
  if (request.path == "/teapot") return HttpResponse::text(599, "");
  return HttpResponse::text(404, "not here");
}

std::vector<std::string> messages(const std::vector<checks::Issue>& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) {
    EXPECT_EQ(issue.level, checks::Level::warning);
    out.push_back(issue.message);
  }
  return out;
}

TEST(BrokenLinks, AsksEachAddressOnceAndNamesTheOnesThatFail) {
  HttpServer server(answer);
  std::string refused = "http://127.0.0.1:" + std::to_string(test_support::closed_port()) + "/";
  std::string text = "[a](" + server.url("/ok") + ") and again [a](" + server.url("/ok") + ")\n" + "![img](" +
                     server.url("/moved") + ")\n" + "[b](" + server.url("/missing") + ") [c](" +
                     server.url("/no-head") + ")\n" + "[d](" + server.url("/moved-to-missing") + ") [e](" +
                     server.url("/hang") + ")\n" + "[f](" + refused + ") [g](" + server.url("/teapot") + ")\n" +
                     "[rel](/local/page) [mail](mailto:x@y.z) [ftp](ftp://example.org/f)\n" + "```\n[h](" +
                     server.url("/fenced") + ")\n```\n";
  // Only the hanging address may reach the limit: the others must answer within it on a loaded machine.
  checks::LinkCheckOptions options{.timeout = std::chrono::seconds(5)};
  auto issues = platform::rt::block_on(checks::broken_links(text, options));

  std::vector<std::string> expected = {
      server.url("/hang") + " didn't answer.",
      server.url("/missing") + " answers 404 Not Found.",
      server.url("/moved-to-missing") + " answers 404 Not Found.",
      server.url("/teapot") + " answers 599.",
      refused + " couldn't be reached.",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(messages(issues), expected);

  std::size_t ok_heads = 0, fenced = 0;
  for (const auto& r : server.requests()) {
    ok_heads += r.path == "/ok" && r.method == "HEAD";
    fenced += r.path == "/fenced";
    EXPECT_EQ(r.header("User-Agent"), std::string("Quillary/") + quillary::build::kVersion + " (link check)");
  }
  EXPECT_EQ(ok_heads, 2u) << "once for the link, once after the redirect";
  EXPECT_EQ(fenced, 0u);
}

TEST(BrokenLinks, TrustsOnlyVerifiedCertificates) {
  HttpServer server(answer, {.https = true});
  std::string text = "[a](" + server.url("/ok") + ")";
  auto untrusted = platform::rt::block_on(checks::broken_links(text, {.timeout = std::chrono::seconds(5)}));
  EXPECT_EQ(messages(untrusted), (std::vector<std::string>{server.url("/ok") + " couldn't be reached."}));
  auto trusted = platform::rt::block_on(
      checks::broken_links(text, {.timeout = std::chrono::seconds(5), .ca_file = server.ca_file().string()}));
  EXPECT_TRUE(trusted.empty()) << messages(trusted)[0];
}

TEST(BrokenLinks, FollowsNoRedirectIntoTheLocalNetworkAndReadsLittleOfABody) {
  HttpServer inside([](const HttpRequest&) { return HttpResponse::text(200, "router admin"); });
  HttpServer server([&](const HttpRequest& request) {
    if (request.path == "/to-inside") return HttpResponse::redirect(302, inside.url("/admin"));
    if (request.path == "/to-localhost")
      return HttpResponse::redirect(302, "http://localhost:" + std::to_string(inside.port()) + "/admin");
    // No HEAD, and a page far larger than the check reads.
    if (request.path == "/big")
      return HttpResponse::text(request.method == "HEAD" ? 405 : 200, std::string(3 << 20, 'p'));
    return answer(request);
  });
  std::string text = "[a](" + server.url("/to-inside") + ") [b](" + server.url("/to-localhost") + ") [c](" +
                     server.url("/big") + ") [d](" + server.url("/moved") + ")";
  auto issues = platform::rt::block_on(checks::broken_links(text, {.timeout = std::chrono::seconds(5)}));
  EXPECT_EQ(messages(issues), (std::vector<std::string>{server.url("/to-inside") + " couldn't be reached.",
                                                        server.url("/to-localhost") + " couldn't be reached."}));
  EXPECT_TRUE(inside.requests().empty());
}

TEST(BrokenLinks, NothingToAsk) { EXPECT_TRUE(platform::rt::block_on(checks::broken_links("no links here")).empty()); }

}  // namespace
