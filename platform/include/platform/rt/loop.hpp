// Executors driven by the thread that owns them: a local loop on the real clock (block_on, the mcp mode) and a
// manual executor on a fake clock (tests).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/rt/executor.hpp"

namespace platform::rt {

namespace detail {
// The queue and timers both loops share. Thread-safe.
class JobQueue {
 public:
  void push(std::function<void()> job);
  void push_at(Clock::time_point when, std::function<void()> job);
  // Moves every timer due at `now` into the queue, in due order. Returns how many moved.
  size_t release_due(Clock::time_point now);
  // Pops one queued job, if any.
  std::function<void()> pop();
  // Waits until a job is queued, `until` passes or the earliest timer is due.
  void wait(Clock::time_point until);
  std::optional<Clock::time_point> next_timer() const;
  bool empty() const;
  // Drops everything still queued (outside the lock, so dropping may queue more).
  void clear();

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::multimap<Clock::time_point, std::function<void()>> timers_;
};
}  // namespace detail

// Runs jobs on the thread that calls run_until, on the real clock.
class LocalLoop final : public Executor {
 public:
  LocalLoop();
  ~LocalLoop() override;

  void post(std::function<void()> job) override;
  void post_after(Clock::duration delay, std::function<void()> job) override;
  bool is_current_thread() const override;

  // Runs jobs and due timers until `done()` holds (checked after every job) or stop() is called.
  void run_until(const std::function<bool()>& done);
  // Any thread: makes run_until return after the current job.
  void stop();

 private:
  detail::JobQueue q_;
  std::thread::id owner_;
  std::atomic<bool> stop_{false};
};

// A test executor: nothing runs until the test says so, and time moves only when the test advances it.
class ManualExecutor final : public Executor {
 public:
  ManualExecutor();
  ~ManualExecutor() override;

  void post(std::function<void()> job) override;
  void post_after(Clock::duration delay, std::function<void()> job) override;
  Clock::time_point now() const override;
  bool is_current_thread() const override;

  // Runs queued jobs, and the jobs they queue, until none is left. Returns how many ran.
  size_t run_pending();
  // Moves the fake clock forward, firing timers in order (each at its own due time) and running what they queue.
  void advance(Clock::duration by);
  // Runs jobs as they come (also from other threads, such as pool results) until `done()` holds or `timeout`
  // passes in real time. Returns whether `done()` held.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  // Timers not yet fired.
  bool has_timers() const;

 private:
  detail::JobQueue q_;
  std::thread::id owner_;
  mutable std::mutex clock_mu_;
  Clock::time_point now_;
};

}  // namespace platform::rt
