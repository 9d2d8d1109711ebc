/*
 * Follows a repurposing from the hand-off file another program leaves, through the model call, to
 * the drafts saved in a site. The hand-off tests check which files are accepted and when they are
 * deleted. The run tests put a fake gateway in place of the model, so the reply is fixed and the
 * requests can be counted, and outcome_of turns each result into what the window shows.
 */
#include "repurpose/run.hpp"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <kestrum/handoff.hpp>

#include "platform/fs.hpp"
#include "platform/rt/block_on.hpp"
#include "src/api/fake_gateway.hpp"
#include "src/api/site_fixture.hpp"
#include "state/posts.hpp"

namespace quillary::repurpose {
namespace {

using state::Channel;
using test_support::chat_answer;
using test_support::FakeGateway;
using test_support::HttpResponse;
using window::Handoff;

// A fixed clock lets the age limit be tested to the second.
constexpr std::uint64_t kNow = 1'800'000'000;

// The members are raw JSON text, so callers supply their own quotes, and the comma is added only
// when there is something to follow it.
std::string handoff_json(const std::string& members) {
  return "{\"from\": \"sibling\"" + std::string(members.empty() ? "" : ", ") + members + "}";
}

// A hand-off may be up to 3600 seconds old: one second more refuses it, while 500 seconds in the
// future is accepted. The time must be a whole number that is not negative, and the media an
// absolute path with a media extension. A relative transcript or a title that is not text is
// dropped without refusing the rest.
TEST(ReadHandoff, FreshnessMediaTranscriptAndTitle) {
  const std::string media = "\"media\": \"/rec/talk.mp4\"";
  struct Case {
    std::string json;
    std::optional<Handoff> want;
  } cases[] = {
      {handoff_json("\"at\": " + std::to_string(kNow - 3600) + ", " + media + ", \"title\": \"Talk\""),
       Handoff{"/rec/talk.mp4", std::nullopt, "Talk"}},
      {handoff_json("\"at\": " + std::to_string(kNow - 3601) + ", " + media), std::nullopt},
      {handoff_json("\"at\": " + std::to_string(kNow + 500) + ", " + media), Handoff{"/rec/talk.mp4", {}, ""}},
      {handoff_json("\"at\": 1.5, " + media), std::nullopt},
      {handoff_json("\"at\": -4, " + media), std::nullopt},
      {handoff_json("\"at\": \"now\", " + media), std::nullopt},
      {handoff_json(media), std::nullopt},
      {handoff_json("\"at\": " + std::to_string(kNow) + ", \"media\": \"rec/talk.mp4\""), std::nullopt},
      {handoff_json("\"at\": " + std::to_string(kNow) + ", \"media\": \"/rec/talk.txt\""), std::nullopt},
      {handoff_json("\"at\": " + std::to_string(kNow) + ", " + media + ", \"transcript\": \"talk.srt\", \"title\": 4"),
       Handoff{"/rec/talk.mp4", std::nullopt, ""}},
      {handoff_json("\"at\": " + std::to_string(kNow) + ", " + media + ", \"transcript\": \"/rec/talk.srt\""),
       Handoff{"/rec/talk.mp4", std::filesystem::path("/rec/talk.srt"), ""}},
      {"[1, 2]", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(window::read_handoff(c.json, kNow), c.want) << c.json;
}

void set_mtime(const std::filesystem::path& path, std::int64_t seconds) {
  struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  // A failed ASSERT leaves just this helper, not the test that called it.
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// A complete hand-off is deleted once read, whether it is accepted or refused as stale. JSON that
// does not parse may be half written, so the file's age decides: at 2 seconds it stays, at 60 it
// is deleted.
TEST(TakeHandoff, DeletesWhatItReadsButLeavesAFileBeingWritten) {
  test_support::TempDir dir;
  auto file = dir.path() / "quillary-repurpose.json";

  EXPECT_EQ(window::take_handoff_at(file, kNow), std::nullopt);  // missing: nothing happens

  ASSERT_TRUE(
      platform::fs::replace(file, handoff_json("\"at\": " + std::to_string(kNow) + ", \"media\": \"/rec/a.mov\"")));
  EXPECT_EQ(window::take_handoff_at(file, kNow), (Handoff{"/rec/a.mov", std::nullopt, ""}));
  EXPECT_FALSE(std::filesystem::exists(file));

  ASSERT_TRUE(platform::fs::replace(file, handoff_json("\"at\": 5, \"media\": \"/rec/a.mov\"")));
  EXPECT_EQ(window::take_handoff_at(file, kNow), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file)) << "a stale hand-off is refused and deleted";

  ASSERT_TRUE(platform::fs::replace(file, "{\"at\": 17999"));
  // The age has to be set after the file is written, since writing gives it a new modification
  // time.
  set_mtime(file, static_cast<std::int64_t>(kNow) - 2);
  EXPECT_EQ(window::take_handoff_at(file, kNow), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(file)) << "a file still being written stays for the next pass";
  set_mtime(file, static_cast<std::int64_t>(kNow) - 60);
  EXPECT_EQ(window::take_handoff_at(file, kNow), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file));

  ASSERT_TRUE(platform::fs::replace(file, "{\"media\": \"caf\xe9\"}"));
  EXPECT_EQ(window::take_handoff_at(file, kNow), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(file)) << "text that is not UTF-8 is not read, so not deleted";
}

TEST(TakeHandoff, TheSharedHandoffFolder) {
  test_support::TempDir dir;
  test_support::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
  auto file = dir.path() / "orvendel" / "handoff" / "quillary-repurpose.json";
  std::filesystem::create_directories(file.parent_path());
  // take_handoff is given no time, so the file is stamped with the current one instead of kNow,
  // which could count as stale.
  ASSERT_TRUE(platform::fs::replace(file, handoff_json("\"at\": " + std::to_string(::kestrum::handoff::now_seconds()) +
                                                       ", \"media\": \"/rec/b.mp3\", \"title\": \"B\"")));
  EXPECT_EQ(window::take_handoff(), (Handoff{"/rec/b.mp3", std::nullopt, "B"}));
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A fenced reply with one clip, two network texts and a blog draft. The counts and the note
// expected below follow from it.
const char* kPlanReply =
    "```json\n{\"title\": \"Big launch\", \"summary\": \"We shipped.\", \"clips\": [{\"start\": 1, \"end\": 20, "
    "\"hook\": \"Look\", \"caption\": \"Watch this #launch\"}], \"linkedin\": \"LinkedIn post\", \"x\": \"X post\", "
    "\"blog\": {\"title\": \"Launch notes\", \"summary\": \"S\", \"body\": \"## Body\"}}\n```";

TEST(RepurposeRun, FromTheTranscriptToQueuedDrafts) {
  test_support::Site site;
  test_support::TempDir config;
  test_support::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
  // Each request gets the same plan, whatever it asks for.
  FakeGateway gw([](const std::string&, const test_support::HttpRequest&) { return chat_answer(kPlanReply); });
  auto transcript = site.root() / ".." / "talk.srt";
  ASSERT_TRUE(platform::fs::replace(transcript, "1\n00:00:00,000 --> 00:00:30,000\nHello and welcome\n"));

  RunInput input;
  input.site = site.root();
  input.media = "/rec/talk.mp4";
  input.transcript_file = transcript;
  // The file takes precedence over pasted text, as the cue found in the request further down
  // shows.
  input.pasted = "ignored when a file is given";
  input.lang = "en";
  input.clips = 3;
  input.networks = {Channel::TikTok, Channel::LinkedIn, Channel::X};
  auto ran = platform::rt::block_on(run(input));
  ASSERT_TRUE(ran) << ran.error().full();
  // One TikTok clip, the LinkedIn text, the X text and the blog post make four. No blog kind is
  // set in the input, so its default already asks for a post.
  EXPECT_EQ(ran->saved.size(), 4u);
  // Three clips were asked for and one came back, which is worth a note but is no failure.
  EXPECT_EQ(ran->notes, (std::vector<std::string>{"only 1 usable clip came back: the recording may be short, or the "
                                                  "transcript thin"}));
  EXPECT_EQ(window::status_text(ran->saved.size()), "Repurposed: 4 drafts queued.");
  auto outcome = window::outcome_of(ran);
  ASSERT_TRUE(std::holds_alternative<window::Done>(outcome));
  EXPECT_EQ(std::get<window::Done>(outcome).drafts.size(), 4u);

  auto seen = gw.requests();
  // A single model call supplies the material for all four drafts.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer test-key");
  auto user = FakeGateway::user_text(seen[0].body);
  // The cue's start of 00:00:00,000 reaches the prompt as [0:00].
  EXPECT_NE(user.find("[0:00] Hello and welcome"), std::string::npos) << user;
  auto posts = state::posts::load_posts(site.root());
  EXPECT_EQ(state::ProjectPosts::blog(posts, "en").unpublished.at(0).title, "Launch notes");
  EXPECT_EQ(state::ProjectPosts::social(posts, Channel::TikTok, "en").unpublished.size(), 1u);
  // The key belongs in the request header alone, so no file below the site folder may contain it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(site.root())) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(platform::fs::read(entry.path()).value_or("").find("test-key"), std::string::npos) << entry.path();
  }
}

// The steps share one input and one gateway and change them as they go, so their order matters.
// The request count at the end adds up over all of them.
TEST(RepurposeRun, FailuresBecomeTheFailedOutcome) {
  test_support::Site site;
  test_support::TempDir config;
  test_support::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
  // Captured by reference, so assigning a new answer changes what the gateway replies to the next
  // run. The value "500" is a marker that makes it send a server error instead of a chat reply.
  std::string answer = kPlanReply;
  FakeGateway gw([&](const std::string&, const test_support::HttpRequest&) {
    if (answer == "500") return HttpResponse::text(500, "down");
    return chat_answer(answer);
  });
  RunInput input;
  input.site = site.root();
  input.media = "/rec/talk.mp4";
  input.lang = "en";
  input.networks = {Channel::LinkedIn};

  input.pasted = " \n\n ";
  auto empty = platform::rt::block_on(run(input));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().full(), "the transcript is empty");
  // A blank transcript is refused before any request is made.
  EXPECT_TRUE(gw.requests().empty());

  // The pasted text is still blank here, yet the error is about the file, because a given file is
  // read in its place.
  input.transcript_file = site.root() / "missing.srt";
  auto missing = platform::rt::block_on(run(input));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "couldn't read the transcript " + input.transcript_file->string());
  // Without this the missing file would go on taking precedence and the later runs would not reach
  // the gateway.
  input.transcript_file.reset();

  input.pasted = "We talked about things.";
  answer = "No plan today.";
  auto no_json = platform::rt::block_on(run(input));
  EXPECT_EQ(std::get<window::Failed>(window::outcome_of(no_json)).message, "the model's reply had no JSON in it");

  answer = "500";
  auto down = platform::rt::block_on(run(input));
  EXPECT_EQ(std::get<window::Failed>(window::outcome_of(down)).message,
            "\xf0\x9f\x87\xa8\xf0\x9f\x87\xb3 China error 500 Internal Server Error: down");

  // An empty path stands for no open site and fails ahead of the model call.
  input.site.clear();
  auto no_site = platform::rt::block_on(run(input));
  ASSERT_FALSE(no_site);
  EXPECT_EQ(no_site.error().message(), "no site is open");
  // The reply without JSON and the server error account for one request each, so neither was tried
  // again and the other three runs sent none.
  EXPECT_EQ(gw.requests().size(), 2u);
}

// Calls generate directly, with provider and key as arguments, so no site is needed and nothing
// has to be saved. One character over the transcript limit and an X text of 300 characters against
// the 280 allowed give two notes, and the one about the transcript must lead.
TEST(RepurposeGenerate, ALongTranscriptNoteComesFirst) {
  FakeGateway gw([](const std::string&, const test_support::HttpRequest&) {
    return chat_answer("{\"x\": \"" + std::string(300, 'x') + "\"}");
  });
  Request request;
  request.media = "/rec/talk.mp4";
  request.transcript.text = std::string(kTranscriptLimit + 1, 'w');
  request.lang = "en";
  request.networks = {Channel::X};
  auto got = platform::rt::block_on(generate(request, state::ProjectConfig{}, state::LlmProvider{"europe"}, "k"));
  ASSERT_TRUE(got) << got.error().full();
  EXPECT_EQ(got->notes, (std::vector<std::string>{long_transcript_note(),
                                                  "the X text was longer than 280 characters and was shortened"}));
  EXPECT_EQ(long_transcript_note(), "the transcript is long: only its first 60000 characters were read");
}

}  // namespace
}  // namespace quillary::repurpose
