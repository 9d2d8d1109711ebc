/*
 * Works out what the social screens show around a post: its date and media labels, its length
 * against the network's limit, and the advice lines under it. For pictures, notes goes through
 * image_advice, which resolves the name with beside, reads the pixel size with picture_size and
 * compares it with what suits the network. Sizes come from the file's header, without decoding the
 * picture. Nothing is kept between calls, so a picture's header is read again each time its advice
 * is asked for.
 */
#include "screens/channels/social.hpp"

#include <array>
#include <cstdio>
#include <kestrum/launch.hpp>

#include "api/generate_links.hpp"
#include "api/media.hpp"
#include "api/names.hpp"
#include "platform/dates.hpp"
#include "state/names.hpp"
#include "state/text.hpp"

namespace quillary::screens::channels {

using state::Channel;
namespace stdfs = std::filesystem;

std::string date_label(const state::SocialPost& post) {
  if (!post.when) return post.date;
  const auto at = post.when->start();
  if (post.when->is_date()) return platform::dates::format(at.date, "%Y-%m-%d");
  return platform::dates::format(at, "%Y-%m-%d %H:%M");
}

// Only a lone video gets the word: one image gives "🖼 1", two videos give "🖼 2", and a single name
// of unknown kind is counted too.
std::optional<std::string> media_label(const std::vector<std::string>& media) {
  if (media.empty()) return std::nullopt;
  if (media.size() == 1) {
    auto kind = api::media::Media::of(media.front());
    if (kind && *kind == api::media::Media::Video) return "🎞 video";
  }
  return "🖼 " + std::to_string(media.size());
}

void open_file(const stdfs::path& path) { (void)kestrum::launch::open_file(path); }

std::uint16_t char_limit(Channel channel) {
  switch (channel) {
    case Channel::LinkedIn: return 3000;
    case Channel::X: return 280;
    case Channel::Instagram: return 2200;
    case Channel::TikTok: return 4000;
  }
  return 3000;
}

// Trims first, then counts lead bytes: " né " becomes 6E C3 A9, where A9 continues C3, so the
// result is 2. A four-byte emoji counts as one.
std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  // Every byte that does not continue a sequence starts a scalar value (invalid bytes count as one each).
  for (unsigned char c : state::text::trim(text)) n += (c & 0xC0) != 0x80;
  return n;
}

namespace {

// The hover text only informs: a text on X is marked over from 281 characters, whatever longer
// limit is mentioned here.
const char* badge_title(Channel channel) {
  switch (channel) {
    case Channel::LinkedIn: return "LinkedIn takes 3,000 characters";
    case Channel::X: return "X takes 280 characters; up to 25,000 with X Premium";
    case Channel::Instagram: return "Instagram takes 2,200 characters and 5 hashtags in a caption";
    case Channel::TikTok: return "TikTok's app takes 4,000 characters in a caption";
  }
  return "";
}

// Reads a file through an 8 KiB buffer, for headers only.
class Header {
 public:
  explicit Header(const stdfs::path& file) : f_(std::fopen(file.c_str(), "rb")) {}
  ~Header() {
    if (f_) std::fclose(f_);
  }
  // A copy would share the FILE pointer, and both destructors would close it.
  Header(const Header&) = delete;
  Header& operator=(const Header&) = delete;
  bool ok() const { return f_ != nullptr; }
  // Needs ok() to be true, since the file is read without another check. End of file and a read
  // error both give -1, which no byte from 0 to 255 can be mistaken for.
  int get() {
    if (at_ == len_) {
      len_ = std::fread(buf_.data(), 1, buf_.size(), f_);
      at_ = 0;
      if (len_ == 0) return -1;
    }
    return buf_[at_++];
  }
  bool read(unsigned char* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      int c = get();
      if (c < 0) return false;
      out[i] = static_cast<unsigned char>(c);
    }
    return true;
  }
  // The file position is already at the end of what was buffered, so only the part beyond the
  // buffer is sought. With 8000 bytes left and 20000 to skip, it drops the buffer and seeks 12000
  // ahead. Seeking past the end may succeed; the next get then gives -1.
  bool skip(std::size_t n) {
    std::size_t buffered = len_ - at_;
    if (n <= buffered) {
      at_ += n;
      return true;
    }
    n -= buffered;
    at_ = len_ = 0;
    return std::fseek(f_, static_cast<long>(n), SEEK_CUR) == 0;
  }

 private:
  std::FILE* f_;
  std::array<unsigned char, 8192> buf_{};
  // at_ is the next unread byte and len_ the number of valid ones; equal values, as at the start,
  // make get refill.
  std::size_t at_ = 0, len_ = 0;
};

std::uint32_t be16(const unsigned char* b) { return (std::uint32_t(b[0]) << 8) | b[1]; }
std::uint32_t be32(const unsigned char* b) { return (be16(b) << 16) | be16(b + 2); }

// Walks the segments until a frame header gives the size. The caller has already consumed the
// opening FF D8.
std::optional<std::pair<std::uint32_t, std::uint32_t>> jpeg_size(Header& h) {
  for (;;) {
    int c = h.get();
    if (c < 0) return std::nullopt;
    if (c != 0xFF) continue;
    int marker;
    // A marker may be preceded by extra FF fill bytes, so FF FF C0 must be read as C0.
    do marker = h.get();
    while (marker == 0xFF);
    if (marker < 0) return std::nullopt;
    // Markers without a length.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9) return std::nullopt;
    unsigned char len[2];
    if (!h.read(len, 2)) return std::nullopt;
    const std::uint32_t length = be16(len);
    // The length includes its own two bytes: 16 leaves 14 to skip. A value below 2 would wrap
    // round in the unsigned subtraction further down.
    if (length < 2) return std::nullopt;
    // C4, C8 and CC lie in the frame header range but don't start a frame, so their contents must
    // not be taken for a size.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      unsigned char b[5];
      if (!h.read(b, 5)) return std::nullopt;
      // The bytes are precision, height, then width, and the pair is turned to width first: 08 04
      // 38 07 80 gives 1920 by 1080.
      return std::make_pair(be16(b + 3), be16(b + 1));
    }
    if (!h.skip(length - 2)) return std::nullopt;
  }
}

std::string label_of(Channel channel) { return std::string(channel.label()); }

}  // namespace

ui::Element CharCount(ui::Scope&, const CharCountProps& p) {
  const std::size_t n = char_count(p.text);
  const std::uint16_t limit = char_limit(p.channel);
  return ui::span({ui::cls(n > limit ? "char-count over" : "char-count"), ui::title(badge_title(p.channel))},
                  std::to_string(n) + " / " + std::to_string(limit));
}

// Reads only as much as each format needs: 2 bytes settle a JPEG, 10 hold a GIF's size and 24 a
// PNG's. The reads continue one another, so head always holds the file from its first byte.
std::optional<std::pair<std::uint32_t, std::uint32_t>> picture_size(const stdfs::path& file) {
  Header h(file);
  if (!h.ok()) return std::nullopt;
  unsigned char head[24];
  if (!h.read(head, 2)) return std::nullopt;
  if (head[0] == 0xFF && head[1] == 0xD8) return jpeg_size(h);
  if (!h.read(head + 2, 8)) return std::nullopt;
  // GIF stores its size low byte first, unlike the other two: E0 01 is 480.
  if (std::string_view(reinterpret_cast<char*>(head), 6) == "GIF87a" ||
      std::string_view(reinterpret_cast<char*>(head), 6) == "GIF89a")
    return std::make_pair(std::uint32_t(head[6]) | (std::uint32_t(head[7]) << 8),
                          std::uint32_t(head[8]) | (std::uint32_t(head[9]) << 8));
  static constexpr unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::equal(kPng, kPng + 8, head)) {
    if (!h.read(head + 10, 14)) return std::nullopt;
    // IHDR has to be the first chunk, which puts its type at byte 12, the width at 16 and the
    // height at 20.
    if (std::string_view(reinterpret_cast<char*>(head + 12), 4) != "IHDR") return std::nullopt;
    return std::make_pair(be32(head + 16), be32(head + 20));
  }
  return std::nullopt;
}

std::optional<stdfs::path> beside(const stdfs::path& post, std::string_view media) {
  if (!api::plain_file_name(media)) return std::nullopt;
  return post.parent_path() / stdfs::path(std::string(media));
}

std::optional<std::string> image_advice(const stdfs::path& post, Channel channel, std::string_view media) {
  auto file = beside(post, media);
  if (!file) return std::nullopt;
  auto size = picture_size(*file);
  if (!size) return std::nullopt;
  const auto [w, h] = *size;
  // A zero height would make the ratio below meaningless.
  if (w == 0 || h == 0) return std::nullopt;
  const std::string sized = std::string(media) + " is " + std::to_string(w) + "×" + std::to_string(h);
  const double ratio = static_cast<double>(w) / static_cast<double>(h);
  const std::uint32_t longer = std::max(w, h);
  switch (channel) {
    case Channel::LinkedIn:
      if (longer < 1080)
        return sized + ", small for LinkedIn: 1080×1080, 1080×1350 or 1200×627 look sharp. Other sizes usually work.";
      return std::nullopt;
    case Channel::X:
      if (longer < 1080) return sized + ", small for X: 1600×900 or 1080×1080 look sharp. Other sizes usually work.";
      return std::nullopt;
    case Channel::Instagram:
      // The bounds sit just outside 4:5 (0.8) and 1.91:1, so rounded pixel sizes pass: 1080×1350
      // is 0.8 and fits, 1080×1920 is 0.5625 and doesn't. Shape is tested before width, so a
      // picture gets one line at most.
      if (ratio < 0.79 || ratio > 1.92)
        return sized +
               ": Instagram crops photos to between 4:5 and 1.91:1, as the preview shows. Recommended 1080×1350 (4:5).";
      if (w < 1080)
        return sized + ": Instagram shows photos 1080 pixels wide, so it may look soft. Recommended 1080×1350 (4:5).";
      return std::nullopt;
    case Channel::TikTok:
      // 9:16 is 0.5625, so 1080×1920 passes with some slack while 1080×1350, at 0.8, gets the
      // advice.
      if (ratio > 0.6)
        return sized +
               ": TikTok fills the screen at 9:16, so it shows cropped or with bars. Recommended 1080×1920, vertical.";
      if (w < 1080) return sized + ": TikTok shows it 1080 pixels wide, so it may look soft. Recommended 1080×1920.";
      return std::nullopt;
  }
  return std::nullopt;
}

std::vector<std::string> notes(const state::SocialPost& post) {
  std::vector<std::string> out;
  const Channel channel = post.channel;
  const std::string label = label_of(channel);
  bool link = false;
  for (const auto& run : api::generate::split_links(post.body)) link = link || run.link;
  const bool has_media = !post.media.empty();
  if (channel == Channel::LinkedIn && link && has_media)
    out.push_back("LinkedIn won't show a link preview card on posts with images or video. The link stays clickable.");
  if (channel == Channel::Instagram || channel == Channel::TikTok) {
    if (!has_media)
      out.push_back(label + " needs a photo or a video: add one with Add media…, the text is its caption.");
    if (link) out.push_back("Links in a " + label + " caption can't be clicked: put it in your bio and say so here.");
    if (channel == Channel::Instagram) {
      const std::size_t tags = state::hashtags(post.body);
      if (tags > 5)
        out.push_back(label + " takes at most 5 hashtags in a post or reel; this has " + std::to_string(tags) +
                      ". The rest may be ignored, or the post refused.");
    }
  }
  std::optional<std::string> first;
  std::size_t more = 0;
  // Several pictures share one line: with three that draw advice, the first one's text is shown,
  // followed by "(2 more like it.)". Videos and names of unknown kind are passed over.
  for (const auto& name : post.media) {
    auto kind = api::media::Media::of(name);
    if (!kind || *kind != api::media::Media::Image) continue;
    auto advice = image_advice(post.path, channel, name);
    if (!advice) continue;
    if (!first) first = std::move(advice);
    else ++more;
  }
  if (first) out.push_back(more == 0 ? *first : *first + " (" + std::to_string(more) + " more like it.)");
  if (channel == Channel::Instagram && post.media.size() > 10)
    out.push_back(
        "Instagram's app takes 20 photos and videos in a carousel, but some accounts and posting tools still stop at "
        "10.");
  return out;
}

}  // namespace quillary::screens::channels
