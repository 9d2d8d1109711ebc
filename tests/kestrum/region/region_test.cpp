/*
 * Checks the region table, the lookup by id, the parser for closed regions and the fetch built
 * around such a reply. The first three are plain calls on fixed input. The fetch test registers an
 * app record whose http hook stores the request and returns a prepared answer. Each case therefore
 * passes its reply in through one global and reads the request back through another.
 */
#include "kestrum/region.hpp"

#include <gtest/gtest.h>

#include "kestrum/app.hpp"
#include "kestrum/http.hpp"
#include "platform/rt/block_on.hpp"
#include "support/scoped_env.hpp"

namespace {

using namespace std::chrono_literals;
using kestrum::http::Answer;
using kestrum::http::Request;
using kestrum::http::Response;

TEST(KestrumRegion, Table) {
  const auto& all = kestrum::region::all();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0],
            (kestrum::region::Region{"europe", "\U0001F1EA\U0001F1FA", "Europe", "\U0001F1EA\U0001F1FA Europe"}));
  EXPECT_EQ(all[1].label, "\U0001F1E8\U0001F1F3 China");
  EXPECT_EQ(all[2].label, "\U0001F1FA\U0001F1F8 United States");
  // Ties the label to flag, one space and name, so a row edited in only one of these places fails
  // here.
  for (const auto& r : all) EXPECT_EQ(r.label, std::string(r.flag) + " " + std::string(r.name));
}

TEST(KestrumRegion, Find) {
  struct Case {
    std::string id;
    std::optional<std::string> found;
  };
  // Blanks around an id are ignored, tabs and line ends included, but letter case counts and a
  // short form such as "eu" finds nothing.
  for (const Case& c : {Case{"usa", "usa"}, Case{" usa ", "usa"}, Case{"\tchina\n", "china"}, Case{"europe", "europe"},
                        Case{"USA", std::nullopt}, Case{"eu", std::nullopt}, Case{"", std::nullopt}}) {
    auto r = kestrum::region::find(c.id);
    EXPECT_EQ(r ? std::optional<std::string>(std::string(r->id)) : std::nullopt, c.found) << c.id;
  }
}

TEST(KestrumRegion, ParseClosed) {
  using Ids = std::vector<std::string>;
  struct Case {
    std::string text;
    Ids closed;
  };
  // Only a real boolean false closes a region. A missing field, null or the string "false" leaves
  // it open, and a malformed entry doesn't spoil its neighbours: with id 5 beside a closed "usa",
  // the result is just "usa".
  for (const Case& c : {
           Case{R"({"regions":[{"id":"china","available":false},{"id":"usa","available":true},{"id":"europe"}]})",
                Ids{"china"}},
           Case{R"({"regions":[{"id":5,"available":false},{"id":"usa","available":false,"x":1}]})", Ids{"usa"}},
           Case{R"({"regions":[{"id":"usa","available":"false"},{"id":"europe","available":null},3,"s"]})", Ids{}},
           Case{R"({"regions":[{"id":"europe","available":false},{"id":"china","available":false}]})",
                Ids{"europe", "china"}},
           Case{R"({"regions":{"id":"china","available":false}})", Ids{}},
           Case{R"([{"id":"china","available":false}])", Ids{}},
           Case{"", Ids{}},
           Case{"not json", Ids{}},
       }) {
    EXPECT_EQ(kestrum::region::parse_closed(c.text), c.closed) << c.text;
  }
}

// The hook answers what the test sets.
Answer g_reply;
// Emptied before each fetch, so its size is the number of requests that one fetch made.
std::vector<Request> g_seen;

TEST(KestrumRegion, FetchClosedThroughTheHook) {
  // The value ends in a slash, yet the expected address has just one before "v1".
  test_support::ScopedEnv gateway("TOVU_GATEWAY_URL", "https://gateway.test/");
  kestrum::app::ScopedRecord app(kestrum::app::App{.id = "quillary",
                                                   .name = "Quillary",
                                                   .version = "0.1.61",
                                                   .data_key = "scrivanto",
                                                   .http = [](Request r) -> platform::rt::Task<Answer> {
                                                     g_seen.push_back(std::move(r));
                                                     co_return g_reply;
                                                   }});
  struct Case {
    Answer reply;
    std::optional<std::vector<std::string>> closed;
  };
  // An empty list and no value differ. A 200 with garbage counts as answered with nothing closed,
  // while a 503 gives no value even though its body would parse.
  for (const Case& c : {
           Case{Response{200, R"({"regions":[{"id":"usa","available":false}]})"}, std::vector<std::string>{"usa"}},
           Case{Response{200, "garbage"}, std::vector<std::string>{}},
           Case{Response{503, R"({"regions":[{"id":"usa","available":false}]})"}, std::nullopt},
           Case{std::nullopt, std::nullopt},
       }) {
    g_reply = c.reply;
    g_seen.clear();
    EXPECT_EQ(platform::rt::block_on(kestrum::region::fetch_closed()), c.closed);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].address, "https://gateway.test/v1/regions");
    EXPECT_EQ(g_seen[0].user_agent, "quillary/0.1.61 (regions)");
    EXPECT_EQ(g_seen[0].timeout, 10s);
    EXPECT_FALSE(g_seen[0].post);
  }
}

}  // namespace
