/*
 * Tests passing a small JSON note from one app to another through one file per receiver and topic.
 * send writes the file and stamps it with the sender and the time, take reads and deletes it, and
 * judge decides from a text and a given time whether the note still counts. The fixture points
 * XDG_CONFIG_HOME at a temporary folder, so each test starts without notes.
 */
#include "kestrum/handoff.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/fs.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using platform::json::Json;

class KestrumHandoff : public ::testing::Test {
 protected:
  std::filesystem::path dir() const { return config_.path() / "orvendel" / "handoff"; }

  // Has to stay above config_home_: members are built in the order of declaration, and the
  // variable's value comes from this folder's path.
  test_support::TempDir config_;
  test_support::ScopedEnv config_home_{"XDG_CONFIG_HOME", config_.path().string()};
};

TEST_F(KestrumHandoff, PathNamesReceiverAndTopic) {
  EXPECT_EQ(kestrum::handoff::path("quillary", "open"), dir() / "quillary-open.json");
  // Both names become part of a file name, so neither may be empty or hold capitals, dots, slashes
  // or blanks. A refused send must not even create the folder.
  for (const char* bad : {"", "Quillary", "../x", "a/b", "a.b", "a b"}) {
    EXPECT_FALSE(kestrum::handoff::path(bad, "open")) << bad;
    EXPECT_FALSE(kestrum::handoff::path("quillary", bad)) << bad;
    EXPECT_FALSE(kestrum::handoff::send(bad, "open", "glazereel", Json::object()).ok()) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(config_.path() / "orvendel"));
}

TEST_F(KestrumHandoff, SendThenTake) {
  // The caller's own "at" is overwritten by the sending time, so the "x" must not turn up in the
  // file.
  auto sent = kestrum::handoff::send("quillary", "open", "glazereel", Json{{"open", "/media/a.png"}, {"at", "x"}});
  ASSERT_TRUE(sent.ok()) << sent.error().full();
  EXPECT_EQ(*sent, dir() / "quillary-open.json");
  auto text = platform::fs::read_text(*sent);
  ASSERT_TRUE(text.ok());
  const auto at = kestrum::handoff::now_seconds();
  // Members in name order, two-space indentation.
  auto at_line = text->substr(text->find("\"at\": ") + 6);
  // stoull stops at the comma after the number. The clock was read after the send, so the unsigned
  // difference doesn't wrap below zero.
  EXPECT_LE(at - std::stoull(at_line), 2u);
  EXPECT_EQ(text->substr(0, 9), "{\n  \"at\":");
  EXPECT_NE(text->find("\n  \"from\": \"glazereel\",\n  \"open\": \"/media/a.png\"\n}"), std::string::npos) << *text;

  auto taken = kestrum::handoff::take("quillary", "open");
  ASSERT_TRUE(taken);
  EXPECT_EQ((*taken)["open"], "/media/a.png");
  EXPECT_EQ((*taken)["from"], "glazereel");
  EXPECT_FALSE(std::filesystem::exists(*sent));
  EXPECT_FALSE(kestrum::handoff::take("quillary", "open"));
}

TEST_F(KestrumHandoff, LaterSendReplacesEarlier) {
  ASSERT_TRUE(kestrum::handoff::send("quillary", "open", "a", Json{{"open", "first"}}).ok());
  ASSERT_TRUE(kestrum::handoff::send("quillary", "open", "b", Json{{"open", "second"}}).ok());
  auto taken = kestrum::handoff::take("quillary", "open");
  ASSERT_TRUE(taken);
  EXPECT_EQ((*taken)["open"], "second");
  // An empty folder also shows that neither write left a helper file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), {}), 0);
}

TEST_F(KestrumHandoff, NonObjectIsWrittenPlainAndTakenAsNothing) {
  auto sent = kestrum::handoff::send("quillary", "open", "a", Json::array({1, 2}));
  ASSERT_TRUE(sent.ok());
  EXPECT_EQ(*platform::fs::read_text(*sent), "[\n  1,\n  2\n]");
  EXPECT_FALSE(kestrum::handoff::take("quillary", "open"));
  // A note that can't be used is still consumed, so it doesn't come up again at the next take.
  EXPECT_FALSE(std::filesystem::exists(*sent));
}

TEST_F(KestrumHandoff, TakeWithoutFileCreatesNothing) {
  EXPECT_FALSE(kestrum::handoff::take("quillary", "open"));
  EXPECT_FALSE(std::filesystem::exists(config_.path() / "orvendel"));
}

TEST_F(KestrumHandoff, UnreadableFileStays) {
  std::filesystem::create_directories(dir());
  auto file = dir() / "quillary-open.json";
  // The byte 0xff can't occur in UTF-8, so this fails as text, before the question of valid JSON
  // arises.
  std::ofstream(file) << "{\"at\": 1, \"x\": \"\xff\"}";
  EXPECT_FALSE(kestrum::handoff::take("quillary", "open"));
  EXPECT_TRUE(std::filesystem::exists(file)) << "text that is not UTF-8 is left where it is";
}

TEST_F(KestrumHandoff, BrokenFileIsDeletedAnyway) {
  std::filesystem::create_directories(dir());
  auto file = dir() / "quillary-open.json";
  std::ofstream(file) << "{not json";
  EXPECT_FALSE(kestrum::handoff::take("quillary", "open"));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(KestrumHandoffJudge, Freshness) {
  const std::uint64_t now = 1'700'000'000;
  struct Case {
    std::string name;
    std::string text;
    bool fresh;
  };
  // A note is fresh for 3600 seconds, the limit included: 1700000000 - 1699996400 is 3600, one
  // second more is too old. Times ahead of now count as fresh, so the age can't be a bare unsigned
  // subtraction, which would wrap to a huge number. The time must be written as an integer; even
  // 1700000000.0 is refused.
  for (const Case& c : {
           Case{"just sent", "{\"at\":1700000000}", true},
           Case{"exactly an hour", "{\"at\":1699996400}", true},
           Case{"an hour and a second", "{\"at\":1699996399}", false},
           Case{"a minute ahead", "{\"at\":1700000060}", true},
           Case{"string", "{\"at\":\"1700000000\"}", false},
           Case{"negative", "{\"at\":-1}", false},
           Case{"fraction", "{\"at\":1700000000.5}", false},
           Case{"float without fraction", "{\"at\":1700000000.0}", false},
           Case{"missing", "{\"from\":\"a\"}", false},
           Case{"array", "[1]", false},
           Case{"not json", "at", false},
           Case{"huge", "{\"at\":18446744073709551615}", true},
       }) {
    EXPECT_EQ(kestrum::handoff::judge(c.text, now).has_value(), c.fresh) << c.name;
  }
  auto value = kestrum::handoff::judge("{\"at\":1700000000,\"open\":\"x\"}", now);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, (Json{{"at", 1700000000}, {"open", "x"}}));
}

}  // namespace
