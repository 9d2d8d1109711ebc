/*
 * Stores the user's consent and sends queued events in the query string of a GET request. run_task
 * calls start, which fetches the login shell's variables and records the launch, then raises the
 * consent question if it is still open, and after a pause flushes in a loop. A flush takes a batch
 * from the store, sends it and removes its lines once the request has succeeded. An async mutex
 * keeps flushes apart for the whole round trip, while io_lock covers just the short file accesses.
 */
#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <coroutine>
#include <deque>

#include "kestrum/endpoints.hpp"
#include "kestrum/http.hpp"
#include "kestrum/shell.hpp"
#include "kestrum/telemetry.hpp"
#include "platform/encoding.hpp"
#include "platform/json.hpp"
#include "platform/rt/mutex.hpp"
#include "platform/rt/pool.hpp"
#include "platform/rt/spawn.hpp"
#include "platform/rt/timer.hpp"

namespace kestrum::telemetry {

namespace {

using platform::json::Json;

constexpr std::chrono::seconds kPingTimeout{2};
// A long backlog is spread over several flushes instead of going out in one burst.
constexpr int kBatchesPerFlush = 10;

std::atomic<bool> g_started{false};

platform::rt::AsyncMutex& flushing() {
  static platform::rt::AsyncMutex lock;
  return lock;
}

// Gives the lock back on each early co_return of flush_to_via and when the request throws.
struct Release {
  platform::rt::AsyncMutex& lock;
  ~Release() { lock.release(); }
};

std::uint64_t now_seconds() {
  const auto s =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

}  // namespace

void set_consent(bool yes) {
  if (auto folder = dir()) set_consent_in(*folder, yes);
}

void set_consent_in(const stdfs::path& folder, bool yes) {
  std::lock_guard lock(io_lock());
  State state = load_state(folder);
  state.consent = yes;
  save_state(folder, state);
  // Withdrawing consent also discards what is waiting, under the same lock as the state change. A
  // queue that does not exist is no error here.
  if (!yes) {
    std::error_code ec;
    stdfs::remove(folder / "events.jsonl", ec);
  }
}

void mark_informed() {
  if (auto folder = dir()) mark_informed_in(*folder);
}

void mark_informed_in(const stdfs::path& folder) {
  std::lock_guard lock(io_lock());
  State state = load_state(folder);
  if (state.informed) return;
  state.informed = true;
  save_state(folder, state);
}

std::string ping_address() { return endpoints::website() + "/ping"; }

std::string batch_json(std::string_view app_id, const Batch& batch, std::uint64_t now) {
  Json events = Json::array();
  for (const auto& line : batch.lines) {
    Json e = {{"av", line.av}, {"l", line.l}, {"n", line.n}, {"t", line.t}};
    if (!line.p.empty()) e["p"] = line.p;
    events.push_back(std::move(e));
  }
  Json root = {{"app", std::string(app_id)},
               {"arch", "x86_64"},
               {"events", std::move(events)},
               {"install_id", batch.install_id},
               {"os", "linux"},
               {"sent_at", timestamp_of(now)},
               {"v", 1}};
  return platform::json::compact(root);
}

// The batch travels in parameter b, so an address that already has a query gets "&b=" and one
// without gets "?b=". The URL alphabet of Base64 avoids "+" and "/".
std::string ping_url(std::string_view address, std::string_view batch_text) {
  std::string url(address);
  url += address.find('?') == std::string_view::npos ? "?" : "&";
  url += "b=";
  url += platform::encoding::base64_encode(batch_text, platform::encoding::Base64::url, false);
  return url;
}

platform::rt::Task<void> start() {
  if (!login_env()) {
    std::map<std::string, std::string> values;
    auto ask = [names = opt_out_vars()] { return shell::login_vars(names); };
    try {
      values = co_await platform::rt::blocking(std::move(ask));
    } catch (...) {
      values.clear();
    }
    // Stored even when asking failed, because a missing map makes blocks assume an opt-out for the
    // names the process lacks. It must come before the record below, or app_started would be
    // dropped.
    fill_login_env(std::move(values));
  }
  // The exchange lets a single app_started through per process, however often start runs.
  if (!g_started.exchange(true)) record(Event::app_started());
}

platform::rt::Task<bool> flush_to(const stdfs::path& folder, std::string address, std::uint64_t now) {
  return flush_to_via(app::get(), folder, std::move(address), now);
}

// The folder is held by reference across suspension points, so the caller must keep the path alive
// until the task ends. False means that nothing was sent, whether the queue was empty or the
// request failed.
platform::rt::Task<bool> flush_to_via(const app::App* app, const stdfs::path& folder, std::string address,
                                      std::uint64_t now) {
  co_await flushing().acquire();
  Release release{flushing()};
  if (!app) co_return false;
  auto batch = next_batch(folder, now);
  if (!batch) co_return false;
  const std::string url = ping_url(address, batch_json(app->id, *batch, now));
  auto body = co_await http::get_ok_via(app, url, kPingTimeout, "telemetry");
  if (!body) co_return false;
  // Reached after success alone; a failed request leaves the lines queued for a later flush.
  // Removing by count works because new events are added at the end while the request is under
  // way.
  forget_sent(folder, batch->lines.size());
  co_return true;
}

platform::rt::Task<void> flush(const stdfs::path& folder, std::uint64_t now) {
  return flush_via(app::get(), folder, ping_address(), now);
}

platform::rt::Task<void> flush_via(const app::App* app, const stdfs::path& folder, std::string address,
                                   std::uint64_t now) {
  for (int i = 0; i < kBatchesPerFlush; ++i) {
    if (!co_await flush_to_via(app, folder, address, now)) break;
  }
}

platform::rt::Task<void> flush_forever() {
  while (true) {
    // Permission is checked again in each round, so a changed answer takes effect without a
    // restart.
    if (auto folder = dir(); folder && active()) co_await flush(*folder, now_seconds());
    co_await platform::rt::sleep(std::chrono::seconds(300));
  }
}

platform::rt::Task<void> run_task(bool telemetry, std::function<void(bool)> set_ask_consent) {
  if (!telemetry) co_return;
  co_await start();
  // Comes after start, since env_blocks would otherwise tend to report a block for want of the
  // login shell's answer.
  if (!consent() && !env_blocks() && set_ask_consent) set_ask_consent(true);
  co_await platform::rt::sleep(std::chrono::seconds(10));
  co_await flush_forever();
}

}  // namespace kestrum::telemetry
