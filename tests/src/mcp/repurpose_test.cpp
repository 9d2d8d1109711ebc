#include "mcp/repurpose.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fixture.hpp"

namespace quillary::mcp::repurpose {
namespace {

using Json = platform::json::Json;
using testing::error_of;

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
  EXPECT_EQ(error_of(read_ask(args({{"media", "rec/talk.mp4"}}))), "rec/talk.mp4 is not a file (an absolute path)");
  EXPECT_EQ(error_of(read_ask(args({{"media", rec("")}}))), rec("") + " is not a file (an absolute path)");
  EXPECT_EQ(error_of(read_ask(args({{"media", rec("list.txt")}}))),
            rec("list.txt") + " is not a video or audio file (mp4, mov, m4v, webm, mkv, mp3, wav, m4a, aac, flac, ogg)");

  auto beside = read_ask(args({{"media", rec("talk.mp4")}}));
  ASSERT_TRUE(beside) << error_of(beside);
  EXPECT_NE(beside->transcript.find("Hello"), std::string::npos);

  auto given = read_ask(args({{"media", rec("quiet.MP4")}, {"transcript", " words "}, {"transcript_file", "/nope.srt"}}));
  ASSERT_TRUE(given) << error_of(given);
  EXPECT_EQ(given->transcript, "words");

  EXPECT_EQ(error_of(read_ask(args({{"media", rec("quiet.MP4")}}))),
            "repurpose needs the recording's transcript: pass transcript (its text) or transcript_file, or put " +
                rec("quiet.srt") + " beside it. Quillary doesn't transcribe recordings");
  EXPECT_EQ(error_of(read_ask(args({{"media", rec("quiet.MP4")}, {"transcript", "  "}, {"transcript_file", rec("blank.txt")}}))),
            "the transcript is empty");
  EXPECT_EQ(error_of(read_ask(args({{"media", rec("quiet.MP4")}, {"transcript_file", rec("notes.pdf")}}))),
            rec("notes.pdf") + " is not a transcript file (.srt, .vtt, .txt or .md)");
  EXPECT_EQ(error_of(read_ask(args({{"media", rec("quiet.MP4")}, {"transcript_file", "/etc/missing.srt"}}))),
            "/etc/missing.srt is not a file (an absolute path)");
}

TEST_F(RepurposeArgs, ClipsBlogAndNetworks) {
  auto with = [&](Json more) {
    more["media"] = rec("talk.mp4");
    return read_ask(args(std::move(more)));
  };
  for (int n : {2, 9}) EXPECT_EQ(error_of(with({{"clips", n}})), "clips is 3 to 8, not " + std::to_string(n));
  for (const Json& v : {Json(3), Json(8)}) EXPECT_EQ(with({{"clips", v}})->clips, v.get<int>());
  for (const Json& v : {Json("4"), Json(-1), Json(4.5)}) EXPECT_EQ(with({{"clips", v}})->clips, 5) << v;

  EXPECT_EQ(error_of(with({{"blog", "Draft"}})), "blog is draft, outline or none, not Draft");
  EXPECT_EQ(with(Json::object())->blog, "draft");
  EXPECT_EQ(with({{"blog", "outline"}})->blog, "outline");

  auto nets = with({{"networks", {"x", "x", "linkedin"}}});
  ASSERT_TRUE(nets);
  EXPECT_EQ(nets->networks, (std::vector<state::Channel>{state::Channel::X, state::Channel::LinkedIn}));
  EXPECT_EQ(error_of(with({{"networks", {"LinkedIn"}}})), "networks are linkedin, x, instagram or tiktok, not LinkedIn");
  EXPECT_TRUE(with({{"networks", Json::array()}})->networks.empty());
  EXPECT_EQ(with({{"networks", "x"}})->networks.size(), 4u);

  site.settings().blog = false;
  site.save();
  EXPECT_EQ(error_of(with({{"blog", "outline"}})), "this folder keeps social posts only: pass blog: none");
  EXPECT_EQ(with(Json::object())->blog, "none");
}

}  // namespace
}  // namespace quillary::mcp::repurpose
