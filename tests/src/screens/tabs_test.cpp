/*
 * Checks which content tabs a site offers, which one is displayed, and how far the divider can be
 * dragged. A stored key is turned into a tab, the site's settings give the list of offered tabs,
 * and the two together decide what is shown. These are plain functions on values, so no page is
 * mounted.
 */
#include "screens/tabs.hpp"

#include <gtest/gtest.h>

namespace quillary::screens {
namespace {

std::string keys(const std::vector<ContentMode>& tabs) {
  std::string out;
  for (const auto& t : tabs) out += (out.empty() ? "" : ",") + std::string(t.key());
  return out;
}

// Keys are compared without trimming or changing case: "Board" and " x" are unknown and fall back
// to the blog tab, as do an empty and a missing key.
TEST(ContentMode, ReadsTheStoredKeyExactly) {
  struct Row {
    std::optional<std::string> stored;
    const char* tab;
  };
  const Row rows[] = {{std::nullopt, "blog"},  {"blog", "blog"},       {"Board", "blog"},
                      {"board", "board"},      {" x", "blog"},         {"x", "x"},
                      {"tiktok", "tiktok"},    {"library", "library"}, {"", "blog"},
                      {"calendar", "calendar"}};
  for (const auto& r : rows) EXPECT_EQ(ContentMode::from_key(r.stored).key(), r.tab) << r.stored.value_or("(none)");
  EXPECT_EQ(ContentMode::social(state::Channel::Instagram).label(), "Instagram");
}

// Switching the blog off removes the board along with the blog tab. Calendar and library stay even
// when every network is hidden, so the list is not empty.
TEST(ContentMode, TabsASiteOffers) {
  struct Row {
    bool blog;
    std::vector<std::string> hidden;
    const char* tabs;
  };
  const Row rows[] = {
      {true, {}, "blog,linkedin,x,instagram,tiktok,board,calendar,library"},
      {false, {"linkedin", "x", "instagram", "tiktok"}, "calendar,library"},
      {true, {"tiktok"}, "blog,linkedin,x,instagram,board,calendar,library"},
      {false, {"x"}, "linkedin,instagram,tiktok,calendar,library"},
  };
  for (const auto& r : rows) {
    state::ProjectConfig site;
    site.blog = r.blog;
    site.hidden_networks = r.hidden;
    EXPECT_EQ(keys(ContentMode::shown(site)), r.tabs);
  }
}

// The chosen tab is not overwritten while it is hidden. The fallback is worked out from the
// current list each time, so showing TikTok again brings the user back to it.
TEST(ContentMode, AHiddenCurrentTabShowsTheFirstOfferedUntilItComesBack) {
  state::ProjectConfig site;
  site.hidden_networks = {"tiktok"};
  const auto tiktok = ContentMode::social(state::Channel::TikTok);
  EXPECT_EQ(ContentMode::displayed(tiktok, ContentMode::shown(site)), ContentMode::blog());
  site.blog = false;
  EXPECT_EQ(ContentMode::displayed(tiktok, ContentMode::shown(site)), ContentMode::social(state::Channel::LinkedIn));
  site.hidden_networks.clear();
  EXPECT_EQ(ContentMode::displayed(tiktok, ContentMode::shown(site)), tiktok);
}

// The width is held between 200 and 640, then rounded with halves going up: 312.5 gives 313 and
// 312.49 gives 312. 199.5 is lifted to 200 before rounding. Both limits are whole numbers, so
// rounding cannot leave the range.
TEST(DividerDrag, WidthIsClampedThenRounded) {
  const std::pair<double, double> rows[] = {{150, 200}, {700, 640}, {312.5, 313}, {312.49, 312}, {200, 200},
                                            {640, 640}, {-5, 200},  {639.6, 640}, {199.5, 200},  {420.5, 421}};
  for (auto [x, width] : rows) EXPECT_EQ(dragged_width(x), width) << x;
}

}  // namespace
}  // namespace quillary::screens
