/*
 * Makes a model's plan fit to save: tidy filters and clamps the clips against the transcript, then
 * sends each caption and network text through fit_channel. That trims the text, drops surplus
 * hashtags and shortens what is still too long, adding a note for each change to the list that
 * tidy returns. Lengths are counted in code points, while cuts are made at byte offsets, and
 * decode links the two. short_text is a separate, silent shortener for labels and titles.
 */
#include "repurpose/tidy.hpp"

#include <algorithm>
#include <cmath>

#include "api/text.hpp"
#include "state/names.hpp"
#include "platform/text.hpp"

namespace quillary::repurpose {

using state::Channel;
namespace text = api::text;

namespace {

constexpr std::string_view kEllipsis = "\xe2\x80\xa6";
constexpr std::size_t kMostSlides = 10;
constexpr std::size_t kMostTags = 5;
constexpr double kMostClip = 180;
constexpr double kLeastClip = 5;

struct Limits {
  std::size_t chars;
  std::size_t tags;  // 0: no limit
};

Limits limits(Channel channel) {
  switch (channel) {
    case Channel::LinkedIn: return {3000, 0};
    case Channel::X: return {280, 0};
    case Channel::Instagram: return {2200, kMostTags};
    case Channel::TikTok: return {4000, 0};
  }
  return {3000, 0};
}

// Code points with the byte offset each starts at; `starts` has one more
// entry, the text's end.
struct Decoded {
  std::vector<char32_t> chars;
  std::vector<std::size_t> starts;
};

// The extra final offset lets a caller slice from character i to j with starts[i] and starts[j],
// even when j is the end of the text.
Decoded decode(std::string_view s) {
  Decoded d;
  std::size_t at = 0;
  while (at < s.size()) {
    d.starts.push_back(at);
    d.chars.push_back(text::next(s, at));
  }
  d.starts.push_back(s.size());
  return d;
}

// A "#" must be followed by a letter or digit, so a lone "#" or a "##" heading mark is ordinary
// text.
bool is_hashtag(std::string_view word) {
  if (!word.starts_with('#') || word.size() < 2) return false;
  std::size_t at = 1;
  return text::is_alnum(text::next(word, at));
}

// Keeps the first `most` hashtags of the whole text, in place.
std::string keep_hashtags(std::string_view s, std::size_t most) {
  // The count runs across lines: with five allowed, three tags on one line and four on the next
  // keep all three and the first two of the four.
  std::size_t seen = 0;
  std::string out;
  bool first_line = true;
  for (std::string_view line : platform::text::lines_of(s)) {
    std::string rebuilt;
    bool lost = false;
    bool first_word = true;
    std::size_t start = 0;
    // Splitting at single spaces yields empty words for repeated spaces, and these are written
    // back, so the inner spacing of kept text survives.
    for (;;) {
      std::size_t end = line.find(' ', start);
      std::string_view word = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      bool drop = false;
      if (is_hashtag(word)) {
        ++seen;
        drop = seen > most;
      }
      if (drop) {
        lost = true;
      } else {
        if (!first_word) rebuilt += ' ';
        rebuilt += word;
        first_word = false;
      }
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    // A line that held nothing but dropped hashtags disappears, while lines that were blank from
    // the start stay as paragraph breaks.
    if (lost && text::trim(rebuilt).empty()) continue;
    if (!first_line) out += '\n';
    out += std::string(platform::text::trim_unicode_end(rebuilt));
    first_line = false;
  }
  return out;
}

bool sentence_end(char32_t c) { return c == '.' || c == '!' || c == '?' || c == '\n'; }

// Expects a text longer than `limit` characters; the indexing below relies on it. It prefers to
// end at a sentence, then at a word, and only then cuts inside a word.
std::string shorten(std::string_view s, std::size_t limit) {
  Decoded d = decode(s);
  for (std::size_t i = std::min(limit, d.chars.size()); i-- > 0;) {
    if (!sentence_end(d.chars[i])) continue;
    // Before the last permitted position a mark counts only when whitespace follows, so the point
    // in "3.5" is passed over.
    if (i + 1 < limit && !text::is_space(d.chars[i + 1])) continue;
    // The scan runs backwards, so this is the latest sentence end. It must keep over half the
    // limit, more than 140 characters for 280; if it doesn't, earlier ones can't either, and the
    // search stops.
    if (i + 1 > limit / 2) return std::string(platform::text::trim_unicode_end(s.substr(0, d.starts[i + 1])));
    break;
  }
  // One character is reserved for the ellipsis: for a limit of 280, at most 279 are kept.
  std::size_t take = limit == 0 ? 0 : limit - 1;
  std::size_t cut = take;
  for (std::size_t i = take; i-- > 0;) {
    if (text::is_space(d.chars[i])) {
      cut = i;
      break;
    }
  }
  return std::string(platform::text::trim_unicode_end(s.substr(0, d.starts[cut]))) + std::string(kEllipsis);
}

}  // namespace

std::string fit_channel(std::string_view input, Channel channel, std::vector<std::string>& notes) {
  std::string out(text::trim(input));
  Limits limit = limits(channel);
  // Hashtags go first, because removing them may already bring the text under the length limit and
  // spare its sentences.
  if (limit.tags != 0) {
    std::size_t count = state::hashtags(out);
    if (count > limit.tags) {
      out = keep_hashtags(out, limit.tags);
      notes.push_back("the " + std::string(channel.label()) + " text had " + std::to_string(count) +
                      " hashtags; the first " + std::to_string(limit.tags) + " were kept");
    }
  }
  if (text::chars(out) > limit.chars) {
    out = shorten(out, limit.chars);
    notes.push_back("the " + std::string(channel.label()) + " text was longer than " + std::to_string(limit.chars) +
                    " characters and was shortened");
  }
  return out;
}

std::string short_text(std::string_view input, std::size_t most) {
  std::string joined;
  Decoded d = decode(input);
  std::size_t i = 0;
  while (i < d.chars.size()) {
    while (i < d.chars.size() && text::is_space(d.chars[i])) ++i;
    std::size_t begin = i;
    while (i < d.chars.size() && !text::is_space(d.chars[i])) ++i;
    if (i > begin) {
      if (!joined.empty()) joined += ' ';
      joined += input.substr(d.starts[begin], d.starts[i] - d.starts[begin]);
    }
  }
  // The joined text is measured, not the input, so surplus whitespace alone never causes a cut.
  if (text::chars(joined) <= most) return joined;
  std::string_view head = text::first_chars(joined, most == 0 ? 0 : most - 1);
  std::size_t space = head.rfind(' ');
  // Cutting at a space avoids a broken word, but a space within the first third would lose too
  // much, so the word is split instead.
  if (space != std::string_view::npos && space > most / 3) head = head.substr(0, space);
  return std::string(head) + std::string(kEllipsis);
}

Tidied tidy(Plan plan, const Request& request) {
  Tidied out;
  auto& notes = out.notes;
  const auto& cues = request.transcript.cues;
  bool timed = !cues.empty();
  double transcript_end = 0;
  // The largest end is taken over all cues, so their order doesn't matter.
  for (const auto& cue : cues) transcript_end = std::max(transcript_end, cue.end);

  // Follows the order in which save_into picks the clip network. With neither wanted TikTok's
  // limits still apply, though save_into then writes no clips.
  Channel caption_channel = request.wants(Channel::TikTok)      ? Channel::TikTok
                            : request.wants(Channel::Instagram) ? Channel::Instagram
                                                                : Channel::TikTok;
  std::vector<Clip> kept;
  for (auto& clip : plan.clips) {
    // Only kept clips count towards the number asked for, so later clips can replace rejected
    // ones.
    if (kept.size() >= request.clips) break;
    if (text::trim(clip.caption).empty()) continue;
    if (timed) {
      if (!clip.start || !clip.end || !std::isfinite(*clip.start) || !std::isfinite(*clip.end)) continue;
      double start = std::max(*clip.start, 0.0);
      // The end is held to the transcript and to 180 seconds after the start: 100 to 400 in a
      // 250-second transcript becomes 100 to 250.
      double end = std::min(std::min(*clip.end, transcript_end), start + kMostClip);
      double length = end - start;
      // Also rejects clips whose end lies before their start, as their length is negative.
      if (length < kLeastClip) continue;
      // Earlier clips win. With 10–40 kept, 20–50 shares 20 of its 30 seconds and is dropped,
      // while 30–60 shares 10 and stays. Kept clips have both times in this branch, so reading
      // them is defined.
      bool repeats = std::any_of(kept.begin(), kept.end(), [&](const Clip& other) {
        if (!(*other.end > start && end > *other.start)) return false;
        double overlap = std::min(end, *other.end) - std::max(start, *other.start);
        return overlap > length / 2;
      });
      if (repeats) continue;
      clip.start = start;
      clip.end = end;
    } else {
      // Without cues no time can be checked, so the quote is the clip's only locator. Clearing the
      // times makes save_into store the quote.
      if (text::trim(clip.quote).empty()) continue;
      clip.start.reset();
      clip.end.reset();
    }
    clip.caption = fit_channel(clip.caption, caption_channel, notes);
    kept.push_back(std::move(clip));
  }
  plan.clips = std::move(kept);

  if (request.wants(Channel::TikTok) || request.wants(Channel::Instagram)) {
    std::size_t n = plan.clips.size();
    // Asking for five clips gives the note below three; asking for two gives it below two.
    if (n < std::min<std::size_t>(request.clips, 3)) {
      notes.push_back("only " + std::to_string(n) + " usable clip" + (n == 1 ? "" : "s") +
                      " came back: the recording may be short, or the transcript thin");
    }
  }

  std::vector<std::string> slides;
  for (const auto& slide : plan.slides) {
    std::string_view s = text::trim(slide);
    if (s.empty()) continue;
    slides.emplace_back(s);
    // Blank slides are skipped before counting, so they don't use up the ten places.
    if (slides.size() == kMostSlides) break;
  }
  plan.slides = std::move(slides);

  plan.linkedin = fit_channel(plan.linkedin, Channel::LinkedIn, notes);
  plan.x = fit_channel(plan.x, Channel::X, notes);
  plan.instagram = fit_channel(plan.instagram, Channel::Instagram, notes);

  if (request.blog == BlogKind::none || (plan.blog && text::trim(plan.blog->body).empty())) plan.blog.reset();
  out.plan = std::move(plan);
  return out;
}

}  // namespace quillary::repurpose
