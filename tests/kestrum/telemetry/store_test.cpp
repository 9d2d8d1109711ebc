/*
 * Pins down how telemetry keeps its data on disk: a small state file, and a queue of one JSON
 * object per line. The state is read leniently, falling back to defaults, while a queue line that
 * doesn't fit its format is rejected. Lines enter by append or rewrite, next_batch picks those to
 * send after discarding stale ones, and forget_sent removes lines from the front, so the order of
 * the queue matters. The last tests cover the helpers for dates, versions and ids.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "kestrum/telemetry.hpp"
#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace stdfs = std::filesystem;
namespace tm = kestrum::telemetry;
using tm::Line;

Line line(std::string n, std::uint64_t t, std::map<std::string, std::string> p = {}) {
  return Line{std::move(n), t, "L", "0.1.61", std::move(p)};
}

std::string queue_text(const stdfs::path& dir) {
  auto r = platform::fs::read(dir / "events.jsonl");
  // The marker tells a missing file from an empty one, which the append test needs.
  return r.ok() ? *r : std::string("<none>");
}

class TelemetryStore : public ::testing::Test {
 protected:
  void with_install_id() {
    tm::State s;
    s.install_id = "0123456789abcdef0123456789abcdef";
    tm::save_state(dir_, s);
  }
  test_support::TempDir tmp_;
  stdfs::path dir_ = tmp_.path() / "orvendel" / "telemetry" / "scrivanto";
};

TEST_F(TelemetryStore, StateFileRoundTripsAndReadsLeniently) {
  tm::State s{true, true, "abc", "2026-12-15", {"m1", "m2"}};
  tm::save_state(dir_, s);
  EXPECT_EQ(*platform::fs::read(dir_ / "telemetry.json"),
            "{\n  \"consent\": true,\n  \"informed\": true,\n  \"install_id\": \"abc\",\n  \"first_seen\": "
            "\"2026-12-15\",\n  \"milestones\": [\n    \"m1\",\n    \"m2\"\n  ]\n}");
  EXPECT_EQ(tm::load_state(dir_), s);
  // Consent has three values, null meaning no answer so far, and an empty milestones list is left
  // out.
  EXPECT_EQ(tm::state_json(tm::State{}),
            "{\n  \"consent\": null,\n  \"informed\": false,\n  \"install_id\": \"\",\n  \"first_seen\": \"\"\n}");

  struct Case {
    const char* text;
    tm::State state;
  };
  // An unknown key is skipped and absent ones take their defaults; the repeated key, the wrong
  // type and the unreadable text each end in the default state.
  for (const Case& c : {Case{R"({"informed":true,"x":1,"consent":false})", tm::State{false, true, "", "", {}}},
                        Case{R"({"informed":true,"informed":false})", tm::State{}},
                        Case{R"({"informed":"yes"})", tm::State{}}, Case{"garbage", tm::State{}}}) {
    ASSERT_TRUE(platform::fs::replace(dir_ / "telemetry.json", c.text).ok());
    EXPECT_EQ(tm::load_state(dir_), c.state) << c.text;
  }
}

TEST_F(TelemetryStore, LinesAreCompactAndReadStrictly) {
  // p is a sorted map, so a comes before to whatever the order given; without parameters the key p
  // is absent.
  EXPECT_EQ(tm::line_json(line("x", 5, {{"to", "2"}, {"a", "b"}})),
            R"({"n":"x","t":5,"l":"L","av":"0.1.61","p":{"a":"b","to":"2"}})");
  EXPECT_EQ(tm::line_json(line("x", 5)), R"({"n":"x","t":5,"l":"L","av":"0.1.61"})");
  struct Case {
    const char* text;
    bool parses;
  };
  // Unknown keys and a trailing carriage return pass. A negative or quoted t, a missing av, a
  // parameter that isn't a string, a blank line and a non-object don't.
  for (const Case& c : {Case{R"({"n":"x","t":5,"l":"L","av":"1"})", true},
                        Case{"{\"n\":\"x\",\"t\":5,\"l\":\"L\",\"av\":\"1\",\"extra\":[]}\r", true},
                        Case{R"({"n":"x","t":-5,"l":"L","av":"1"})", false}, Case{R"({"n":"x","t":5,"l":"L"})", false},
                        Case{R"({"n":"x","t":5,"l":"L","av":"1","p":{"k":1}})", false},
                        Case{R"({"n":"x","t":"5","l":"L","av":"1"})", false}, Case{"   ", false}, Case{"[1]", false}}) {
    EXPECT_EQ(tm::parse_line(c.text).has_value(), c.parses) << c.text;
  }
}

TEST_F(TelemetryStore, AppendRewriteAndForget) {
  // Appending nothing still creates the file, whereas the rewrite with an empty list at the end
  // leaves none.
  tm::append(dir_, {});
  EXPECT_EQ(queue_text(dir_), "");
  tm::append(dir_, {line("a", 1), line("b", 2)});
  tm::append(dir_, {line("c", 3)});
  EXPECT_EQ(queue_text(dir_), tm::line_json(line("a", 1)) + "\n" + tm::line_json(line("b", 2)) + "\n" +
                                  tm::line_json(line("c", 3)) + "\n");
  tm::rewrite(dir_, {line("z", 9)});
  EXPECT_EQ(queue_text(dir_), tm::line_json(line("z", 9)) + "\n");

  // forget_sent counts parsable lines only and drops the rest.
  ASSERT_TRUE(platform::fs::replace(dir_ / "events.jsonl", "junk\n" + tm::line_json(line("a", 1)) + "\n\n" +
                                                               tm::line_json(line("b", 2)) + "\n" +
                                                               tm::line_json(line("c", 3)) + "\n")
                  .ok());
  // Of the five lines only a is counted and removed; the junk and the blank line vanish too.
  tm::forget_sent(dir_, 1);
  EXPECT_EQ(queue_text(dir_), tm::line_json(line("b", 2)) + "\n" + tm::line_json(line("c", 3)) + "\n");
  tm::forget_sent(dir_, 5);
  EXPECT_FALSE(stdfs::exists(dir_ / "events.jsonl"));
  tm::rewrite(dir_, {});
  EXPECT_FALSE(stdfs::exists(dir_ / "events.jsonl"));
}

TEST_F(TelemetryStore, NextBatchDropsStaleLinesAndKeepsToTheLimits) {
  const std::uint64_t now = 2'000'000;
  with_install_id();
  // 604,800 seconds are seven days. A line exactly that old is kept and one a second older is
  // dropped, from the file as well as from the batch.
  tm::append(dir_, {line("old", now - 604'801), line("edge", now - 604'800), line("new", now)});
  auto batch = tm::next_batch(dir_, now);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->install_id, "0123456789abcdef0123456789abcdef");
  ASSERT_EQ(batch->lines.size(), 2u);
  EXPECT_EQ(batch->lines[0].n, "edge");
  EXPECT_EQ(queue_text(dir_),
            tm::line_json(line("edge", now - 604'800)) + "\n" + tm::line_json(line("new", now)) + "\n");

  // Blank lines alone cause no rewrite.
  const std::string with_blanks = "\n" + tm::line_json(line("a", now)) + "\n  \n";
  ASSERT_TRUE(platform::fs::replace(dir_ / "events.jsonl", with_blanks).ok());
  ASSERT_TRUE(tm::next_batch(dir_, now));
  EXPECT_EQ(queue_text(dir_), with_blanks);

  // One big line goes alone; many small ones stop at 200.
  const std::string big(5'000, 'x');
  // The first line is taken even when it alone exceeds the 4,000-byte limit, or it would hold up
  // the lines behind it; small then no longer fits.
  tm::rewrite(dir_, {line("big", now, {{"k", big}}), line("small", now)});
  EXPECT_EQ(tm::next_batch(dir_, now)->lines.size(), 1u);
  std::vector<Line> many(250, line("s", now));
  tm::rewrite(dir_, many);
  // The added 1 is the newline. Each line is 43 characters, so 4000 / 44 gives 90, and here the
  // size limit is reached before the count of 200.
  const size_t per_line = tm::line_json(many[0]).size() + 1;
  EXPECT_EQ(tm::next_batch(dir_, now)->lines.size(), std::min<size_t>(200, 4000 / per_line));

  // Without an install id nothing is sent and the lines stay.
  tm::save_state(dir_, tm::State{});
  tm::rewrite(dir_, {line("a", now)});
  EXPECT_FALSE(tm::next_batch(dir_, now));
  EXPECT_EQ(queue_text(dir_), tm::line_json(line("a", now)) + "\n");
  EXPECT_FALSE(tm::next_batch(tmp_.path() / "nowhere", now));
}

TEST(TelemetryDates, ConversionsAndTheirLimits) {
  EXPECT_EQ(tm::timestamp_of(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(tm::timestamp_of(86'399), "1970-01-01T23:59:59Z");
  EXPECT_EQ(tm::timestamp_of(951'782'400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(tm::date_of(1'781'481'600), "2026-06-15");
  EXPECT_EQ(tm::timestamp_of(UINT64_MAX).substr(0, 1), "5");  // a year of twelve digits, no overflow
  struct Case {
    const char* text;
    std::optional<std::int64_t> days;
  };
  // Months and days aren't held to calendar ranges but counted on: month 13 of 1970 is day 365, 1
  // January 1971, and day -1 is two before day 1, thus -2. A plus sign is accepted, a space isn't.
  // Years and months too large to convert give no value, while the largest day number still fits,
  // since 1 is subtracted from it.
  for (const Case& c :
       {Case{"1970-01-01", 0}, Case{"2000-02-29", 11'016}, Case{"+2000-+02-+29", 11'016}, Case{"1969-12-31", -1},
        Case{"1970-13-01", 365}, Case{"1970-01-32", 31}, Case{"-0001-03-01", std::nullopt}, Case{"1970-01--1", -2},
        Case{"1970-01", std::nullopt}, Case{"1970-01-x", std::nullopt}, Case{"1970- 1-01", std::nullopt},
        Case{"", std::nullopt}, Case{"99999999999999999999-01-01", std::nullopt},
        Case{"9223372036854775807-01-01", std::nullopt}, Case{"-9223372036854775808-01-01", std::nullopt},
        Case{"1970-9223372036854775807-01", std::nullopt}, Case{"1970-01-9223372036854775807", 9223372036854775806}}) {
    EXPECT_EQ(tm::days_of(c.text), c.days) << c.text;
  }
}

TEST(TelemetryText, VersionsIdsAndLaunch) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Twenty characters are the most allowed. A bad character or one too many turns the whole text
  // into unknown; nothing is trimmed or cut.
  for (const Case& c : {Case{"2.0.1-rc", "2.0.1-rc"}, Case{"2.0.1+7", "unknown"}, Case{"", "unknown"},
                        Case{"123456789012345678901", "unknown"}, Case{"12345678901234567890", "12345678901234567890"},
                        Case{"v1 ", "unknown"}}) {
    EXPECT_EQ(tm::sanitise_version(c.in), c.out) << c.in;
  }
  const std::string a = tm::random_hex(), b = tm::random_hex();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_EQ(tm::launch_id(), tm::launch_id());
  EXPECT_EQ(tm::launch_id().size(), 32u);
}

}  // namespace
