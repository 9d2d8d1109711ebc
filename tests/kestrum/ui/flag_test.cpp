/*
 * Checks the flag drawings as markup, and the hook that collects the regions an answer reports as
 * not available. flag_html mounts one flag in a page of its own and returns the HTML, which is
 * compared with the shared opening tag and the grey fallback. ShowsClosed turns the hook's cell
 * into visible text, and the http function in the app record supplies the answer and counts the
 * requests.
 */
#include "kestrum/ui/flag.hpp"

#include <gtest/gtest.h>
#include <kestrum/app.hpp>
#include <kestrum/http.hpp>

#include "platform/ui/headless.hpp"

namespace kestrum::ui::flag {
namespace {

namespace ui = platform::ui;

std::string flag_html(std::string region) {
  ui::Headless h;
  h.mount(RegionFlag, RegionFlagProps{std::move(region)});
  return h.html();
}

const std::string kOpen = "<svg class=\"kestrum-flag\" viewBox=\"0 0 30 20\" aria-hidden=\"true\">";
// Built from kOpen when the program starts, so it has to stay below it: constants in one file are
// initialised from top to bottom.
const std::string kGrey = kOpen + "<rect width=\"30\" height=\"20\" fill=\"#888\"></rect></svg>";

TEST(RegionFlag, DrawsEachRegionAndGreyForAnythingElse) {
  EXPECT_EQ(flag_html(""), kGrey);
  EXPECT_EQ(flag_html(" usa "), kGrey);  // not trimmed
  EXPECT_EQ(flag_html("USA"), kGrey);

  std::string usa = flag_html("usa");
  // Thirteen stripes share a height of 20, so each is 20 / 13 = 1.538… high. Only the red ones are
  // drawn over the white ground, so the second starts two stripes down, at 3.076….
  EXPECT_EQ(usa.find(kOpen + "<rect width=\"30\" height=\"20\" fill=\"#fff\"></rect>"
                             "<rect y=\"0\" width=\"30\" height=\"1.5384615384615385\" fill=\"#B22234\"></rect>"
                             "<rect y=\"3.076923076923077\" width=\"30\" height=\"1.5384615384615385\""),
            0u)
      << usa;
  // The blue field covers seven stripes: 7 × 20 / 13 = 10.769….
  EXPECT_NE(usa.find("<rect width=\"12\" height=\"10.76923076923077\" fill=\"#3C3B6E\"></rect></svg>"),
            std::string::npos)
      << usa;

  std::string china = flag_html("china");
  EXPECT_NE(china.find("fill=\"#FFFF00\" transform=\"translate(5 5) scale(3)\""), std::string::npos);
  for (const char* t : {"translate(10 2)", "translate(12 4)", "translate(12 7)", "translate(10 9)"})
    EXPECT_NE(china.find(std::string("transform=\"") + t + "\""), std::string::npos) << t;

  std::string europe = flag_html("europe");
  // The ring has its centre at (15, 10) and a radius of 6, so the top circle sits at y = 10 - 6 =
  // 4 and the right one at x = 15 + 6 = 21.
  EXPECT_NE(europe.find("<circle cx=\"15\" cy=\"4\" r=\"0.9\" fill=\"#FFCC00\"></circle>"), std::string::npos);
  EXPECT_NE(europe.find("<circle cx=\"21\" cy=\"10\" r=\"0.9\" fill=\"#FFCC00\"></circle>"), std::string::npos);
  size_t circles = 0;
  for (size_t i = europe.find("<circle"); i != std::string::npos; i = europe.find("<circle", i + 1)) ++circles;
  EXPECT_EQ(circles, 12u);
}

ui::Element ShowsClosed(ui::Scope& s) {
  auto closed = use_closed_regions(s);
  std::string text;
  for (const auto& id : closed.get()) text += id + ";";
  return ui::span({}, text);
}

TEST(UseClosedRegions, FetchesOnceAndFillsTheCell) {
  // Static, so the http lambda can count without capturing anything. It is set back to 0 because a
  // repeated run in the same process would keep the old count.
  static int calls = 0;
  calls = 0;
  kestrum::app::ScopedRecord app(
      kestrum::app::App{.id = "quillary",
                        .name = "Quillary",
                        .version = "0.1.61",
                        .data_key = "scrivanto",
                        .http = [](http::Request) -> platform::rt::Task<http::Answer> {
                          ++calls;
                          co_return http::Response{
                              200, R"({"regions":[{"id":"china","available":false},{"id":"usa","available":true}]})"};
                        }});
  ui::Headless h;
  h.mount(ShowsClosed);
  // Of the two regions in the answer only china has `available` false, so usa is left out.
  EXPECT_EQ(h.html(), "<span>china;</span>");
  // Flushing and settling once more would bring out a second request if rendering again sent one.
  h.root().flush();
  h.settle();
  EXPECT_EQ(calls, 1);
}

TEST(UseClosedRegions, StaysEmptyWithoutAnAnswer) {
  kestrum::app::ScopedRecord none(std::nullopt);
  ui::Headless h;  // no app record: the request is never sent
  h.mount(ShowsClosed);
  EXPECT_EQ(h.html(), "<span></span>");
}

}  // namespace
}  // namespace kestrum::ui::flag
