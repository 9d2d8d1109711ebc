// A long list that renders only the rows near the part of it the page shows, with spacers standing in for the
// others. The page reports which band of the list is visible, how tall the rendered rows are and which row holds
// the focus; the component reads that on every render.
//
//   auto w = ui::use_windowed(s);
//   std::vector<ui::Element> out;
//   for (const auto& piece : w.pieces(keys))              // keys: every row's key, in list order
//     out.push_back(piece.row ? render(rows[*piece.row]) : ui::Windowed::spacer(piece.gap));
//   return ui::div({ui::cls("list"), w.list()}, std::move(out));
//   ... and each row's outermost element carries ui::window_row(key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/component.hpp"

namespace platform::ui {

// The visible part of a list, in pixels from the list's top edge (`top` may be negative or past the end).
struct Band {
  double top = 0;
  double height = 0;
  bool operator==(const Band&) const = default;
};

// One piece of a windowed list, in order: a row to render (its index) or a spacer `gap` pixels tall.
struct Piece {
  std::optional<size_t> row;
  double gap = 0;
  bool operator==(const Piece&) const = default;
};

// The rows within `overscan` pixels of `band`, and spacers in whole pixels for the rest. `heights[i]` is row i's
// height, 0 when not known (then `estimate`). A band past the end is taken as the list's last screenful, so that a
// list that got shorter still shows its end. Row `keep`, when set, is rendered even outside the band (it holds the
// focus).
std::vector<Piece> window_rows(std::span<const double> heights, double estimate, Band band, double overscan,
                               std::optional<size_t> keep = std::nullopt);

// What the page last reported of the rendered rows.
struct RowSizes {
  std::unordered_map<std::string, double> heights;  // by row key
  std::optional<std::string> focus;                 // the row holding the focus
  double estimate = 0;  // an unmeasured row's height, near the measured rows' mean; 0: the options' estimate
  bool operator==(const RowSizes&) const = default;
};

struct WindowedOptions {
  double estimate = 120;     // a row's height until one has been measured
  double overscan = 800;     // rendered beyond each edge of the visible band (the band moves in quarters of it)
  Band first_band{0, 1200};  // what is taken as visible until the page reports
};

// Marks a row's outermost element with its key, so that the page can measure it.
Prop window_row(std::string key);

class Windowed {
 public:
  // On the list element: names it for the page.
  Prop list() const { return id(id_); }
  // The pieces for rows with `keys` (every row of the list, in order). Reads the reported band and sizes, so the
  // component renders again when the page reports a change that matters.
  std::vector<Piece> pieces(std::span<const std::string_view> keys) const;
  static Element spacer(double px);

  const std::string& element_id() const { return id_; }

  struct Seen;  // what the page reported and what was rendered with it, shared with the page's listener

 private:
  friend Windowed use_windowed(Scope& s, WindowedOptions o);
  std::string id_;
  WindowedOptions opts_;
  Cell<Band> band_;
  // The sizes reported last, and what the latest render laid out with them; `relaid_` counts the reports that
  // change that layout, so that a measurement confirming it renders nothing again.
  std::shared_ptr<Seen> seen_;
  Cell<uint64_t> relaid_;
};

// Starts listening to the page for the list this component renders; once per instance.
Windowed use_windowed(Scope& s, WindowedOptions o = {});

}  // namespace platform::ui
