/*
 * Exercises the HTTP function and the app record of quillary::kestrum against small servers run by
 * the tests. ask() waits for one request, built on get(), and returns its response, or none when
 * there was no usable answer. An error status still counts as an answer, while refused, dropped,
 * late and malformed requests do not. The header test uses WireServer, which keeps the raw
 * requests, and the others that need a server use HttpServer with a handler that makes the
 * answers.
 */
#include "kestrum/hook.hpp"

#include <gtest/gtest.h>

#include "platform/rt/block_on.hpp"
#include "support/http_server.hpp"
#include "support/wire_server.hpp"
#include "quillary/build_info.hpp"

namespace {

using namespace std::chrono_literals;
using ::kestrum::http::Request;
using test_support::HttpRequest;
using test_support::HttpResponse;
using test_support::HttpServer;

std::optional<::kestrum::http::Response> ask(Request r) {
  // Blocks until the asynchronous call is done, so the tests can run as plain sequences.
  return platform::rt::block_on(quillary::kestrum::http(std::move(r)));
}

Request get(std::string url) {
  Request r;
  r.address = std::move(url);
  r.user_agent = "quillary/0.1.61 (test)";
  r.timeout = 5s;
  return r;
}

TEST(KestrumHook, AnyStatusIsAnAnswerWithTheErrorPage) {
  HttpServer server([](const HttpRequest& req) {
    if (req.path == "/404") return HttpResponse::text(404, "not found page");
    if (req.path == "/500") return HttpResponse::text(500, "server error page");
    if (req.path == "/latin1") {
      HttpResponse r = HttpResponse::text(200, "caf\xe9");
      r.content_type = "text/plain; charset=iso-8859-1";
      return r;
    }
    if (req.path == "/moved") return HttpResponse::redirect(302, "/204");
    // The fallback also serves /204, where /moved leads, so a 204 for /moved shows that the
    // redirect was followed.
    return HttpResponse::text(204, "");
  });
  struct Case {
    std::string path;
    std::uint16_t status;
    std::string body;
  };
  // The server sends é as the single Latin-1 byte 0xe9, and the body has to arrive as UTF-8, 0xc3
  // 0xa9, going by the charset in the content type.
  for (const Case& c : {Case{"/404", 404, "not found page"}, Case{"/500", 500, "server error page"},
                        Case{"/latin1", 200, "caf\xc3\xa9"}, Case{"/moved", 204, ""}}) {
    auto answer = ask(get(server.url(c.path)));
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path;
    EXPECT_EQ(answer->body, c.body) << c.path;
  }
}

TEST(KestrumHook, FailuresGiveNone) {
  HttpServer server([](const HttpRequest& req) {
    if (req.path == "/close") return HttpResponse::close();
    if (req.path == "/slow") {
      // Answers in the end: a limit that does not hold gives an answer, not none.
      HttpResponse r = HttpResponse::text(200, "late");
      r.delay = 60s;
      return r;
    }
    return HttpResponse::hang();
  });
  // Nothing listens on a closed port, so the connection is refused.
  Request refused = get("http://127.0.0.1:" + std::to_string(test_support::closed_port()) + "/");
  Request silent = get(server.url("/hang"));
  silent.timeout = 300ms;
  Request slow = get(server.url("/slow"));
  slow.timeout = 300ms;
  Request dropped = get(server.url("/close"));
  // The colon is missing after http, so this is no address to connect to.
  Request bad_address = get("http//nowhere");
  Request bad_header = get(server.url("/hang"));
  // A line feed inside a value would start another header line, so such a request must give none.
  bad_header.headers = {{"X-Bad", "a\nb"}};
  for (const auto& [name, req] : std::vector<std::pair<std::string, Request>>{{"refused", refused},
                                                                              {"time-out", silent},
                                                                              {"slow", slow},
                                                                              {"dropped", dropped},
                                                                              {"bad address", bad_address},
                                                                              {"bad header", bad_header}}) {
    // The longest limit here is the 5 s from get(), so 20 s lies well between it and the 60 s
    // delay of /slow.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ask(req)) << name;
    // Far below the slow answer's delay, however loaded the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << name;
  }
}

TEST(KestrumHook, SendsAgentHeadersAndJsonBody) {
  test_support::WireServer server;
  Request with_body = get(server.url("/post"));
  with_body.post = true;
  with_body.headers = {{"X-One", "1"}, {"Authorization", "Bearer k"}};
  with_body.body = "{\"a\":1}";
  Request without_body = get(server.url("/get"));
  without_body.headers = {{"X-One", "1"}};
  // Sent one after the other, so the first raw request is the POST.
  ASSERT_TRUE(ask(with_body));
  ASSERT_TRUE(ask(without_body));
  auto got = server.requests();
  ASSERT_EQ(got.size(), 2u);

  // Leaves out the lines this test doesn't pin, such as Host, which depends on the server's
  // address.
  auto ours = [](const std::string& raw) {
    std::vector<std::string> kept;
    for (const auto& line : test_support::WireServer::header_lines(raw))
      if (line.rfind("Host:", 0) != 0 && line.rfind("Accept:", 0) != 0 && line.rfind("Content-Length:", 0) != 0)
        kept.push_back(line);
    return kept;
  };
  EXPECT_EQ(got[0].substr(0, got[0].find("\r\n")), "POST /post HTTP/1.1");
  // Comparing whole vectors also fixes the order and rules out extra lines. Content-Type comes
  // with the body, and the GET below must not have it.
  EXPECT_EQ(ours(got[0]), (std::vector<std::string>{"User-Agent: quillary/0.1.61 (test)", "X-One: 1",
                                                    "Authorization: Bearer k", "Content-Type: application/json"}));
  // The 4 skips the \r\n\r\n that ends the headers.
  EXPECT_EQ(got[0].substr(got[0].find("\r\n\r\n") + 4), "{\"a\":1}");

  EXPECT_EQ(got[1].substr(0, got[1].find("\r\n")), "GET /get HTTP/1.1");
  EXPECT_EQ(ours(got[1]), (std::vector<std::string>{"User-Agent: quillary/0.1.61 (test)", "X-One: 1"}));
  EXPECT_EQ(got[1].substr(got[1].find("\r\n\r\n") + 4), "");
}

TEST(KestrumHook, ASameOriginRequestFollowsNoRedirectElsewhere) {
  // Declared before server, whose handler holds a reference to it, and so destroyed after it.
  HttpServer other([](const HttpRequest&) { return HttpResponse::text(200, "elsewhere"); });
  HttpServer server([&](const HttpRequest& req) {
    if (req.path == "/here") return HttpResponse::redirect(302, "/end");
    if (req.path == "/away") return HttpResponse::redirect(302, other.url("/end"));
    return HttpResponse::text(200, "here");
  });
  struct Case {
    std::string path;
    bool same_origin;
    std::uint16_t status;
    std::string body;
  };
  // With same_origin set, the redirect to the other server is not followed, and its 302 comes back
  // as the answer.
  for (const Case& c :
       {Case{"/here", true, 200, "here"}, Case{"/away", false, 200, "elsewhere"}, Case{"/away", true, 302, ""}}) {
    Request r = get(server.url(c.path));
    r.same_origin = c.same_origin;
    auto answer = ask(r);
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path << " " << c.same_origin;
    if (c.status == 200) {
      EXPECT_EQ(answer->body, c.body) << c.path;
    }
  }
  // The one request comes from the /away row without the limit; a second would mean that the
  // limited one was sent there too.
  EXPECT_EQ(other.requests().size(), 1u);
}

TEST(KestrumHook, AppRecord) {
  auto app = quillary::kestrum::app_record();
  EXPECT_EQ(app.id, "quillary");
  EXPECT_EQ(app.name, "Quillary");
  // Compared with the build constant, so a new version number doesn't break the test.
  EXPECT_EQ(app.version, quillary::build::kVersion);
  EXPECT_EQ(app.data_key, "scrivanto");
  EXPECT_TRUE(app.http);
}

}  // namespace
