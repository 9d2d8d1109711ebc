/*
 * Checks the helpers behind the per-network post screens: counting characters against a network's
 * limit, reading picture sizes, advising on media, labelling rows, describing where a clip was cut
 * and choosing accounts for direct posting. Most tests feed a table of rows to a plain function;
 * the character badge and the origin box are mounted in a headless UI and read back through
 * selectors. Pictures are built in memory as bare headers, written to a temporary folder and
 * looked up beside a post.md that the tests name but never create.
 */
#include "screens/channels/social.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ui/headless.hpp"
#include "screens/channels/list.hpp"
#include "screens/channels/origin.hpp"
#include "screens/channels/preview.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::screens::channels {
namespace {

namespace stdfs = std::filesystem;
using state::Channel;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The first bytes of a PNG of that size: signature and IHDR.
std::string png(std::uint32_t w, std::uint32_t h) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  // The explicit length matters: built from a plain C string, the text would end at its first zero
  // byte.
  out += std::string("\0\0\0\x0d", 4) + "IHDR";
  // Width, then height, each as four bytes with the high byte first: 1080 is 0x438 and becomes 00
  // 00 04 38.
  for (std::uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
  out += std::string("\x08\x06\0\0\0", 5);
  return out;
}

// Builds only the opening of a GIF. Its sizes take two bytes each, low byte first, so 640 (0x280)
// is written as 80 02.
std::string gif(std::uint16_t w, std::uint16_t h) {
  std::string out = "GIF89a";
  out += static_cast<char>(w & 0xFF);
  out += static_cast<char>(w >> 8);
  out += static_cast<char>(h & 0xFF);
  out += static_cast<char>(h >> 8);
  out += std::string("\0\0\0", 3);
  return out;
}

// A JPEG with an APP0 segment before its frame header.
std::string jpeg(std::uint16_t w, std::uint16_t h) {
  // The segment's length field, 0x10, counts itself but not the two marker bytes before it. A
  // reader must skip 16 bytes from there to reach the frame header at byte 20; one that expects
  // the size at a fixed place near the start would fail.
  std::string out("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
  out += std::string("\xFF\xC0\x00\x11\x08", 5);
  // A JPEG frame header puts the height before the width, high byte first. Swapping these pairs
  // would make a 1200×627 picture read as 627×1200.
  out += static_cast<char>(h >> 8);
  out += static_cast<char>(h & 0xFF);
  out += static_cast<char>(w >> 8);
  out += static_cast<char>(w & 0xFF);
  out += std::string(12, '\0');
  return out;
}

// Trimming comes first, then each Unicode scalar value counts as one, whatever its length in UTF-8
// or the way it is drawn. Text of nothing but blanks therefore counts 0.
TEST(CharCount, CountsScalarValuesOfTheTrimmedText) {
  struct Row {
    std::string text;
    std::size_t count;
  };
  const Row rows[] = {
      {"", 0},
      {" \n\t \n", 0},
      {"  hello \n", 5},
      {"\u00a0é\u3000", 1},  // Unicode blanks trimmed, é one scalar
      {"👍", 1},
      {"👍🏽", 2},            // emoji with a skin tone: two scalar values
      {"👨‍👩‍👧", 5},  // family: three people, two joiners
      {"🇪🇺", 2},
      {"e\u0301", 2},                           // combining accent counts on its own
      {"see https://example.org/a?b=c#d", 31},  // a link counts by its full length
      {repeat("x", 280), 280},
  };
  for (const auto& row : rows) EXPECT_EQ(char_count(row.text), row.count) << row.text;
}

TEST(CharCount, MarksTheBadgeOnlyPastTheLimit) {
  struct Row {
    Channel channel;
    std::string text;
    const char* badge;
  };
  // A text exactly at the limit is still within it: 280 is fine for X and 281 is over. The third
  // row is 285 characters long as typed, but its badge shows the trimmed 280.
  const Row rows[] = {
      {Channel::X, repeat("a", 280), "280 / 280"},
      {Channel::X, repeat("a", 281), "281 / 280"},
      {Channel::X, "\n\n" + repeat("a", 280) + "  \n", "280 / 280"},
      {Channel::X, repeat("😀", 281), "281 / 280"},
      {Channel::LinkedIn, repeat("a", 3001), "3001 / 3000"},
      {Channel::Instagram, "hi", "2 / 2200"},
      {Channel::TikTok, repeat("a", 4000), "4000 / 4000"},
  };
  for (const auto& row : rows) {
    platform::ui::Headless h;
    h.mount(CharCount, CharCountProps{row.channel, row.text});
    auto badge = h.find(".char-count");
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge.text(), row.badge);
    // The expected class comes from the same count and limit functions the screens use, while the
    // badge text above pins the actual numbers.
    const bool over = char_count(row.text) > char_limit(row.channel);
    EXPECT_EQ(badge.has_class("over"), over) << row.badge;
  }
}

TEST(PictureSize, ReadsHeadersByContentNotByName) {
  test_support::TempDir dir;
  test_support::write_file(dir.path(), "a.png", png(1080, 1350));
  test_support::write_file(dir.path(), "b.jpg", gif(640, 480));  // a GIF named jpg
  test_support::write_file(dir.path(), "c.gif", jpeg(1200, 627));
  test_support::write_file(dir.path(), "d.png", "not a picture at all");
  // Eighteen bytes are the 8 of the signature, 4 of length, 4 of the chunk name and only 2 of the
  // width, so the size can't be known and no partial number may come back.
  test_support::write_file(dir.path(), "e.png", png(1080, 1350).substr(0, 18));  // cut short
  using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(picture_size(dir.path() / "a.png"), Size(std::pair(1080u, 1350u)));
  EXPECT_EQ(picture_size(dir.path() / "b.jpg"), Size(std::pair(640u, 480u)));
  EXPECT_EQ(picture_size(dir.path() / "c.gif"), Size(std::pair(1200u, 627u)));
  // Unknown content, a header cut short and an absent file give the same answer: an empty optional
  // rather than a size of zero.
  EXPECT_EQ(picture_size(dir.path() / "d.png"), Size());
  EXPECT_EQ(picture_size(dir.path() / "e.png"), Size());
  EXPECT_EQ(picture_size(dir.path() / "missing.png"), Size());
}

TEST(ImageAdvice, JudgesSizeAndShapePerNetwork) {
  test_support::TempDir dir;
  // Only the folder of this path matters here: pictures are named relative to it.
  const stdfs::path post = dir.path() / "post.md";
  struct Row {
    Channel channel;
    std::uint32_t w, h;
    const char* starts;  // nullptr: no line
  };
  // The measure differs by network. On LinkedIn a long side of 1080 is enough, while TikTok still
  // remarks on 1000×1800 because its width is short. Shape is width over height: 100×500 is 0.2
  // and gets cropped on Instagram, 1080×1800 is 0.6 and suits TikTok, 1080×1080 doesn't. A width
  // of 0 gives no line.
  const Row rows[] = {
      {Channel::LinkedIn, 1080, 1, nullptr},  // the longer side counts
      {Channel::LinkedIn, 800, 600, "p.png is 800×600, small for LinkedIn"},
      {Channel::X, 1079, 1079, "p.png is 1079×1079, small for X"},
      {Channel::X, 1600, 900, nullptr},
      {Channel::Instagram, 1080, 1, "p.png is 1080×1: Instagram crops"},
      {Channel::Instagram, 790, 1000, "p.png is 790×1000: Instagram shows photos 1080"},  // 0.79: not cropped
      {Channel::Instagram, 1920, 1000, nullptr},                                          // 1.92: not cropped
      {Channel::Instagram, 1000, 1000, "p.png is 1000×1000: Instagram shows photos 1080"},
      {Channel::Instagram, 1080, 1080, nullptr},
      {Channel::Instagram, 100, 500, "p.png is 100×500: Instagram crops"},  // shape before size
      {Channel::TikTok, 1080, 1800, nullptr},
      {Channel::TikTok, 1000, 1800, "p.png is 1000×1800: TikTok shows it 1080"},
      {Channel::TikTok, 1080, 1080, "p.png is 1080×1080: TikTok fills the screen"},
      {Channel::LinkedIn, 0, 500, nullptr},
  };
  for (const auto& row : rows) {
    // The same name gets new content for each row, so the advice has to come from the file as it
    // is now; an answer remembered by name would fail.
    test_support::write_file(dir.path(), "p.png", png(row.w, row.h));
    auto line = image_advice(post, row.channel, "p.png");
    if (row.starts == nullptr) {
      EXPECT_FALSE(line) << row.w << "x" << row.h << ": " << line.value_or("");
    } else {
      ASSERT_TRUE(line) << row.starts;
      // Only the start is compared, which leaves the rest of the sentence free to be reworded.
      EXPECT_TRUE(line->starts_with(row.starts)) << *line;
    }
  }
  // A name that is not a plain file name is never looked up outside the post's folder.
  test_support::write_file(dir.path(), "sub/p.png", png(10, 10));
  EXPECT_FALSE(image_advice(dir.path() / "sub" / "post.md", Channel::X, "../p.png"));
  EXPECT_FALSE(image_advice(post, Channel::X, (dir.path() / "p.png").string()));
}

// Builds the post in memory. The media names stay relative, and the folder passed in is where the
// pictures are looked for.
state::SocialPost post_in(const stdfs::path& dir, Channel channel, std::string body, std::vector<std::string> media) {
  state::SocialPost p;
  p.channel = channel;
  p.path = dir / "post.md";
  p.body = std::move(body);
  p.media = std::move(media);
  return p;
}

TEST(Notes, GiveTheNetworksAdviceInOrder) {
  test_support::TempDir dir;
  test_support::write_file(dir.path(), "small.png", png(500, 500));
  test_support::write_file(dir.path(), "small2.png", png(400, 400));
  test_support::write_file(dir.path(), "small3.gif", gif(300, 300));
  test_support::write_file(dir.path(), "big.png", png(1600, 900));
  test_support::write_file(dir.path(), "v.mp4", "video");
  // PNG bytes of a tiny picture under a .webp name: the last row expects no size note for it, nor
  // for a file that is missing.
  test_support::write_file(dir.path(), "w.webp", png(10, 10));
  const std::string link = "Read https://example.org/x now";
  const std::string six = "#a #b #c #d #e #f";
  const std::string five = "#a #b #c #d # #- #1x";  // "#" alone and "#-" are no hashtags; "#1x" is
  // One name repeated is enough, because entries are counted without merging duplicates: ten give
  // no carousel note, eleven do.
  std::vector<std::string> eleven(11, "v.mp4");
  std::vector<std::string> ten(10, "v.mp4");
  struct Row {
    Channel channel;
    std::string body;
    std::vector<std::string> media;
    std::vector<std::string> lines;
  };
  const std::string card =
      "LinkedIn won't show a link preview card on posts with images or video. The link stays clickable.";
  // An empty last member means no advice at all. The LinkedIn note needs both a link and media, so
  // the link alone stays silent. In the row with five files, big.png is large enough and the video
  // isn't measured, which leaves three small pictures: the first is named and the other two become
  // "2 more like it".
  const Row rows[] = {
      {Channel::LinkedIn, link, {"big.png"}, {card}},
      {Channel::LinkedIn, link, {}, {}},
      {Channel::X, link, {}, {}},
      {Channel::TikTok,
       "hi",
       {},
       {"TikTok needs a photo or a video: add one with Add media…, the text is its caption."}},
      {Channel::TikTok, "hi", {"v.mp4"}, {}},
      {Channel::Instagram,
       link,
       {"v.mp4"},
       {"Links in a Instagram caption can't be clicked: put it in your bio and say so here."}},
      {Channel::Instagram, five, {"v.mp4"}, {}},
      {Channel::Instagram,
       six,
       {"v.mp4"},
       {"Instagram takes at most 5 hashtags in a post or reel; this has 6. The rest may be ignored, or the post "
        "refused."}},
      {Channel::Instagram, "hi", ten, {}},
      {Channel::Instagram,
       "hi",
       eleven,
       {"Instagram's app takes 20 photos and videos in a carousel, but some accounts and posting tools still stop "
        "at 10."}},
      {Channel::X,
       "hi",
       {"big.png", "small.png", "v.mp4", "small2.png", "small3.gif"},
       {"small.png is 500×500, small for X: 1600×900 or 1080×1080 look sharp. Other sizes usually work. (2 more like "
        "it.)"}},
      {Channel::X,
       "hi",
       {"small.png"},
       {"small.png is 500×500, small for X: 1600×900 or 1080×1080 look sharp. Other sizes usually work."}},
      {Channel::X, "hi", {"w.webp", "missing.png"}, {}},
  };
  for (const auto& row : rows) {
    // The whole list is compared, so an unexpected extra note fails the row as much as a missing
    // one.
    EXPECT_EQ(notes(post_in(dir.path(), row.channel, row.body, row.media)), row.lines)
        << row.channel.label() << ": " << row.body;
  }
}

TEST(RowLabels, DatesAndMediaBadges) {
  state::SocialPost p;
  // No parsed time is set yet, so the label falls back to the text as written. Once parsed, a time
  // of day is shown after a space instead of the T, and a bare date gets no time added.
  p.date = "someday";
  EXPECT_EQ(date_label(p), "someday");
  p.date = "2024-05-01T09:30";
  p.when = plan::When::parse(p.date);
  EXPECT_EQ(date_label(p), "2024-05-01 09:30");
  p.date = "2024-05-01";
  p.when = plan::When::parse(p.date);
  EXPECT_EQ(date_label(p), "2024-05-01");

  using V = std::vector<std::string>;
  // The video label is for a single clip, whatever the case of its extension. Two files give a
  // plain count even when one is a video, and a file of another kind is counted like a picture.
  EXPECT_EQ(media_label(V{}), std::nullopt);
  EXPECT_EQ(media_label(V{"clip.MP4"}), "🎞 video");
  EXPECT_EQ(media_label(V{"a.png"}), "🖼 1");
  EXPECT_EQ(media_label(V{"clip.mp4", "a.png"}), "🖼 2");
  EXPECT_EQ(media_label(V{"notes.pdf"}), "🖼 1");
}

TEST(OriginBox, CutTimesAndDamagedClips) {
  struct Row {
    double seconds;
    const char* text;
  };
  // Seconds are rounded before they are split, so the carry reaches the larger units: 59.5 becomes
  // 60 and shows as 1:00, and 3599.6 becomes a full hour. Negative times show as zero.
  const Row times[] = {{5, "0:05"},         {75.4, "1:15"},    {59.5, "1:00"},
                       {3599.6, "1:00:00"}, {3725, "1:02:05"}, {-3, "0:00"}};
  for (const auto& row : times) EXPECT_EQ(clip_time(row.seconds), row.text) << row.seconds;

  repurpose::Origin o;
  o.repurposed_from = "/rec/talk.mp4";
  o.clip = std::pair(61.5, 75.2);
  // The length is rounded from the exact difference, 75.2 - 61.5 = 13.7, giving 14. Subtracting
  // the two times shown, 1:02 and 1:15, would give 13.
  EXPECT_EQ(cut_line(o), "Cut 1:02 → 1:15 (14 s)");
  o.clip_quote = "So here is";
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Infinity, NaN and 1e300 can't be turned into whole seconds, so the line must fall back to the
  // quote; with the quote cleared as well, there is no line.
  for (auto clip : {std::pair(inf, 3.0), std::pair(1.0, nan), std::pair(0.0, 1e300)}) {
    o.clip = clip;
    EXPECT_EQ(cut_line(o), "Cut the passage starting “So here is”");
  }
  o.clip_quote.clear();
  EXPECT_EQ(cut_line(o), std::nullopt);
}

TEST(OriginBox, CopiesTheSlidesSeparatedByBlankLines) {
  platform::ui::Headless h;
  repurpose::Origin o;
  o.repurposed_from = "/rec/talk.mp4";
  o.slides = {"One", "Two", "Three"};
  h.mount(Origin, OriginProps{o});
  // Only the slides are filled in, so the parts for the cut and the hook must be left out rather
  // than drawn empty.
  EXPECT_FALSE(h.find(".repurpose-cut"));
  EXPECT_FALSE(h.find(".repurpose-hook"));
  ASSERT_TRUE(h.find(".repurpose-origin .btn-micro").click());
  // Lets the work started by the click finish before the clipboard and the button's new text are
  // read.
  h.settle();
  EXPECT_EQ(h.services().clipboard, "One\n\nTwo\n\nThree");
  EXPECT_EQ(h.find(".repurpose-origin .btn-micro").text(), "Copied ✓");
}

TEST(DirectPosting, OffersOnlyFilledAccountsOnTheXTab) {
  crosspost::Accounts a;
  a.mastodon_instance = "m.example";
  a.mastodon_token = "t";
  using N = std::vector<social::Network>;
  EXPECT_EQ(direct_networks(Channel::X, a), (N{social::Network::Mastodon}));
  // A handle of nothing but blanks counts as not filled in, even with a password beside it.
  a.bluesky_handle = "   ";
  a.bluesky_password = "p";
  EXPECT_EQ(direct_networks(Channel::X, a), (N{social::Network::Mastodon}));
  a.bluesky_handle = "me.bsky.social";
  // Bluesky comes first although Mastodon was filled in earlier: the order is that of the networks
  // offered, not of the account fields as they were set.
  EXPECT_EQ(direct_networks(Channel::X, a), (N{social::Network::Bluesky, social::Network::Mastodon}));
  // Both accounts are still complete here, so the empty lists come from the channel alone.
  for (Channel c : {Channel::LinkedIn, Channel::Instagram, Channel::TikTok}) EXPECT_EQ(direct_networks(c, a), N{});
}

}  // namespace
}  // namespace quillary::screens::channels
