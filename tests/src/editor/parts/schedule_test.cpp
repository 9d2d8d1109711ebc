/*
 * Drives the schedule row in a headless page and checks that one change of stage or time reaches
 * the plan file, the selected post and the post list together. Row draws from cells the fixture
 * also holds, so a test fires a control's event, change_schedule writes, and the fixture's cells
 * and a freshly loaded plan show the outcome. With no post selected, or when the plan can't be
 * written, the state stays as it was.
 */
#include "editor/parts/schedule.hpp"

#include <gtest/gtest.h>

#include "platform/ui/headless.hpp"
#include "src/api/site_fixture.hpp"

namespace quillary::editor::parts {
namespace {

// Copies of a cell share one value: the fixture passes its cells in here and later reads the row's
// writes from its own members.
struct RowProps {
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<state::AppConfig> config;
  ui::Cell<std::string> status;
  ui::Cell<state::ProjectPosts> posts;
  bool operator==(const RowProps&) const = default;
};
ui::Element Row(ui::Scope&, const RowProps& p) {
  const auto& sel = p.selected.get();
  // The props are captured by value because the callback runs on a later event, when the reference
  // p may no longer be valid.
  ChangeSchedule change = [p](const EntryChange& c) { change_schedule(p.selected, p.config, p.status, p.posts, c); };
  return schedule_row(sel ? sel->stage : plan::Stage(plan::Stage::draft),
                      sel ? sel->publish_at.value_or("") : std::string(), change);
}

TEST(PlannedTime, NormalisedOrNone) {
  // Seconds are cut, a bare date becomes midnight, and a space between date and time becomes a T
  // once the outer blanks are trimmed.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"2026-03-01T09:30", "2026-03-01T09:30"},
      {"2026-03-01T09:30:45", "2026-03-01T09:30"},
      {"2026-03-01", "2026-03-01T00:00"},
      {" 2026-03-01 09:30 ", "2026-03-01T09:30"},
      {"", std::nullopt},
      {"soon", std::nullopt},
  };
  for (const auto& [input, want] : cases) EXPECT_EQ(planned_time(input), want) << input;
}

class ScheduleTest : public ::testing::Test {
 public:
  // The draft must be on disk before load_posts runs, or at(0) throws on an empty list.
  void SetUp() override {
    site.write("drafts/a.md", test_support::good_post("A"));
    state::AppConfig settings;
    settings.project_path = site.root().string();
    config.set(settings);
    posts.set(state::posts::load_posts(site.root()));
    selected.set(state::ProjectPosts::blog(posts.peek(), "en").unpublished.at(0));
    h.mount(Row, RowProps{selected, config, status, posts});
  }
  std::string plan_text() { return site.read(".quillary/plan.json"); }
  // Loads the plan from disk on each call, so it shows what was saved and not what the cells hold.
  plan::Entry entry() { return plan::Plan::get(plan::Plan::load(site.root()), "en", "a.md"); }

  test_support::Site site;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<state::AppConfig> config;
  ui::Cell<std::string> status;
  ui::Cell<state::ProjectPosts> posts;
  ui::Headless h;
};

TEST_F(ScheduleTest, StageAndTimeGoToThePlan) {
  EXPECT_EQ(h.find("option[selected]").text(), "Draft");
  EXPECT_EQ(h.find("input[type=datetime-local]").attr("value"), "");
  EXPECT_FALSE(h.find("button"));

  ASSERT_TRUE(h.find("select").change("review"));
  EXPECT_EQ(entry(), (plan::Entry{plan::Stage::review, std::nullopt}));
  EXPECT_EQ(selected.peek()->stage, plan::Stage::review);
  EXPECT_EQ(state::ProjectPosts::blog(posts.peek(), "en").unpublished.at(0).stage, plan::Stage::review);
  EXPECT_EQ(h.find("option[selected]").text(), "Review");

  ASSERT_TRUE(h.find("input[type=datetime-local]").change("2026-03-01T09:30:45"));
  EXPECT_EQ(entry().publish_at, "2026-03-01T09:30");
  EXPECT_EQ(h.find("input[type=datetime-local]").attr("value"), "2026-03-01T09:30");

  ASSERT_TRUE(h.find("button[title=\"Don't publish it automatically\"]").click());
  EXPECT_EQ(entry(), (plan::Entry{plan::Stage::review, std::nullopt}));

  ASSERT_TRUE(h.find("input[type=datetime-local]").change("2020-01-01"));
  EXPECT_EQ(entry().publish_at, "2020-01-01T00:00");  // the past is kept as it is
  ASSERT_TRUE(h.find("input[type=datetime-local]").change(""));
  // The time was cleared just before, so draft makes the entry equal to the default one.
  ASSERT_TRUE(h.find("select").change("draft"));
  // Back to the default entry: the post leaves the plan.
  EXPECT_EQ(plan::Plan::load(site.root()).drafts.count("en/a.md"), 0u);
  ASSERT_TRUE(h.find("select").change("bogus"));
  // A missing plan file passes too: the && then skips the load.
  EXPECT_FALSE(site.exists(".quillary/plan.json") && plan::Plan::load(site.root()).drafts.count("en/a.md"));
}

TEST_F(ScheduleTest, NothingSelectedWritesNothing) {
  selected.set(std::nullopt);
  h.settle();
  ASSERT_TRUE(h.find("select").change("idea"));
  EXPECT_FALSE(site.exists(".quillary/plan.json"));
}

TEST_F(ScheduleTest, AnUnwritablePlanIsReported) {
  // A plain file under the folder's name makes it impossible to create plan.json inside it.
  site.write(".quillary", "a file where the folder should be");
  ASSERT_TRUE(h.find("select").change("idea"));
  EXPECT_EQ(status.peek().rfind("Couldn't save the schedule: ", 0), 0u) << status.peek();
  EXPECT_EQ(selected.peek()->stage, plan::Stage::draft);
}

}  // namespace
}  // namespace quillary::editor::parts
