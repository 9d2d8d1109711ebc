// Transcripts (SRT, WebVTT, plain text): cues keep their promises, whatever the text.
#include <cmath>

#include "check.hpp"
#include "repurpose/transcript.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::text(data, size);
  auto transcript = quillary::repurpose::Transcript::parse(text);
  for (const auto& cue : transcript.cues) {
    fuzz::check(!cue.text.empty(), "a cue has text");
    fuzz::check(cue.text.find('\n') == std::string::npos, "a cue is one line");
    // Infinity needs its own check: a cue from 0 to infinity would pass the order check below.
    fuzz::check(std::isfinite(cue.start) && std::isfinite(cue.end), "cue times are finite");
    // A cue of zero length passes, such as 2.0 to 2.0.
    fuzz::check(cue.start >= 0 && cue.end >= cue.start, "a cue ends after it starts");
  }
  // Only an untimed transcript is held to the input's length, so empty input must then give empty
  // text.
  fuzz::check(transcript.timed() || transcript.text.size() <= text.size(), "the text is the input's");
  (void)transcript.for_prompt();
  // Without a line feed, find gives npos and substr takes the whole text.
  auto line = text.substr(0, text.find('\n'));
  if (auto s = quillary::repurpose::seconds(line)) fuzz::check(std::isfinite(*s) && *s >= 0, "a time is >= 0");
  if (auto d = quillary::repurpose::decimal(line)) fuzz::check(std::isfinite(*d), "a decimal is finite");
  (void)quillary::repurpose::strip_tags(text);
  return 0;
}
