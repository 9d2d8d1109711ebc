/*
 * Checks posting a teaser straight to Bluesky and Mastodon, with a local HTTP server that answers
 * and records the requests. The helpers that find links and build server addresses are tested by
 * themselves; the rest goes through run, which waits for the asynchronous post. Mastodon takes one
 * request with the token, while Bluesky takes two: a login, then a record written with the session
 * it returned. Each failure must give one exact message for the user.
 */
#include "social/direct.hpp"

#include <gtest/gtest.h>

#include "platform/rt/block_on.hpp"
#include "support/http_server.hpp"
#include "quillary/build_info.hpp"

namespace {

using namespace quillary::social;
using platform::json::Json;
using quillary::crosspost::Accounts;
using test_support::HttpRequest;
using test_support::HttpResponse;
using test_support::HttpServer;

TEST(LinkFacets, FindsAddressesWithByteOffsets) {
  struct Case {
    const char* text;
    std::vector<std::tuple<size_t, size_t, std::string>> facets;
  } cases[] = {
      {"No links here, just httpish words.", {}},
      {"See https://a.example/x, and (http://b.example/y).",
       {{4, 23, "https://a.example/x"}, {30, 48, "http://b.example/y"}}},
      {"éé https://a.example", {{5, 22, "https://a.example"}}},
      {"gluedhttps://a.b/c?d=1!", {{5, 22, "https://a.b/c?d=1"}}},
      {"http:// alone", {}},
      {"(https://) and http:///path", {}},
      {"http://?q https://#x then http://a.b", {{26, 36, "http://a.b"}}},
      {"end https://x.y\u00a0more", {{4, 15, "https://x.y"}}},
  };
  for (const auto& c : cases) {
    Json facets = link_facets(c.text);
    // The sizes must match before the loop indexes into the facets, so a mismatch ends the test
    // here.
    ASSERT_EQ(facets.size(), c.facets.size()) << c.text;
    for (size_t i = 0; i < c.facets.size(); ++i) {
      const auto& [start, end, uri] = c.facets[i];
      EXPECT_EQ(facets[i]["index"]["byteStart"], start) << c.text;
      EXPECT_EQ(facets[i]["index"]["byteEnd"], end) << c.text;
      EXPECT_EQ(facets[i]["features"][0]["uri"], uri) << c.text;
      EXPECT_EQ(facets[i]["features"][0]["$type"], "app.bsky.richtext.facet#link");
    }
  }
}

TEST(Addresses, BlueskyServiceAndMastodonBase) {
  Accounts a;
  EXPECT_EQ(bluesky_service(a), "https://bsky.social");
  // Blanks are trimmed and all the closing slashes go, so a path can be appended with a single
  // slash.
  a.bluesky_service = " https://pds.example/// ";
  EXPECT_EQ(bluesky_service(a), "https://pds.example");
  a.bluesky_service = "pds.example";  // used as written
  EXPECT_EQ(bluesky_service(a), "pds.example");

  struct Case {
    const char* instance;
    const char* base;
  } cases[] = {
      {"mastodon.social/", "https://mastodon.social"},
      {"https://m.example", "https://m.example"},
      {"http://127.0.0.1:3000/", "http://127.0.0.1:3000"},
      {"httpster.social", "https://httpster.social"},
  };
  for (const auto& c : cases) {
    a.mastodon_instance = c.instance;
    EXPECT_EQ(mastodon_base(a), c.base) << c.instance;
  }
}

// Runs the asynchronous post to its end on this thread. The accounts are passed by reference,
// which works because block_on returns after the post has finished with them.
platform::Result<std::string> run(Network n, const Accounts& a, std::string teaser, PostOptions o = {}) {
  return platform::rt::block_on(post(n, a, std::move(teaser), std::move(o)));
}

// An empty teaser is reported even when the account is missing too, so that check comes first.
// These errors appear before a request is made.
TEST(Post, ChecksTheTeaserAndTheAccountFirst) {
  Accounts none;
  Accounts ready;
  ready.bluesky_handle = "me";
  ready.bluesky_password = "pw";
  // Nothing is expected to listen on port 1 of this machine, so a connection fails quickly.
  // "Couldn't be reached" therefore shows that the checks before it passed.
  ready.mastodon_instance = "http://127.0.0.1:1";
  ready.mastodon_token = "t";
  ready.bluesky_service = "http://127.0.0.1:1";
  // Each emoji takes four bytes, so this is 1200 bytes but 300 characters. It passes the limit of
  // 300, and one more "!" makes 301 and fails, so characters are counted and not bytes.
  std::string emoji300;
  for (int i = 0; i < 300; ++i) emoji300 += "😀";
  struct Case {
    Network network;
    const Accounts* accounts;
    std::string teaser;
    std::string error;
  } cases[] = {
      {Network::Bluesky, &none, "   ", "there is no teaser to post"},
      {Network::Bluesky, &ready, std::string(301, 'a'), "the teaser is 301 characters; Bluesky takes 300"},
      {Network::Mastodon, &ready, std::string(501, 'a'), "the teaser is 501 characters; Mastodon takes 500"},
      {Network::Bluesky, &ready, emoji300 + "!", "the teaser is 301 characters; Bluesky takes 300"},
      {Network::Bluesky, &none, "hi", "Bluesky isn't set up: add the account in ⚙ Settings"},
      {Network::Mastodon, &none, "hi", "Mastodon isn't set up: add the account in ⚙ Settings"},
      // At the limit the checks pass and the request is tried.
      {Network::Bluesky, &ready, emoji300, "Bluesky couldn't be reached"},
      {Network::Mastodon, &ready, std::string(500, 'a'), "http://127.0.0.1:1 couldn't be reached"},
  };
  for (const auto& c : cases) {
    auto r = run(c.network, *c.accounts, c.teaser);
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_EQ(r.error().message(), c.error);
  }
}

TEST(Post, MastodonRoundTrip) {
  HttpServer server(
      [](const HttpRequest&) { return HttpResponse::json(200, R"({"id": "1", "url": "https://m.example/@me/1"})"); });
  Accounts a;
  // The address ends in two slashes on purpose; the request path below must still come out as
  // /api/v1/statuses. The token and the teaser carry blanks for the same reason.
  a.mastodon_instance = server.url("/") + "/";
  a.mastodon_token = " tok ";
  auto r = run(Network::Mastodon, a, "  Hello there  ");
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(*r, "https://m.example/@me/1");
  auto req = server.requests().at(0);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/api/v1/statuses");
  EXPECT_EQ(req.header("Authorization"), "Bearer tok");
  EXPECT_EQ(req.header("User-Agent"), std::string("Quillary/") + quillary::build::kVersion);
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.body, R"({"status":"Hello there"})");
}

TEST(Post, BlueskyRoundTrip) {
  // The first path answers with a session token and an account id. Both must turn up in the second
  // request, as the bearer token and as "repo".
  HttpServer server([](const HttpRequest& r) {
    if (r.path == "/xrpc/com.atproto.server.createSession")
      return HttpResponse::json(200, R"({"accessJwt": "jwt-1", "did": "did:plc:abc"})");
    return HttpResponse::json(200, R"({"uri": "at://did:plc:abc/app.bsky.feed.post/3kxyz", "cid": "c"})");
  });
  Accounts a;
  // Blanks and leading @ signs are stripped before the login, and the cleaned handle also goes
  // into the link that is returned.
  a.bluesky_handle = " @@me.bsky.social";
  a.bluesky_password = " app-pw ";
  a.bluesky_service = server.url("/");
  PostOptions o;
  o.endpoints.bluesky_web = "https://web.test";
  // The time is fixed so the whole request body can be compared as text.
  o.created_at = "2024-05-01T09:30:00.000Z";
  auto r = run(Network::Bluesky, a, "New post: https://me.example/p.", o);
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(*r, "https://web.test/profile/me.bsky.social/post/3kxyz");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].body, R"({"identifier":"me.bsky.social","password":"app-pw"})");
  EXPECT_EQ(reqs[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(reqs[1].path, "/xrpc/com.atproto.repo.createRecord");
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer jwt-1");
  // "New post: " is 10 bytes and the link 20, so the facet runs from 10 to 30 and leaves out the
  // final full stop. The text itself keeps it.
  EXPECT_EQ(reqs[1].body,
            R"({"collection":"app.bsky.feed.post","record":{"$type":"app.bsky.feed.post",)"
            R"("createdAt":"2024-05-01T09:30:00.000Z","facets":[{"features":[{"$type":"app.bsky.richtext.facet#link",)"
            R"("uri":"https://me.example/p"}],"index":{"byteEnd":30,"byteStart":10}}],)"
            R"("text":"New post: https://me.example/p."},"repo":"did:plc:abc"})");
}

// An HTTP error is reported with its status and body. An answer of 200 is not enough either: it
// must be JSON and hold both the session and the account id, and each missing one has its own
// message.
TEST(Post, BlueskyAnswersThatFail) {
  struct Case {
    HttpResponse session;
    std::string error;
  } cases[] = {
      {HttpResponse::json(401, R"({"error":"AuthenticationRequired"})"),
       R"(401 Unauthorized: {"error":"AuthenticationRequired"})"},
      {HttpResponse::text(200, "<html>"), "the answer wasn't JSON"},
      {HttpResponse::json(200, R"({"accessJwt": "j"})"), "Bluesky gave no account id"},
      {HttpResponse::json(200, R"({"did": "d"})"), "Bluesky gave no session"},
  };
  for (const auto& c : cases) {
    HttpServer server([resp = c.session](const HttpRequest&) { return resp; });
    Accounts a;
    a.bluesky_handle = "me";
    a.bluesky_password = "pw";
    a.bluesky_service = server.url("/");
    auto r = run(Network::Bluesky, a, "hi");
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_EQ(r.error().message(), c.error);
    // One request means posting stopped at the login and no record was tried.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(Post, AnAddressWithoutASchemeIsUnreachable) {
  // This server would answer both networks properly, so a request sent in plain HTTP would make
  // the post succeed and the test fail.
  HttpServer server([](const HttpRequest& r) {
    if (r.path == "/xrpc/com.atproto.server.createSession")
      return HttpResponse::json(200, R"({"accessJwt": "jwt-1", "did": "did:plc:abc"})");
    return HttpResponse::json(200, R"({"uri": "at://did:plc:abc/app.bsky.feed.post/1", "url": "u"})");
  });
  const std::string bare = "127.0.0.1:" + std::to_string(server.port());
  Accounts a;
  a.bluesky_handle = "me";
  a.bluesky_password = "secret-pw";
  // A Bluesky address is used as written, so without a scheme it cannot be requested at all.
  a.bluesky_service = bare;
  a.mastodon_instance = bare;  // gets https:// put around it, which this server doesn't speak
  a.mastodon_token = "secret-token";
  PostOptions o;
  // Bounds the wait for the secure connection, which this plain server cannot complete.
  o.timeout = std::chrono::milliseconds(2000);
  struct Case {
    Network network;
    std::string error;
  } cases[] = {{Network::Bluesky, "Bluesky couldn't be reached"},
               {Network::Mastodon, "https://" + bare + " couldn't be reached"}};
  for (const auto& c : cases) {
    auto r = run(c.network, a, "hi", o);
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_EQ(r.error().message(), c.error);
  }
  // Goes through whatever did reach the server: neither a password in a body nor an Authorization
  // header may be among it.
  for (const auto& req : server.requests()) {
    EXPECT_EQ(req.body.find("secret"), std::string::npos) << "a secret went out in clear: " << req.body;
    EXPECT_FALSE(req.header("Authorization")) << req.path;
  }
}

TEST(Post, SlowServerTimesOut) {
  // The connection is accepted but no answer comes, so only the 300 ms timeout ends the wait. It
  // is reported just like a server that cannot be reached.
  HttpServer server([](const HttpRequest&) { return HttpResponse::hang(); });
  Accounts a;
  a.mastodon_instance = server.url("/");
  a.mastodon_token = "t";
  PostOptions o;
  o.timeout = std::chrono::milliseconds(300);
  auto r = run(Network::Mastodon, a, "hi", o);
  ASSERT_FALSE(r.ok());
  // The message names the address after cleaning, so the closing slash of the server's url is cut
  // off before comparing.
  EXPECT_EQ(r.error().message(), server.url("/").substr(0, server.url("/").size() - 1) + " couldn't be reached");
}

}  // namespace
