/*
 * Checks how text becomes a post for one social channel. topic_of and social_notes are tried on
 * plain strings, while queue_social is run to its end on a site and judged by its answer and by
 * the files it leaves. A post without published_at goes to the channel's queue folder and one with
 * it to the published folder. Where the text is to be generated, a fake gateway plays the model
 * and keeps the requests for checking.
 */
#include "mcp/social.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fixture.hpp"
#include "mcp/dispatch.hpp"
#include "platform/fs.hpp"
#include "platform/rt/block_on.hpp"
#include "src/api/fake_gateway.hpp"

namespace quillary::mcp::posts {
namespace {

using Json = platform::json::Json;
using testing::error_of;
namespace stdfs = std::filesystem;

// Waits for the whole run, so the files can be checked right after it.
Outcome queue(state::Channel channel, Json args) {
  return platform::rt::block_on(queue_social(std::move(args), channel));
}

TEST(SocialTool, TopicOf) {
  // The topic is the first line that has text once heading marks and spaces are taken off, so "#"
  // and "# " are passed over. A long line is cut to at most 60 characters plus an ellipsis, whose
  // UTF-8 bytes are E2 80 A6. The cut falls after a whole word where it can: "sixty" ends at 58
  // and the next word would pass 60, while 80 letters without a space are cut at 60 exactly.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\n\n  ## Big news  \nmore", "Big news"},
      {"plain line", "plain line"},
      {"#\n# \ntext", "text"},
      {std::string(80, 'a'), std::string(60, 'a') + "\xE2\x80\xA6"},
      {"a few words that go on and on and on until they pass sixty characters in all",
       "a few words that go on and on and on until they pass sixty\xE2\x80\xA6"},
      {"", ""},
  };
  for (const auto& [body, topic] : cases) EXPECT_EQ(topic_of(body), topic) << body;
}

TEST(SocialTool, Notes) {
  using state::Channel;
  // The last argument is the number of media attached. The limit itself is allowed: 280 characters
  // give no note, 281 give one.
  EXPECT_TRUE(social_notes(Channel::X, std::string(280, 'a'), 0).empty());
  EXPECT_EQ(social_notes(Channel::X, std::string(281, 'a'), 0),
            std::vector<std::string>{"281 characters: X takes 280, longer posts only with X Premium"});
  EXPECT_TRUE(social_notes(Channel::LinkedIn, "short", 0).empty());
  // Seven hashtags and no media break two rules, and each gets its own note, hashtags first.
  auto ig = social_notes(Channel::Instagram, "#a #b #c #d #e #f #g", 0);
  ASSERT_EQ(ig.size(), 2u);
  EXPECT_EQ(ig[0], "7 hashtags: Instagram takes at most 5, the rest may be ignored or the post refused");
  EXPECT_EQ(ig[1],
            "no media yet: Instagram shows no post without a photo or a video, so attach one with media, or the user "
            "adds it in Quillary");
  EXPECT_TRUE(social_notes(Channel::TikTok, "clip", 1).empty());
}

TEST(SocialTool, ModelWritesThePostWithItsLink) {
  testing::UserFolders user;
  testing::Site site;
  // The answer is the same whatever is asked, so what went into the prompt is checked on the
  // recorded request.
  test_support::FakeGateway gateway([](const std::string&, const test_support::HttpRequest&) {
    return test_support::chat_answer("  Big news today #launch  ");
  });
  // The shared arguments are set after the caller's, so they win if both name the same key.
  auto args = [&](Json more) {
    more["lang"] = "en";
    more["generate"] = true;
    more["topic"] = "Launch";
    return site.args(std::move(more));
  };
  // Arguments that fail are refused before the gateway is paid for a post.
  EXPECT_FALSE(queue(state::Channel::LinkedIn, args({{"published_at", "later"}})));
  // media is a list of paths, so a bare string is refused even before the file is looked for.
  EXPECT_FALSE(queue(state::Channel::LinkedIn, args({{"media", "clip.mp4"}})));
  EXPECT_TRUE(gateway.requests().empty());
  EXPECT_FALSE(site.exists("content/en/linkedin/queue"));

  auto li = queue(state::Channel::LinkedIn, args({{"angle", "fast"}, {"link", " https://demo.example/launch "}}));
  ASSERT_TRUE(li) << error_of(li);
  // This one request is from the call just made; the two refused ones sent none.
  ASSERT_EQ(gateway.requests().size(), 1u);
  const std::string user_text = test_support::FakeGateway::user_text(gateway.requests()[0].body);
  EXPECT_NE(user_text.find("fast"), std::string::npos);
  const std::string text = platform::fs::read_text((*li)["queued"].get<std::string>()).value_or("");
  EXPECT_NE(text.find("Big news today"), std::string::npos);
  EXPECT_NE(text.find("https://demo.example/launch"), std::string::npos);
  // The model's answer and the link only have "launch" in lower case, so this match has to come
  // from the topic.
  EXPECT_NE(text.find("Launch"), std::string::npos);
}

TEST(SocialTool, QueuesPostsAndReportsFailures) {
  testing::UserFolders user;
  testing::Site site;
  auto args = [&](Json more) {
    more["lang"] = "en";
    return site.args(std::move(more));
  };
  // A topic of nothing but spaces counts as missing.
  EXPECT_EQ(error_of(queue(state::Channel::X, args({{"generate", true}, {"topic", " "}}))), "generate needs a topic");
  // Only a real boolean turns generation on. The string "true" doesn't, so the call is treated as
  // one without a body.
  EXPECT_EQ(error_of(queue(state::Channel::X, args({{"generate", "true"}, {"topic", "t"}}))),
            "give body, or generate: true (with a topic and an angle) to have Quillary's model write it");
  EXPECT_EQ(error_of(queue(state::Channel::X, args({{"body", "hi"}, {"published_at", "later"}}))),
            "published_at is a date like 2026-10-16, or with its local time like 2026-10-16T09:00, not later");
  EXPECT_FALSE(site.exists("content/en/x/queue"));

  // A given body is used even with generate on, which is why this test needs no gateway. Being
  // over the limit adds a note but doesn't stop the post.
  auto x = queue(state::Channel::X, args({{"body", std::string(300, 'z')}, {"generate", true}}));
  ASSERT_TRUE(x) << error_of(x);
  EXPECT_EQ((*x)["characters"], 300);
  EXPECT_EQ((*x)["note"], "300 characters: X takes 280, longer posts only with X Premium");
  EXPECT_TRUE(stdfs::exists((*x)["queued"].get<std::string>()));

  site.put("media/clip.mp4", "video");
  // There is no topic here, so the file name comes from the body: "Watch this" becomes
  // watch-this.md.
  auto tt = queue(state::Channel::TikTok, args({{"body", "Watch this"},
                                                {"published_at", "2026-10-16T09:00"},
                                                {"media", {(site.path() / "media/clip.mp4").string()}}}));
  ASSERT_TRUE(tt) << error_of(tt);
  EXPECT_EQ((*tt)["date"], "2026-10-16T09:00");
  // The answer lists media by file name, without the folder they came from.
  EXPECT_EQ((*tt)["media"], Json({"clip.mp4"}));
  EXPECT_FALSE(tt->contains("note"));
  EXPECT_TRUE(stdfs::exists((*tt)["published"].get<std::string>()));
  EXPECT_TRUE(site.exists("content/en/tiktok/published/watch-this.md"));

  // Media the service refuses: the new post is taken away again.
  auto bad = queue(state::Channel::Instagram, args({{"body", "Look"}, {"media", {"/nowhere/shot.png"}}}));
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().full().find("/nowhere/shot.png"), std::string::npos) << bad.error().full();
  EXPECT_FALSE(site.exists("content/en/instagram/queue/look.md"));

  // Already among the posted ones: the post stays queued and the text says where.
  site.put("content/en/linkedin/published/again.md", "---\ntopic: again\n---\nx\n");
  // The topic "Again" leads to again.md, the name already taken in the published folder.
  auto twice = queue(state::Channel::LinkedIn,
                     args({{"body", "x"}, {"topic", "Again"}, {"published_at", "2026-10-16"}}));
  ASSERT_FALSE(twice);
  EXPECT_NE(twice.error().full().find("already among the posted ones"), std::string::npos) << twice.error().full();
  // The call fails, yet the text isn't lost: it stays in the queue under its own name.
  EXPECT_TRUE(site.exists("content/en/linkedin/queue/again.md"));
}

}  // namespace
}  // namespace quillary::mcp::posts
