/*
 * Tests when usage events may be recorded and what is then written. The first tests check the
 * opt-out variables and the form of one line without touching the disk. The others use a fixture
 * with its own data folder and call the recorder, then read back the state file and the event
 * queue. Recording needs an informed user, no opt-out variable, an answer from the login shell and
 * no refusal, so the fixture settles the variables and the shell first and each test sets the
 * rest.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "../update_check/fake_site.hpp"
#include "kestrum/telemetry.hpp"
#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace stdfs = std::filesystem;
namespace tm = kestrum::telemetry;

TEST(TelemetryOptOut, VariablesAndTheirValues) {
  const std::vector<std::string> names{"DISABLE_UPDATE_CHECK", "DO_NOT_TRACK", "ORVENDEL_NO_TELEMETRY",
                                       "QUILLARY_NO_TELEMETRY"};
  auto app = fake_site::app();
  // The order is fixed: the shared names come first and the app's own comes last. Without an app
  // only the first three remain.
  EXPECT_EQ(tm::opt_out_vars_for(&app), names);
  kestrum::app::App dotted{.id = "a-b.c", .name = "", .version = "", .data_key = "", .http = {}};
  // The id is put in upper case, with "-" and "." turned into underscores.
  EXPECT_EQ(tm::opt_out_vars_for(&dotted).back(), "A_B_C_NO_TELEMETRY");
  EXPECT_EQ(tm::opt_out_vars_for(nullptr).size(), 3u);

  using Vars = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Vars process;
    std::optional<Vars> login;  // none: the login shell has not answered yet
    bool blocks;
  };
  // DISABLE_UPDATE_CHECK blocks as soon as it exists, even when empty or "0". DO_NOT_TRACK is read
  // as a value: trimmed and without regard to case, empty, "0", "false" and "no" don't block. In
  // the last case the process settles one name, but the others are unknown until the shell
  // answers, so it blocks.
  const Case cases[] = {
      {"nothing set", {}, Vars{}, false},
      {"shell not asked yet", {}, std::nullopt, true},
      {"disable with empty value", {{"DISABLE_UPDATE_CHECK", ""}}, Vars{}, true},
      {"disable with 0", {{"DISABLE_UPDATE_CHECK", "0"}}, Vars{}, true},
      {"dnt 1", {{"DO_NOT_TRACK", "1"}}, Vars{}, true},
      {"dnt yes", {{"DO_NOT_TRACK", "yes"}}, Vars{}, true},
      {"dnt False with blanks", {{"DO_NOT_TRACK", "  False "}}, Vars{}, false},
      {"dnt 0", {{"DO_NOT_TRACK", "0"}}, Vars{}, false},
      {"dnt no", {{"DO_NOT_TRACK", "NO"}}, Vars{}, false},
      {"dnt empty", {{"DO_NOT_TRACK", ""}}, Vars{}, false},
      {"maker's variable", {{"ORVENDEL_NO_TELEMETRY", "true"}}, Vars{}, true},
      {"app's variable", {{"QUILLARY_NO_TELEMETRY", "on"}}, Vars{}, true},
      {"from the login shell", {}, Vars{{"DO_NOT_TRACK", "1"}}, true},
      {"process wins over the shell", {{"DO_NOT_TRACK", "0"}}, Vars{{"DO_NOT_TRACK", "1"}}, false},
      {"set in process, shell unasked for the rest", {{"DO_NOT_TRACK", "0"}}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    auto lookup = [&](const std::string& n) -> std::optional<std::string> {
      auto it = c.process.find(n);
      if (it == c.process.end()) return std::nullopt;
      return it->second;
    };
    // A null pointer means no answer yet, which blocks. An empty map means the shell answered and
    // had nothing set.
    EXPECT_EQ(tm::blocks(names, lookup, c.login ? &*c.login : nullptr), c.blocks) << c.name;
  }
}

TEST(TelemetryEvents, LinesForEachKind) {
  auto app = fake_site::app();
  struct Case {
    tm::Event event;
    std::string n;
    std::map<std::string, std::string> p;
  };
  // The version with a hyphen passes, while the one with "+" becomes "unknown". In the named event
  // "k" is given twice and the later value wins; booleans become "yes" or "no" and numbers become
  // text.
  const Case cases[] = {
      {tm::Event::app_started(), "app_started", {}},
      {tm::Event::app_installed(), "app_installed", {}},
      {tm::Event::update_offered("2.0.1-rc"), "update_offered", {{"to", "2.0.1-rc"}}},
      {tm::Event::update_clicked("2.0.1+7"), "update_clicked", {{"to", "unknown"}}},
      {tm::Event::named("export", {{"k", std::string("v")}, {"f", true}, {"n", std::uint32_t{7}}, {"k", false}}),
       "export",
       {{"f", "yes"}, {"k", "no"}, {"n", "7"}}},
      {tm::Event::milestone("tenth_post"), "tenth_post", {}},
  };
  for (const auto& c : cases) {
    auto line = tm::make_line_for(&app, c.event, 42);
    EXPECT_EQ(line.n, c.n);
    EXPECT_EQ(line.p, c.p) << c.n;
    EXPECT_EQ(line.t, 42u);
    EXPECT_EQ(line.av, "0.1.61");
    // Lines made in one process share this id.
    EXPECT_EQ(line.l, tm::launch_id());
  }
  EXPECT_EQ(tm::make_line_for(nullptr, tm::Event::app_started(), 1).av, "unknown");
}

// A data folder of its own, no opt-out variables, the login shell answered.
class TelemetryRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty answer still counts as an answer. Without it the shell would be unasked and
    // recording would stay blocked.
    tm::fill_login_env({});
    // Depends on XDG_DATA_HOME, which the data_ member has already set when SetUp runs.
    dir_ = *tm::dir_for(&app_);
  }
  // Returns only the lines that parse, so blank filler lines are not counted, and a missing file
  // gives an empty list.
  std::vector<tm::Line> queue() {
    std::vector<tm::Line> out;
    auto text = platform::fs::read(dir_ / "events.jsonl");
    if (!text.ok()) return out;
    size_t start = 0;
    while (start < text->size()) {
      size_t nl = text->find('\n', start);
      if (auto l = tm::parse_line(std::string_view(*text).substr(start, nl - start))) out.push_back(*l);
      start = nl + 1;
    }
    return out;
  }
  // Must come before data_, whose initializer uses this path.
  test_support::TempDir tmp_;
  fake_site::Env data_{"XDG_DATA_HOME", tmp_.path().string()};
  fake_site::Env e1_{"DISABLE_UPDATE_CHECK", std::nullopt}, e2_{"DO_NOT_TRACK", std::nullopt},
      e3_{"ORVENDEL_NO_TELEMETRY", std::nullopt}, e4_{"QUILLARY_NO_TELEMETRY", std::nullopt};
  kestrum::app::App app_ = fake_site::app();
  stdfs::path dir_;
};

TEST_F(TelemetryRecord, NothingIsRecordedBeforeTheUserWasInformed) {
  EXPECT_EQ(dir_, tmp_.path() / "orvendel" / "telemetry" / "scrivanto");
  tm::record_for(&app_, tm::Event::app_started());
  // Not even the folder may appear before the user has been informed.
  EXPECT_FALSE(stdfs::exists(dir_));
  tm::record_for(nullptr, tm::Event::app_started());
  EXPECT_FALSE(stdfs::exists(tmp_.path() / "orvendel"));

  tm::mark_informed_in(dir_);
  // Being informed is enough; no explicit consent is needed.
  EXPECT_TRUE(tm::active_for(&app_));
  {
    // Set for this block only. The variable wins over the stored state, and the attempt to record
    // leaves no queue file.
    fake_site::Env dnt("DO_NOT_TRACK", "1");
    EXPECT_FALSE(tm::active_for(&app_));
    tm::record_for(&app_, tm::Event::app_started());
    EXPECT_FALSE(stdfs::exists(dir_ / "events.jsonl"));
  }
  tm::set_consent_in(dir_, false);
  EXPECT_FALSE(tm::active_for(&app_));
  tm::set_consent_in(dir_, true);
  EXPECT_TRUE(tm::active_for(&app_));
}

TEST_F(TelemetryRecord, FirstEventMakesTheInstall) {
  tm::mark_informed_in(dir_);
  tm::record_for(&app_, tm::Event::update_offered("2.0.0"));
  const auto state = tm::load_state(dir_);
  EXPECT_EQ(state.install_id.size(), 32u);
  EXPECT_EQ(state.first_seen.size(), 10u);
  EXPECT_TRUE(state.informed);
  // The consent field is optional, so this asks that no choice was stored, not that the user
  // refused.
  EXPECT_FALSE(state.consent);
  // An empty list is left out of the file altogether.
  EXPECT_EQ(platform::fs::read(dir_ / "telemetry.json")->find("milestones"), std::string::npos);
  auto lines = queue();
  // One call writes two lines: the install event is put before the event that caused it, with the
  // same time.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].n, "app_installed");
  EXPECT_EQ(lines[1].n, "update_offered");
  EXPECT_EQ(lines[0].t, lines[1].t);

  tm::record_for(&app_, tm::Event::app_started());
  EXPECT_EQ(queue().size(), 3u);
  // Later events add one line each and keep the install id.
  EXPECT_EQ(tm::load_state(dir_).install_id, state.install_id);
}

TEST_F(TelemetryRecord, MilestonesCountOnceWithTheirDays) {
  tm::State s;
  s.informed = true;
  // With an id already present no install event is added, so the queue holds milestones only.
  s.install_id = "0123456789abcdef0123456789abcdef";
  s.first_seen = "bad";
  tm::save_state(dir_, s);
  tm::record_for(&app_, tm::Event::milestone("m"));
  tm::record_for(&app_, tm::Event::milestone("m"));
  auto lines = queue();
  ASSERT_EQ(lines.size(), 1u);
  // An unreadable first day counts as 0 days instead of stopping the event.
  EXPECT_EQ(lines[0].p, (std::map<std::string, std::string>{{"days", "0"}}));
  EXPECT_EQ(tm::load_state(dir_).milestones, std::vector<std::string>{"m"});

  s = tm::load_state(dir_);
  s.first_seen = "2000-01-01";
  tm::save_state(dir_, s);
  tm::record_for(&app_, tm::Event::milestone("later"));
  const auto days = std::stoll(queue().back().p.at("days"));
  // The exact number depends on the clock, so only a lower bound is checked.
  EXPECT_GT(days, 9000);
}

TEST_F(TelemetryRecord, AFullQueueTakesNoMore) {
  tm::State s;
  s.informed = true;
  s.install_id = "0123456789abcdef0123456789abcdef";
  tm::save_state(dir_, s);
  // One byte short of 256 KiB (262,144). The queue still has room, so the next event is taken and
  // pushes the file past that size; the one after it is refused.
  ASSERT_TRUE(platform::fs::replace(dir_ / "events.jsonl", std::string(262'143, '\n')).ok());
  tm::record_for(&app_, tm::Event::app_started());
  EXPECT_EQ(queue().size(), 1u);
  tm::record_for(&app_, tm::Event::milestone("m"));
  EXPECT_EQ(queue().size(), 1u);
  // A milestone that didn't fit is not marked as reached, so it can still be counted later.
  EXPECT_TRUE(tm::load_state(dir_).milestones.empty());

  // A first event on a full queue still makes the install.
  tm::save_state(dir_, tm::State{std::nullopt, true, "", "", {}});
  tm::record_for(&app_, tm::Event::app_started());
  // The count stays at one: the install id is made, but neither the install event nor the start
  // event is queued.
  EXPECT_EQ(queue().size(), 1u);
  EXPECT_EQ(tm::load_state(dir_).install_id.size(), 32u);
}

TEST_F(TelemetryRecord, TurningOffDeletesTheQueue) {
  tm::mark_informed_in(dir_);
  tm::record_for(&app_, tm::Event::app_started());
  ASSERT_TRUE(stdfs::exists(dir_ / "events.jsonl"));
  tm::set_consent_in(dir_, true);
  // Consenting keeps what was already queued: the install event and the start event.
  EXPECT_EQ(queue().size(), 2u);
  tm::set_consent_in(dir_, false);
  EXPECT_FALSE(stdfs::exists(dir_ / "events.jsonl"));
  tm::record_for(&app_, tm::Event::app_started());
  // Recording after the refusal must not create the file again.
  EXPECT_FALSE(stdfs::exists(dir_ / "events.jsonl"));
  const auto state = tm::load_state(dir_);
  EXPECT_EQ(state.consent, false);
  // Refusing deletes the events but keeps the install id.
  EXPECT_EQ(state.install_id.size(), 32u);
}

}  // namespace
