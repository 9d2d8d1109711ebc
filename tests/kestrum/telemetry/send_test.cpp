/*
 * Exercises the sending half of telemetry against a local HTTP server, from queued lines to the
 * request and back to the queue. The fixture saves a state with an install id, tests fill
 * events.jsonl through rewrite, and a flush turns the first lines into pings; an accepted batch
 * leaves the queue, a refused one stays. The later tests drive the coroutines by hand with a
 * ManualExecutor, to check when the usage question is asked and that a cancelled sender leaves the
 * send lock free.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "../update_check/fake_site.hpp"
#include "kestrum/telemetry.hpp"
#include "platform/encoding.hpp"
#include "platform/fs.hpp"
#include "platform/json.hpp"
#include "platform/rt/block_on.hpp"
#include "platform/rt/loop.hpp"
#include "platform/rt/spawn.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace stdfs = std::filesystem;
namespace tm = kestrum::telemetry;
using test_support::HttpRequest;
using test_support::HttpResponse;
using test_support::HttpServer;

constexpr std::uint64_t kNow = 1'781'481'600;  // 2026-06-15T00:00:00Z

// The batch text a ping carries in its "b" parameter.
std::string decode_batch(const HttpRequest& r) {
  std::string_view q = r.query;
  auto at = q.find("b=");
  if (at == std::string_view::npos) return "<no b>";
  q.remove_prefix(at + 2);
  q = q.substr(0, q.find('&'));
  auto bytes = platform::encoding::base64_decode(q, platform::encoding::Base64::url);
  return bytes ? *bytes : "<bad base64>";
}

class TelemetrySend : public ::testing::Test {
 protected:
  void SetUp() override {
    // A state without an install id yields no batch, so the flushes below would send nothing.
    tm::State s;
    s.install_id = "0123456789abcdef0123456789abcdef";
    tm::save_state(dir_, s);
  }
  void queue(size_t count, size_t pad = 0) {
    std::vector<tm::Line> lines;
    for (size_t i = 0; i < count; ++i) {
      tm::Line l{"e" + std::to_string(i), kNow, "L", "0.1.61", {}};
      if (pad) l.p["x"] = std::string(pad, 'x');
      lines.push_back(l);
    }
    tm::rewrite(dir_, lines);
  }
  size_t queued() {
    auto text = platform::fs::read(dir_ / "events.jsonl");
    // A missing file counts as an empty queue, because the file is removed once its last line is
    // forgotten.
    if (!text.ok()) return 0;
    return static_cast<size_t>(std::count(text->begin(), text->end(), '\n'));
  }
  test_support::TempDir tmp_;
  stdfs::path dir_ = tmp_.path() / "t";
  kestrum::app::App app_ = fake_site::app();
  // Declared before server_, whose handler reads it, so it is built first and destroyed after it;
  // atomic, so a test can change it while the server runs.
  std::atomic<int> status_{200};
  HttpServer server_{[this](const HttpRequest&) { return HttpResponse::text(status_.load(), "ok"); }};
};

TEST_F(TelemetrySend, APingCarriesTheBatchAndForgetsItOnSuccess) {
  tm::rewrite(dir_,
              {tm::Line{"update_offered", kNow, "L", "0.1.61", {{"to", "2.0.0"}}}, tm::Line{"b", 7, "L", "1", {}}});
  // The second line is older than a week and is dropped before sending.
  EXPECT_TRUE(platform::rt::block_on(tm::flush_to_via(&app_, dir_, server_.url("/ping"), kNow)));
  ASSERT_EQ(server_.requests().size(), 1u);
  const auto r = server_.requests()[0];
  EXPECT_EQ(r.path, "/ping");
  EXPECT_EQ(r.header("User-Agent"), "quillary/0.1.61 (telemetry)");
  // Index 1 means the query starts with the one-letter key b; %3D would be an escaped '=' of
  // base64 padding, which must not be there.
  EXPECT_EQ(r.query.find('='), 1u);
  EXPECT_EQ(r.query.find("%3D"), std::string::npos);
  // The payload's keys come in alphabetical order, unlike those of a stored line, and sent_at is
  // the time passed in, not the real clock.
  EXPECT_EQ(decode_batch(r),
            R"({"app":"quillary","arch":"x86_64","events":[{"av":"0.1.61","l":"L","n":"update_offered",)"
            R"("p":{"to":"2.0.0"},"t":1781481600}],"install_id":"0123456789abcdef0123456789abcdef","os":"linux",)"
            R"("sent_at":"2026-06-15T00:00:00Z","v":1})");
  EXPECT_FALSE(stdfs::exists(dir_ / "events.jsonl"));
  // Nothing left: no request.
  EXPECT_FALSE(platform::rt::block_on(tm::flush_to_via(&app_, dir_, server_.url("/ping"), kNow)));
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(TelemetrySend, AnAddressWithAQueryGetsAnAmpersand) {
  // The two bytes of {} encode to e30 plus one '=' of padding, which is dropped.
  EXPECT_EQ(tm::ping_url("https://x/ping?k=1", "{}"), "https://x/ping?k=1&b=e30");
  EXPECT_EQ(tm::ping_url("https://x/ping", "{}"), "https://x/ping?b=e30");
  queue(1);
  EXPECT_TRUE(platform::rt::block_on(tm::flush_to_via(&app_, dir_, server_.url("/ping?k=1"), kNow)));
  EXPECT_EQ(server_.requests()[0].query.substr(0, 6), "k=1&b=");
}

TEST_F(TelemetrySend, AFlushSendsUpToTenBatches) {
  queue(60, 300);  // about eleven lines a batch
  platform::rt::block_on(tm::flush_via(&app_, dir_, server_.url("/ping"), kNow));
  // Sixty lines at eleven a batch make five full batches and one of five lines.
  EXPECT_EQ(server_.requests().size(), 6u);
  EXPECT_EQ(queued(), 0u);

  queue(150, 300);
  platform::rt::block_on(tm::flush_via(&app_, dir_, server_.url("/ping"), kNow));
  // Six requests from before plus the limit of ten; about 110 of the 150 lines are gone, so some
  // remain.
  EXPECT_EQ(server_.requests().size(), 16u);
  EXPECT_GT(queued(), 0u);
}

TEST_F(TelemetrySend, ARefusedBatchStaysQueuedAndEndsTheFlush) {
  queue(60, 300);
  status_ = 500;
  platform::rt::block_on(tm::flush_via(&app_, dir_, server_.url("/ping"), kNow));
  // flush_via stops at the first refusal instead of trying the other batches, and no line is lost.
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(queued(), 60u);
  // Without an app record nothing is sent: the result is false and the request count stays at one.
  EXPECT_FALSE(platform::rt::block_on(tm::flush_to_via(nullptr, dir_, server_.url("/ping"), kNow)));
  EXPECT_EQ(server_.requests().size(), 1u);
}

}  // namespace

namespace {

TEST(TelemetryTask, AsksTheQuestionOnlyWhenTheBannerWantsTelemetry) {
  fake_site::Env e1{"DISABLE_UPDATE_CHECK", std::nullopt}, e2{"DO_NOT_TRACK", std::nullopt},
      e3{"ORVENDEL_NO_TELEMETRY", std::nullopt}, e4{"QUILLARY_NO_TELEMETRY", std::nullopt};
  platform::rt::ManualExecutor ex;
  bool asked = false;
  auto off = platform::rt::spawn(ex, tm::run_task(false, [&](bool) { asked = true; }));
  ex.run_pending();
  EXPECT_TRUE(off.done());
  EXPECT_FALSE(asked);

  auto on = platform::rt::spawn(ex, tm::run_task(true, [&](bool a) { asked = a; }));
  // The callback stores its argument, so the wait ends only if it is called with true.
  ASSERT_TRUE(ex.run_until([&] { return asked; }));
  EXPECT_NE(tm::login_env(), nullptr);
  on.cancel();
  ex.run_pending();
}

TEST(TelemetryTask, AnOptOutVariableKeepsTheQuestionAway) {
  fake_site::Env dnt{"DO_NOT_TRACK", "1"};
  platform::rt::ManualExecutor ex;
  bool asked = false;
  auto on = platform::rt::spawn(ex, tm::run_task(true, [&](bool a) { asked = a; }));
  // A filled login_env() shows that the lookup is over; run_pending then gives the task another
  // turn in which a wrongly asked question would show.
  ASSERT_TRUE(ex.run_until([&] { return tm::login_env() != nullptr; }));
  ex.run_pending();
  EXPECT_FALSE(asked);
  on.cancel();
  ex.run_pending();
}

}  // namespace

namespace {

TEST(TelemetrySendLock, ASenderDroppedWhileWaitingDoesNotKeepTheLock) {
  test_support::TempDir tmp;
  const auto dir = tmp.path() / "t";
  tm::State s;
  s.install_id = "0123456789abcdef0123456789abcdef";
  tm::save_state(dir, s);
  tm::rewrite(dir, {tm::Line{"a", kNow, "L", "1", {}}, tm::Line{"b", kNow, "L", "1", {}}});
  HttpServer server([](const HttpRequest&) {
    auto r = HttpResponse::text(200, "ok");
    // The slow answer keeps the first sender busy with the lock while the second one waits behind
    // it and is cancelled.
    r.delay = std::chrono::milliseconds(300);
    return r;
  });
  auto app = fake_site::app();
  platform::rt::ManualExecutor ex;
  auto first = platform::rt::spawn(ex, tm::flush_to_via(&app, dir, server.url("/ping"), kNow));
  auto waiting = platform::rt::spawn(ex, tm::flush_to_via(&app, dir, server.url("/ping"), kNow));
  ex.run_pending();
  waiting.cancel();
  ASSERT_TRUE(ex.run_until([&] { return first.done(); }));
  EXPECT_TRUE(first.take());
  auto later = platform::rt::spawn(ex, tm::flush_to_via(&app, dir, server.url("/ping"), kNow));
  // If the cancelled sender still held the lock, later would never finish and this bounded wait
  // would fail.
  ASSERT_TRUE(ex.run_until([&] { return later.done(); }, std::chrono::milliseconds(5000)));
  EXPECT_FALSE(later.take());  // the first batch took both lines
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
