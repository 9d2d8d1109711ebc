/*
 * Tests the layer that turns a call into a Request for the app's http hook and hands the Answer
 * back. No network is involved: Fake supplies an app whose hook stores the request and replies
 * with a preset answer. block_on runs the coroutine to its end, so the stored request can be
 * checked right after the call.
 */
#include "kestrum/http.hpp"

#include <gtest/gtest.h>

#include "platform/rt/block_on.hpp"

namespace {

using namespace std::chrono_literals;
using kestrum::http::Answer;
using kestrum::http::Request;
using kestrum::http::Response;

// An app whose hook records the request and answers with `reply`.
struct Fake {
  std::vector<Request> seen;
  // Holds no Response until a test sets one, which stands for a request that got no answer.
  Answer reply;
  // The hook captures this, so the Fake must stay in place and outlive the app it returns.
  kestrum::app::App app() {
    return {.id = "quillary",
            .name = "Quillary",
            .version = "0.1.61",
            .data_key = "scrivanto",
            .http = [this](Request r) -> platform::rt::Task<Answer> {
              seen.push_back(std::move(r));
              co_return reply;
            }};
  }
};

TEST(KestrumHttp, UserAgent) {
  Fake fake;
  auto app = fake.app();
  EXPECT_EQ(kestrum::http::user_agent(app, "regions"), "quillary/0.1.61 (regions)");
  EXPECT_EQ(kestrum::http::user_agent(app, ""), "quillary/0.1.61 ()");
}

TEST(KestrumHttp, SendBuildsTheRequestAndPassesTheAnswerOn) {
  Fake fake;
  fake.reply = Response{500, "broken"};
  auto app = fake.app();
  auto answer = platform::rt::block_on(kestrum::http::send_via(&app, "https://example.org/t?x=1", 2s, "telemetry",
                                                               {{"X-Key", "v"}}, std::string("{}"), true));
  ASSERT_TRUE(answer);
  // A status of 500 is still an answer here: send_via passes it on, and sorting by status is left
  // to get_ok_via.
  EXPECT_EQ(*answer, (Response{500, "broken"}));
  ASSERT_EQ(fake.seen.size(), 1u);
  EXPECT_EQ(
      fake.seen[0],
      (Request{
          "https://example.org/t?x=1", "quillary/0.1.61 (telemetry)", {{"X-Key", "v"}}, std::string("{}"), 2s, true}));
}

TEST(KestrumHttp, NoAppOrNoAnswerGivesNothing) {
  EXPECT_FALSE(platform::rt::block_on(kestrum::http::send_via(nullptr, "https://x", 1s, "p", {}, std::nullopt, false)));
  Fake fake;
  auto app = fake.app();
  EXPECT_FALSE(platform::rt::block_on(kestrum::http::get_ok_via(&app, "https://x", 1s, "p")));
  // One entry shows that the request did reach the hook and wasn't repeated when no answer came.
  EXPECT_EQ(fake.seen.size(), 1u);
}

TEST(KestrumHttp, GetOkKeepsOnlySuccessBodies) {
  struct Case {
    std::uint16_t status;
    bool kept;
  };
  // The kept range is 200 to 299, tried on both sides of each end; 0 and 65535 are the limits of
  // the status type.
  for (const Case& c : {Case{200, true}, Case{204, true}, Case{299, true}, Case{0, false}, Case{199, false},
                        Case{300, false}, Case{304, false}, Case{404, false}, Case{500, false}, Case{65535, false}}) {
    Fake fake;
    fake.reply = Response{c.status, "body"};
    auto app = fake.app();
    auto body = platform::rt::block_on(kestrum::http::get_ok_via(&app, "https://x", 1s, "notice"));
    EXPECT_EQ(body.has_value(), c.kept) << c.status;
    if (body) {
      EXPECT_EQ(*body, "body");
    }
    ASSERT_EQ(fake.seen.size(), 1u);
    // Checked for refused statuses too: the request is a plain GET whatever the answer turns out
    // to be.
    EXPECT_FALSE(fake.seen[0].post);
    EXPECT_FALSE(fake.seen[0].body);
    EXPECT_TRUE(fake.seen[0].headers.empty());
  }
}

}  // namespace
