/*
 * Draws the box that ties a repurposed post to its recording. The cut line prefers the clip's
 * times, once they pass a range check, and falls back to the quoted opening words. Cut, hook and
 * slides each appear only when the origin has them, while the link to the source is drawn
 * regardless.
 */
#include "screens/channels/origin.hpp"

#include <cmath>

#include "screens/channels/social.hpp"

namespace quillary::screens::channels {

namespace {

// 360,000,000 seconds, the bound shared by `clip_time` and `usable_clip`.
constexpr double kLongest = 100'000.0 * 3600.0;

std::string two(long long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

std::string clip_time(double seconds) {
  // Clamped first, because `llround` has no defined result for a value too large for its type.
  // Rounding comes before the split, so 3599.5 becomes 3600 and reads "1:00:00", not "60:00".
  long long s = std::llround(std::max(0.0, std::min(seconds, kLongest)));
  if (s < 3600) return std::to_string(s / 60) + ":" + two(s % 60);
  return std::to_string(s / 3600) + ":" + two(s / 60 % 60) + ":" + two(s % 60);
}

std::optional<std::pair<double, double>> usable_clip(const repurpose::Origin& origin) {
  if (!origin.clip) return std::nullopt;
  const auto [start, end] = *origin.clip;
  // One unusable time discards the whole clip, which sends `cut_line` on to the quote.
  auto fine = [](double t) { return std::isfinite(t) && std::fabs(t) <= kLongest; };
  if (!fine(start) || !fine(end)) return std::nullopt;
  return origin.clip;
}

std::optional<std::string> cut_line(const repurpose::Origin& origin) {
  if (auto clip = usable_clip(origin)) {
    const auto [start, end] = *clip;
    // The length is rounded from the exact difference, not from the two times shown: 10.4 to 20.6
    // reads "0:10 → 0:21 (10 s)".
    return "Cut " + clip_time(start) + " → " + clip_time(end) + " (" + std::to_string(std::llround(end - start)) +
           " s)";
  }
  if (!origin.clip_quote.empty()) return "Cut the passage starting “" + origin.clip_quote + "”";
  return std::nullopt;
}

ui::Element Origin(ui::Scope& s, const OriginProps& p) {
  auto copied = s.cell(false);
  auto* services = &s.services();
  const auto& o = p.origin;
  std::optional<ui::Element> cut, hook, slides;
  if (auto line = cut_line(o)) cut = ui::p({ui::cls("repurpose-cut")}, *line);
  if (!o.hook.empty()) hook = ui::p({ui::cls("repurpose-hook")}, "On screen: “" + o.hook + "”");
  if (!o.slides.empty()) {
    std::vector<ui::Element> items;
    for (std::size_t i = 0; i < o.slides.size(); ++i)
      items.push_back(ui::keyed(std::to_string(i), ui::li({}, o.slides[i])));
    // Slides are joined with a blank line between them, and none before the first.
    std::string joined;
    for (const auto& slide : o.slides) joined += (joined.empty() ? "" : "\n\n") + slide;
    slides = ui::fragment({ui::ol({ui::cls("repurpose-slides")}, std::move(items)),
                           ui::button({ui::cls("btn-micro"), ui::on_click([services, copied, joined] {
                                         (void)services->write_clipboard(joined);
                                         copied.set(true);
                                       })},
                                      copied.get() ? "Copied ✓" : "Copy the slides")});
  }
  return ui::div({ui::cls("repurpose-origin")},
                 ui::div({ui::cls("repurpose-origin-head")}, ui::span({}, "From "),
                         ui::button({ui::cls("btn-link"), ui::title(o.repurposed_from),
                                     ui::on_click([from = o.repurposed_from] { open_file(from); })},
                                    o.source_name())),
                 std::move(cut), std::move(hook), std::move(slides));
}

}  // namespace quillary::screens::channels
