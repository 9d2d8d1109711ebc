// The box above a repurposed post's card: the recording it came from, the clip to cut, the hook and the slides.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/ui/ui.hpp"
#include "repurpose/origin.hpp"

namespace quillary::screens::channels {

namespace ui = platform::ui;

// "m:ss" below an hour, "h:mm:ss" from there; rounded half away from zero, a negative time as 0.
std::string clip_time(double seconds);
// The clip when both times are finite numbers a recording can have (0 to 100 000 hours, either way round for
// the length); none otherwise, so a damaged front matter shows no cut.
std::optional<std::pair<double, double>> usable_clip(const repurpose::Origin& origin);
// "Cut {} → {} ({} s)", "Cut the passage starting “{}”", or nothing.
std::optional<std::string> cut_line(const repurpose::Origin& origin);

struct OriginProps {
  repurpose::Origin origin;
  bool operator==(const OriginProps&) const = default;
};
ui::Element Origin(ui::Scope& s, const OriginProps& p);

}  // namespace quillary::screens::channels
