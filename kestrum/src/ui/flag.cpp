/*
 * Draws small region flags as inline SVG and fetches the list of closed regions. RegionFlag puts
 * the shapes from drawing into a 30 by 20 viewBox, so coordinates here are in those units, and
 * later shapes cover earlier ones.
 */
#include "kestrum/ui/flag.hpp"

#include <kestrum/region.hpp>

#include <cmath>

namespace kestrum::ui::flag {

namespace ui = platform::ui;

namespace {

// Five-pointed star around the origin with its tip at (0,-1). Moved to (5,5) and scaled by 3, its
// tip lands at (5,2).
constexpr const char* kStar =
    "0,-1 0.24,-0.32 0.95,-0.31 0.38,0.12 0.59,0.81 0,0.4 -0.59,0.81 -0.38,0.12 -0.95,-0.31 -0.24,-0.32";

ui::Element field(const char* fill) {
  return ui::rect({ui::attr("width", "30"), ui::attr("height", "20"), ui::attr("fill", fill)});
}

std::vector<ui::Element> drawing(const std::string& region) {
  std::vector<ui::Element> out;
  if (region == "usa") {
    out.push_back(field("#fff"));
    // The height is split into thirteen stripes of 20/13. Red takes every second one, the last
    // from 240/13 to 260/13 = 20, and the white between them is the field showing through.
    for (int i = 0; i < 7; ++i)
      out.push_back(ui::rect({ui::attr("y", ui::number(i * 40.0 / 13)), ui::attr("width", "30"),
                              ui::attr("height", ui::number(20.0 / 13)), ui::attr("fill", "#B22234")}));
    out.push_back(
        ui::rect({ui::attr("width", "12"), ui::attr("height", ui::number(140.0 / 13)), ui::attr("fill", "#3C3B6E")}));
  } else if (region == "china") {
    out.push_back(field("#EE1C25"));
    out.push_back(ui::polygon(
        {ui::attr("points", kStar), ui::attr("fill", "#FFFF00"), ui::attr("transform", "translate(5 5) scale(3)")}));
    static constexpr int kSmall[4][2] = {{10, 2}, {12, 4}, {12, 7}, {10, 9}};
    for (const auto& pt : kSmall)
      out.push_back(ui::polygon(
          {ui::attr("points", kStar), ui::attr("fill", "#FFFF00"),
           ui::attr("transform", "translate(" + std::to_string(pt[0]) + " " + std::to_string(pt[1]) + ")")}));
  } else if (region == "europe") {
    out.push_back(field("#003399"));
    // Twelve dots in steps of 30 degrees on a circle of radius 6 around (15,10), clockwise from
    // the top: i = 0 gives (15,4), i = 3 gives (21,10).
    for (int i = 0; i < 12; ++i) {
      double angle = i * M_PI / 6;
      out.push_back(ui::circle({ui::attr("cx", ui::number(6 * std::sin(angle) + 15)),
                                ui::attr("cy", ui::number(-6 * std::cos(angle) + 10)), ui::attr("r", "0.9"),
                                ui::attr("fill", "#FFCC00")}));
    }
  } else {
    out.push_back(field("#888"));
  }
  return out;
}

}  // namespace

ui::Element RegionFlag(ui::Scope&, const RegionFlagProps& p) {
  return ui::svg({ui::cls("kestrum-flag"), ui::attr("viewBox", "0 0 30 20"), ui::attr("aria-hidden", "true")},
                 drawing(p.region));
}

// The cell is empty until the fetch ends, and a failed fetch leaves it empty too, so callers can't
// tell either case from no region being closed.
ui::Cell<std::vector<std::string>> use_closed_regions(ui::Scope& s) {
  auto closed = s.cell(std::vector<std::string>{});
  s.spawn([closed]() -> platform::rt::Task<> {
    auto ids = co_await region::fetch_closed();
    closed.set(ids ? std::move(*ids) : std::vector<std::string>{});
  });
  return closed;
}

}  // namespace kestrum::ui::flag
