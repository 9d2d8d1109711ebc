/*
 * Checks how save turns a repurposing plan into draft files and what it hands back. The helpers
 * request and full_plan build the input, a test_support::Site gives a project to write into, and
 * save returns a list of Saved entries or an error. The tests compare that list by kind and topic,
 * then read the drafts back from disk, directly or through load_posts, so the returned value and
 * the stored files are held to the same plan. Failures are provoked by putting a plain file where
 * a folder has to go.
 */
#include "repurpose/save.hpp"

#include <gtest/gtest.h>

#include "plan/plan.hpp"
#include "src/api/site_fixture.hpp"
#include "state/posts.hpp"

namespace quillary::repurpose {
namespace {

using state::Channel;

// The transcript gets either timed cues or plain text, depending on timed. A blog draft is asked
// for by default, so a test that wants an outline or no blog has to change r.blog or the site's
// settings.
Request request(std::vector<Channel> networks, bool timed = true) {
  Request r;
  r.media = "/rec/talk.mp4";
  if (timed) {
    r.transcript.cues = {{"x", 0, 4000}};
  } else {
    r.transcript.text = "plain";
  }
  r.lang = "en";
  r.networks = std::move(networks);
  r.clips = 3;
  r.blog = BlogKind::draft;
  return r;
}

// Several values sit on an edge: 3599.6 rounds up to a full hour, the first hook has spaces to
// trim and the second is empty. The blog has neither title nor description, so both have to come
// from the plan's title and summary.
Plan full_plan() {
  Plan p;
  p.title = "Shipping the new editor";
  p.summary = "What changed.";
  p.clips = {Clip{12.0, 45.4, "Caption one", " Hook one ", ""}, Clip{3599.6, 3725, "Caption two", "", ""},
             Clip{100, 130, "Caption three", "Hook three", ""}};
  p.slides = {"Slide A", "Slide B"};
  p.linkedin = "LinkedIn text";
  p.x = "X text";
  p.instagram = "Instagram text";
  p.blog = BlogDraft{"", "", " Blog body "};
  return p;
}

// An empty kind marks the blog draft, which belongs to no network.
std::vector<std::optional<Channel>> kinds(const std::vector<Saved>& saved) {
  std::vector<std::optional<Channel>> out;
  for (const auto& s : saved) out.push_back(s.kind);
  return out;
}

TEST(SavePlan, EveryDraftInItsOrderAndReadBack) {
  test_support::Site site;
  // X is asked for twice and the networks come in mixed order, yet the result has one X draft and
  // a fixed order: clips, carousel, LinkedIn, X, blog. With TikTok among the networks, the three
  // clips go there and Instagram gets just the carousel.
  auto saved = save(site.root(), site.settings(),
                    request({Channel::X, Channel::TikTok, Channel::Instagram, Channel::LinkedIn, Channel::X}),
                    full_plan());
  ASSERT_TRUE(saved) << saved.error().full();
  using K = std::vector<std::optional<Channel>>;
  EXPECT_EQ(kinds(*saved), (K{Channel::TikTok, Channel::TikTok, Channel::TikTok, Channel::Instagram, Channel::LinkedIn,
                              Channel::X, std::nullopt}));
  // The literal is split before "0:45" because a hex escape takes in every hex digit that follows
  // it, so \x93 would swallow the 0. The times are rounded to whole seconds: 12.0 to 45.4 shows as
  // 0:12 to 0:45.
  EXPECT_EQ((*saved)[0].topic,
            "Clip 1 \xc2\xb7 0:12\xe2\x80\x93"
            "0:45 \xc2\xb7 Hook one");
  // 3599.6 rounds to 3600 and so gains an hours field, and 3725 is 1:02:05. An empty hook leaves
  // the separator at the end of the topic.
  EXPECT_EQ((*saved)[1].topic,
            "Clip 2 \xc2\xb7 1:00:00\xe2\x80\x93"
            "1:02:05 \xc2\xb7 ");
  // The clip index counts from 0 while the topic counts from 1, so the third clip has index 2.
  EXPECT_EQ((*saved)[2].clip, 2u);
  EXPECT_EQ((*saved)[3].topic, "Carousel \xc2\xb7 Shipping the new editor");
  EXPECT_EQ((*saved)[3].clip, std::nullopt);
  EXPECT_EQ((*saved)[6].topic, "Shipping the new editor");

  auto clip_text = platform::fs::read((*saved)[0].path).value_or("");
  // The header is cut before its closing marker, so its last line has no newline and the loop
  // below must stop on npos.
  auto head = clip_text.substr(0, clip_text.find("\n---\n"));
  std::vector<std::string> keys;
  // Starting at 4 skips the opening "---" and its newline. The text before the first colon of each
  // line is taken as the key.
  for (std::size_t at = 4; at < head.size();) {
    std::size_t end = head.find('\n', at);
    std::string line = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
    keys.push_back(line.substr(0, line.find(':')));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"topic", "date", "lang", "status", "repurposed_from", "hook", "clip_start",
                                            "clip_end"}))
      << clip_text;
  // The file keeps the times to a tenth of a second, as quoted strings, though the topic rounds
  // them.
  EXPECT_NE(clip_text.find("clip_start: \"12.0\"\nclip_end: \"45.4\""), std::string::npos) << clip_text;
  EXPECT_TRUE(clip_text.ends_with("\nCaption one\n") || clip_text.ends_with("\nCaption one")) << clip_text;

  // Loading the posts afresh shows that the headers written by save can be parsed back into an
  // origin with its recording, clip and slides.
  auto posts = state::posts::load_posts(site.root());
  auto tiktok = state::ProjectPosts::social(posts, Channel::TikTok, "en");
  ASSERT_EQ(tiktok.unpublished.size(), 3u);
  for (const auto& post : tiktok.unpublished) {
    ASSERT_TRUE(post.origin) << post.name;
    EXPECT_EQ(post.origin->repurposed_from, "/rec/talk.mp4");
    EXPECT_TRUE(post.origin->clip) << post.name;
  }
  auto carousel = state::ProjectPosts::social(posts, Channel::Instagram, "en").unpublished.at(0);
  EXPECT_EQ(carousel.origin->slides, (std::vector<std::string>{"Slide A", "Slide B"}));
  EXPECT_EQ(carousel.body.find("Instagram text"), 0u);
  auto blog = state::ProjectPosts::blog(posts, "en").unpublished;
  ASSERT_EQ(blog.size(), 1u);
  // The draft's own title and description were empty, so these are the plan's.
  EXPECT_EQ(blog[0].title, "Shipping the new editor");
  EXPECT_EQ(blog[0].description, "What changed.");
  EXPECT_EQ(blog[0].stage, plan::Stage::draft);
}

TEST(SavePlan, InstagramTakesTheClipsWithoutTikTok) {
  test_support::Site site;
  auto plan = full_plan();
  // One clip plus the carousel makes two Instagram drafts. Without TikTok in the request, the clip
  // moves to Instagram.
  plan.clips.resize(1);
  auto saved = save(site.root(), site.settings(), request({Channel::Instagram}), plan);
  ASSERT_TRUE(saved) << saved.error().full();
  using K = std::vector<std::optional<Channel>>;
  EXPECT_EQ(kinds(*saved), (K{Channel::Instagram, Channel::Instagram, std::nullopt}));
}

TEST(SavePlan, UntimedClipsEmptyTextsAndNoBlog) {
  test_support::Site site;
  auto settings = site.settings();
  // Switching the blog off in the settings wins over both the request, which asks for a draft, and
  // the plan, which has a body.
  settings.blog = false;
  Plan plan;
  plan.title = "T";
  plan.clips = {Clip{std::nullopt, std::nullopt, "Cap", "H",
                     "  the very first words of a passage that goes on for quite a while  "}};
  plan.slides = {"S"};
  // A text of nothing but spaces counts as empty, so X gets no draft although it was asked for.
  plan.x = "  ";
  plan.blog = BlogDraft{"B", "", "body"};
  auto saved = save(site.root(), settings, request({Channel::TikTok, Channel::Instagram, Channel::X}, false), plan);
  ASSERT_TRUE(saved) << saved.error().full();
  ASSERT_EQ(saved->size(), 1u);
  // Without times the topic quotes the passage instead, trimmed and cut at a word with an
  // ellipsis. The header below keeps the quote whole.
  EXPECT_EQ((*saved)[0].topic,
            "Clip 1 \xc2\xb7 \xe2\x80\x9cthe very first words of a passage that\xe2\x80\xa6\xe2\x80\x9d \xc2\xb7 H");
  auto text = platform::fs::read((*saved)[0].path).value_or("");
  EXPECT_NE(text.find("hook: \"H\"\nclip_quote: \"the very first words of a passage that goes on for quite a while\""),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("clip_start"), std::string::npos);
}

TEST(SavePlan, AnOutlineBecomesAnIdeaInThePlan) {
  test_support::Site site;
  Request r = request({});
  Plan plan;
  plan.title = "Outlined";
  plan.blog = BlogDraft{"", "", "## One"};
  // The blog kind decides the stage: an outline is stored as an idea, whereas the draft in the
  // first test has stage draft.
  r.blog = BlogKind::outline;
  auto saved = save(site.root(), site.settings(), r, plan);
  ASSERT_TRUE(saved) << saved.error().full();
  auto blog = state::ProjectPosts::blog(state::posts::load_posts(site.root()), "en").unpublished;
  ASSERT_EQ(blog.size(), 1u);
  EXPECT_EQ(blog[0].stage, plan::Stage::idea);
}

TEST(SavePlan, AFailureSaysHowManyDraftsWereQueuedAndKeepsThem) {
  test_support::Site site;
  auto x_queue = state::ProjectConfig::resolve_social_paths(site.settings(), site.root(), Channel::X, "en").first;
  std::filesystem::create_directories(x_queue.parent_path());
  // A file now stands at X's queue path, so the X draft cannot be written there.
  ASSERT_TRUE(platform::fs::replace(x_queue, "in the way"));
  auto saved = save(site.root(), site.settings(),
                    request({Channel::TikTok, Channel::Instagram, Channel::LinkedIn, Channel::X}), [] {
                      auto p = full_plan();
                      p.clips.resize(2);
                      return p;
                    }());
  ASSERT_FALSE(saved);
  // Two clips, the carousel and the LinkedIn text come before X, which makes four. The message
  // gives the count, and the longer chain carries the cause beneath it.
  EXPECT_EQ(saved.error().message(), "4 drafts were queued before this");
  EXPECT_GT(saved.error().chain().size(), 1u);
  auto posts = state::posts::load_posts(site.root());
  // Drafts written before the failure are not rolled back.
  EXPECT_EQ(state::ProjectPosts::social(posts, Channel::TikTok, "en").unpublished.size(), 2u);
  EXPECT_EQ(state::ProjectPosts::social(posts, Channel::LinkedIn, "en").unpublished.size(), 1u);

  test_support::Site other;
  std::filesystem::remove_all(other.drafts());
  ASSERT_TRUE(platform::fs::replace(other.drafts(), "in the way"));
  // With no networks the blog comes first, so nothing has been queued and the message names the
  // failed draft and its recording instead of a count.
  auto blog_only = save(other.root(), other.settings(), request({}), full_plan());
  ASSERT_FALSE(blog_only);
  EXPECT_EQ(blog_only.error().message(), "the blog draft from talk.mp4");

  test_support::Site one;
  // X is blocked again, and LinkedIn alone comes before it, which gives the singular wording.
  auto li_queue = state::ProjectConfig::resolve_social_paths(one.settings(), one.root(), Channel::X, "en").first;
  std::filesystem::create_directories(li_queue.parent_path());
  ASSERT_TRUE(platform::fs::replace(li_queue, "in the way"));
  auto single = save(one.root(), one.settings(), request({Channel::LinkedIn, Channel::X}), full_plan());
  ASSERT_FALSE(single);
  EXPECT_EQ(single.error().message(), "1 draft was queued before this");
}

}  // namespace
}  // namespace quillary::repurpose
