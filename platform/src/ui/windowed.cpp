#include "platform/ui/windowed.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform::ui {

namespace {

// Reports the list's visible band, the heights of its rendered rows and the row holding the focus, once a frame
// at most and only when something changed. The band is the list's box clipped by the window and by every
// ancestor that clips, so it does not matter which element scrolls.
constexpr const char* kWatch = R"JS(const id = args.id;
let list = null, last = '', frame = 0;
const later = () => { if (!frame) frame = requestAnimationFrame(measure); };
const resized = new ResizeObserver(later);
const changed = new MutationObserver(later);
function measure() {
  frame = 0;
  const el = document.getElementById(id);
  if (el !== list) {
    if (list) resized.unobserve(list);
    list = el;
    if (el) resized.observe(el);
  }
  if (!el) return;
  let top = 0, bottom = window.innerHeight;
  for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
    if (getComputedStyle(a).overflowY === 'visible') continue;
    const r = a.getBoundingClientRect();
    top = Math.max(top, r.top);
    bottom = Math.min(bottom, r.bottom);
  }
  const rows = {};
  for (const row of el.querySelectorAll('[data-ui-row]')) rows[row.getAttribute('data-ui-row')] = row.offsetHeight;
  const active = document.activeElement;
  const held = active && active !== document.body && el.contains(active) ? active.closest('[data-ui-row]') : null;
  const m = {top: Math.round(top - el.getBoundingClientRect().top), height: Math.round(Math.max(0, bottom - top)),
             rows, focus: held ? held.getAttribute('data-ui-row') : null};
  const text = JSON.stringify(m);
  if (text !== last) { last = text; send(m); }
}
changed.observe(document.body, {childList: true, subtree: true, characterData: true});
document.addEventListener('scroll', later, true);
document.addEventListener('focusin', later, true);
document.addEventListener('focusout', later, true);
window.addEventListener('resize', later);
onclose(() => {
  changed.disconnect();
  resized.disconnect();
  document.removeEventListener('scroll', later, true);
  document.removeEventListener('focusin', later, true);
  document.removeEventListener('focusout', later, true);
  window.removeEventListener('resize', later);
  if (frame) cancelAnimationFrame(frame);
});
later();
await new Promise(() => {});)JS";

std::atomic<uint64_t> next_list{1};

double number_in(const Json& j, const char* name) {
  auto it = j.find(name);
  return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

// The pieces for rows with `keys`, laid out with what the page reported of them.
template <class Key>
std::vector<Piece> lay_out(std::span<const Key> keys, const RowSizes& sizes, Band band, const WindowedOptions& o) {
  const double estimate = sizes.estimate > 0 ? sizes.estimate : o.estimate;
  std::vector<double> heights(keys.size(), 0.0);
  std::optional<size_t> keep;
  std::string key;
  for (size_t i = 0; i < keys.size(); ++i) {
    key.assign(keys[i]);
    if (auto it = sizes.heights.find(key); it != sizes.heights.end()) heights[i] = it->second;
    if (sizes.focus && !keep && key == *sizes.focus) keep = i;
  }
  return window_rows(heights, estimate, band, o.overscan, keep);
}

}  // namespace

struct Windowed::Seen {
  RowSizes sizes;
  std::vector<std::string> keys;  // the latest render's rows
  std::vector<Piece> laid;        // and its pieces
};

namespace {

constexpr double kEstimateSlack = 0.02;

// Puts one report of the page into the cells; the band moves in steps of `step` pixels. Sizes that leave the
// latest render's pieces as they are render nothing again.
void apply(const Json& m, double step, const WindowedOptions& o, const Cell<Band>& band, Windowed::Seen& seen,
           const Cell<uint64_t>& relaid) {
  if (!m.is_object()) return;
  const double top = number_in(m, "top"), height = number_in(m, "height");
  band.set(Band{std::floor(top / step) * step, std::ceil(height / step) * step});

  RowSizes& now = seen.sizes;
  std::optional<std::string> focus;
  if (auto f = m.find("focus"); f != m.end() && f->is_string()) focus = f->get<std::string>();
  bool changed = focus != now.focus;
  now.focus = std::move(focus);
  if (auto rows = m.find("rows"); rows != m.end() && rows->is_object())
    for (const auto& [key, h] : rows->items()) {
      if (!h.is_number() || h.get<double>() <= 0) continue;
      auto [it, added] = now.heights.try_emplace(key, h.get<double>());
      if (!added && it->second == h.get<double>()) continue;
      it->second = h.get<double>();
      changed = true;
    }
  // Unmeasured rows are taken as tall as the measured ones on average. That mean moves a little with every row
  // measured (rows a search brings in, a first row without a dividing line), which would change every spacer and
  // so render again for nothing shown: the estimate follows it only once it is more than a small part away.
  if (changed && !now.heights.empty()) {
    double sum = 0;
    for (const auto& [_, h] : now.heights) sum += h;
    const double mean = sum / static_cast<double>(now.heights.size());
    const double was = now.estimate > 0 ? now.estimate : o.estimate;
    if (std::abs(mean - was) > kEstimateSlack * was) now.estimate = mean;
  }
  if (changed && lay_out(std::span<const std::string>(seen.keys), now, band.peek(), o) != seen.laid)
    relaid.set(relaid.peek() + 1);
}

}  // namespace

std::vector<Piece> window_rows(std::span<const double> heights, double estimate, Band band, double overscan,
                               std::optional<size_t> keep) {
  const size_t n = heights.size();
  if (n == 0) return {};
  auto height_of = [&](size_t i) { return heights[i] > 0 ? heights[i] : estimate; };
  double total = 0;
  for (size_t i = 0; i < n; ++i) total += height_of(i);

  const double shown = std::max(band.height, 0.0);
  const double top = std::max(0.0, std::min(band.top, total - shown));
  const double lo = top - overscan, hi = top + shown + overscan;

  // Rows [first, end) overlap [lo, hi).
  size_t first = n, end = n;
  double y = 0;
  for (size_t i = 0; i < n; ++i) {
    if (y >= hi) {
      end = i;
      break;
    }
    const double h = height_of(i);
    if (first == n && y + h > lo) first = i;
    y += h;
  }
  if (first == n) first = end;

  // A spacer is the sum of its own rows, in whole pixels as the page measures them: rows measured elsewhere in the
  // list leave it as it was, and a fraction of a pixel is nothing to render again for.
  auto gap = [&](std::vector<Piece>& out, size_t from, size_t to) {
    if (from >= to) return;
    double g = 0;
    for (size_t i = from; i < to; ++i) g += height_of(i);
    out.push_back(Piece{std::nullopt, std::round(g)});
  };
  std::vector<Piece> out;
  out.reserve(end - first + 5);
  const bool apart = keep && *keep < n && (*keep < first || *keep >= end);
  if (apart && *keep < first) {
    gap(out, 0, *keep);
    out.push_back(Piece{*keep, 0});
    gap(out, *keep + 1, first);
  } else {
    gap(out, 0, first);
  }
  for (size_t i = first; i < end; ++i) out.push_back(Piece{i, 0});
  if (apart && *keep >= end) {
    gap(out, end, *keep);
    out.push_back(Piece{*keep, 0});
    gap(out, *keep + 1, n);
  } else {
    gap(out, end, n);
  }
  return out;
}

Prop window_row(std::string key) { return attr("data-ui-row", std::move(key)); }

std::vector<Piece> Windowed::pieces(std::span<const std::string_view> keys) const {
  relaid_.get();
  const Band band = band_.get();
  auto out = lay_out(keys, seen_->sizes, band, opts_);
  seen_->keys.assign(keys.begin(), keys.end());
  seen_->laid = out;
  return out;
}

Element Windowed::spacer(double px) {
  return div({attr("aria-hidden", "true"), style("height: " + number(px) + "px")});
}

Windowed use_windowed(Scope& s, WindowedOptions o) {
  Windowed w;
  w.id_ = s.cell_with([] { return "ui-window-" + std::to_string(next_list.fetch_add(1)); }).peek();
  w.opts_ = o;
  w.band_ = s.cell(o.first_band);
  w.seen_ = s.cell_with([] { return std::make_shared<Windowed::Seen>(); }).peek();
  w.relaid_ = s.cell(uint64_t{0});
  const double step = std::max(1.0, o.overscan / 4);
  s.spawn([band = w.band_, seen = w.seen_, relaid = w.relaid_, step, o, args = Json{{"id", w.id_}},
           page = s.page()]() -> rt::Task<> {
    auto ch = page.channel(kWatch, args);
    for (;;) {
      auto next = ch.next();
      auto v = co_await std::move(next);
      if (!v.ok() || !v->has_value()) co_return;
      apply(**v, step, o, band, *seen, relaid);
    }
  });
  return w;
}

}  // namespace platform::ui
