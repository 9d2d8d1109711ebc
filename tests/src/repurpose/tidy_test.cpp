/*
 * Checks the clean-up a plan goes through before it is used. tidy takes a plan and the request
 * behind it and returns a corrected plan with notes on some of what it changed or found lacking,
 * while fit_channel and short_text shorten single texts. The transcript and the networks in the
 * request steer the result: they decide the range for clip times, which network's limits a caption
 * must meet and whether too few clips deserve a note. Lengths are counted in characters, so an
 * ellipsis of three bytes counts as one.
 */
#include "repurpose/tidy.hpp"

#include <gtest/gtest.h>

#include "api/text.hpp"

namespace quillary::repurpose {
namespace {

using state::Channel;

Request timed_request(std::vector<Channel> networks, std::size_t clips = 5) {
  Request r;
  r.media = "/rec/talk.mp4";
  // The last cue ends at 600, which is the latest time a clip may reach in these tests.
  r.transcript.cues = {{"start", 0, 10}, {"end", 590, 600}};
  r.networks = std::move(networks);
  r.clips = clips;
  return r;
}

Clip timed(double start, double end, std::string caption = "cap") { return Clip{start, end, caption, "hook", ""}; }

TEST(Tidy, TimedClipsAreClampedAndDeduplicated) {
  // Times are first clamped to 0 to 600 and to a length of 180 seconds, so 100 to 400 becomes 100
  // to 280. The length is checked afterwards: 597 to 700 shrinks to 3 seconds and is dropped,
  // while exactly 5 seconds is kept and 4.9 is not. An overlap of 10 seconds in clips of 20 is
  // accepted, but 15 seconds drops the later clip. A missing end or a blank caption drops the clip
  // as well.
  struct Case {
    std::vector<Clip> clips;
    std::vector<std::pair<double, double>> kept;
  } cases[] = {
      {{timed(-3, 20)}, {{0, 20}}},
      {{timed(100, 400)}, {{100, 280}}},
      {{timed(590, 700)}, {{590, 600}}},
      {{timed(597, 700)}, {}},
      {{timed(10, 15)}, {{10, 15}}},
      {{timed(10, 14.9)}, {}},
      {{Clip{10, std::nullopt, "cap", "", ""}}, {}},
      {{timed(10, 30), timed(20, 40)}, {{10, 30}, {20, 40}}},
      {{timed(10, 30), timed(15, 35)}, {{10, 30}}},
      {{timed(10, 30), timed(30, 50)}, {{10, 30}, {30, 50}}},
      {{timed(10, 30, "  ")}, {}},
  };
  for (const auto& c : cases) {
    Plan plan;
    plan.clips = c.clips;
    auto out = tidy(plan, timed_request({Channel::LinkedIn}));
    std::vector<std::pair<double, double>> got;
    for (const auto& clip : out.plan.clips) got.emplace_back(*clip.start, *clip.end);
    EXPECT_EQ(got, c.kept);
  }
}

TEST(Tidy, UntimedClipsNeedAQuoteAndLoseTheirTimes) {
  Request r = timed_request({Channel::TikTok});
  // With no cues there is nothing to check times against, so they are cleared and the quote is
  // what locates the clip. A clip whose quote is blank is dropped.
  r.transcript = Transcript{{}, "plain words"};
  Plan plan;
  plan.clips = {Clip{1, 20, "cap", "h", "  "}, Clip{1, 20, "cap", "h", "quote"}};
  auto out = tidy(plan, r);
  ASSERT_EQ(out.plan.clips.size(), 1u);
  EXPECT_EQ(out.plan.clips[0], (Clip{std::nullopt, std::nullopt, "cap", "h", "quote"}));
}

TEST(Tidy, KeepsAsManyClipsAsAskedAndNotesTooFew) {
  Plan eight;
  // The clips are 20 seconds long and start 30 seconds apart, so none is lost to overlap or range
  // and the count of five alone decides. Each caption is too long for TikTok and earns a note when
  // it is fitted.
  for (int i = 0; i < 8; ++i) eight.clips.push_back(timed(i * 30.0, i * 30.0 + 20, std::string(5000, 'x')));
  auto five = tidy(eight, timed_request({Channel::TikTok}, 5));
  EXPECT_EQ(five.plan.clips.size(), 5u);
  EXPECT_EQ(five.notes.size(), 5u);  // only the kept captions were fitted

  Plan two;
  two.clips = {timed(0, 20), timed(30, 50)};
  EXPECT_EQ(tidy(two, timed_request({Channel::TikTok}, 5)).notes,
            (std::vector<std::string>{"only 2 usable clips came back: the recording may be short, or the transcript "
                                      "thin"}));
  EXPECT_TRUE(tidy(two, timed_request({Channel::TikTok}, 2)).notes.empty());
  // An empty plan earns no note here because neither LinkedIn nor X takes clips.
  EXPECT_TRUE(tidy(Plan{}, timed_request({Channel::LinkedIn, Channel::X}, 5)).notes.empty());
  Plan one;
  one.clips = {timed(0, 20)};
  // The prefix lengths match the expected strings, 23 and 24 characters, the plural being one
  // longer. Zero clips takes the plural.
  EXPECT_EQ(tidy(one, timed_request({Channel::Instagram}, 3)).notes.at(0).substr(0, 23), "only 1 usable clip came");
  EXPECT_EQ(tidy(Plan{}, timed_request({Channel::Instagram}, 3)).notes.at(0).substr(0, 24), "only 0 usable clips came");
}

TEST(Tidy, CaptionsFitTikTokFirst) {
  std::string tags = "Caption #a #b #c #d #e #f #g";
  Plan plan;
  plan.clips = {timed(0, 20, tags)};
  // Instagram keeps five hashtags. Once TikTok is requested too, its rules decide and all seven
  // stay, even though Instagram is listed first.
  EXPECT_EQ(tidy(plan, timed_request({Channel::Instagram})).plan.clips[0].caption, "Caption #a #b #c #d #e");
  EXPECT_EQ(tidy(plan, timed_request({Channel::Instagram, Channel::TikTok})).plan.clips[0].caption, tags);
}

TEST(Tidy, SlidesNetworkTextsAndBlog) {
  Plan plan;
  // Slides 3 and 7 are blank, which leaves ten of the twelve, and the last of them is "slide 11".
  for (int i = 0; i < 12; ++i) plan.slides.push_back(i == 3 || i == 7 ? "  " : " slide " + std::to_string(i) + " ");
  plan.x = std::string(300, 'x');
  plan.linkedin = "  fine  ";
  // A blank body drops the whole blog draft, even with a title and a summary present.
  plan.blog = BlogDraft{"T", "S", "  "};
  Request r = timed_request({});
  r.blog = BlogKind::outline;
  auto out = tidy(plan, r);
  ASSERT_EQ(out.plan.slides.size(), 10u);
  EXPECT_EQ(out.plan.slides[0], "slide 0");
  EXPECT_EQ(out.plan.slides[9], "slide 11");
  EXPECT_EQ(out.plan.linkedin, "fine");
  // The 300 characters are cut to 279 and an ellipsis. No network was requested, so the texts are
  // tidied regardless of the networks.
  EXPECT_EQ(api::text::chars(out.plan.x), 280u);
  EXPECT_EQ(out.notes, (std::vector<std::string>{"the X text was longer than 280 characters and was shortened"}));
  EXPECT_EQ(out.plan.blog, std::nullopt);

  plan.blog = BlogDraft{"T", "S", "Body"};
  EXPECT_TRUE(tidy(plan, r).plan.blog);
  // A request for no blog drops the draft even when its body is good.
  r.blog = BlogKind::none;
  EXPECT_FALSE(tidy(plan, r).plan.blog);
}

TEST(FitChannel, HashtagsAndLength) {
  std::vector<std::string> notes;
  // The first five tags are kept across lines. A line left with nothing but dropped tags
  // disappears whole, so no blank line remains before "End".
  EXPECT_EQ(fit_channel("Intro #one #two\n#three #four #five #six\n#seven #eight\nEnd", Channel::Instagram, notes),
            "Intro #one #two\n#three #four #five\nEnd");
  EXPECT_EQ(notes, (std::vector<std::string>{"the Instagram text had 8 hashtags; the first 5 were kept"}));

  // The sentence ends at character 200 of 400, far enough into the limit of 280 to cut there
  // without an ellipsis.
  std::string s200 = std::string(199, 'a') + ".";
  std::string text = s200 + " " + std::string(199, 'b');
  notes.clear();
  EXPECT_EQ(fit_channel(text, Channel::X, notes), s200);
  EXPECT_EQ(notes.size(), 1u);

  // This sentence ends at 140, too early to cut there. The cut falls on the last word that fits,
  // at 241 characters, and an ellipsis is added.
  std::string early = std::string(139, 'a') + ". " + std::string(100, 'b') + " " + std::string(200, 'c');
  notes.clear();
  EXPECT_EQ(fit_channel(early, Channel::X, notes),
            std::string(139, 'a') + ". " + std::string(100, 'b') + "\xe2\x80\xa6");

  // The full stop is character 280 exactly, so it still fits and the text needs no ellipsis.
  std::string at_limit = std::string(279, 'a') + "." + std::string(50, 'b');
  notes.clear();
  EXPECT_EQ(fit_channel(at_limit, Channel::X, notes), std::string(279, 'a') + ".");

  notes.clear();
  // With neither a sentence end nor a space, the word itself is split, leaving room for the
  // ellipsis.
  EXPECT_EQ(fit_channel(std::string(400, 'z'), Channel::X, notes), std::string(279, 'z') + "\xe2\x80\xa6");
  notes.clear();
  EXPECT_EQ(fit_channel("  within  ", Channel::LinkedIn, notes), "within");
  EXPECT_TRUE(notes.empty());
}

TEST(ShortText, CollapsesAndCuts) {
  EXPECT_EQ(short_text("  a  b   c ", 10), "a b c");
  std::string sentence = "This sentence is exactly long enough to need a cut somewhere near end";
  auto cut = short_text(sentence, 50);
  EXPECT_TRUE(cut.ends_with("\xe2\x80\xa6"));
  EXPECT_LE(api::text::chars(cut), 50u);
  // The text up to "a" has 46 characters. Adding " cut" would make 50 and leave no room for the
  // ellipsis.
  EXPECT_EQ(cut, "This sentence is exactly long enough to need a\xe2\x80\xa6");
  EXPECT_EQ(short_text(std::string(70, 'q'), 50), std::string(49, 'q') + "\xe2\x80\xa6");
  // The space after "ab" comes too early to be a useful cut, so the long word is split: 3 + 46 + 1
  // = 50.
  EXPECT_EQ(short_text("ab " + std::string(70, 'q'), 50), "ab " + std::string(46, 'q') + "\xe2\x80\xa6");
}

}  // namespace
}  // namespace quillary::repurpose
