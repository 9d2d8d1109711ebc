#include "platform/ui/windowed.hpp"

#include <gtest/gtest.h>

#include "platform/ui/headless.hpp"

namespace platform::ui {
namespace {

// "[300] 3 4 5 [600]": spacers in brackets, rendered rows by index.
std::string shape(const std::vector<Piece>& pieces) {
  std::string out;
  for (const auto& p : pieces) {
    if (!out.empty()) out += ' ';
    out += p.row ? std::to_string(*p.row) : "[" + number(p.gap) + "]";
  }
  return out;
}

TEST(WindowRows, RowsNearTheBandAndSpacersForTheRest) {
  const std::vector<double> ten(10, 100.0);
  std::vector<double> two_measured(10, 0.0);
  two_measured[0] = two_measured[1] = 50;
  struct Case {
    const char* what;
    std::vector<double> heights;
    Band band;
    double overscan;
    std::optional<size_t> keep;
    const char* want;
  };
  const Case cases[] = {
      {"no rows", {}, {0, 500}, 100, std::nullopt, ""},
      {"all fit", ten, {0, 2000}, 100, std::nullopt, "0 1 2 3 4 5 6 7 8 9"},
      {"the top", ten, {0, 200}, 100, std::nullopt, "0 1 2 [700]"},
      {"the middle", ten, {400, 200}, 100, std::nullopt, "[300] 3 4 5 6 [300]"},
      {"past the end: the last screenful", ten, {5000, 200}, 100, std::nullopt, "[700] 7 8 9"},
      {"above the start", ten, {-500, 200}, 100, std::nullopt, "0 1 2 [700]"},
      {"measured rows, the others estimated", two_measured, {0, 100}, 0, std::nullopt, "0 1 [800]"},
      {"kept row above", ten, {400, 200}, 100, 0, "0 [200] 3 4 5 6 [300]"},
      {"kept row just above", ten, {400, 200}, 100, 2, "[200] 2 3 4 5 6 [300]"},
      {"kept row below", ten, {400, 200}, 100, 9, "[300] 3 4 5 6 [200] 9"},
      {"kept row inside", ten, {400, 200}, 100, 4, "[300] 3 4 5 6 [300]"},
      {"kept row out of range", ten, {400, 200}, 100, 12, "[300] 3 4 5 6 [300]"},
  };
  for (const auto& c : cases) {
    auto pieces = window_rows(c.heights, 100, c.band, c.overscan, c.keep);
    EXPECT_EQ(shape(pieces), c.want) << c.what;
    // The pieces always add up to the whole list's height.
    double total = 0, want = 0;
    for (const auto& p : pieces) total += p.row ? (c.heights[*p.row] > 0 ? c.heights[*p.row] : 100) : p.gap;
    for (double h : c.heights) want += h > 0 ? h : 100;
    EXPECT_EQ(total, want) << c.what;
  }
}

std::vector<std::string> g_keys;
int g_renders = 0;

Element Long(Scope& s) {
  ++g_renders;
  auto w = use_windowed(s, WindowedOptions{.estimate = 100, .overscan = 200, .first_band = {0, 400}});
  std::vector<std::string_view> keys(g_keys.begin(), g_keys.end());
  std::vector<Element> out;
  for (const auto& piece : w.pieces(keys))
    out.push_back(piece.row ? div({cls("row"), window_row(g_keys[*piece.row])}, g_keys[*piece.row])
                            : Windowed::spacer(piece.gap));
  return div({cls("list"), w.list()}, std::move(out));
}

std::vector<std::string> rows(const Headless& h) {
  std::vector<std::string> out;
  for (auto& f : h.find_all(".row")) out.push_back(f.text());
  return out;
}

TEST(Windowed, FollowsWhatThePageReports) {
  g_keys.clear();
  for (int i = 0; i < 50; ++i) g_keys.push_back("r" + std::to_string(i));
  Headless h;
  h.mount(Long);
  // Before the page reports: the first band and the overscan below it.
  EXPECT_EQ(rows(h), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "r5"}));
  const auto& script = h.script_matching("data-ui-row");
  ASSERT_TRUE(script.open);
  EXPECT_EQ(script.args.value("id", ""), h.find(".list").attr("id").value_or("?"));
  ASSERT_EQ(h.find_all("[aria-hidden=true]").size(), 1u);
  EXPECT_EQ(h.find("[aria-hidden=true]").attr("style"), "height: 4400px");

  // Scrolled to the middle: rows there, a spacer above of the rows' height.
  h.send(script.id, {{"top", 2000}, {"height", 400}, {"rows", Json::object()}, {"focus", nullptr}});
  EXPECT_EQ(rows(h), (std::vector<std::string>{"r18", "r19", "r20", "r21", "r22", "r23", "r24", "r25"}));
  EXPECT_EQ(h.find("[aria-hidden=true]").attr("style"), "height: 1800px");

  // A move within a quarter of the overscan renders nothing again.
  const int renders = g_renders;
  h.send(script.id, {{"top", 2030}, {"height", 390}, {"rows", Json::object()}, {"focus", nullptr}});
  EXPECT_EQ(g_renders, renders);

  // Measured rows count with their own height, the others with the measured mean; the focused row stays.
  h.send(script.id, {{"top", 2000}, {"height", 400}, {"rows", {{"r18", 50}, {"r19", 50}}}, {"focus", "r19"}});
  h.send(script.id, {{"top", 0}, {"height", 400}, {"rows", Json::object()}, {"focus", "r19"}});
  EXPECT_EQ(rows(h), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11",
                                               "r19"}));
  EXPECT_EQ(h.find_all("[aria-hidden=true]").size(), 2u);

  // Past the end (the list got shorter): its last rows.
  g_keys.resize(20);
  h.send(script.id, {{"top", 9000}, {"height", 400}, {"rows", Json::object()}, {"focus", nullptr}});
  auto shown = rows(h);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "r19");

  h.unmount();
  EXPECT_FALSE(h.scripts().back().open);
}

TEST(Windowed, RendersAgainOnlyForMeasurementsThatMoveTheRows) {
  g_keys.clear();
  for (int i = 0; i < 50; ++i) g_keys.push_back("r" + std::to_string(i));
  Headless h;
  h.mount(Long);
  const auto& script = h.script_matching("data-ui-row");
  auto report = [&](Json rows, Json focus) {
    h.send(script.id, {{"top", 0}, {"height", 400}, {"rows", std::move(rows)}, {"focus", std::move(focus)}});
  };
  const int renders = g_renders;

  // Rows measuring what they were taken as, and the focus moving among rendered rows, change nothing shown.
  report({{"r0", 100}, {"r1", 100}, {"r2", 100}, {"r3", 100}, {"r4", 100}, {"r5", 100}}, nullptr);
  report(Json::object(), "r2");
  EXPECT_EQ(g_renders, renders);
  EXPECT_EQ(h.find("[aria-hidden=true]").attr("style"), "height: 4400px");

  // A taller row pushes the others down: the list renders again, with fewer rows in the band.
  report({{"r0", 260}}, "r2");
  EXPECT_GT(g_renders, renders);
  EXPECT_EQ(rows(h), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4"}));
}

// The long list behind a search field: only the rows whose key holds what was typed.
Element Searched(Scope& s) {
  ++g_renders;
  auto query = s.cell(std::string());
  auto w = use_windowed(s, WindowedOptions{.estimate = 100, .overscan = 200, .first_band = {0, 400}});
  std::vector<std::string_view> keys;
  for (const auto& k : g_keys)
    if (k.find(query.get()) != std::string::npos) keys.push_back(k);
  std::vector<Element> out;
  for (const auto& piece : w.pieces(keys))
    out.push_back(piece.row
                      ? div({cls("row"), window_row(std::string(keys[*piece.row]))}, std::string(keys[*piece.row]))
                      : Windowed::spacer(piece.gap));
  return div({}, input({on_input([query](const Event& e) { query.set(e.value()); })}),
             div({cls("list"), w.list()}, std::move(out)));
}

TEST(Windowed, RowsASearchBringsInRenderOnceWhenTheyMeasureLikeTheOthers) {
  g_keys.clear();
  for (int i = 0; i < 50; ++i) g_keys.push_back("r" + std::to_string(i));
  Headless h;
  h.mount(Searched);
  const auto& script = h.script_matching("data-ui-row");
  auto report = [&](Json rows) {
    h.send(script.id, {{"top", 0}, {"height", 400}, {"rows", std::move(rows)}, {"focus", nullptr}});
  };
  // Rows shorter than the estimate: the others are taken as tall as those. The first row has no dividing line
  // above it, a pixel shorter than the rest.
  report({{"r0", 89}, {"r1", 90}, {"r2", 90}, {"r3", 90}});
  EXPECT_EQ(rows(h), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "r5", "r6"}));
  EXPECT_EQ(h.find("[aria-hidden=true]").attr("style"), "height: 3859px");

  // A key renders the rows it finds once; their measurements, the new first row's a pixel shorter, move none, and
  // the spacer below still stands for its own rows in whole pixels.
  h.find("input").input("1");
  EXPECT_EQ(rows(h), (std::vector<std::string>{"r1", "r10", "r11", "r12", "r13", "r14", "r15"}));
  const int renders = g_renders;
  report({{"r1", 89}, {"r10", 90}, {"r11", 90}, {"r12", 90}, {"r13", 90}, {"r14", 90}, {"r15", 90}});
  EXPECT_EQ(g_renders, renders);
  EXPECT_EQ(h.find("[aria-hidden=true]").attr("style"), "height: 628px");
}

}  // namespace
}  // namespace platform::ui
