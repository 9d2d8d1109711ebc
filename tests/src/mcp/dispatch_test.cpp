/*
 * Runs whole tool calls by name, from JSON arguments to the files left on disk, against a
 * temporary site. Calls go through run_now, which waits for the asynchronous dispatcher to finish,
 * and a fake gateway stands in for the model where text is to be generated. The tests look at both
 * the answer and the disk, because a refused call must leave nothing behind, or say what it has
 * already written. Generated text is a fallback: text passed in the call is used first.
 */
#include "mcp/dispatch.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fixture.hpp"
#include "platform/fs.hpp"
#include "platform/rt/block_on.hpp"
#include "src/api/fake_gateway.hpp"

namespace quillary::mcp {
namespace {

using testing::error_of;
namespace stdfs = std::filesystem;

Outcome run_now(const std::string& name, Json args) { return platform::rt::block_on(run(name, std::move(args))); }

// A folder that doesn't exist sets ec and counts as 0, so the tests can ask about a queue that no
// call has created yet. A subfolder counts as one entry.
std::size_t files_in(const stdfs::path& dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = stdfs::directory_iterator(dir, ec); !ec && it != stdfs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

class Dispatch : public ::testing::Test {
 protected:
  // Comes before site so that the environment points at temporary folders before the site saves
  // its settings, and is put back only after the site is gone.
  testing::UserFolders user;
  testing::Site site;
  stdfs::path queue() const { return site.path() / "content/en/queue"; }
};

TEST_F(Dispatch, NamesMatchWholeAndExactly) {
  for (const char* name : {"Queue_Post", "queue", "queue_post ", "", "list_media"})
    EXPECT_EQ(error_of(run_now(name, Json::object())), std::string("no tool ") + name);
  // A real name gets past the lookup and fails on its own arguments, which tells it apart from an
  // unknown one.
  EXPECT_EQ(error_of(run_now("project", Json::object())),
            "no site is open in Quillary: pass project, the site's folder");
}

TEST_F(Dispatch, QueuePost) {
  auto base = [&](Json more) {
    more["lang"] = "en";
    more["title"] = "Hello World";
    more["summary"] = "About it";
    return site.args(std::move(more));
  };
  const std::string need_body = "give body, or generate: true to have Quillary's model write it";
  EXPECT_EQ(error_of(run_now("queue_post", base({{"body", "   "}}))), need_body);
  // generate has to be the boolean true; the text "true" leaves the call without a body.
  EXPECT_EQ(error_of(run_now("queue_post", base({{"generate", "true"}}))), need_body);
  EXPECT_EQ(error_of(run_now("queue_post", site.args({{"lang", "en"}, {"title", "T"}}))), "summary is required");
  EXPECT_EQ(files_in(queue()), 0u);

  // A body given wins over generate: the gateway is not asked.
  auto plain = run_now("queue_post", base({{"body", "  one two three  "}, {"generate", true}}));
  ASSERT_TRUE(plain) << error_of(plain);
  EXPECT_EQ((*plain)["words"], 3);
  EXPECT_TRUE((*plain)["social"].is_null());
  EXPECT_TRUE(stdfs::exists((*plain)["queued"].get<std::string>()));

  // 400 characters is over the 280 that set_social allows for X, yet queue_post stores the teaser
  // as given. The social object also wins over generate_social, and its non-string linkedin
  // becomes empty text.
  const std::string long_x(400, 'x');
  auto with_social = run_now(
      "queue_post",
      base({{"body", "text"}, {"social", {{"linkedin", 5}, {"twitter", long_x}}}, {"generate_social", true}}));
  ASSERT_TRUE(with_social) << error_of(with_social);
  EXPECT_EQ((*with_social)["social"], Json({{"linkedin", ""}, {"twitter", long_x}}));
  stdfs::path companion = (*with_social)["queued"].get<std::string>();
  // Turns name.md into name.social.json; replace_extension adds the dot.
  companion.replace_extension("social.json");
  EXPECT_TRUE(stdfs::exists(companion));
}

TEST_F(Dispatch, ModelSteps) {
  // The gateway's failure ends the call and says what was written before it.
  test_support::FakeGateway gateway([](const std::string&, const test_support::HttpRequest&) {
    return test_support::HttpResponse::text(500, "down");
  });
  auto no_body = run_now("queue_post",
                         site.args({{"lang", "en"}, {"title", "T"}, {"summary", "S"}, {"generate", true}}));
  ASSERT_FALSE(no_body);
  EXPECT_EQ(files_in(queue()), 0u);
  // The body is given, so only the teasers fail, after the draft is written. The file stays, and
  // the error opens with its path.
  auto no_teasers = run_now(
      "queue_post",
      site.args({{"lang", "en"}, {"title", "T"}, {"summary", "S"}, {"body", "b"}, {"generate_social", true}}));
  ASSERT_FALSE(no_teasers);
  EXPECT_EQ(no_teasers.error().full().rfind("the draft " + (queue() / "t.md").string() + " was queued", 0), 0u)
      << no_teasers.error().full();
  auto social = run_now("queue_x", site.args({{"lang", "en"}, {"topic", "T"}, {"generate", true}}));
  ASSERT_FALSE(social);
  EXPECT_FALSE(stdfs::exists(site.path() / "content/en/x/queue"));
  for (const auto& failed : {no_body, no_teasers, social})
    EXPECT_EQ(failed.error().full().find("test-key"), std::string::npos) << failed.error().full();
}

// The gateway answers teaser requests with their JSON and anything else with a body.
test_support::HttpResponse drafting(const std::string& user, const test_support::HttpRequest&) {
  // Teaser requests are told apart by the quoted key "twitter" in their prompt, so a reworded
  // prompt, or a test text containing it, would get the wrong answer.
  if (user.find("\"twitter\"") != std::string::npos)
    return test_support::chat_answer("{\"linkedin\": \"Read it\", \"twitter\": \"New post\"}");
  return test_support::chat_answer("Written by the model.\n");
}

TEST_F(Dispatch, ModelWritesBodiesAndTeasers) {
  test_support::FakeGateway gateway(drafting);
  auto post = run_now("queue_post", site.args({{"lang", "en"},
                                               {"title", "Launch"},
                                               {"summary", "We shipped"},
                                               {"generate", true},
                                               {"generate_social", true}}));
  ASSERT_TRUE(post) << error_of(post);
  // The body is asked for first, so request 0 holds the title; the teasers are the second request.
  ASSERT_EQ(gateway.requests().size(), 2u);
  EXPECT_NE(test_support::FakeGateway::user_text(gateway.requests()[0].body).find("Launch"), std::string::npos);
  EXPECT_EQ((*post)["social"], Json({{"linkedin", "Read it"}, {"twitter", "New post"}}));
  EXPECT_EQ((*post)["words"], 4);
  const std::string queued = (*post)["queued"].get<std::string>();
  EXPECT_NE(platform::fs::read_text(queued)->find("Written by the model."), std::string::npos);

  site.put("content/en/queue/p.md", "---\ntitle: P\nstatus: draft\n---\nbody\n");
  auto set = run_now("set_social", site.args({{"lang", "en"}, {"filename", "p.md"}, {"generate", true}}));
  ASSERT_TRUE(set) << error_of(set);
  EXPECT_EQ((*set)["social"], Json({{"linkedin", "Read it"}, {"twitter", "New post"}}));
  EXPECT_NE(site.read("content/en/queue/p.social.json").find("New post"), std::string::npos);
  EXPECT_NE(test_support::FakeGateway::user_text(gateway.requests().back().body).find("P"), std::string::npos);
}

TEST_F(Dispatch, Crosspost) {
  site.put("content/en/queue/q.md", "---\ntitle: Q\n---\nbody\n");
  site.put("content/en/blog/d.md", "---\ntitle: D\ndraft: \"true\"\n---\nbody\n");
  // In the blog folder the draft flag is what marks a post as unfinished: d.md is refused, while
  // p.md with status: draft goes on to the check of the target's setup.
  site.put("content/en/blog/p.md", "---\ntitle: P\nstatus: draft\n---\nbody\n");
  auto args = [&](std::string file, std::string target) {
    return site.args({{"lang", "en"}, {"filename", file}, {"target", target}});
  };
  EXPECT_EQ(error_of(run_now("crosspost_post", site.args({{"lang", "en"}, {"filename", "p.md"}}))),
            "target is required");
  // The target is trimmed but case-sensitive: " ghost " below is accepted, Ghost is not.
  EXPECT_EQ(error_of(run_now("crosspost_post", args("p.md", "Ghost"))),
            "target is devto, hashnode, wordpress or ghost, not Ghost");
  EXPECT_EQ(error_of(run_now("crosspost_post", args("q.md", "ghost"))), "no published post q.md in en");
  EXPECT_EQ(error_of(run_now("crosspost_post", args("d.md", " ghost "))), "d.md is a draft; publish it first");
  auto unset = run_now("crosspost_post", args("p.md", "hashnode"));
  ASSERT_FALSE(unset);
  EXPECT_EQ(unset.error().full().rfind("Hashnode isn't set up", 0), 0u) << unset.error().full();
}

TEST_F(Dispatch, SetSocial) {
  site.put("content/en/queue/p.md", "---\ntitle: P\nstatus: draft\n---\nbody\n");
  auto args = [&](Json more) {
    more["lang"] = "en";
    more["filename"] = "p.md";
    return site.args(std::move(more));
  };
  auto kept = run_now("set_social", args(Json::object()));
  ASSERT_TRUE(kept) << error_of(kept);
  EXPECT_EQ((*kept)["social"], Json({{"linkedin", ""}, {"twitter", ""}}));

  // 280 is the longest X teaser taken; 281 is refused below and the stored file stays as it was.
  auto set = run_now("set_social", args({{"twitter", std::string(280, 'y')}, {"linkedin", 3}}));
  ASSERT_TRUE(set) << error_of(set);
  const std::string stored = site.read("content/en/queue/p.social.json");
  EXPECT_EQ(error_of(run_now("set_social", args({{"twitter", std::string(281, 'y')}}))),
            "the X teaser is 281 characters; X takes 280");
  EXPECT_EQ(site.read("content/en/queue/p.social.json"), stored);
  // A teaser left out of the call keeps its stored text, so the 280 y's survive.
  auto li = run_now("set_social", args({{"linkedin", "Li"}}));
  EXPECT_EQ((*li)["social"], Json({{"linkedin", "Li"}, {"twitter", std::string(280, 'y')}}));
  EXPECT_EQ(error_of(run_now("set_social", args({{"where", "published"}}))),
            "no post p.md there (" + (site.path() / "content/en/blog/p.md").string() + ")");
}

}  // namespace
}  // namespace quillary::mcp
