/*
 * Checks the repurpose tool in two stages. The first group calls read_ask alone, which turns JSON
 * arguments into a checked request: recording, transcript, clip count, blog mode and networks. The
 * second runs the whole tool against a fake gateway whose reply the test chooses, then compares
 * the returned rows with the files found in the site. Both groups build their files in a test
 * site, and no real recording is needed, because the media files hold only a few words of text.
 */
#include "mcp/repurpose.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "support/temp_dir.hpp"
#include "mcp/dispatch.hpp"
#include "platform/rt/block_on.hpp"
#include "src/api/fake_gateway.hpp"

namespace quillary::mcp::repurpose {
namespace {

using Json = platform::json::Json;
using testing::error_of;

// The files differ in what matters to read_ask: talk.mp4 has a transcript beside it, quiet.MP4 has
// none and an upper-case extension, and the others are blank, of the wrong type or not a
// recording.
class RepurposeArgs : public ::testing::Test {
 protected:
  void SetUp() override {
    site.put("rec/talk.mp4", "video");
    site.put("rec/talk.vtt", "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHello\n");
    site.put("rec/quiet.MP4", "video");
    site.put("rec/blank.txt", "   \n");
    site.put("rec/notes.pdf", "pdf");
    site.put("rec/list.txt", "plain words");
  }
  std::string rec(const std::string& name) const { return (site.path() / "rec" / name).string(); }
  Json args(Json more) {
    more["lang"] = "en";
    return site.args(std::move(more));
  }
  testing::UserFolders user;
  testing::Site site;
};

TEST_F(RepurposeArgs, RecordingAndTranscript) {
  EXPECT_EQ(error_of(read_ask(args(Json::object()))), "media is required");
  // The file exists in the site, but a relative path is not looked up there.
  EXPECT_EQ(error_of(read_ask(args({{"media", "rec/talk.mp4"}}))), "rec/talk.mp4 is not a file (an absolute path)");
  EXPECT_EQ(error_of(read_ask(args({{"media", rec("")}}))), rec("") + " is not a file (an absolute path)");
  EXPECT_EQ(
      error_of(read_ask(args({{"media", rec("list.txt")}}))),
      rec("list.txt") + " is not a video or audio file (mp4, mov, m4v, webm, mkv, mp3, wav, m4a, aac, flac, ogg)");

  auto beside = read_ask(args({{"media", rec("talk.mp4")}}));
  ASSERT_TRUE(beside) << error_of(beside);
  EXPECT_NE(beside->transcript.find("Hello"), std::string::npos);

  // The text in transcript wins and is trimmed. The file named with it doesn't exist, and the lack
  // of an error shows that it isn't looked at.
  auto given = read_ask(
      args({{"media", rec("quiet.MP4")}, {"transcript", " words "}, {"transcript_file", "/nope.srt"}}));
  ASSERT_TRUE(given) << error_of(given);
  EXPECT_EQ(given->transcript, "words");

  EXPECT_EQ(error_of(read_ask(args({{"media", rec("quiet.MP4")}}))),
            "repurpose needs the recording's transcript: pass transcript (its text) or transcript_file, or put " +
                rec("quiet.srt") + " beside it. Quillary doesn't transcribe recordings");
  // Blank space counts as no transcript, whether it comes as text or from a file.
  EXPECT_EQ(error_of(read_ask(
                args({{"media", rec("quiet.MP4")}, {"transcript", "  "}, {"transcript_file", rec("blank.txt")}}))),
            "the transcript is empty");
  EXPECT_EQ(error_of(read_ask(args({{"media", rec("quiet.MP4")}, {"transcript_file", rec("notes.pdf")}}))),
            rec("notes.pdf") + " is not a transcript file (.srt, .vtt, .txt or .md)");
  // Existence is checked before location: this path is also outside the allowed folders, but the
  // message is about the missing file.
  EXPECT_EQ(error_of(read_ask(args({{"media", rec("quiet.MP4")}, {"transcript_file", "/etc/missing.srt"}}))),
            "/etc/missing.srt is not a file (an absolute path)");
}

TEST_F(RepurposeArgs, TranscriptFilesOnlyFromTheSiteOrBesideTheRecording) {
  test_support::TempDir outside;
  test_support::write_file(outside.path(), "secret.txt", "private words");
  test_support::write_file(outside.path(), "away/talk.mp4", "video");
  test_support::write_file(outside.path(), "away/talk.srt", "1\n00:00:01,000 --> 00:00:02,000\nAway\n");
  test_support::write_file(outside.path(), "away/leak.srt", "1\n00:00:01,000 --> 00:00:02,000\nLeak\n");
  std::filesystem::create_symlink(outside.path() / "secret.txt", site.path() / "rec" / "link.txt");
  std::filesystem::create_symlink(outside.path() / "secret.txt", site.path() / "rec" / "linked.srt");
  // Both the recording and its sidecar link to secret.txt. The sidecar is judged against rec, the
  // folder where the recording's link lies; were that link followed first, secret.txt would count
  // as beside the recording and be accepted.
  std::filesystem::create_symlink(outside.path() / "secret.txt", site.path() / "rec" / "linked.mp4");
  site.put("rec/inside.txt", "inside words");
  const std::string secret = (outside.path() / "secret.txt").string();
  const std::string away = (outside.path() / "away").string();
  // Goes up from rec, past the site, and down into the other temporary folder. The text begins
  // with the site's path, so comparing prefixes without resolving the dots would take it for a
  // file inside.
  const std::string climbing = rec("../../" + outside.path().filename().string() + "/secret.txt");

  // An empty file means that transcript_file is left out, so the sidecar beside the recording is
  // used.
  struct Case {
    std::string media, file;
    std::string expected;  // the transcript, or the error
    bool ok;
  };
  const std::string refused = " is neither inside the site nor beside the recording";
  const std::vector<Case> cases = {
      {rec("talk.mp4"), secret, secret + refused, false},
      {rec("talk.mp4"), climbing, climbing + refused, false},
      {rec("talk.mp4"), rec("link.txt"), rec("link.txt") + refused, false},
      // The sidecar of a recording is checked as well.
      {rec("linked.mp4"), "", rec("linked.srt") + refused, false},
      {rec("talk.mp4"), rec("inside.txt"), "inside words", true},
      {away + "/talk.mp4", away + "/leak.srt", "Leak", true},
      {away + "/talk.mp4", "", "Away", true},
      {away + "/talk.mp4", secret, secret + refused, false},
  };
  for (const Case& c : cases) {
    Json more = {{"media", c.media}};
    if (!c.file.empty()) more["transcript_file"] = c.file;
    auto got = read_ask(args(std::move(more)));
    if (c.ok) {
      ASSERT_TRUE(got) << c.file << ": " << error_of(got);
      // Searches instead of comparing whole texts, because a transcript read from subtitles may
      // hold more than the spoken words.
      EXPECT_NE(got->transcript.find(c.expected), std::string::npos) << c.file;
    } else {
      EXPECT_EQ(error_of(got), c.expected) << c.file;
    }
  }
  EXPECT_EQ(test_support::read_file(outside.path() / "secret.txt"), "private words");
}

TEST_F(RepurposeArgs, ClipsBlogAndNetworks) {
  auto with = [&](Json more) {
    more["media"] = rec("talk.mp4");
    return read_ask(args(std::move(more)));
  };
  // Whole numbers just outside the range are refused.
  for (int n : {2, 9}) EXPECT_EQ(error_of(with({{"clips", n}})), "clips is 3 to 8, not " + std::to_string(n));
  for (const Json& v : {Json(3), Json(8)}) EXPECT_EQ(with({{"clips", v}})->clips, v.get<int>());
  // Values that aren't whole non-negative numbers fall back to the default of 5. So -1 is passed
  // over while 2 is an error.
  for (const Json& v : {Json("4"), Json(-1), Json(4.5)}) EXPECT_EQ(with({{"clips", v}})->clips, 5) << v;

  EXPECT_EQ(error_of(with({{"blog", "Draft"}})), "blog is draft, outline or none, not Draft");
  EXPECT_EQ(with(Json::object())->blog, "draft");
  EXPECT_EQ(with({{"blog", "outline"}})->blog, "outline");

  // A repeated network is kept once, at its first place, and the order asked for is preserved.
  auto nets = with({{"networks", {"x", "x", "linkedin"}}});
  ASSERT_TRUE(nets);
  EXPECT_EQ(nets->networks, (std::vector<state::Channel>{state::Channel::X, state::Channel::LinkedIn}));
  EXPECT_EQ(error_of(with({{"networks", {"LinkedIn"}}})),
            "networks are linkedin, x, instagram or tiktok, not LinkedIn");
  // An empty array asks for no networks, but a value that is not an array is ignored and gives all
  // four.
  EXPECT_TRUE(with({{"networks", Json::array()}})->networks.empty());
  EXPECT_EQ(with({{"networks", "x"}})->networks.size(), 4u);

  // With the blog switched off, the default changes from draft to none, so a call that doesn't
  // mention blog still works; only asking for one is an error. The change must be saved, since
  // read_ask loads the settings from disk.
  site.settings().blog = false;
  site.save();
  EXPECT_EQ(error_of(with({{"blog", "outline"}})), "this folder keeps social posts only: pass blog: none");
  EXPECT_EQ(with(Json::object())->blog, "none");
}

// The model's reply used unless a test sets another. It offers one clip, two slides and texts for
// linkedin, x and the blog, so a test can see which parts become drafts for the networks it asks
// for.
const char* kPlanReply =
    "{\"title\": \"Big launch\", \"summary\": \"We shipped.\", \"clips\": [{\"start\": 1, \"end\": 20, "
    "\"hook\": \"Look\", \"caption\": \"Watch this #launch\", \"quote\": \"Hello and welcome\"}], "
    "\"slides\": [\"One\", \"Two\"], \"linkedin\": \"LinkedIn post\", \"x\": \"X post\", "
    "\"blog\": {\"title\": \"Launch notes\", \"summary\": \"S\", \"body\": \"## Body\"}}";

// The files written into the site's folders (not the recording's folder, nor
// the settings at the top).
std::vector<std::string> written(const std::filesystem::path& site) {
  std::vector<std::string> names;
  std::error_code ec;
  // The overloads with an error code end the walk on a failure instead of throwing, so an
  // unreadable folder gives a shorter list.
  for (auto it = std::filesystem::recursive_directory_iterator(site, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string top = std::filesystem::relative(it->path(), site).begin()->string();
    if (top == "rec" || top.front() == '.') {
      // Skipping the entry alone would still let the walk enter the folder and list what is in it.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    // Depth 0 is the site's top level, so files lying directly there are not counted.
    if (it->is_regular_file() && it.depth() > 0) names.push_back(it->path().filename().string());
  }
  return names;
}

// Runs the tool from start to end. The transcript beside the recording covers 0 to 30 seconds, so
// the default reply's clip from 1 to 20 lies within it.
class RepurposeTool : public ::testing::Test {
 protected:
  void SetUp() override {
    site.put("rec/talk.mp4", "not really a video");
    site.put("rec/talk.srt", "1\n00:00:00,000 --> 00:00:30,000\nHello and welcome\n");
  }
  Outcome call(Json more) {
    more["lang"] = "en";
    more["media"] = (site.path() / "rec/talk.mp4").string();
    // The tool is asynchronous; blocking here means that its files are written and its requests
    // recorded before the test looks at them.
    return platform::rt::block_on(repurpose(site.args(std::move(more))));
  }
  std::string answer = kPlanReply;
  // The handler reads answer when a request arrives, so a test can set it any time before call.
  // The value "500" stands for a failing server and is not sent as a reply.
  test_support::FakeGateway gateway{[this](const std::string&, const test_support::HttpRequest&) {
    if (answer == "500") return test_support::HttpResponse::text(500, "down");
    return test_support::chat_answer(answer);
  }};
  testing::UserFolders user;
  testing::Site site;
};

TEST_F(RepurposeTool, SavesOneDraftPerRowFromTheTranscriptBesideTheRecording) {
  auto out = call({{"networks", {"tiktok", "linkedin"}}, {"clips", 3}});
  ASSERT_TRUE(out) << error_of(out);
  ASSERT_EQ(gateway.requests().size(), 1u);
  // Shows that the words of talk.srt reached the model, though the call named no transcript.
  EXPECT_NE(test_support::FakeGateway::user_text(gateway.requests()[0].body).find("Hello and welcome"),
            std::string::npos);
  EXPECT_EQ((*out)["title"], "Big launch");
  EXPECT_EQ((*out)["lang"], "en");
  EXPECT_EQ((*out)["slides"], Json({"One", "Two"}));
  std::vector<std::string> kinds;
  for (const auto& row : (*out)["drafts"]) {
    kinds.push_back(row["kind"].get<std::string>());
    auto names = written(site.path());
    EXPECT_NE(std::find(names.begin(), names.end(), row["filename"].get<std::string>()), names.end()) << row;
  }
  // Networks come in the order asked for, with the blog last. The reply's x text gives no draft
  // because x wasn't requested.
  EXPECT_EQ(kinds, (std::vector<std::string>{"tiktok", "linkedin", "blog"}));
  EXPECT_EQ((*out)["drafts"][0]["clip"], Json({{"end", 20}, {"start", 1}}));
  // Only a draft made from a clip carries its times; for the others the field is null.
  EXPECT_TRUE((*out)["drafts"][1]["clip"].is_null());
  // The blog row takes the title inside the blog part, not the plan's own "Big launch".
  EXPECT_EQ((*out)["drafts"][2]["topic"], "Launch notes");
  // One file for each row and none besides.
  EXPECT_EQ(written(site.path()).size(), 3u);
}

TEST_F(RepurposeTool, PlainTranscriptGivesQuotesAndSaysSo) {
  answer = "{\"title\": \"T\", \"clips\": [{\"quote\": \"Hello and welcome\", \"caption\": \"c\"}]}";
  // The transcript passed here has no times and is used in place of the timed talk.srt beside the
  // recording.
  auto out = call({{"transcript", "Hello and welcome to the launch"}, {"networks", {"tiktok"}}, {"blog", "none"}});
  ASSERT_TRUE(out) << error_of(out);
  ASSERT_FALSE((*out)["drafts"].empty());
  EXPECT_EQ((*out)["drafts"][0]["clip"], Json({{"quote", "Hello and welcome"}}));
  const std::string note = (*out)["note"].get<std::string>();
  const std::string last = "the transcript has no timestamps: each clip gives the words it starts on, not its times";
  // Without this check a shorter note would make the unsigned subtraction below wrap round, and
  // substr would throw instead of the test failing cleanly. Only the end is compared, as other
  // remarks may come first.
  ASSERT_GE(note.size(), last.size());
  EXPECT_EQ(note.substr(note.size() - last.size()), last);
  // The reply has no slides, which is reported as null, not as an empty list.
  EXPECT_TRUE((*out)["slides"].is_null());
}

TEST_F(RepurposeTool, GatewayFailureWritesNothing) {
  answer = "500";
  auto out = call({{"networks", {"linkedin"}}});
  ASSERT_FALSE(out);
  EXPECT_EQ(error_of(out).find("test-key"), std::string::npos);
  EXPECT_TRUE(written(site.path()).empty());
  // A bad argument is refused before the gateway is asked.
  EXPECT_FALSE(call({{"clips", 9}}));
  // The one request is from the failed call: the error 500 was not retried, and the call with 9
  // clips sent nothing.
  EXPECT_EQ(gateway.requests().size(), 1u);
}

}  // namespace
}  // namespace quillary::mcp::repurpose
