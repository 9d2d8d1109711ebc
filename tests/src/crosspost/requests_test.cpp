#include "crosspost/requests.hpp"

#include <gtest/gtest.h>

#include "platform/rt/block_on.hpp"
#include "support/http_server.hpp"
#include "quillary/build_info.hpp"

namespace {

using namespace quillary::crosspost;
using platform::json::Json;
using test_support::HttpRequest;
using test_support::HttpResponse;
using test_support::HttpServer;

TEST(DevtoTags, ReducesDedupsAdjacentAndKeepsFour) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
  } cases[] = {
      {{"Web Dev", "webdev"}, {"webdev"}},
      {{"Web Dev", "rust", "webdev"}, {"webdev", "rust", "webdev"}},
      {{"a", "a", "b", "c", "d", "e"}, {"a", "b", "c", "d"}},
      {{"C++", "#!?", "Ünïcode"}, {"c", "ncode"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(devto_tags(c.in), c.out);
}

TEST(Slug, LowerCaseWordsJoinedByDashes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Node.js  Tips", "node-js-tips"}, {"  ..Hello World..  ", "hello-world"},
      {"Café Société", "café-société"},  {"#!?", ""},
      {"2024 Review", "2024-review"},
  };
  for (const auto& c : cases) EXPECT_EQ(slug(c.in), c.out) << c.in;
}

TEST(GhostToken, SignsAStandardHs256Token) {
  auto token = ghost_token("  6489ab:00A1b2c3d4e5f6 ", 1700000000);
  ASSERT_TRUE(token.ok()) << token.error().full();
  EXPECT_EQ(*token,
            "eyJhbGciOiJIUzI1NiIsImtpZCI6IjY0ODlhYiIsInR5cCI6IkpXVCJ9."
            "eyJhdWQiOiIvYWRtaW4vIiwiZXhwIjoxNzAwMDAwMzAwLCJpYXQiOjE3MDAwMDAwMDB9."
            "ngw1H-nJoe1EMQzgw6fVGVoRyxdfBTehAwSGU54H3WQ");
  EXPECT_EQ(ghost_token("6489ab:00A1b2c3d4e5f6", 1700000000).value_or(""), *token);
  EXPECT_NE(ghost_token("6489ab:00A1b2c3d4e5f6", 1700000001).value_or(""), *token);
  EXPECT_TRUE(ghost_token("id:", 1).ok());  // an empty secret signs with an empty key
}

TEST(GhostToken, RejectsMalformedKeys) {
  struct Case {
    const char* key;
    const char* message;
  } cases[] = {
      {"no-colon", "a Ghost Admin API key is id:secret"},
      {"id:ab:cd", "the secret part of a Ghost Admin API key is hexadecimal"},
      {"id:abc", "the secret part of a Ghost Admin API key is hexadecimal"},
      {"id:zz", "the secret part of a Ghost Admin API key is hexadecimal"},
  };
  for (const auto& c : cases) {
    auto token = ghost_token(c.key, 1);
    ASSERT_FALSE(token.ok()) << c.key;
    EXPECT_EQ(token.error().message(), c.message);
    // The key itself never shows up in the error.
    EXPECT_EQ(token.error().full().find(c.key), std::string::npos);
  }
}

Accounts accounts() {
  Accounts a;
  a.devto_key = " dk ";
  a.hashnode_token = " ht\t";
  a.hashnode_publication = " pub1 ";
  a.wordpress_url = " blog.example.org// ";
  a.wordpress_user = " Jane Doe ";
  a.wordpress_password = " abcd abcd ";
  a.ghost_url = "http://ghost.local:2368/";
  a.ghost_key = "6489ab:00A1b2c3d4e5f6";
  return a;
}

Article article() {
  Article a;
  a.title = "Hello";
  a.description = "Desc";
  a.tags = {"Web Dev", "rust"};
  a.body = "Some ~~old~~ text";
  a.canonical_url = "https://me.example/p?a=1&b=\"2\"";
  return a;
}

Endpoints endpoints() {
  Endpoints e;
  e.devto_base = "https://devto.test";
  e.devto_label = "devto.test";
  e.hashnode_graphql = "https://gql.test";
  e.hashnode_site = "https://hn.test";
  return e;
}

TEST(Builders, DevtoCreatesAndUpdates) {
  Accounts acc = accounts();
  auto create = devto_request(acc, article(), std::nullopt, endpoints());
  EXPECT_EQ(create.method, "POST");
  EXPECT_EQ(create.url, "https://devto.test/api/articles");
  EXPECT_EQ(create.headers,
            (decltype(create.headers){{"api-key", "dk"}, {"accept", "application/vnd.forem.api-v1+json"}}));
  EXPECT_EQ(platform::json::compact(create.json),
            R"({"article":{"body_markdown":"Some ~~old~~ text","canonical_url":"https://me.example/p?a=1&b=\"2\"",)"
            R"("description":"Desc","published":false,"tags":["webdev","rust"],"title":"Hello"}})");
  acc.as_draft = false;
  auto update = devto_request(acc, article(), Copy{"42", "u"}, endpoints());
  EXPECT_EQ(update.method, "PUT");
  EXPECT_EQ(update.url, "https://devto.test/api/articles/42");
  EXPECT_EQ(update.json["article"]["published"], true);
}

TEST(Builders, HashnodeChoosesTheMutation) {
  struct Case {
    bool as_draft;
    std::optional<Copy> existing;
    const char* query_start;
  } cases[] = {
      {true, std::nullopt, "mutation($input: CreateDraftInput!) { createDraft(input: $input) { draft { id } } }"},
      {false, std::nullopt, "mutation($input: PublishPostInput!) { publishPost(input: $input) { post { id url } } }"},
      {false, Copy{"d1", "https://hn.test/draft/d1"},
       "mutation($input: UpdateDraftInput!) { updateDraft(input: $input) { draft { id } } }"},
      {true, Copy{"p1", "https://me.hashnode.dev/hello"},
       "mutation($input: UpdatePostInput!) { updatePost(input: $input) { post { id url } } }"},
  };
  for (const auto& c : cases) {
    Accounts acc = accounts();
    acc.as_draft = c.as_draft;
    auto r = hashnode_request(acc, article(), c.existing, endpoints());
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, "https://gql.test");
    EXPECT_EQ(r.headers, (decltype(r.headers){{"Authorization", "ht"}}));
    EXPECT_EQ(r.json["query"], c.query_start);
    const Json& input = r.json["variables"]["input"];
    EXPECT_EQ(input.contains("publicationId"), !c.existing);
    EXPECT_EQ(input.contains("id"), c.existing.has_value());
    if (c.existing) {
      EXPECT_EQ(input["id"], c.existing->id);
    }
  }
  auto r = hashnode_request(accounts(), article(), std::nullopt, endpoints());
  EXPECT_EQ(
      platform::json::compact(r.json["variables"]),
      R"({"input":{"contentMarkdown":"Some ~~old~~ text","originalArticleURL":"https://me.example/p?a=1&b=\"2\"",)"
      R"("publicationId":"pub1","subtitle":"Desc","tags":[{"name":"Web Dev","slug":"web-dev"},)"
      R"({"name":"rust","slug":"rust"}],"title":"Hello"}})");
}

TEST(Builders, WordpressBasicAuthAndEscapedCanonical) {
  Accounts acc = accounts();
  auto create = wordpress_request(acc, article(), std::nullopt);
  EXPECT_EQ(create.method, "POST");
  EXPECT_EQ(create.url, "https://blog.example.org/wp-json/wp/v2/posts");
  // "Jane Doe:abcdabcd": spaces leave the password, not the user name.
  EXPECT_EQ(create.headers, (decltype(create.headers){{"Authorization", "Basic SmFuZSBEb2U6YWJjZGFiY2Q="}}));
  EXPECT_EQ(create.json["content"],
            "<p>Some <del>old</del> text</p>\n\n<p><em>First published at <a "
            "href=\"https://me.example/p?a=1&amp;b=&quot;2&quot;\">https://me.example/p?a=1&amp;b=&quot;2&quot;</a>."
            "</em></p>");
  EXPECT_EQ(create.json["status"], "draft");
  EXPECT_EQ(create.json["excerpt"], "Desc");
  auto update = wordpress_request(acc, article(), Copy{"7", ""});
  EXPECT_EQ(update.method, "POST");
  EXPECT_EQ(update.url, "https://blog.example.org/wp-json/wp/v2/posts/7");

  Accounts plain = acc;
  plain.wordpress_password = "abcdabcd";
  EXPECT_EQ(wordpress_request(plain, article(), std::nullopt).headers, create.headers);
}

TEST(Builders, SiteAddressesGetASchemeOnlyWhenTheyLackOne) {
  struct Case {
    const char* stored;
    const char* address;
  } cases[] = {
      {"httpster.blog", "https://httpster.blog"},
      {" http://localhost:8080/ ", "http://localhost:8080"},
      {"https://x.org///", "https://x.org"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(site_address(c.stored), c.address) << c.stored;
}

TEST(Builders, GhostCreatesUpdatesAndFetches) {
  Accounts acc = accounts();
  acc.as_draft = false;
  auto create = ghost_request(acc, article(), std::nullopt, 1700000000);
  ASSERT_TRUE(create.ok());
  EXPECT_EQ(create->method, "POST");
  EXPECT_EQ(create->url, "http://ghost.local:2368/ghost/api/admin/posts/?source=html");
  EXPECT_EQ(create->headers[0].second, "Ghost " + ghost_token(acc.ghost_key, 1700000000).value());
  EXPECT_EQ(platform::json::compact(create->json),
            R"({"posts":[{"canonical_url":"https://me.example/p?a=1&b=\"2\"","custom_excerpt":"Desc",)"
            R"("html":"<p>Some <s>old</s> text</p>\n","status":"published","tags":["Web Dev","rust"],)"
            R"("title":"Hello"}]})");
  auto update = ghost_request(acc, article(), GhostExisting{Copy{"g1", ""}, "2024-01-01T00:00:00.000Z"}, 5);
  ASSERT_TRUE(update.ok());
  EXPECT_EQ(update->method, "PUT");
  EXPECT_EQ(update->url, "http://ghost.local:2368/ghost/api/admin/posts/g1/?source=html");
  EXPECT_EQ(update->json["posts"][0]["updated_at"], "2024-01-01T00:00:00.000Z");
  auto fetch = ghost_fetch_request(acc, Copy{"g1", ""}, 5);
  ASSERT_TRUE(fetch.ok());
  EXPECT_EQ(fetch->method, "GET");
  EXPECT_EQ(fetch->url, "http://ghost.local:2368/ghost/api/admin/posts/g1/");

  acc.ghost_key = "nocolon";
  EXPECT_EQ(ghost_request(acc, article(), std::nullopt, 1).error().message(), "a Ghost Admin API key is id:secret");
}

TEST(Builders, AnUpdateAsDraftNeverUnpublishes) {
  struct Case {
    Target target;
    bool as_draft;
    bool update;
    std::optional<std::string> status_on_ghost;  // what the fetch before the update read
    std::optional<std::string> sent;             // absent: no "status" member
  } cases[] = {
      {Target::wordpress, true, false, {}, "draft"},
      {Target::wordpress, false, false, {}, "publish"},
      {Target::wordpress, true, true, {}, std::nullopt},
      {Target::wordpress, false, true, {}, "publish"},
      {Target::ghost, true, false, {}, "draft"},
      {Target::ghost, false, false, {}, "published"},
      {Target::ghost, true, true, "published", "published"},
      {Target::ghost, true, true, "scheduled", "scheduled"},
      {Target::ghost, true, true, "draft", "draft"},
      {Target::ghost, true, true, std::nullopt, std::nullopt},
      {Target::ghost, false, true, "draft", "published"},
  };
  for (const auto& c : cases) {
    Accounts acc = accounts();
    acc.as_draft = c.as_draft;
    Json post;
    if (c.target == Target::wordpress) {
      post = wordpress_request(acc, article(), c.update ? std::optional<Copy>(Copy{"7", ""}) : std::nullopt).json;
    } else {
      std::optional<GhostExisting> existing;
      if (c.update) existing = GhostExisting{Copy{"g1", ""}, "2024-01-01T00:00:00.000Z", c.status_on_ghost};
      post = ghost_request(acc, article(), existing, 5).value().json["posts"][0];
    }
    const std::string row = std::string(c.target == Target::wordpress ? "wordpress" : "ghost") +
                            (c.as_draft ? " as draft" : " live") + (c.update ? " update" : " create") + " on " +
                            c.status_on_ghost.value_or("-");
    if (c.sent) {
      EXPECT_EQ(post.value("status", "(none)"), *c.sent) << row;
    } else {
      EXPECT_FALSE(post.contains("status")) << row << ": " << post.dump();
    }
  }
}

TEST(Builders, OnlyGhostGetsStrikethroughAsS) {
  Accounts acc = accounts();
  Article a = article();
  a.body = "~~gone~~ and ~~this too~~ but `<del>` stays code";
  EXPECT_EQ(ghost_request(acc, a, std::nullopt, 5).value().json["posts"][0]["html"],
            "<p><s>gone</s> and <s>this too</s> but <code>&lt;del&gt;</code> stays code</p>\n");
  EXPECT_EQ(wordpress_request(acc, a, std::nullopt)
                .json["content"]
                .get<std::string>()
                .rfind("<p><del>gone</del> and <del>this too</del>", 0),
            0u);
}

TEST(Builders, GhostExcerptFitsGhostsLimit) {
  const std::string words = [] {
    std::string out;
    for (int i = 0; i < 80; ++i) out += "word ";  // 400 characters
    return out;
  }();
  const std::string e299(299, 'e');
  struct Case {
    std::string description;
    std::string sent;
  } cases[] = {
      {"Short.", "Short."},
      {std::string(300, 'a'), std::string(300, 'a')},
      // "word " repeated: the 60th word ends at character 299, the room before "…".
      {words, words.substr(0, 299) + "\u2026"},
      {e299 + " tail", e299 + "\u2026"},
      {std::string(298, 'e') + " tail", std::string(298, 'e') + "\u2026"},
      {std::string(400, 'x'), std::string(299, 'x') + "\u2026"},
  };
  for (const auto& c : cases) {
    Accounts acc = accounts();
    Article a = article();
    a.description = c.description;
    EXPECT_EQ(ghost_request(acc, a, std::nullopt, 5).value().json["posts"][0]["custom_excerpt"], c.sent)
        << c.description;
    EXPECT_EQ(wordpress_request(acc, a, std::nullopt).json["excerpt"], c.description);
  }
  // Characters, not bytes: 304 characters in 504 bytes keep their first 299 characters.
  std::string accented;
  for (int i = 0; i < 100; ++i) accented += "\u00e9\u00e9 ";  // 300 characters, 500 bytes
  accented += "more";
  const std::string sent = ghost_excerpt(accented);
  EXPECT_EQ(sent, accented.substr(0, 100 * 5 - 1) + "\u2026");
}

TEST(Answers, BecomeCopies) {
  auto e = endpoints();
  struct Case {
    const char* platform;
    const char* answer;
    std::optional<Copy> copy;
    const char* error;
  } cases[] = {
      {"devto", R"({"id": 12, "url": "https://devto.test/me/hello"})", Copy{"12", "https://devto.test/me/hello"}, ""},
      {"devto", R"({"id": 12, "url": null})", Copy{"12", "https://devto.test/dashboard"}, ""},
      {"devto", R"({"id": "12"})", std::nullopt, "devto.test gave no id"},
      {"devto", R"({"id": 1.5})", std::nullopt, "devto.test gave no id"},
      {"devto", R"({"id": 18446744073709551615})", std::nullopt, "devto.test gave no id"},
      {"hashnode", R"({"data": {"publishPost": {"post": {"id": "p1", "url": "https://x/y"}}}})",
       Copy{"p1", "https://x/y"}, ""},
      {"hashnode", R"({"errors": [], "data": {"createDraft": {"draft": {"id": "d1"}}}})",
       Copy{"d1", "https://hn.test/draft/d1"}, ""},
      {"hashnode", R"({"data": {"updatePost": {"post": {"id": "p1"}}}})", Copy{"p1", ""}, ""},
      {"hashnode", R"({"data": {"updatePost": {"post": {"id": 3}}}})", std::nullopt, "Hashnode gave no id"},
      {"hashnode", R"({"data": {}})", std::nullopt, "Hashnode gave no id"},
      {"hashnode", R"({"errors": [{"message": "bad token"}, {"x": 1}, {"message": "no pub"}]})", std::nullopt,
       "Hashnode: bad token; no pub"},
      {"hashnode", R"({"errors": [{"code": 1}]})", std::nullopt, "Hashnode: "},
      {"wordpress", R"({"id": 9, "link": "https://blog/?p=9"})", Copy{"9", "https://blog/?p=9"}, ""},
      {"wordpress", R"({"id": 9})", Copy{"9", ""}, ""},
      {"wordpress", R"({"link": "x"})", std::nullopt, "WordPress gave no id"},
      {"ghost", R"({"posts": [{"id": "g1", "url": "https://g/p/"}]})", Copy{"g1", "https://g/p/"}, ""},
      {"ghost", R"({"posts": [{"id": 1}]})", std::nullopt, "Ghost gave no id"},
      {"ghost", R"({"posts": []})", std::nullopt, "Ghost gave no id"},
  };
  for (const auto& c : cases) {
    Json answer = Json::parse(c.answer);
    std::string p = c.platform;
    auto got = p == "devto"       ? devto_copy(answer, e)
               : p == "hashnode"  ? hashnode_copy(answer, e)
               : p == "wordpress" ? wordpress_copy(answer)
                                  : ghost_copy(answer);
    if (c.copy) {
      ASSERT_TRUE(got.ok()) << c.answer << ": " << got.error().full();
      EXPECT_EQ(*got, *c.copy) << c.answer;
    } else {
      ASSERT_FALSE(got.ok()) << c.answer;
      EXPECT_EQ(got.error().full(), c.error);
    }
  }
  EXPECT_EQ(ghost_updated_at(Json::parse(R"({"posts": [{"updated_at": "t1"}]})")), "t1");
  EXPECT_EQ(ghost_updated_at(Json::parse(R"({"posts": [{"updated_at": 5}]})")), std::nullopt);
}

platform::Result<Json> run_send(const Client& client, Request request) {
  return platform::rt::block_on(send(client, std::move(request)));
}

TEST(Send, PerformsTheRequestAsGiven) {
  HttpServer server([](const HttpRequest&) { return HttpResponse::json(201, R"({"ok": true})"); });
  Request r{"PUT", server.url("/a/b?x=1"), {{"X-One", "1"}, {"api-key", "k"}}, Json{{"b", 1}, {"a", "z"}}};
  auto answer = run_send(Client{}, r);
  ASSERT_TRUE(answer.ok()) << answer.error().full();
  EXPECT_EQ((*answer)["ok"], true);
  auto got = server.requests().at(0);
  EXPECT_EQ(got.method, "PUT");
  EXPECT_EQ(got.path, "/a/b");
  EXPECT_EQ(got.query, "x=1");
  EXPECT_EQ(got.header("X-One"), "1");
  EXPECT_EQ(got.header("api-key"), "k");
  EXPECT_EQ(got.header("User-Agent"), std::string("Quillary/") + quillary::build::kVersion);
  EXPECT_EQ(got.header("Content-Type"), "application/json");
  EXPECT_EQ(got.body, R"({"a":"z","b":1})");

  r.method = "GET";
  ASSERT_TRUE(run_send(Client{}, r).ok());
  EXPECT_EQ(server.requests().at(1).method, "GET");
  EXPECT_EQ(server.requests().at(1).body, "");
  r.method = "DELETE";  // anything else goes out as POST
  ASSERT_TRUE(run_send(Client{}, r).ok());
  EXPECT_EQ(server.requests().at(2).method, "POST");
}

TEST(Send, WordsFailures) {
  std::string long_text = std::string(299, 'x') + "éé" + std::string(50, 'y');
  struct Case {
    HttpResponse response;
    std::string error;
  } cases[] = {
      {HttpResponse::text(404, "no such post"), "404 Not Found: no such post"},
      {HttpResponse::text(401, long_text), "401 Unauthorized: " + std::string(299, 'x') + "é"},
      {HttpResponse::text(599, "odd"), "599: odd"},
      {HttpResponse::json(200, ""), "the answer wasn't JSON"},
      {HttpResponse::json(200, "<html>"), "the answer wasn't JSON"},
      {HttpResponse::redirect(302, "http://elsewhere.test/"), "302 Found: "},
  };
  for (auto& c : cases) {
    HttpServer server([resp = c.response](const HttpRequest&) { return resp; });
    auto answer = run_send(Client{}, Request{"POST", server.url("/x"), {{"Authorization", "secret"}}, Json::object()});
    ASSERT_FALSE(answer.ok()) << c.error;
    EXPECT_EQ(answer.error().message(), c.error);
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(Send, UnreachableAndTimeOut) {
  std::string url = "http://127.0.0.1:" + std::to_string(test_support::closed_port()) + "/api";
  auto refused = run_send(Client{}, Request{"POST", url, {}, Json::object()});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), url + " couldn't be reached");
  EXPECT_GE(refused.error().chain().size(), 2u);

  HttpServer server([](const HttpRequest&) { return HttpResponse::hang(); });
  Client quick;
  quick.timeout = std::chrono::milliseconds(300);
  auto late = run_send(quick, Request{"POST", server.url("/slow"), {}, Json::object()});
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().message(), server.url("/slow") + " couldn't be reached");
}

}  // namespace
