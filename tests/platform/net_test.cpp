/*
 * Drives the HTTP client against local servers whose handlers sit in the tests, so both ends can
 * be checked: what send returns and which requests the server noted. A test builds a request with
 * get, changes the fields it is about and sends it; send_all does this for a whole list, run to
 * its end by block_on. An HTTP status of whatever kind is an answer, while a failed transport or a
 * refused address is an error. Several tests end by looking at the noted requests, since an error
 * alone doesn't show that nothing was sent.
 */
#include "platform/net.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/rt/block_on.hpp"
#include "platform/rt/pool.hpp"
#include "support/http_server.hpp"

namespace {

using namespace std::chrono_literals;
using platform::net::Header;
using platform::net::Request;
using platform::net::send;
using test_support::HttpRequest;
using test_support::HttpResponse;
using test_support::HttpServer;

// The limit of 5 seconds ends a request that gets stuck; tests about timeouts set a shorter one.
Request get(std::string url) {
  Request r;
  r.url = std::move(url);
  r.timeout = 5s;
  return r;
}

// ok() means that an answer arrived, not that the server was content: 404 and 500 come back as
// values with their bodies, and callers have to look at the status.
TEST(NetSend, AnyStatusIsAnAnswerWithItsBody) {
  HttpServer server([](const HttpRequest& req) {
    if (req.path == "/missing") return HttpResponse::text(404, "no such page");
    if (req.path == "/broken") return HttpResponse::text(500, "it broke");
    return HttpResponse::json(200, "{\"ok\":true}");
  });
  struct Case {
    std::string path;
    long status;
    std::string body;
  };
  for (const Case& c :
       {Case{"/", 200, "{\"ok\":true}"}, Case{"/missing", 404, "no such page"}, Case{"/broken", 500, "it broke"}}) {
    auto r = send(get(server.url(c.path)));
    ASSERT_TRUE(r.ok()) << c.path << ": " << r.error().full();
    EXPECT_EQ(r->status, c.status) << c.path;
    EXPECT_EQ(r->body, c.body) << c.path;
    EXPECT_EQ(r->url, server.url(c.path));
  }
  auto r = send(get(server.url("/")));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->header("content-type").value_or(""), "application/json");
}

TEST(NetSend, SendsMethodHeadersInOrderAndBodyUnchanged) {
  HttpServer server([](const HttpRequest&) { return HttpResponse::text(201, "made"); });
  Request req = get(server.url("/things?a=1"));
  req.method = "PUT";
  req.headers = {{"X-First", "1"}, {"User-Agent", "tester/1"}, {"X-Empty", ""}, {"X-Last", "z"}};
  req.body = "{\"name\":\"ä\"}";
  auto r = send(req);
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(r->status, 201);
  auto got = server.requests();
  // Exactly one request: the client neither repeated it nor sent a probe first.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "PUT");
  EXPECT_EQ(got[0].path, "/things");
  EXPECT_EQ(got[0].query, "a=1");
  EXPECT_EQ(got[0].body, "{\"name\":\"ä\"}");
  EXPECT_EQ(got[0].header("User-Agent").value_or(""), "tester/1");
  // The fallback "absent" tells a header sent with an empty value from one that was dropped.
  EXPECT_EQ(got[0].header("X-Empty").value_or("absent"), "");
  // curl must not slip in a form Content-Type or an Expect of its own.
  EXPECT_FALSE(got[0].header("Content-Type"));
  EXPECT_FALSE(got[0].header("Expect"));
  // Just the X- headers are compared, so headers that the client adds itself don't disturb the
  // order being checked.
  std::vector<std::string> order;
  for (const auto& [k, v] : got[0].headers)
    if (k.rfind("X-", 0) == 0) order.push_back(k);
  EXPECT_EQ(order, (std::vector<std::string>{"X-First", "X-Empty", "X-Last"}));
}

TEST(NetSend, MethodsWithAndWithoutBody) {
  HttpServer server([](const HttpRequest&) { return HttpResponse::text(200, "body"); });
  struct Case {
    std::string method;
    std::optional<std::string> body;
    std::string want_body;
  };
  for (const Case& c :
       {Case{"POST", std::nullopt, ""}, Case{"POST", "x=1", "body"}, Case{"DELETE", std::nullopt, "body"},
        Case{"HEAD", std::nullopt, ""}, Case{"PATCH", "{}", "body"}}) {
    Request req = get(server.url("/m"));
    req.method = c.method;
    req.body = c.body;
    auto r = send(req);
    ASSERT_TRUE(r.ok()) << c.method << ": " << r.error().full();
    // An answer to HEAD has no body, though its headers may announce a length. A client that
    // waited for those bytes would run into the timeout.
    if (c.method != "HEAD") EXPECT_EQ(r->body, "body") << c.method;
    else EXPECT_EQ(r->body, "");
    // The server collects the requests of the whole table, so the last one belongs to this row.
    auto got = server.requests().back();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.body, c.body.value_or(""));
  }
}

// A port whose queue of connections waiting to be taken is full: a new connection is never answered.
class FullListener {
 public:
  // A backlog of 0 still leaves room for one connection on Linux. filler_ takes that place, and
  // since accept is never called here the place stays taken.
  FullListener() {
    sockaddr_in addr{};
    // The port stays 0, so the system picks a free one; getsockname below writes the chosen port
    // back into addr, which the connect then uses.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("could not listen");
    port_ = ntohs(addr.sin_port);
    // The kernel completes this connection by itself, without an accept on the other side.
    if (::connect(filler_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("could not fill the queue");
  }
  ~FullListener() {
    ::close(filler_);
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port_ = 0;
};

// Each row breaks the exchange at a different point: before connecting, while connecting, while
// waiting for the answer, or while reading it. The caller must see an error of the same shape in
// each case.
TEST(NetSend, TransportFailuresAreErrors) {
  HttpServer server([](const HttpRequest& req) {
    if (req.path == "/hang") return HttpResponse::hang();
    if (req.path == "/close") return HttpResponse::close();
    if (req.path == "/slow") {
      HttpResponse r = HttpResponse::text(200, "late");
      // Far beyond both the request's limit of 300 ms and the 20 s checked below, so an answer
      // that was waited for could not pass.
      r.delay = 60s;
      return r;
    }
    return HttpResponse::text(200, std::string(2000, 'x'));
  });
  struct Case {
    std::string name;
    Request req;
    // Set for rows whose error text has to mention the timeout.
    bool times_out = false;
  };
  Request refused = get("http://127.0.0.1:" + std::to_string(test_support::closed_port()) + "/");
  Request hang = get(server.url("/hang"));
  hang.timeout = 300ms;
  Request slow = get(server.url("/slow"));
  slow.timeout = 300ms;
  FullListener full;
  Request connecting = get("http://127.0.0.1:" + std::to_string(full.port()) + "/");
  // The connect limit alone is shortened here; the limit for the whole request stays at 5 seconds.
  connecting.connect_timeout = 300ms;
  Request closed = get(server.url("/close"));
  Request big = get(server.url("/big"));
  // The handler's default answer has 2000 bytes, twice this limit.
  big.max_body = 1000;
  Request bad_header = get(server.url("/"));
  // Written out unchanged, the line break would end X-A and start a second header. The whole
  // request has to fail, and the loop at the end checks that no such header arrived.
  bad_header.headers = {{"X-A", "1\r\nX-Injected: 1"}};
  Request bad_url = get("not a url");
  Request ftp = get("ftp://127.0.0.1/");
  for (const Case& c : {Case{"refused", refused}, Case{"hang", hang, true}, Case{"slow", slow, true},
                        Case{"connecting", connecting, true}, Case{"closed", closed}, Case{"big", big},
                        Case{"bad header", bad_header}, Case{"bad url", bad_url}, Case{"ftp", ftp}}) {
    auto start = std::chrono::steady_clock::now();
    auto r = send(c.req);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.ok()) << c.name;
    if (!r.ok()) {
      // rfind with position 0 can match just at the start, so this asks whether the message begins
      // with the prefix.
      EXPECT_EQ(r.error().message().rfind("The request to ", 0), 0u) << r.error().full();
      // The chain holds the outer message and at least one cause below it.
      EXPECT_GE(r.error().chain().size(), 2u) << c.name << ": the cause is kept";
      if (c.times_out) {
        EXPECT_NE(r.error().full().find("timed out"), std::string::npos) << r.error().full();
      }
    }
    // Far below the server's own delay: the limit ended it, however loaded the machine.
    EXPECT_LT(took, 20s) << c.name;
  }
  for (const auto& req : server.requests())
    EXPECT_FALSE(req.header("X-Injected")) << "header injection reached the server";
}

// libcurl guesses a scheme when an address has none, so "localhost:port/" would go out as http.
// These addresses have to be refused before they reach it.
TEST(NetSend, AnAddressWithoutAWebSchemeNeverGoesOut) {
  HttpServer server([](const HttpRequest&) { return HttpResponse::text(200, "reached"); });
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::string url;
    bool sent;
  };
  for (const Case& c :
       {Case{host + "/xrpc", false}, Case{"localhost:" + std::to_string(server.port()) + "/", false},
        Case{"//" + host + "/", false}, Case{"http:/" + host + "/", false}, Case{" http://" + host + "/", false},
        Case{"http://", false}, Case{"HTTP://" + host + "/", true}, Case{"http://" + host + "/", true}}) {
    auto r = send(get(c.url));
    EXPECT_EQ(r.ok(), c.sent) << c.url;
    if (!r.ok()) {
      EXPECT_EQ(r.error().message().rfind("The request to ", 0), 0u) << r.error().full();
    }
  }
  // One for each of the two rows marked as sent. The others therefore failed before anything went
  // out.
  EXPECT_EQ(server.requests().size(), 2u) << "only the addresses with a scheme reach the server";
}

TEST(NetSend, RedirectsFollowedOnlyWhenAskedAndSecretsStayHome) {
  HttpServer other([](const HttpRequest&) { return HttpResponse::text(200, "elsewhere"); });
  // The handler uses other by reference, so other is declared first and outlives this server.
  HttpServer server([&](const HttpRequest& req) {
    if (req.path == "/here") return HttpResponse::redirect(302, "/there");
    if (req.path == "/away") return HttpResponse::redirect(307, other.url("/x"));
    if (req.path == "/loop") return HttpResponse::redirect(302, "/loop");
    if (req.path == "/post") return HttpResponse::redirect(303, "/there");
    return HttpResponse::text(200, "there " + req.method);
  });
  struct Case {
    std::string name;
    std::string path;
    std::string method;
    int max;
    bool across;
    long status;
    std::string body;
  };
  // A redirect that isn't followed is no error: the caller gets the 302 or 307 itself, with its
  // empty body. This holds for a limit of 0, a refused origin and a limit that is used up.
  for (const Case& c : {
           Case{"not followed by default", "/here", "GET", 0, false, 302, ""},
           Case{"same origin", "/here", "GET", 5, false, 200, "there GET"},
           Case{"cross origin refused", "/away", "GET", 5, false, 307, ""},
           Case{"cross origin allowed", "/away", "GET", 5, true, 200, "elsewhere"},
           Case{"too many", "/loop", "GET", 3, false, 302, ""},
           Case{"303 turns POST into GET", "/post", "POST", 1, false, 200, "there GET"},
       }) {
    Request req = get(server.url(c.path));
    req.method = c.method;
    req.max_redirects = c.max;
    req.redirect_across_origins = c.across;
    req.headers = {{"Authorization", "Bearer secret"}, {"X-Api-Key", "k"}, {"X-Plain", "p"}};
    // Written in lower case while the header is sent as "X-Api-Key": the names are matched without
    // regard to case.
    req.secret_headers = {"x-api-key"};
    auto r = send(req);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().full();
    EXPECT_EQ(r->status, c.status) << c.name;
    EXPECT_EQ(r->body, c.body) << c.name;
  }
  auto hops = server.requests();
  // The first request plus the three redirects allowed by max_redirects make four.
  EXPECT_EQ(std::count_if(hops.begin(), hops.end(), [](const HttpRequest& r) { return r.path == "/loop"; }), 4);
  auto far = other.requests();
  // Of the two rows that lead to /away, just the one allowing other origins got here.
  ASSERT_EQ(far.size(), 1u);
  // Authorization is held back although secret_headers doesn't name it; X-Api-Key is held back
  // because it does.
  EXPECT_FALSE(far[0].header("Authorization"));
  EXPECT_FALSE(far[0].header("X-Api-Key"));
  EXPECT_EQ(far[0].header("X-Plain").value_or(""), "p");
}

// The same loopback address is written in several ways, next to private, link-local and
// unique-local ones. A check on the text of the host would miss some of them, such as 2130706433,
// which is 127 * 16777216 + 1 and so 127.0.0.1.
TEST(NetSend, RedirectsToLocalAddressesRefusedWhenAsked) {
  HttpServer other([](const HttpRequest&) { return HttpResponse::text(200, "inside"); });
  const std::string port = std::to_string(other.port());
  HttpServer server([&](const HttpRequest& req) {
    if (req.path == "/here") return HttpResponse::redirect(302, "/there");
    if (req.path == "/loopback") return HttpResponse::redirect(302, other.url("/admin"));
    if (req.path == "/named") return HttpResponse::redirect(302, "http://LocalHost:" + port + "/admin");
    if (req.path == "/number") return HttpResponse::redirect(302, "http://2130706433:" + port + "/admin");
    if (req.path == "/mapped") return HttpResponse::redirect(302, "http://[::ffff:127.0.0.1]:" + port + "/admin");
    if (req.path == "/private") return HttpResponse::redirect(302, "http://192.168.0.1/admin");
    if (req.path == "/link-local") return HttpResponse::redirect(302, "http://169.254.169.254/latest/");
    if (req.path == "/unique-local") return HttpResponse::redirect(302, "http://[fd00::1]/admin");
    return HttpResponse::text(200, "there");
  });
  // The first address is the one the caller chose, loopback or not.
  Request same = get(server.url("/here"));
  same.max_redirects = 5;
  // Other origins are allowed, so the refusals below can come from redirect_to_local alone.
  same.redirect_across_origins = true;
  same.redirect_to_local = false;
  auto r = send(same);
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(r->body, "there");

  for (const char* path : {"/loopback", "/named", "/number", "/mapped", "/private", "/link-local", "/unique-local"}) {
    Request req = same;
    req.url = server.url(path);
    req.timeout = 3s;
    auto refused = send(req);
    ASSERT_FALSE(refused.ok()) << path;
    // The error names the origin that was asked first, not the local address the redirect pointed
    // to.
    EXPECT_EQ(refused.error().full(), "The request to " + platform::net::origin(server.url("/")) +
                                          " failed: the redirect leads to a local address")
        << path;
  }
  // Has to come before the allowed request below, which does reach this server.
  EXPECT_TRUE(other.requests().empty());

  Request allowed = same;
  allowed.url = server.url("/loopback");
  // The counterpart to the refusals: with this one flag turned back on, the same redirect goes
  // through.
  allowed.redirect_to_local = true;
  r = send(allowed);
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(r->body, "inside");
}

TEST(NetSend, AFirstAddressThatIsLocalRefusedWhenAsked) {
  HttpServer server([](const HttpRequest&) { return HttpResponse::text(200, "inside"); });
  const std::string port = std::to_string(server.port());
  for (const std::string& url : {server.url("/admin"), "http://LocalHost:" + port + "/admin",
                                 "http://2130706433:" + port + "/admin", "http://[::ffff:127.0.0.1]:" + port + "/"}) {
    Request req = get(url);
    // Extends the rule to the address the caller gives, which redirect_to_local leaves alone.
    req.first_to_local = false;
    req.timeout = 3s;
    auto refused = send(req);
    ASSERT_FALSE(refused.ok()) << url;
    EXPECT_EQ(refused.error().full(),
              "The request to " + platform::net::origin(url) + " failed: " + std::string(platform::net::kLocalAddress))
        << url;
  }
  // Checked before the next request, which is meant to arrive. That one leaves first_to_local at
  // its default, which lets local addresses through.
  EXPECT_TRUE(server.requests().empty());
  auto allowed = send(get(server.url("/admin")));
  ASSERT_TRUE(allowed.ok()) << allowed.error().full();
  EXPECT_EQ(allowed->body, "inside");
}

// Mixes a redirect, a 404, a timeout, a refused address and a POST in one call. Each answer has to
// sit at the index of its request, and one failure must not spoil the others.
TEST(NetSendAll, EveryRequestAtOnceEachWithItsOwnOutcome) {
  HttpServer server([](const HttpRequest& req) {
    if (req.path == "/moved") return HttpResponse::redirect(302, "/ok");
    if (req.path == "/hang") return HttpResponse::hang();
    if (req.path == "/ok") return HttpResponse::text(200, req.method);
    return HttpResponse::text(404, "missing");
  });
  auto redirected = get(server.url("/moved"));
  redirected.max_redirects = 3;
  auto hanging = get(server.url("/hang"));
  hanging.timeout = 500ms;
  auto posted = get(server.url("/ok"));
  posted.method = "POST";
  posted.body = "payload";
  std::vector<Request> requests = {redirected, get(server.url("/missing")), hanging, get("ftp://example.org/"), posted};
  // A 404 is followed by one more request in its place.
  auto then = [&](std::size_t, const Request& asked, const platform::Result<platform::net::Response>& answer) {
    std::optional<Request> again;
    // Returning a request sends it and puts its answer in the same slot; returning nothing keeps
    // the answer. The result is tested first because a failed one has no status to read. The
    // follow-up asks for /ok, which doesn't match again, so the chain ends there.
    if (answer && answer->status == 404 && asked.url.ends_with("/missing")) again = get(server.url("/ok"));
    return again;
  };
  auto answers = platform::rt::block_on(platform::net::send_all(requests, then));
  ASSERT_EQ(answers.size(), requests.size());
  ASSERT_TRUE(answers[0].ok()) << answers[0].error().full();
  EXPECT_EQ(answers[0]->status, 200);
  // After a redirect the answer carries the final address, not the one asked for.
  EXPECT_EQ(answers[0]->url, server.url("/ok"));
  ASSERT_TRUE(answers[1].ok()) << answers[1].error().full();
  EXPECT_EQ(answers[1]->body, "GET") << "the follow-up's answer";
  ASSERT_FALSE(answers[2].ok());
  EXPECT_NE(answers[2].error().full().find("timed out"), std::string::npos) << answers[2].error().full();
  ASSERT_FALSE(answers[3].ok());
  EXPECT_NE(answers[3].error().full().find("doesn't start with http"), std::string::npos);
  ASSERT_TRUE(answers[4].ok()) << answers[4].error().full();
  EXPECT_EQ(answers[4]->body, "POST");
  // Requests sent at once may arrive in any order, so the POST is searched for instead of expected
  // at an index.
  bool body_sent = false;
  for (const auto& r : server.requests()) body_sent |= r.method == "POST" && r.body == "payload";
  EXPECT_TRUE(body_sent);
  // An empty list must finish with an empty result instead of waiting for an answer that can't
  // come. It also shows that the follow-up function may be left out.
  EXPECT_TRUE(platform::rt::block_on(platform::net::send_all({})).empty());
}

TEST(NetSend, ABodyOverTheLimitFailsOrIsCut) {
  HttpServer server([](const HttpRequest&) { return HttpResponse::text(200, std::string(300000, 'b')); });
  Request req = get(server.url("/big"));
  req.max_body = 1000;
  auto failed = send(req);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().full().find("larger than 1000 bytes"), std::string::npos) << failed.error().full();
  // The same limit now cuts instead of failing: the call succeeds with exactly the first 1000
  // bytes of the 300000, and the status is kept.
  req.cut_body = true;
  auto cut = send(req);
  ASSERT_TRUE(cut.ok()) << cut.error().full();
  EXPECT_EQ(cut->status, 200);
  EXPECT_EQ(cut->body, std::string(1000, 'b'));
}

TEST(NetResponse, TextDecodesTheDeclaredCharset) {
  struct Case {
    std::string content_type;
    std::string body;
    std::string text;
  };
  // In ISO-8859-1 the byte E9 is é, C3 A9 in UTF-8; in windows-1252 the byte 80 is the euro sign,
  // E2 82 AC. A bad byte in UTF-8 becomes U+FFFD, and an unknown charset name is no error. The
  // literals are split before "b" because it would otherwise be read as another hex digit.
  for (const Case& c : {
           Case{"", "caf\xc3\xa9", "caf\xc3\xa9"},
           Case{"text/html; charset=ISO-8859-1", "caf\xe9", "caf\xc3\xa9"},
           Case{"text/plain;charset=\"windows-1252\"", "\x80", "\xe2\x82\xac"},
           Case{"text/plain; charset=utf-8",
                "a\xff"
                "b",
                "a\xef\xbf\xbd"
                "b"},
           Case{"text/plain; charset=no-such-charset", "ok", "ok"},
       }) {
    platform::net::Response r;
    // The row with an empty type sends no header at all, which is a different case from an empty
    // value.
    if (!c.content_type.empty()) r.headers.push_back({"Content-Type", c.content_type});
    r.body = c.body;
    auto t = r.text();
    ASSERT_TRUE(t.ok()) << c.content_type << ": " << t.error().full();
    EXPECT_EQ(*t, c.text) << c.content_type;
  }
  platform::net::Response bad;
  // The lower-case header name is found just like the mixed-case one above; otherwise this body
  // would pass as plain text.
  bad.headers.push_back({"content-type", "text/plain; charset=UTF-16"});
  bad.body = "x";  // odd length cannot be UTF-16
  EXPECT_FALSE(bad.text().ok());
}

TEST(NetOrigin, ComparesSchemeHostAndPort) {
  // The host is put in lower case and the default port written out, so that two spellings of one
  // origin compare equal.
  EXPECT_EQ(platform::net::origin("https://Example.org/a?b"), "https://example.org:443");
  EXPECT_EQ(platform::net::origin("http://example.org:8080/"), "http://example.org:8080");
  // An address that can't be split gives an empty string.
  EXPECT_EQ(platform::net::origin("nonsense"), "");
  // The last segment y is dropped, ".." leaves /x, and z is added at the root.
  EXPECT_EQ(platform::net::resolve("https://a.org/x/y", "../z"), "https://a.org/z");
}

TEST(NetSend, HttpsWithTestAuthority) {
  HttpServer server([](const HttpRequest&) { return HttpResponse::text(200, "secure"); }, {.https = true});
  Request req = get(server.url("/"));
  // The test authority is not given yet, so this shows that certificates are checked by default.
  // The second request differs in ca_file alone, which proves that the missing authority was the
  // cause.
  auto untrusted = send(req);
  EXPECT_FALSE(untrusted.ok()) << "a certificate from an unknown authority must be refused";
  req.ca_file = server.ca_file().string();
  auto r = send(req);
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(r->body, "secure");
  EXPECT_EQ(server.url("/").rfind("https://127.0.0.1:", 0), 0u);
}

TEST(NetSend, HttpsRefusesACertificateForAnotherName) {
  // Signed by the trusted test authority, but for a name that is not the address asked for.
  HttpServer server([](const HttpRequest&) { return HttpResponse::text(200, "impostor"); },
                    {.https = true, .certificate_name = "elsewhere.invalid"});
  Request req = get(server.url("/"));
  req.ca_file = server.ca_file().string();
  auto r = send(req);
  EXPECT_FALSE(r.ok()) << "answered with " << (r.ok() ? r->body : "");
  // The error alone could also come after sending. An empty list shows that the name was checked
  // before the request was written.
  EXPECT_TRUE(server.requests().empty()) << "the request went out over an unverified connection";
}

}  // namespace

// A request still waiting on a worker while the process exits: the TLS library's state outlives it.
TEST(NetSend, ARequestOnAWorkerWhileTheProcessExits) {
  // The threadsafe style starts the test program anew for the child process instead of continuing
  // from a bare fork, which would carry over the state of other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pause of 100 ms gives the worker time to start, and the request's limit of 300 ms keeps it
  // waiting when exit runs the static destructors. The worker captures its own copy of the
  // request. Expecting code 0 means that the child has to end normally and not through a crash in
  // the thread still running.
  EXPECT_EXIT(
      {
        HttpServer server([](const HttpRequest&) { return HttpResponse::hang(); });
        Request r = get(server.url("/hang"));
        r.timeout = 300ms;
        platform::rt::submit_blocking([r] { (void)send(r); });
        std::this_thread::sleep_for(100ms);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
