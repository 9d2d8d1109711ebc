// A recording's transcript (subtitles or plain text) and small helpers about
// recordings: which files are recordings, where a recording's transcript lies,
// how a subtitle time reads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace quillary::repurpose {

namespace stdfs = std::filesystem;

struct Cue {
  std::string text;  // one line, tags removed, never empty
  double start = 0;  // seconds, never negative
  double end = 0;    // seconds, never before start

  bool operator==(const Cue&) const = default;
};

// Timed cues when the text holds subtitles, else the plain text.
struct Transcript {
  static constexpr std::size_t MAX_BYTES = std::size_t{8} << 20;

  std::vector<Cue> cues;
  std::string text;

  bool operator==(const Transcript&) const = default;

  bool timed() const { return !cues.empty(); }
  bool empty() const { return cues.empty() && text.empty(); }

  // SRT, WebVTT or plain text; never fails.
  static Transcript parse(std::string_view text);
  // The file as UTF-8 text, parsed: a regular file of at most 8 MB, not a link.
  // Fails with "couldn't read the transcript {}".
  static platform::Result<Transcript> read(const stdfs::path& path);
  // One "[m:ss] text" line per cue, for the model.
  std::string for_prompt() const;
};

// A subtitle time ("00:01:02,500", "1:02.5") in seconds; none for anything
// else, a bare number, a negative part or a value that is not finite.
std::optional<double> seconds(std::string_view text);
// A decimal floating-point number making up the whole text (sign, point and
// exponent allowed); none for spaces, hexadecimal, infinity or not-a-number.
std::optional<double> decimal(std::string_view text);
// The text without "<...>" tags; an unclosed "<" drops the rest.
std::string strip_tags(std::string_view text);
// Where a transcript named from outside may be read: its canonical path (links
// resolved) when that lies inside `site` or directly in the recording's folder,
// else fails with "{file} is neither inside the site nor beside the recording"
// (or why it could not be resolved).
platform::Result<stdfs::path> placed_transcript(const stdfs::path& file, const stdfs::path& site,
                                                const stdfs::path& recording);
// The transcript file beside a recording (.srt, .vtt, .txt, .md in that order).
std::optional<stdfs::path> sidecar(const stdfs::path& media);
// Whether the path names a recording, by its extension.
bool is_media(const stdfs::path& path);
// Whether the recording counts as a video (else audio) in the prompt.
bool is_video(const stdfs::path& path);
// "m:ss", or "h:mm:ss" from an hour on; the time made at least 0 and rounded.
std::string clock(double seconds);

}  // namespace quillary::repurpose
