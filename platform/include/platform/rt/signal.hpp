// A wake-up that one task awaits again and again: the next value of a stream that a callback feeds, on the
// thread of the awaiting task's executor (the UI thread for the window).
//   while (queue.empty() && !ended) co_await signal.wait();
// The awaiter holds a plain pointer (g++ 12 mishandles awaiter temporaries that own resources), so whoever awaits
// keeps the Signal alive across the co_await.
#pragma once

#include <coroutine>
#include <optional>
#include <utility>

#include "platform/rt/spawn.hpp"

namespace platform::rt {

class Signal {
 public:
  // Resumes the waiting task, if any, on its own executor; with nobody waiting it does nothing.
  void notify() {
    if (waker_) std::exchange(waker_, std::nullopt)->wake();
  }

  struct Wait {
    Signal* signal;
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> h) const { signal->waker_ = detail::Waker::current(h); }
    void await_resume() const {}
  };
  // Suspends until the next notify. At most one task waits at a time.
  Wait wait() { return Wait{this}; }

 private:
  std::optional<detail::Waker> waker_;
};

}  // namespace platform::rt
