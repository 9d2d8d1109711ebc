/*
 * Checks how subtitles and plain text are read into a Transcript and how its helpers treat odd
 * input. Transcript::read loads a file, and parse yields either timed cues or, when no usable cue
 * is found, the whole input as text. The remaining tests cover the time parser, tag removal, the
 * clock format used for prompts, the search for a transcript next to a recording, and the sorting
 * of files by extension.
 */
#include "repurpose/transcript.hpp"

#include <gtest/gtest.h>

#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace quillary::repurpose {
namespace {

TEST(TranscriptParse, SubtitlesAndPlainText) {
  // A cue is dropped when it has no text, when its end lies before its start, or when its times
  // lack a colon, but equal times are kept. Lines of one cue are joined by spaces: a line holding
  // nothing but tags still leaves its extra space, as in "One  Two", whereas a line of spaces adds
  // nothing and does not end the block. Cue numbers, identifiers and settings after the end time
  // are ignored.
  struct Case {
    const char* name;
    std::string input;
    std::vector<Cue> cues;
    // Filled when there are no cues. The input is then kept whole, without its byte-order mark and
    // outer whitespace, and line endings inside it stay as they were.
    std::string text;
  } cases[] = {
      {"srt with CRLF and tags",
       "1\r\n00:00:01,000 --> 00:00:04,500\r\nHello <i>world</i>\r\n\r\n2\r\n00:00:05,000 --> "
       "00:00:06,000\r\nAgain\r\n",
       {{"Hello world", 1, 4.5}, {"Again", 5, 6}},
       ""},
      {"webvtt with settings and identifiers",
       "WEBVTT\n\n00:01.000 --> 00:04.000 align:start position:10%\nFirst\n\nintro\n00:05.000 --> 00:07.000\nSecond",
       {{"First", 1, 4}, {"Second", 5, 7}},
       ""},
      {"header joined to the first cue", "WEBVTT\n00:01.000 --> 00:02.000\nJoined", {{"Joined", 1, 2}}, ""},
      {"two lines and an empty tag line", "00:01.000 --> 00:02.000\nOne\n<b></b>\nTwo", {{"One  Two", 1, 2}}, ""},
      {"unusable cues",
       "00:01.000 --> 00:02.000\n\n00:05.000 --> 00:03.000\nBack\n\n12.5 --> 14\nBare\n\n"
       "00:09.000 --> 00:09.000\nSame",
       {{"Same", 9, 9}},
       ""},
      {"byte-order marks",
       "\xef\xbb\xbf\xef\xbb\xbf"
       "00:01.000 --> 00:02.000\nHi",
       {{"Hi", 1, 2}},
       ""},
      {"a line of spaces joins blocks",
       "1\n00:01.000 --> 00:02.000\nA\n  \n2\n00:03.000 --> 00:04.000\nB",
       {{"A 2 00:03.000 --> 00:04.000 B", 1, 2}},
       ""},
      {"plain", "\xef\xbb\xbf  Just talk.\r\nMore talk.  \n", {}, "Just talk.\r\nMore talk."},
      {"unreadable timings", "a --> b\nwords", {}, "a --> b\nwords"},
      {"blank", " \n\t\n", {}, ""},
      {"infinite time", "inf:00 --> 1:00\nX", {}, "inf:00 --> 1:00\nX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = Transcript::parse(c.input);
    EXPECT_EQ(t.cues, c.cues);
    EXPECT_EQ(t.text, c.text);
  }
  EXPECT_TRUE(Transcript::parse("\n\n").empty());
}

TEST(Seconds, SubtitleTimesOnly) {
  struct Case {
    const char* text;
    // An empty value means the text is refused. Two or three fields are needed, so 62.5 alone
    // fails, while 1:02:03 gives 3600 + 120 + 3 = 3723. Fields have no upper bound of 59, and an
    // exponent is read as a number: 1e1:00 is ten minutes.
    std::optional<double> want;
  } cases[] = {
      {"00:01:02,500", 62.5}, {"1:02.5", 62.5}, {"1:02:03", 3723}, {"0:75", 75},     {"+1:00", 60}, {"1e1:00", 600},
      {"62.5", {}},           {"1:2:3:4", {}},  {"-1:05", {}},     {" 1:05", {}},    {"1:05 ", {}}, {"inf:00", {}},
      {"nan:00", {}},         {"0x10:00", {}},  {"1:", {}},        {"1e400:00", {}}, {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(seconds(c.text), c.want) << c.text;
}

TEST(StripTags, TagsAndLoneBrackets) {
  EXPECT_EQ(strip_tags("a <b>bold</b> word"), "a bold word");
  EXPECT_EQ(strip_tags("a > b"), "a > b");
  // An opening bracket that is never closed takes the rest of the text with it, while a lone
  // closing one stays.
  EXPECT_EQ(strip_tags("cut <here and after"), "cut ");
  EXPECT_EQ(strip_tags("&amp;"), "&amp;");
}

TEST(ForPrompt, StartTimesRounded) {
  Transcript t;
  // Only start times are shown, rounded to the nearest second before they are split: 59.5 becomes
  // 1:00 and 3599.4 stays 59:59. Hours appear from 3600 on.
  t.cues = {{"a", 5, 6}, {"b", 59.5, 60}, {"c", 3599.4, 3600}, {"d", 3600, 3601}, {"e", 7325, 7330}, {"f", 750, 751}};
  EXPECT_EQ(t.for_prompt(), "[0:05] a\n[1:00] b\n[59:59] c\n[1:00:00] d\n[2:02:05] e\n[12:30] f");
  EXPECT_EQ(clock(-3), "0:00");
  // Huge values are capped, so they print the same clock instead of overflowing.
  EXPECT_EQ(clock(1e300), clock(1e12));
}

TEST(Sidecar, ExtensionsInOrderAndNeverTheRecording) {
  test_support::TempDir dir;
  auto at = [&](const char* name) { return dir.path() / name; };
  ASSERT_TRUE(platform::fs::replace(at("talk.vtt"), "x"));
  ASSERT_TRUE(platform::fs::replace(at("talk.txt"), "x"));
  EXPECT_EQ(sidecar(at("talk.mp4")), at("talk.vtt"));
  // A directory with a matching name is passed over, so the .vtt file is still the answer.
  std::filesystem::create_directory(at("talk.srt"));
  EXPECT_EQ(sidecar(at("talk.mp4")), at("talk.vtt"));
  ASSERT_TRUE(platform::fs::replace(at("solo.md"), "x"));
  EXPECT_EQ(sidecar(at("solo.mp4")), at("solo.md"));
  ASSERT_TRUE(platform::fs::replace(at("notes.txt"), "x"));
  // The path itself would match the .txt extension, but a file is never its own transcript.
  EXPECT_EQ(sidecar(at("notes.txt")), std::nullopt);
  EXPECT_EQ(sidecar(at("none.mp4")), std::nullopt);
}

TEST(IsMedia, ByExtension) {
  for (const char* yes : {"Take.MP4", "a.webm", "/x/y.flac", "b.m4a"}) EXPECT_TRUE(is_media(yes)) << yes;
  // The last extension decides, and ".mp4" has none because std::filesystem treats a leading dot
  // as part of the name.
  for (const char* no : {"a.mp4.txt", "a.avi", ".mp4", "noext", "a.\xff"}) EXPECT_FALSE(is_media(no)) << no;
  EXPECT_TRUE(is_video("talk.MKV"));
  for (const char* audio : {"talk.m4a", "talk.wav", "talk"}) EXPECT_FALSE(is_video(audio)) << audio;
}

TEST(TranscriptRead, FailuresNameTheFile) {
  test_support::TempDir dir;
  auto bad = dir.path() / "bad.srt";
  // The byte e9 on its own is not valid UTF-8, so the file exists but cannot be taken as text.
  ASSERT_TRUE(platform::fs::replace(bad, "caf\xe9"));
  // An undecodable file, a missing one and a directory give the same message, with the particular
  // cause further down the chain.
  for (const auto& path : {bad, dir.path() / "missing.srt", dir.path()}) {
    auto got = Transcript::read(path);
    ASSERT_FALSE(got) << path;
    EXPECT_EQ(got.error().message(), "couldn't read the transcript " + path.string());
    EXPECT_GT(got.error().chain().size(), 1u);
  }
  auto good = dir.path() / "good.srt";
  ASSERT_TRUE(platform::fs::replace(good, "1\n00:00:01,000 --> 00:00:02,000\nHi\n"));
  EXPECT_EQ(Transcript::read(good)->cues.size(), 1u);
}

}  // namespace
}  // namespace quillary::repurpose
