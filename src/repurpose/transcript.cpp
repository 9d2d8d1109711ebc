/*
 * Reads transcripts into timed cues or plain text, and decides which files count as recordings or
 * may serve as their transcripts. parse normalises line ends, splits at blank lines and lets
 * read_block turn each block into a cue through seconds, decimal and strip_tags. Malformed blocks
 * are dropped without an error, and plain text is the fallback when no cue remains. The path
 * helpers are independent of the parsing and look at the file system or just the name.
 */
#include "repurpose/transcript.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "api/text.hpp"
#include "platform/fs.hpp"

namespace quillary::repurpose {

namespace text = api::text;

namespace {

constexpr std::string_view kBom = "\xef\xbb\xbf";

// Empty parts are kept, and an input without the separator gives one part. The parts are views, so
// `s` must outlive them; an empty separator would never advance the search.
std::vector<std::string_view> split(std::string_view s, std::string_view at) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = s.find(at, start);
    if (end == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, end - start));
    start = end + at.size();
  }
}

// Whitespace is tested per decoded character, but the slice uses byte offsets. Blank input gives
// an empty view.
std::string_view first_word(std::string_view s) {
  std::size_t at = 0;
  std::size_t begin = std::string_view::npos;
  while (at < s.size()) {
    std::size_t here = at;
    char32_t c = text::next(s, at);
    if (text::is_space(c)) {
      if (begin != std::string_view::npos) return s.substr(begin, here - begin);
    } else if (begin == std::string_view::npos) {
      begin = here;
    }
  }
  return begin == std::string_view::npos ? std::string_view() : s.substr(begin);
}

std::optional<Cue> read_block(std::string_view block) {
  auto lines = split(block, "\n");
  std::size_t timing = lines.size();
  // Lines before the first "-->", such as a cue number or identifier, are ignored. A block without
  // an arrow, like a WEBVTT header, is no cue.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim(line);
    if (line.empty() || line.find("-->") == std::string_view::npos) continue;
    timing = i;
    break;
  }
  if (timing == lines.size()) return std::nullopt;
  std::string_view line = lines[timing];
  if (line.ends_with('\r')) line.remove_suffix(1);
  line = text::trim(line);
  std::size_t arrow = line.find("-->");
  auto start = seconds(text::trim(line.substr(0, arrow)));
  // WebVTT allows settings after the end time, as in "00:04.000 align:start", so only the first
  // word is read as a time.
  auto end = seconds(first_word(line.substr(arrow + 3)));
  if (!start || !end) return std::nullopt;
  std::string words;
  bool first = true;
  for (std::size_t i = timing + 1; i < lines.size(); ++i) {
    std::string_view piece = lines[i];
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    piece = text::trim(piece);
    if (piece.empty()) continue;
    if (!first) words += ' ';
    // Tags are stripped line by line, so an unclosed "<" loses the rest of its own line and not
    // the lines after it.
    words += strip_tags(piece);
    first = false;
  }
  std::string cue_text(text::trim(words));
  // Text is checked after the tags are gone, which rejects a cue made only of markup. Equal start
  // and end times are accepted.
  if (*end < *start || cue_text.empty()) return std::nullopt;
  return Cue{std::move(cue_text), *start, *end};
}

}  // namespace

Transcript Transcript::parse(std::string_view input) {
  while (input.starts_with(kBom)) input.remove_prefix(kBom.size());
  std::string copy;
  copy.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Blocks are split at two adjacent line feeds, which CRLF files would not contain without
    // this. A lone carriage return is kept.
    if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') continue;
    copy += input[i];
  }
  Transcript transcript;
  for (std::string_view block : split(copy, "\n\n")) {
    if (auto cue = read_block(block)) transcript.cues.push_back(std::move(*cue));
  }
  // One valid cue is enough to treat the input as subtitles and leave `text` empty. The fallback
  // copies the input, so its CRLF line ends remain.
  if (transcript.cues.empty()) transcript.text = std::string(text::trim(input));
  return transcript;
}

platform::Result<Transcript> Transcript::read(const stdfs::path& path) {
  auto bytes = platform::fs::read_regular_text(path, MAX_BYTES);
  if (!bytes) return std::move(bytes).error().context("couldn't read the transcript " + text::lossy(path));
  return parse(*bytes);
}

std::string Transcript::for_prompt() const {
  std::string out;
  for (const auto& cue : cues) {
    if (!out.empty()) out += '\n';
    out += "[" + clock(cue.start) + "] " + cue.text;
  }
  return out;
}

std::optional<double> decimal(std::string_view s) {
  // std::from_chars accepts no leading plus sign, so one is removed here; a second is refused.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || s.starts_with('+')) return std::nullopt;
  // The character check keeps out spaces and the words "inf" and "nan", which std::from_chars
  // would otherwise read.
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
    if (!ok) return std::nullopt;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // Requiring the whole text to be consumed refuses "1.2.3", and a number too large for a double,
  // such as "1e400", fails through the error code.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> seconds(std::string_view input) {
  std::string s(input);
  for (char& c : s)
    if (c == ',') c = '.';
  auto parts = split(s, ":");
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  double total = 0;
  for (std::string_view part : parts) {
    auto value = decimal(part);
    if (!value || *value < 0) return std::nullopt;
    // Each part shifts the total by a factor of 60: "00:01:02,500" goes 0, 1, 62.5. Parts above 59
    // are accepted, so "90:00" is 5400.
    total = total * 60 + *value;
  }
  if (!std::isfinite(total)) return std::nullopt;
  return total;
}

std::string strip_tags(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool in_tag = false;
  // Working on bytes is fine for UTF-8, because "<" and ">" never occur inside a multi-byte
  // character.
  for (char c : s) {
    if (in_tag) {
      if (c == '>') in_tag = false;
    } else if (c == '<') {
      in_tag = true;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// Compares whole path components, so "/site-old/a" is not in "/site", and the folder itself does
// not lie in itself. Both paths must already be canonical, or ".." and links would mislead it.
bool lies_in(const stdfs::path& path, const stdfs::path& folder) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end() && p != path.end();
}

}  // namespace

platform::Result<stdfs::path> placed_transcript(const stdfs::path& file, const stdfs::path& site,
                                                const stdfs::path& recording) {
  std::error_code ec;
  // Links are resolved before the location is judged, so a link inside the site counts by its
  // target. A missing file fails here.
  stdfs::path real = stdfs::canonical(file, ec);
  if (ec) return platform::Error(ec.message()).context("couldn't read the transcript " + text::lossy(file));
  stdfs::path real_site = stdfs::canonical(site, ec);
  // If the site can't be resolved, that rule is skipped and the recording's folder may still admit
  // the file.
  if (!ec && lies_in(real, real_site)) return real;
  stdfs::path folder = stdfs::canonical(recording.parent_path(), ec);
  // Only the recording's own folder counts, not the folders below it.
  if (!ec && real.parent_path() == folder) return real;
  return platform::Error(text::lossy(file) + " is neither inside the site nor beside the recording");
}

std::optional<stdfs::path> sidecar(const stdfs::path& media) {
  for (const char* extension : {".srt", ".vtt", ".txt", ".md"}) {
    stdfs::path candidate = media;
    candidate.replace_extension(extension);
    std::error_code ec;
    // "talk.mp4" is tried as "talk.srt" first. The inequality stops a path that already ends in
    // ".txt" from being returned as its own transcript; the error code makes a failed lookup a
    // plain miss.
    if (candidate != media && stdfs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

namespace {

std::optional<std::string> lower_extension(const stdfs::path& path) {
  std::string extension = path.filename().extension().string();
  // A name ending in a bare dot has the extension "." and counts as having none.
  if (extension.size() < 2) return std::nullopt;
  extension.erase(0, 1);
  if (!platform::fs::is_utf8(extension)) return std::nullopt;
  return text::lower(extension);
}

}  // namespace

bool is_media(const stdfs::path& path) {
  static constexpr std::array<std::string_view, 11> kMedia = {"mp4", "mov", "m4v", "mkv",  "mp3", "wav",
                                                              "m4a", "aac", "ogg", "webm", "flac"};
  auto extension = lower_extension(path);
  if (!extension) return false;
  for (auto known : kMedia)
    if (*extension == known) return true;
  return false;
}

// These extensions are all in is_media's list too, so a video is also a recording; the contents
// are not examined.
bool is_video(const stdfs::path& path) {
  auto extension = lower_extension(path);
  if (!extension) return false;
  for (std::string_view known : {"webm", "mp4", "mov", "m4v", "mkv"})
    if (*extension == known) return true;
  return false;
}

std::string clock(double seconds) {
  // Beyond any recording's length; keeps the whole-number conversion defined.
  constexpr double kMost = 1e12;
  // Rounding comes before the split into units, so 3599.7 gives "1:00:00" and not "59:60".
  // Not-a-number becomes 0, since clamping would not remove it.
  double rounded = std::round(std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, kMost));
  auto total = static_cast<long long>(rounded);
  auto two = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  if (total < 3600) return std::to_string(total / 60) + ":" + two(total % 60);
  return std::to_string(total / 3600) + ":" + two(total / 60 % 60) + ":" + two(total % 60);
}

}  // namespace quillary::repurpose
