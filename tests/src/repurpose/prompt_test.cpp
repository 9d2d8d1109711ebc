/*
 * Checks the text sent to the model for a repurposing request. The helpers build a small request
 * and pull the announced field names out of the finished prompt, so the tests can compare which
 * fields are asked for without fixing the full wording. The rest covers the system text, the title
 * line, cutting a long transcript and the keys of BlogKind.
 */
#include "repurpose/prompt.hpp"

#include <gtest/gtest.h>

namespace quillary::repurpose {
namespace {

using state::Channel;

// The field names the user text announces, in order.
std::vector<std::string> fields_of(const std::string& user) {
  std::vector<std::string> names;
  // Both phrases must match the prompt's wording. If the first is missing, find returns npos and
  // substr throws std::out_of_range.
  std::size_t at = user.find("with these fields:\n- ");
  std::size_t end = user.find("\n\nEvery text field");
  std::string block = user.substr(at, end - at);
  // Each field line starts with a dash, a space and a quote, three characters, so the name runs
  // from p + 3 to the next quote.
  for (std::size_t p = block.find("- \""); p != std::string::npos; p = block.find("- \"", p + 1)) {
    std::size_t close = block.find('"', p + 3);
    names.push_back(block.substr(p + 3, close - p - 3));
  }
  return names;
}

Request request(std::vector<Channel> networks, BlogKind blog, bool timed) {
  Request r;
  r.media = "/rec/talk.mp4";
  // Cues carry times and plain text has none, which is what makes the prompt ask for timed moments
  // or for passages.
  if (timed) {
    r.transcript.cues = {{"Hello", 1, 2}};
  } else {
    r.transcript.text = "Hello there";
  }
  r.lang = "en";
  r.networks = std::move(networks);
  r.clips = 4;
  r.blog = blog;
  return r;
}

// Title and summary are asked for in each case. TikTok and Instagram bring in clips, Instagram
// also slides, and TikTok has no field of its own. The order is fixed and repeats are merged: X,
// TikTok, X gives clips, then x.
TEST(RepurposePrompt, FieldLinesFollowNetworksAndBlogKind) {
  struct Case {
    std::vector<Channel> networks;
    BlogKind blog;
    bool timed;
    std::vector<std::string> want;
  } cases[] = {
      {{Channel::LinkedIn, Channel::X}, BlogKind::draft, true, {"title", "summary", "linkedin", "x", "blog"}},
      {{Channel::TikTok}, BlogKind::none, true, {"title", "summary", "clips"}},
      {{Channel::Instagram}, BlogKind::none, false, {"title", "summary", "clips", "slides", "instagram"}},
      {{}, BlogKind::none, true, {"title", "summary"}},
      {{Channel::X, Channel::TikTok, Channel::X}, BlogKind::outline, false, {"title", "summary", "clips", "x", "blog"}},
  };
  state::ProjectConfig settings;
  for (const auto& c : cases) {
    auto p = prompt(request(c.networks, c.blog, c.timed), settings);
    EXPECT_EQ(fields_of(p.user), c.want) << p.user;
  }
  auto timed = prompt(request({Channel::TikTok}, BlogKind::none, true), settings).user;
  // The 4 is the clip count set by request(), carried into the wording.
  EXPECT_NE(timed.find("\"clips\": 4 moments that stand on their own as vertical shorts, each 15-90 seconds"),
            std::string::npos);
  EXPECT_NE(timed.find("Transcript (each line starts at [minutes:seconds]):\n[0:01] Hello"), std::string::npos);
  auto plain = prompt(request({Channel::TikTok}, BlogKind::outline, false), settings).user;
  EXPECT_NE(plain.find("\"clips\": 4 passages"), std::string::npos);
  EXPECT_NE(plain.find("a markdown outline"), std::string::npos);
  EXPECT_TRUE(plain.ends_with("Transcript:\nHello there"));
}

TEST(RepurposePrompt, SystemTextKindAndTitleLine) {
  state::ProjectConfig settings;
  settings.system_prompt = "  Brief.  ";
  auto r = request({}, BlogKind::none, false);
  r.lang = "de";
  r.title = "  Launch  ";
  auto p = prompt(r, settings);
  EXPECT_EQ(p.system,
            "Brief.\n\nYou repurpose one long recording into short-form content for social networks and a "
            "blog. Stay true to what is said in it: quote it, don't invent facts. Write entirely in German.");
  EXPECT_TRUE(p.user.starts_with("This is the transcript of a video.\nIt is about: Launch\nReply with ONLY"));
  settings.system_prompt = "";
  // A title of nothing but spaces is empty after trimming, so the "It is about" line is left out.
  // The media file's extension decides how the recording is described.
  r.title = "   ";
  r.media = "/rec/talk.m4a";
  p = prompt(r, settings);
  EXPECT_TRUE(p.system.starts_with("\n\nYou repurpose"));
  EXPECT_TRUE(p.user.starts_with("This is the transcript of a audio recording.\nReply with ONLY"));
}

TEST(RepurposePrompt, TranscriptCutAtTheLimitInCharacters) {
  state::ProjectConfig settings;
  auto r = request({}, BlogKind::none, false);
  // A transcript of exactly the limit is still sent whole.
  r.transcript.text = std::string(kTranscriptLimit, 'a');
  EXPECT_FALSE(prompt(r, settings).cut);
  std::string emoji = "\xf0\x9f\x98\x80";
  r.transcript.text.clear();
  // The loop runs to the limit inclusive, which makes one emoji too many. Each takes four bytes,
  // so a cut that counted bytes would keep far fewer of them.
  for (std::size_t i = 0; i <= kTranscriptLimit; ++i) r.transcript.text += emoji;
  auto p = prompt(r, settings);
  EXPECT_TRUE(p.cut);
  // The transcript follows the last ":\n", so subtracting that position and its two characters
  // leaves the transcript's size in bytes. At a limit of 60000 characters that is 240000.
  EXPECT_EQ(p.user.size() - p.user.rfind(":\n") - 2, kTranscriptLimit * emoji.size());
}

// Keys must match in case too, so "Draft" is not recognised.
TEST(BlogKindKeys, RoundTrip) {
  for (BlogKind k : {BlogKind::draft, BlogKind::outline, BlogKind::none}) EXPECT_EQ(BlogKind::from_key(k.key()), k);
  EXPECT_EQ(BlogKind::from_key("Draft"), std::nullopt);
  EXPECT_EQ(BlogKind(BlogKind::none).label(), "No blog post");
}

}  // namespace
}  // namespace quillary::repurpose
