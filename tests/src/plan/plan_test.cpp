/*
 * Checks the plan kept in a site's .quillary/plan.json: the stage and planned time of drafts, and
 * the planned times of social posts by channel, both keyed by language and file name as in
 * en/a.md. The first tests pin the text form, the next work on a Plan in memory, and the rest go
 * through the calls that read the file, change one entry and write it back. Setting an entry to
 * its default drops it, and a file that can't be read is left exactly as it was.
 */
#include "plan/plan.hpp"

#include <gtest/gtest.h>

#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"
#include "support/two_processes.hpp"

namespace quillary::plan {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// This is the exact form written: names sorted, two spaces of indent, stage before publish_at and
// no newline at the end. Default values and channels without entries are left out.
const char* const kWritten = R"({
  "drafts": {
    "de/x.md": {
      "stage": "review"
    },
    "en/a.md": {
      "publish_at": "2026-11-02T09:00"
    },
    "en/b.md": {
      "stage": "idea",
      "publish_at": "2026-11-03T10:00"
    },
    "en/trip/index.md": {}
  },
  "linkedin": {
    "en/launch.md": {
      "publish_at": "2026-11-04T08:00"
    }
  },
  "tiktok": {
    "fr/clip.md": {
      "publish_at": "2026-11-05T18:30"
    }
  }
})";

TEST(PlanFile, ReadsAndWritesTheSameBytes) {
  auto plan = from_json_text(kWritten);
  ASSERT_TRUE(plan) << plan.error().full();
  EXPECT_EQ(plan->drafts.size(), 4u);
  EXPECT_EQ(plan->drafts.at("en/b.md"), (Entry{Stage::idea, "2026-11-03T10:00"}));
  // An empty object is an entry with both fields at their default. Reading keeps it, so it is one
  // of the four drafts and is written again.
  EXPECT_EQ(plan->drafts.at("en/trip/index.md"), Entry{});
  EXPECT_TRUE(plan->x.empty());
  EXPECT_EQ(to_json_text(*plan), kWritten);
}

TEST(PlanFile, EmptyPlanAndSocialOnlyPlan) {
  // drafts is written even when empty, unlike the channels.
  EXPECT_EQ(to_json_text(Plan{}), "{\n  \"drafts\": {}\n}");
  Plan p;
  // Draft is the default stage, so only the time shows up in the text.
  p.linkedin["en/a.md"] = Entry{Stage::draft, "2026-01-01T08:00"};
  EXPECT_EQ(to_json_text(p),
            "{\n  \"drafts\": {},\n  \"linkedin\": {\n    \"en/a.md\": {\n      \"publish_at\": \"2026-01-01T08:00\"\n"
            "    }\n  }\n}");
}

// Unknown keys are skipped, and a post named twice keeps its later entry. A repeated drafts or
// stage field is refused, as are wrong types, text after the end and a stage in another spelling.
// null is accepted for publish_at but not for drafts.
TEST(PlanFile, Reading) {
  struct Case {
    const char* text;
    bool reads;
  } cases[] = {
      {"{}", true},
      {"  {\"notes\": [1, 2]}\n", true},
      {R"({"drafts": {"en/a.md": {"publish_at": null, "color": "red"}}})", true},
      {R"({"drafts": {"en/a.md": {"stage": "idea"}, "en/a.md": {"stage": "review"}}})", true},
      {R"({"drafts": {"en/a.md": {"stage": "published"}}})", false},
      {R"({"drafts": {"en/a.md": {"stage": "Idea"}}})", false},
      {R"({"drafts": null})", false},
      {R"({"drafts": {}, "drafts": {}})", false},
      {R"({"drafts": {"en/a.md": {"stage": "idea", "stage": "idea"}}})", false},
      {R"({"x": {"en/a.md": {"publish_at": 5}}})", false},
      {R"({"drafts": {"en/a.md": "idea"}})", false},
      {R"([])", false},
      {R"({"drafts": {}} x)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(from_json_text(c.text).ok(), c.reads) << c.text;
  auto later = from_json_text(R"({"drafts": {"en/a.md": {"stage": "idea"}, "en/a.md": {"stage": "review"}}})");
  EXPECT_EQ(later->drafts.at("en/a.md").stage, Stage::review);
}

TEST(PlanMemory, SetGetAndDue) {
  Plan p;
  // A draft without a time is the default entry, so nothing is stored.
  Plan::set(p, "en", "a.md", Entry{Stage::draft, std::nullopt});
  EXPECT_TRUE(p.drafts.empty());
  Plan::set(p, "en", "a.md", Entry{Stage::draft, "2026-11-02T09:00"});
  Plan::set(p, "en", "b.md", Entry{Stage::draft, "2026-11-02T09:00"});
  Plan::set(p, "de", "x.md", Entry{Stage::review, "2026-11-02T09:00"});
  // Around the 09:00 asked for below, this one is a minute late, the next has only a date, and the
  // one after carries seconds and a zone, which due doesn't return.
  Plan::set(p, "en", "late.md", Entry{Stage::draft, "2026-11-02T09:01"});
  Plan::set(p, "en", "day.md", Entry{Stage::draft, "2026-11-02"});
  Plan::set(p, "en", "zone.md", Entry{Stage::draft, "2026-11-02T09:00:00+01:00"});
  Plan::set(p, "en", "my-trip/index.md", Entry{Stage::idea, "2026-11-01T12:00"});
  // Written directly, because set always joins a language and a name. Without a slash there is no
  // language to report, so due leaves it out although its time has passed.
  p.drafts["noslash"] = Entry{Stage::draft, "2026-11-01T00:00"};
  Plan::set(p, "en", "idea.md", Entry{Stage::idea, std::nullopt});
  EXPECT_EQ(Plan::get(p, "en", "idea.md").stage, Stage::idea);
  EXPECT_EQ(Plan::get(p, "en", "nothing.md"), Entry{});

  using Due = std::vector<std::pair<std::string, std::string>>;
  // The order is by time, then by key. A time equal to the one asked for is due, and a bare date
  // counts from the start of its day, so day.md comes before the three at 09:00, which follow as
  // de/x.md, en/a.md and en/b.md.
  EXPECT_EQ(Plan::due(p, *parse_when("2026-11-02T09:00")),
            (Due{{"en", "my-trip/index.md"}, {"en", "day.md"}, {"de", "x.md"}, {"en", "a.md"}, {"en", "b.md"}}));
  // en/a.md is planned as a draft, and that says nothing about a post of the same name on X.
  EXPECT_EQ(Plan::social_at(p, Channel::X, "en", "a.md"), std::nullopt);
}

TEST(PlanOnDisk, NoFileNothingWritten) {
  TempDir site;
  // Saving an empty plan where there is no file succeeds without creating even the folder.
  EXPECT_TRUE(Plan::save(Plan{}, site.path()));
  EXPECT_FALSE(std::filesystem::exists(site.path() / ".quillary"));
  EXPECT_EQ(Plan::load(site.path()), Plan{});
  // A change that leaves the entry at its default creates nothing either.
  ASSERT_TRUE(update(site.path(), "en", "a.md", [](Entry& e) { e.publish_at.reset(); }));
  forget(site.path(), "en", "a.md");
  EXPECT_FALSE(std::filesystem::exists(site.path() / ".quillary"));
}

TEST(PlanOnDisk, UpdateForgetAndSocial) {
  TempDir site;
  const auto& s = site.path();
  ASSERT_TRUE(update(s, "en", "a.md", [](Entry& e) { e.stage = Stage::review; }));
  // The function gets the entry as it is on disk, so setting the time keeps the stage from the
  // call before.
  ASSERT_TRUE(update(s, "en", "a.md", [](Entry& e) { e.publish_at = "2026-11-02T09:00"; }));
  ASSERT_TRUE(plan_social(s, Channel::Instagram, "en", "p.md", "2026-11-03T08:00"));
  EXPECT_EQ(social_at(s, Channel::Instagram, "en", "p.md"), "2026-11-03T08:00");
  // Without its time the entry still has the review stage, which isn't the default, so it stays in
  // the plan.
  ASSERT_TRUE(update(s, "en", "a.md", [](Entry& e) { e.publish_at.reset(); }));
  EXPECT_EQ(Plan::get(Plan::load(s), "en", "a.md"), (Entry{Stage::review, std::nullopt}));
  forget(s, "en", "a.md");
  forget_social(s, Channel::Instagram, "en", "p.md");
  // Once the last entries are gone the file remains, with empty drafts and no instagram key.
  EXPECT_EQ(read_file(plan_path(s)), "{\n  \"drafts\": {}\n}");
}

TEST(PlanOnDisk, PlannedTimeOutsideFourDigitYearsIsRefused) {
  TempDir site;
  const auto& s = site.path();
  ASSERT_TRUE(update(s, "en", "a.md", [](Entry& e) { e.publish_at = "2026-11-02T09:00"; }));
  const auto before = read_file(plan_path(s));
  // Four digits alone aren't enough: 0008 is refused like 8, and so is 1969.
  for (const char* bad : {"0008-03-29T00:00", "8-03-29T00:00", "1969-07-20T20:17"}) {
    auto changed = update(s, "en", "a.md", [&](Entry& e) { e.publish_at = bad; });
    ASSERT_FALSE(changed) << bad;
    EXPECT_NE(changed.error().full().find(bad), std::string::npos) << changed.error().full();
    EXPECT_FALSE(plan_social(s, Channel::X, "en", "t.md", std::string(bad))) << bad;
    // A refused time must leave the file the same byte for byte.
    EXPECT_EQ(read_file(plan_path(s)), before) << bad;
  }
  // An entry already holding such a time can still change its stage.
  write_file(s, ".quillary/plan.json", "{\"drafts\": {\"en/b.md\": {\"publish_at\": \"8-03-29T00:00\"}}}");
  ASSERT_TRUE(update(s, "en", "b.md", [](Entry& e) { e.stage = Stage::review; }));
  EXPECT_EQ(Plan::get(Plan::load(s), "en", "b.md"), (Entry{Stage::review, "8-03-29T00:00"}));
}

TEST(PlanOnDisk, UnreadablePlanIsNeverWrittenOver) {
  // Four ways to be unreadable: a stage that doesn't exist, text that breaks off, bytes that
  // aren't UTF-8, and drafts given twice.
  const char* broken[] = {"{\"drafts\": {\"en/a.md\": {\"stage\": \"published\"}}}", "{\"drafts\": ", "\xff\xfe",
                          "{\"drafts\": {}, \"drafts\": {}}"};
  for (const char* text : broken) {
    TempDir site;
    write_file(site.path(), ".quillary/plan.json", text);
    // load gives an empty plan here, just as it does for a missing file. A change built on that
    // result would wipe the file, so the calls that write have to fail on their own.
    EXPECT_EQ(Plan::load(site.path()), Plan{});
    auto changed = update(site.path(), "en", "b.md", [](Entry& e) { e.stage = Stage::idea; });
    ASSERT_FALSE(changed) << text;
    EXPECT_NE(changed.error().full().find("plan.json"), std::string::npos);
    EXPECT_FALSE(plan_social(site.path(), Channel::X, "en", "t.md", "2026-01-01T00:00"));
    // forget returns no result to check, so only the comparison of the file below shows that it
    // wrote nothing.
    forget(site.path(), "en", "a.md");
    EXPECT_FALSE(Plan::save(Plan{}, site.path()));
    EXPECT_EQ(read_file(plan_path(site.path())), text);
  }
}

TEST(PlanOnDisk, TwoProcessesLoseNoEntry) {
  TempDir site;
  std::filesystem::create_directories(site.path() / ".quillary");
  constexpr int kEach = 40;
  // The name carries the process and the step, so all 80 are different. If one process read the
  // plan while the other was between reading and writing, one entry would overwrite the other and
  // the count would fall short.
  EXPECT_TRUE(test_support::in_two_processes(kEach, [&](int c, int i) {
    auto name = "p" + std::to_string(c) + "-" + std::to_string(i) + ".md";
    return update(site.path(), "en", name, [](Entry& e) { e.stage = Stage::idea; }).ok();
  }));
  EXPECT_EQ(Plan::load(site.path()).drafts.size(), static_cast<size_t>(2 * kEach));
}

}  // namespace
}  // namespace quillary::plan
