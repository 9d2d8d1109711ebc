/*
 * Runs the link checker against HTTP servers started on this machine and compares its warnings,
 * and the requests that reached a server, with exact expectations. Each test builds a text around
 * the server's own addresses, runs broken_links to completion with block_on, and turns the issues
 * into plain strings with messages(). The checker leaves local addresses alone by default, so
 * tests that need requests to go out set first_to_local. Several tests share answer(), which picks
 * the response by path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "checks/checks.hpp"
#include "platform/rt/block_on.hpp"
#include "platform/rt/pool.hpp"
#include "support/http_server.hpp"
#include "quillary/build_info.hpp"

namespace {

namespace checks = quillary::checks;
using test_support::HttpRequest;
using test_support::HttpResponse;
using test_support::HttpServer;

// /missing has no branch of its own: it gets the closing 404, and so does /moved-to-missing once
// its redirect is followed.
HttpResponse answer(const HttpRequest& request) {
  if (request.path == "/ok") return HttpResponse::text(200, "fine");
  if (request.path == "/moved") return HttpResponse::redirect(301, "/ok");
  if (request.path == "/moved-to-missing") return HttpResponse::redirect(302, "/missing");
  // Refuses HEAD but serves GET. The first test expects no warning for this address, so a 405 to
  // HEAD alone must not count as a broken link.
  if (request.path == "/no-head") return HttpResponse::text(request.method == "HEAD" ? 405 : 200, "");
  if (request.path == "/hang") return HttpResponse::hang();
  // 599 has no standard reason phrase, so the expected warning ends in the bare number, where a
  // 404 is followed by its text.
  if (request.path == "/teapot") return HttpResponse::text(599, "");
  return HttpResponse::text(404, "not here");
}

// Keeps the order of the issues, so comparing the result also checks the order in which they are
// reported.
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
  // Nothing listens on this port, which gives a failure without any HTTP status.
  std::string refused = "http://127.0.0.1:" + std::to_string(test_support::closed_port()) + "/";
  // Apart from the failing links, the text holds addresses that must leave no trace in the result:
  // a repeated link, an image that redirects to a good page, a relative link, mail and ftp links,
  // and one inside a code fence.
  std::string text = "[a](" + server.url("/ok") + ") and again [a](" + server.url("/ok") + ")\n" + "![img](" +
                     server.url("/moved") + ")\n" + "[b](" + server.url("/missing") + ") [c](" +
                     server.url("/no-head") + ")\n" + "[d](" + server.url("/moved-to-missing") + ") [e](" +
                     server.url("/hang") + ")\n" + "[f](" + refused + ") [g](" + server.url("/teapot") + ")\n" +
                     "[rel](/local/page) [mail](mailto:x@y.z) [ftp](ftp://example.org/f)\n" + "```\n[h](" +
                     server.url("/fenced") + ")\n```\n";
  // Only the hanging address may reach the limit: the others must answer within it on a loaded machine.
  checks::LinkCheckOptions options{.timeout = std::chrono::seconds(5), .first_to_local = true};
  auto issues = platform::rt::block_on(checks::broken_links(text, options));

  std::vector<std::string> expected = {
      server.url("/hang") + " didn't answer.",
      server.url("/missing") + " answers 404 Not Found.",
      server.url("/moved-to-missing") + " answers 404 Not Found.",
      server.url("/teapot") + " answers 599.",
      refused + " couldn't be reached.",
  };
  // The refused address has another port than the server, so its place in the list depends on the
  // port numbers. Issues are expected in sorted order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(messages(issues), expected);

  std::size_t ok_heads = 0, fenced = 0;
  for (const auto& r : server.requests()) {
    // Each comparison adds 0 or 1. Without merging the two links to /ok the count would be 3.
    ok_heads += r.path == "/ok" && r.method == "HEAD";
    fenced += r.path == "/fenced";
    // Checked on each request, so those that follow a redirect or repeat a refused HEAD must carry
    // the header too.
    EXPECT_EQ(r.header("User-Agent"), std::string("Quillary/") + quillary::build::kVersion + " (link check)");
  }
  EXPECT_EQ(ok_heads, 2u) << "once for the link, once after the redirect";
  EXPECT_EQ(fenced, 0u);
}

TEST(BrokenLinks, TrustsOnlyVerifiedCertificates) {
  HttpServer server(answer, {.https = true});
  std::string text = "[a](" + server.url("/ok") + ")";
  // The same text is checked twice. Without the server's CA file its certificate can't be verified
  // and the link counts as unreachable; with the file, the same address gives no issue.
  auto untrusted = platform::rt::block_on(
      checks::broken_links(text, {.timeout = std::chrono::seconds(5), .first_to_local = true}));
  EXPECT_EQ(messages(untrusted), (std::vector<std::string>{server.url("/ok") + " couldn't be reached."}));
  auto trusted = platform::rt::block_on(checks::broken_links(
      text, {.timeout = std::chrono::seconds(5), .ca_file = server.ca_file().string(), .first_to_local = true}));
  // The streamed part is evaluated only when the assertion fails, so index 0 is read only from a
  // list that has an element.
  EXPECT_TRUE(trusted.empty()) << messages(trusted)[0];
}

// first_to_local admits the address written in the text, not any local address a redirect leads
// to. The redirect of /moved stays on the same server and is followed, while one to the port of
// `inside` must be refused.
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
  auto issues = platform::rt::block_on(
      checks::broken_links(text, {.timeout = std::chrono::seconds(5), .first_to_local = true}));
  // /big and /moved are absent from the list: a body of 3 << 20 = 3145728 bytes behind a refused
  // HEAD still counts as a good link.
  EXPECT_EQ(messages(issues), (std::vector<std::string>{server.url("/to-inside") + " couldn't be reached.",
                                                        server.url("/to-localhost") + " couldn't be reached."}));
  // The warnings alone wouldn't prove that no request was sent; the empty list of the second
  // server does.
  EXPECT_TRUE(inside.requests().empty());
}

TEST(BrokenLinks, LinksToThisMachineOrItsNetworkAreNotAsked) {
  HttpServer server(answer);
  const std::string port = std::to_string(server.port());
  // The same loopback address appears as a name, in IPv6 and as one number (127 * 2^24 + 1 =
  // 2130706433), followed by private, link-local and IPv6 unique local addresses.
  const std::vector<std::string> local = {
      server.url("/ok"),
      "http://localhost:" + port + "/ok",
      "http://[::1]:" + port + "/ok",
      "http://2130706433:" + port + "/ok",
      "http://10.0.0.1/admin",
      "http://192.168.1.1/",
      "http://169.254.169.254/latest/",
      "https://[fd00::1]/admin",
  };
  std::string text;
  for (const auto& address : local) text += "[x](" + address + ")\n";
  auto issues = platform::rt::block_on(checks::broken_links(text, {.timeout = std::chrono::seconds(5)}));
  std::vector<std::string> expected;
  // Taking the addresses from outside_addresses gives the expected messages its order and
  // spelling.
  for (const auto& address : checks::outside_addresses(text))
    expected.push_back(address + " not checked: a local address.");
  EXPECT_EQ(messages(issues), expected);
  EXPECT_TRUE(server.requests().empty());
}

// Waits for `done` while other threads work, up to a limit meant for a loaded machine.
bool wait_for(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    // Gives other threads the processor between tries. `done` runs many times, so it must be cheap
    // and free of side effects.
    std::this_thread::yield();
  }
  return true;
}

TEST(BrokenLinks, SlowLinksAreAskedAtOnceAndHoldNoWorkerOfThePool) {
  HttpServer server([](const HttpRequest&) { return HttpResponse::hang(); });
  // At least one link more than the pool has threads: if each waiting link held a thread, the last
  // could never be asked. A pool of 8 gives 24 links, one of 32 gives 33.
  const std::size_t count = std::max<std::size_t>(24, platform::rt::pool_size() + 1);
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "[l](" + server.url("/slow/" + std::to_string(i)) + ")\n";
  std::vector<checks::Issue> issues;
  // block_on holds its caller until the check ends, so it runs in a thread of its own while the
  // test watches the server. `issues` may be read only after the join.
  std::thread checking([&] {
    issues = platform::rt::block_on(
        checks::broken_links(text, {.timeout = std::chrono::seconds(120), .first_to_local = true}));
  });

  // Every link is asked before any answers, and the pool still takes other work meanwhile.
  EXPECT_TRUE(wait_for([&] { return server.requests().size() >= count; })) << server.requests().size();
  // The promise is fulfilled only if the pool finds a thread for the job while the links are still
  // pending.
  std::promise<void> ran;
  auto pool_job = ran.get_future();
  platform::rt::submit_blocking([&ran] { ran.set_value(); });
  EXPECT_EQ(pool_job.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(server.requests().size(), count) << "the links are still waiting";

  // Stopping must come before the join, or the checker would wait out its 120 seconds. It also
  // explains the message: the connections break, so the links are unreachable rather than
  // unanswered.
  server.stop();
  checking.join();
  EXPECT_EQ(issues.size(), count);
  for (const auto& issue : issues) EXPECT_TRUE(issue.message.ends_with(" couldn't be reached.")) << issue.message;
}

TEST(BrokenLinks, NothingToAsk) { EXPECT_TRUE(platform::rt::block_on(checks::broken_links("no links here")).empty()); }

}  // namespace
