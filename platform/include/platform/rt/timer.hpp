// Timers on the current executor's clock (a fake one in tests).
//
//   co_await platform::rt::sleep(std::chrono::seconds(2));
//   auto tick = platform::rt::every(std::chrono::minutes(1));
//   while (true) { co_await tick.next(); ... }
#pragma once

#include <coroutine>

#include "platform/rt/spawn.hpp"

namespace platform::rt {

struct SleepAwaiter {
  Clock::duration delay;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const { detail::Waker::current(h).wake_after(delay); }
  void await_resume() const noexcept {}
};

// Resumes the awaiting task after `delay`. A zero delay still yields to the executor once.
inline SleepAwaiter sleep(Clock::duration delay) { return SleepAwaiter{delay}; }
inline SleepAwaiter after(Clock::duration delay) { return SleepAwaiter{delay}; }
// Lets other jobs on the executor run before continuing.
inline SleepAwaiter yield_now() { return SleepAwaiter{Clock::duration::zero()}; }

// Ticks at a fixed rate: each next() waits until the following multiple of the interval after the start, so
// slow bodies do not make the schedule drift. A tick missed entirely is skipped, not queued.
class Interval {
 public:
  explicit Interval(Clock::duration period) : period_(period) {}

  struct Awaiter {
    Interval* iv;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
      auto w = detail::Waker::current(h);
      Executor* ex = w.executor();
      auto now = ex ? ex->now() : Clock::now();
      if (!iv->started_) {
        iv->started_ = true;
        iv->next_ = now + iv->period_;
      }
      while (iv->next_ < now) iv->next_ += iv->period_;
      auto due = iv->next_;
      iv->next_ += iv->period_;
      w.wake_after(due - now);
    }
    void await_resume() const noexcept {}
  };
  Awaiter next() { return Awaiter{this}; }

 private:
  Clock::duration period_;
  bool started_ = false;
  Clock::time_point next_{};
};

inline Interval every(Clock::duration period) { return Interval(period); }

}  // namespace platform::rt
