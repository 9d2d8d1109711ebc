/*
 * Finds, places and cuts web addresses in post text, and shortens a post to a one-line topic. The
 * functions are independent of each other, keep no state and return owned strings, so results do
 * not depend on the life of the input. Text is walked through the `text::` helpers one code point
 * at a time where white space or neighbouring characters matter, while positions remain byte
 * offsets.
 */
#include "api/generate_links.hpp"

#include <algorithm>

#include "api/text.hpp"
#include "platform/text.hpp"

namespace quillary::api::generate {

namespace {

// The words are views into `text`, which must outlive them. `next` moves `at` past the character
// it reads, so `here` keeps the offset where that character began.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  std::size_t word = std::string_view::npos;
  while (at < text.size()) {
    std::size_t here = at;
    char32_t c = text::next(text, at);
    if (text::is_space(c)) {
      if (word != std::string_view::npos) words.push_back(text.substr(word, here - word));
      word = std::string_view::npos;
    } else if (word == std::string_view::npos) {
      word = here;
    }
  }
  if (word != std::string_view::npos) words.push_back(text.substr(word));
  return words;
}

// Joins the half-open range from `from` up to `to`, without a final newline; an empty range gives
// an empty string.
std::string join(const std::vector<std::string_view>& parts, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += '\n';
    out += parts[i];
  }
  return out;
}

// The search resumes behind the inserted text, so a replacement that contains `from` cannot loop.
// `from` must not be empty.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

std::string place_link(std::string_view text_in, std::string_view link) {
  std::string out(text_in);
  if (link.empty()) return out;
  std::string bare(link);
  replace_all(out, "<" + bare + ">", bare);
  const std::string target = "](" + bare + ")";
  for (;;) {
    std::size_t at = out.find(target);
    if (at == std::string::npos) break;
    // Takes the nearest "[" before the target, so with U as the address "see [our page](U) now"
    // becomes "see U now". A target without any "[" before it ends the loop, as nothing would
    // change on another round.
    std::size_t open = out.rfind('[', at);
    if (open == std::string::npos) break;
    out.replace(open, at + target.size() - open, bare);
  }
  if (out.find(bare) != std::string::npos) return out;

  auto lines = platform::text::lines_of(out);
  // Walks up from the end while every word of a line starts with "#". A blank line has no words
  // and so passes too, which lets the block span gaps. "Text", "", "#a #b" stops at `block` 1,
  // giving "Text", the link and "#a #b" with blank lines between them.
  std::size_t block = lines.size();
  while (block > 0) {
    auto words = words_of(lines[block - 1]);
    bool tags = std::all_of(words.begin(), words.end(), [](std::string_view w) { return w.starts_with('#'); });
    if (!tags) break;
    --block;
  }
  std::string head(platform::text::trim_unicode_end(join(lines, 0, block)));
  std::string tail(text::trim(join(lines, block, lines.size())));
  if (tail.empty()) return head + "\n\n" + bare;
  return head + "\n\n" + bare + "\n\n" + tail;
}

std::vector<Run> split_links(std::string_view s) {
  std::vector<Run> runs;
  // Everything before `pending` is already in `runs`, and `search` is where the next "http" is
  // looked for. Rejected matches move only `search`, so their characters stay part of the next
  // plain run.
  std::size_t pending = 0;
  std::size_t search = 0;
  for (;;) {
    std::size_t p = s.find("http", search);
    if (p == std::string_view::npos) {
      if (pending < s.size()) runs.push_back({std::string(s.substr(pending)), false});
      return runs;
    }
    std::size_t scheme = 0;
    if (s.substr(p).starts_with("https://")) {
      scheme = 8;
    } else if (s.substr(p).starts_with("http://")) {
      scheme = 7;
    }
    bool starts = scheme != 0;
    if (starts && p > 0) {
      // An address glued to a letter, digit, "@" or "/" is part of something longer and stays
      // plain.
      char32_t c = text::before(s, p);
      if (text::is_alnum(c) || c == '@' || c == '/') starts = false;
    }
    if (!starts) {
      search = p + 4;
      continue;
    }
    std::size_t end = p;
    while (end < s.size()) {
      std::size_t here = end;
      char32_t c = text::next(s, end);
      if (text::is_space(c) || c == '"' || c == '<' || c == '>') {
        end = here;
        break;
      }
    }
    std::string_view candidate = s.substr(p, end - p);
    // Sentence punctuation at the end is left to the plain text. A closing bracket is dropped only
    // while it outnumbers the opening ones: "a_(b)" keeps its bracket, "a_(b))" loses one.
    while (!candidate.empty()) {
      char last = candidate.back();
      if (std::string_view("!'*,.:;?_").find(last) != std::string_view::npos) {
        candidate.remove_suffix(1);
      } else if (last == ')' && std::count(candidate.begin(), candidate.end(), ')') >
                                    std::count(candidate.begin(), candidate.end(), '(')) {
        candidate.remove_suffix(1);
      } else if (last == ']' && std::count(candidate.begin(), candidate.end(), ']') >
                                    std::count(candidate.begin(), candidate.end(), '[')) {
        candidate.remove_suffix(1);
      } else {
        break;
      }
    }
    // Nothing but the scheme is left, so it stays plain text.
    if (candidate.size() <= scheme) {
      search = p + scheme;
      continue;
    }
    if (p > pending) runs.push_back({std::string(s.substr(pending, p - pending)), false});
    runs.push_back({std::string(candidate), true});
    pending = search = p + candidate.size();
  }
}

std::string topic_of(std::string_view s) {
  for (std::string_view raw : platform::text::lines_of(s)) {
    std::string_view line = text::trim(raw);
    while (line.starts_with('#')) line.remove_prefix(1);
    line = text::trim(line);
    if (line.empty()) continue;
    // The limit counts characters, but `blank` is a byte offset. A longer line is cut at its last
    // space within the first 60 characters, unless that lies before byte 21, where too little
    // would remain; then all 60 are kept. The ellipsis comes on top.
    if (text::chars(line) <= 60) return std::string(line);
    std::string_view first = text::first_chars(line, 60);
    std::size_t blank = first.rfind(' ');
    if (blank != std::string_view::npos && blank >= 21) return std::string(first.substr(0, blank)) + "\xe2\x80\xa6";
    return std::string(first) + "\xe2\x80\xa6";
  }
  return {};
}

}  // namespace quillary::api::generate
