/*
 * Drives crosspost from account details to the recorded copy, with local servers in place of the
 * real platforms. Platforms holds the server's answers and points endpoints and accounts at it;
 * run() sends one fixed article to one target. The tests then compare the returned Copy, the
 * requests in order of arrival and the record in a temporary site folder. Running twice in the
 * same folder tests updates: the first run records an id, and the second uses it to address the
 * existing copy.
 */
#include "crosspost/flow.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "crosspost/requests.hpp"
#include "platform/encoding.hpp"
#include "platform/fs.hpp"
#include "platform/json.hpp"
#include "platform/rt/block_on.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quillary::crosspost;
using platform::json::Json;
using test_support::HttpRequest;
using test_support::HttpResponse;
using test_support::HttpServer;

// Passed on as the issue time by options(), so the signed Ghost token is the same on each run and
// can be compared with a literal.
constexpr std::int64_t kIssued = 1700000000;

// One server plays every platform; answers are chosen by path.
struct Platforms {
  // Answer to the GET that precedes an update. Tests replace it to add a status or to leave out
  // updated_at, and both change what is sent next.
  std::string ghost_fetch_answer = R"({"posts": [{"id": "g1", "updated_at": "2024-05-01T10:00:00.000Z"}]})";
  // Applies to the GET only; creating and updating a Ghost post answer 200 whatever this says.
  int ghost_fetch_status = 200;
  // WordPress with "Plain" permalinks: the REST path is answered by the home page,
  // and only "/?rest_route=" reaches the interface (unless `no_interface`).
  bool wordpress_plain = false;
  // Has an effect only together with wordpress_plain, since answer() reads it inside that branch.
  bool no_interface = false;
  // Declared last, so the fields that answer() reads exist before the server can take a request
  // and outlive it on destruction. The lambda keeps `this`, so the object must stay where it was
  // made.
  HttpServer server{[this](const HttpRequest& r) { return answer(r); }};

  HttpResponse answer(const HttpRequest& r) {
    // Must come before the /wp/wp-json branch below, whose paths also start with /wp/; after it,
    // plain mode would never apply to posts.
    if (wordpress_plain && r.path.starts_with("/wp/")) {
      // Comparing only the start of the query covers creation and also updates, which end in an id
      // such as /9.
      if (r.path == "/wp/" && r.query.starts_with("rest_route=/wp/v2/posts") && !no_interface)
        return HttpResponse::json(201, R"({"id": 9, "link": "https://wp/?p=9"})");
      // The status is 200, so a client can't tell from it that it missed the interface; only the
      // HTML in place of JSON shows that.
      HttpResponse home = HttpResponse::text(200, "<!DOCTYPE html><html><body>My blog</body></html>");
      home.content_type = "text/html; charset=UTF-8";
      // WordPress announces the root of its REST interface in a Link header with this rel value.
      home.headers = {{"Link", "<" + server.url("/wp/?rest_route=/") + ">; rel=\"https://api.w.org/\""}};
      return home;
    }
    // The prefix covers /api/articles and /api/articles/41, so creating and updating get the same
    // id and address back.
    if (r.path.starts_with("/api/articles")) return HttpResponse::json(201, R"({"id": 41, "url": "https://d/41"})");
    if (r.path == "/graphql") {
      // All operations share one path, so the mutation's text tells them apart. Everything but
      // createDraft gets the updatePost answer, and the tests that send other mutations look at
      // the requests, not at the result.
      if (r.body.find("createDraft") != std::string::npos)
        return HttpResponse::json(200, R"({"data": {"createDraft": {"draft": {"id": "dr1"}}}})");
      return HttpResponse::json(200, R"({"data": {"updatePost": {"post": {"id": "p1", "url": "https://hn/p1"}}}})");
    }
    if (r.path.starts_with("/wp/wp-json/wp/v2/posts"))
      return HttpResponse::json(201, R"({"id": 9, "link": "https://wp/?p=9"})");
    if (r.path.starts_with("/ghost/api/admin/posts")) {
      if (r.method == "GET") return HttpResponse::json(ghost_fetch_status, ghost_fetch_answer);
      return HttpResponse::json(200, R"({"posts": [{"id": "g1", "url": "https://gh/p/"}]})");
    }
    // A wrong path ends here and makes the run fail, rather than passing unnoticed.
    return HttpResponse::text(404, "no route");
  }

  FlowOptions options() const {
    FlowOptions o;
    // Drops the final slash, since the paths joined to this base begin with one.
    o.endpoints.devto_base = server.url("/").substr(0, server.url("/").size() - 1);
    o.endpoints.devto_label = "devto.test";
    o.endpoints.hashnode_graphql = server.url("/graphql");
    o.endpoints.hashnode_site = "https://hn.test";
    o.issued_at = kIssued;
    return o;
  }

  // Fills in every platform, so a test can pick any target. as_draft keeps its default, under
  // which the tests expect drafts.
  Accounts accounts() const {
    std::string base = server.url("/");
    base.pop_back();
    Accounts a;
    a.devto_key = "dk";
    a.hashnode_token = "ht";
    a.hashnode_publication = "pub";
    a.wordpress_url = base + "/wp/";
    a.wordpress_user = "me";
    // The spaces must not reach the header: the WordPress test expects abcdefgh1234.
    a.wordpress_password = "abcd efgh 1234";
    a.ghost_url = base;
    // An id and hex digits joined by a colon. The token literal in the Ghost test depends on this
    // value.
    a.ghost_key = "6489ab:00A1b2c3d4e5f6";
    return a;
  }
};

Article article() {
  Article a;
  a.title = "Hi";
  a.description = "D";
  // Five tags, one more than dev.to is sent, so that the cut to four shows.
  a.tags = {"one", "two", "three", "four", "five"};
  a.body = "Body";
  a.canonical_url = "https://me.example/hi/";
  return a;
}

// Language and page are fixed, so runs in one site folder share a record entry, and a second run
// to the same target is an update. The accounts are taken by value, which lets a test change its
// own copy first.
platform::Result<Copy> run(const Platforms& p, const std::filesystem::path& site, Target target, Accounts accounts) {
  return platform::rt::block_on(crosspost(std::move(accounts), site, "en", "hi.md", target, article(), p.options()));
}

Json body_of(const HttpRequest& r) { return Json::parse(r.body); }

TEST(Crosspost, DevtoCreatesThenUpdatesAndRecords) {
  Platforms p;
  test_support::TempDir site;
  auto made = run(p, site.path(), Target::devto, p.accounts());
  // ASSERT leaves the test on failure, so *made below is read only when there is a value.
  ASSERT_TRUE(made.ok()) << made.error().full();
  EXPECT_EQ(*made, (Copy{"41", "https://d/41"}));
  auto again = run(p, site.path(), Target::devto, p.accounts());
  ASSERT_TRUE(again.ok());
  auto reqs = p.server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/api/articles");
  EXPECT_EQ(reqs[0].header("api-key"), "dk");
  EXPECT_EQ(reqs[0].header("accept"), "application/vnd.forem.api-v1+json");
  EXPECT_EQ(body_of(reqs[0])["article"]["tags"], Json::parse(R"(["one","two","three","four"])"));
  EXPECT_EQ(body_of(reqs[0])["article"]["published"], false);
  // The id recorded by the first run, 41, turns the second into a PUT on that article.
  EXPECT_EQ(reqs[1].method, "PUT");
  EXPECT_EQ(reqs[1].path, "/api/articles/41");
  EXPECT_EQ(Record::copies(Record::load(site.path()), "en", "hi.md"),
            (Copies{{Target::devto, Copy{"41", "https://d/41"}}}));
}

TEST(Crosspost, HashnodeDraftThenUpdateDraft) {
  Platforms p;
  test_support::TempDir site;
  auto made = run(p, site.path(), Target::hashnode, p.accounts());
  ASSERT_TRUE(made.ok()) << made.error().full();
  // The answer to createDraft holds only an id, so the address has to be built from hashnode_site.
  EXPECT_EQ(*made, (Copy{"dr1", "https://hn.test/draft/dr1"}));
  (void)run(p, site.path(), Target::hashnode, p.accounts());
  auto reqs = p.server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& r : reqs) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/graphql");
    EXPECT_EQ(r.header("Authorization"), "ht");
  }
  Json first = body_of(reqs[0]);
  EXPECT_EQ(first["query"], "mutation($input: CreateDraftInput!) { createDraft(input: $input) { draft { id } } }");
  EXPECT_EQ(first["variables"]["input"]["publicationId"], "pub");
  Json second = body_of(reqs[1]);
  EXPECT_EQ(second["query"], "mutation($input: UpdateDraftInput!) { updateDraft(input: $input) { draft { id } } }");
  EXPECT_EQ(second["variables"]["input"]["id"], "dr1");
}

TEST(Crosspost, HashnodePublishedPost) {
  Platforms p;
  test_support::TempDir site;
  Accounts a = p.accounts();
  // With no recorded copy, this setting alone decides between createDraft and publishPost.
  a.as_draft = false;
  (void)run(p, site.path(), Target::hashnode, a);
  auto reqs = p.server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(body_of(reqs[0])["query"],
            "mutation($input: PublishPostInput!) { publishPost(input: $input) { post { id url } } }");
}

TEST(Crosspost, WordpressBasicAuthWithoutPasswordSpaces) {
  Platforms p;
  test_support::TempDir site;
  auto made = run(p, site.path(), Target::wordpress, p.accounts());
  ASSERT_TRUE(made.ok()) << made.error().full();
  EXPECT_EQ(*made, (Copy{"9", "https://wp/?p=9"}));
  (void)run(p, site.path(), Target::wordpress, p.accounts());
  auto reqs = p.server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/wp/wp-json/wp/v2/posts");
  EXPECT_EQ(reqs[0].header("Authorization"), "Basic " + platform::encoding::base64_encode("me:abcdefgh1234"));
  Json body = body_of(reqs[0]);
  EXPECT_EQ(body["status"], "draft");
  // The rendered body is followed by a note that links back to the canonical address.
  EXPECT_EQ(body["content"],
            "<p>Body</p>\n\n<p><em>First published at <a href=\"https://me.example/hi/\">https://me.example/hi/</a>."
            "</em></p>");
  // Updates use POST as well; only the id at the end of the path sets them apart from creation.
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].path, "/wp/wp-json/wp/v2/posts/9");
}

TEST(Crosspost, WordpressWithPlainPermalinksUsesRestRoute) {
  Platforms p;
  p.wordpress_plain = true;
  test_support::TempDir site;
  auto made = run(p, site.path(), Target::wordpress, p.accounts());
  ASSERT_TRUE(made.ok()) << made.error().full();
  EXPECT_EQ(*made, (Copy{"9", "https://wp/?p=9"}));
  EXPECT_EQ(Record::copies(Record::load(site.path()), "en", "hi.md").at(Target::wordpress), *made);
  ASSERT_TRUE(run(p, site.path(), Target::wordpress, p.accounts()).ok());
  auto reqs = p.server.requests();
  // Two runs with two tries each: the usual REST path first, then rest_route after the HTML
  // answer. The second run starts with the usual path again.
  ASSERT_EQ(reqs.size(), 4u);
  struct Want {
    std::string path;
    std::string query;
  } wants[] = {{"/wp/wp-json/wp/v2/posts", ""},
               {"/wp/", "rest_route=/wp/v2/posts"},
               {"/wp/wp-json/wp/v2/posts/9", ""},
               {"/wp/", "rest_route=/wp/v2/posts/9"}};
  for (size_t i = 0; i < reqs.size(); ++i) {
    EXPECT_EQ(reqs[i].method, "POST") << i;
    EXPECT_EQ(reqs[i].path, wants[i].path) << i;
    EXPECT_EQ(reqs[i].query, wants[i].query) << i;
    EXPECT_EQ(reqs[i].header("Authorization"), reqs[0].header("Authorization")) << i;
    // Even requests are compared with themselves, odd ones with the request before: 1 with 0, and
    // 3 with 2.
    EXPECT_EQ(reqs[i].body, reqs[i % 2 == 0 ? i : i - 1].body) << "the same request goes to both addresses";
  }
}

TEST(Crosspost, WordpressAnsweringNoJsonAnywhereRecordsNothing) {
  Platforms p;
  p.wordpress_plain = true;
  p.no_interface = true;
  test_support::TempDir site;
  auto result = run(p, site.path(), Target::wordpress, p.accounts());
  ASSERT_FALSE(result.ok());
  // After both addresses fail, the caller learns that the answer was unusual in form, not that a
  // status was bad, since both came with 200.
  EXPECT_EQ(result.error().message(), "the answer wasn't JSON");
  EXPECT_EQ(p.server.requests().size(), 2u) << "one try at each address";
  EXPECT_TRUE(Record::copies(Record::load(site.path()), "en", "hi.md").empty());
}

TEST(Crosspost, UpdatesAsDraftLeaveALiveCopyLive) {
  Platforms p;
  p.ghost_fetch_answer = R"({"posts": [{"id": "g1", "status": "published", "updated_at": "2024-05-01T10:00:00.000Z"}]})";
  test_support::TempDir site;
  // Copies saved beforehand make both runs updates without a creating request to count.
  ASSERT_TRUE(Record::save_copy(site.path(), "en", "hi.md", Target::ghost, {"g1", "https://gh/p/"}).ok());
  ASSERT_TRUE(Record::save_copy(site.path(), "en", "hi.md", Target::wordpress, {"9", "https://wp/hi/"}).ok());
  Accounts drafts = p.accounts();
  drafts.as_draft = true;
  ASSERT_TRUE(run(p, site.path(), Target::ghost, drafts).ok());
  ASSERT_TRUE(run(p, site.path(), Target::wordpress, drafts).ok());
  auto reqs = p.server.requests();
  // Ghost takes a GET and a PUT, WordPress a single POST.
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[1].method, "PUT");
  // The status found by the GET is sent back, although the accounts ask for drafts.
  EXPECT_EQ(body_of(reqs[1])["posts"][0]["status"], "published");
  EXPECT_EQ(reqs[2].path, "/wp/wp-json/wp/v2/posts/9");
  // WordPress isn't asked for its current state first, so the field is left out and the post keeps
  // the status it has.
  EXPECT_FALSE(body_of(reqs[2]).contains("status")) << reqs[2].body;
}

TEST(Crosspost, GhostCreatesThenFetchesAndUpdates) {
  Platforms p;
  test_support::TempDir site;
  auto made = run(p, site.path(), Target::ghost, p.accounts());
  ASSERT_TRUE(made.ok()) << made.error().full();
  EXPECT_EQ(*made, (Copy{"g1", "https://gh/p/"}));
  ASSERT_TRUE(run(p, site.path(), Target::ghost, p.accounts()).ok());
  auto reqs = p.server.requests();
  // One POST to create, then a GET and a PUT for the update.
  ASSERT_EQ(reqs.size(), 3u);
  // Signed from ghost_key and kIssued, so changing either calls for a new literal.
  std::string token =
      "Ghost eyJhbGciOiJIUzI1NiIsImtpZCI6IjY0ODlhYiIsInR5cCI6IkpXVCJ9."
      "eyJhdWQiOiIvYWRtaW4vIiwiZXhwIjoxNzAwMDAwMzAwLCJpYXQiOjE3MDAwMDAwMDB9."
      "ngw1H-nJoe1EMQzgw6fVGVoRyxdfBTehAwSGU54H3WQ";
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/ghost/api/admin/posts/");
  EXPECT_EQ(reqs[0].query, "source=html");
  EXPECT_EQ(reqs[0].header("Authorization"), token);
  EXPECT_EQ(body_of(reqs[0])["posts"][0]["html"], "<p>Body</p>\n");
  EXPECT_FALSE(body_of(reqs[0])["posts"][0].contains("updated_at"));
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].path, "/ghost/api/admin/posts/g1/");
  EXPECT_EQ(reqs[1].header("Authorization"), token);
  EXPECT_EQ(reqs[2].method, "PUT");
  EXPECT_EQ(reqs[2].path, "/ghost/api/admin/posts/g1/");
  // Ghost compares this with its own value to detect edits made in between, so it must be the one
  // just fetched.
  EXPECT_EQ(body_of(reqs[2])["posts"][0]["updated_at"], "2024-05-01T10:00:00.000Z");
}

TEST(Crosspost, GhostWithoutUpdatedAtCreatesANewPost) {
  Platforms p;
  p.ghost_fetch_answer = R"({"posts": [{"id": "g1"}]})";
  test_support::TempDir site;
  // The recorded id makes the flow start with a GET. As the answer has no updated_at, no update
  // can be sent and a new post is made instead.
  ASSERT_TRUE(Record::save_copy(site.path(), "en", "hi.md", Target::ghost, {"g0", ""}).ok());
  ASSERT_TRUE(run(p, site.path(), Target::ghost, p.accounts()).ok());
  auto reqs = p.server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].path, "/ghost/api/admin/posts/");
}

// Differs from a missing updated_at: a failed GET ends the run, so no second post appears and the
// old entry stays in the record.
TEST(Crosspost, DeletedGhostPostStopsTheFlowAndRecordsNothing) {
  Platforms p;
  p.ghost_fetch_status = 404;
  p.ghost_fetch_answer = R"({"errors": [{"message": "Post not found."}]})";
  test_support::TempDir site;
  ASSERT_TRUE(Record::save_copy(site.path(), "en", "hi.md", Target::ghost, {"g0", "old"}).ok());
  auto result = run(p, site.path(), Target::ghost, p.accounts());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().full(), R"(404 Not Found: {"errors": [{"message": "Post not found."}]})");
  EXPECT_EQ(p.server.requests().size(), 1u);
  EXPECT_EQ(Record::copies(Record::load(site.path()), "en", "hi.md").at(Target::ghost), (Copy{"g0", "old"}));
}

TEST(Crosspost, ASiteAddressWithoutASchemeNeverGoesOutInClear) {
  Platforms p;
  test_support::TempDir site;
  // Host and port only. Without a scheme https is assumed, and the server speaks plain HTTP, so
  // both runs must fail to connect rather than fall back.
  const std::string bare = "127.0.0.1:" + std::to_string(p.server.port());
  Accounts a = p.accounts();
  a.wordpress_url = bare + "/wp";
  a.ghost_url = bare;
  struct Case {
    Target target;
    std::string error;
  } cases[] = {{Target::wordpress, "https://" + bare + "/wp/wp-json/wp/v2/posts couldn't be reached"},
               {Target::ghost, "https://" + bare + "/ghost/api/admin/posts/?source=html couldn't be reached"}};
  for (const auto& c : cases) {
    auto result = run(p, site.path(), c.target, a);
    ASSERT_FALSE(result.ok()) << c.error;
    EXPECT_EQ(result.error().message(), c.error);
  }
  // Whatever the server may have noted, no request may carry the credentials.
  for (const auto& r : p.server.requests()) EXPECT_FALSE(r.header("Authorization")) << r.path;
  EXPECT_TRUE(Record::load(site.path()).posts.empty());
}

TEST(Crosspost, RefusesBeforeSending) {
  Platforms p;
  test_support::TempDir site;
  Accounts bad_ghost = p.accounts();
  // The colon separates id and secret, so a key without one counts as an account that isn't set
  // up.
  bad_ghost.ghost_key = "no-colon";
  auto not_set_up = run(p, site.path(), Target::ghost, bad_ghost);
  ASSERT_FALSE(not_set_up.ok());
  EXPECT_EQ(not_set_up.error().full(), "Ghost isn't set up: add the account in ⚙ Settings → Cross-posting");

  // An empty site path leaves no place for the record, so the run must fail as well.
  auto no_site = run(p, "", Target::devto, p.accounts());
  EXPECT_FALSE(no_site.ok());

  auto path = Record::path(site.path());
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the text is on disk before the run
  // reads it.
  std::ofstream(path) << "{not json";
  auto damaged = run(p, site.path(), Target::devto, p.accounts());
  ASSERT_FALSE(damaged.ok());
  // A damaged record has to stop the run before anything is sent: the new copy couldn't be
  // recorded, and the next run would create it again.
  EXPECT_EQ(platform::fs::read(path).value_or(""), "{not json");
  // Covers all three refusals above, as they share the server.
  EXPECT_TRUE(p.server.requests().empty());
}

TEST(Crosspost, PlatformErrorsPassThroughAndRecordNothing) {
  // GraphQL reports failures in the body of a 200 answer, so success can't be judged by the
  // status.
  HttpServer server(
      [](const HttpRequest&) { return HttpResponse::json(200, R"({"errors": [{"message": "Invalid token"}]})"); });
  test_support::TempDir site;
  Accounts a;
  a.hashnode_token = "t";
  a.hashnode_publication = "p";
  FlowOptions o;
  o.endpoints.hashnode_graphql = server.url("/graphql");
  auto result = platform::rt::block_on(crosspost(a, site.path(), "en", "hi.md", Target::hashnode, article(), o));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().full(), "Hashnode: Invalid token");
  // Not even an empty record is written.
  EXPECT_FALSE(std::filesystem::exists(Record::path(site.path())));
}

TEST(Crosspost, AnotherTargetGetsItsOwnCopy) {
  Platforms p;
  test_support::TempDir site;
  ASSERT_TRUE(run(p, site.path(), Target::devto, p.accounts()).ok());
  ASSERT_TRUE(run(p, site.path(), Target::wordpress, p.accounts()).ok());
  auto copies = Record::copies(Record::load(site.path()), "en", "hi.md");
  EXPECT_EQ(copies.size(), 2u);
  // The path has no id: what was recorded for dev.to must not turn the first WordPress post into
  // an update.
  EXPECT_EQ(p.server.requests().at(1).path, "/wp/wp-json/wp/v2/posts");
}

}  // namespace
