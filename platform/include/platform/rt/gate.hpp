// A door that opens once and stays open: every task waiting at it goes on when it opens, and later waits pass
// at once. On the thread of the awaiting tasks' executor, as Signal is.
//   co_await gate.wait();
// The awaiter holds a plain pointer, so whoever awaits keeps the Gate alive across the co_await. A waiting task
// that is cancelled leaves a waker behind, which opening skips.
#pragma once

#include <coroutine>
#include <utility>
#include <vector>

#include "platform/rt/spawn.hpp"

namespace platform::rt {

class Gate {
 public:
  bool is_open() const { return open_; }
  void open() {
    if (open_) return;
    open_ = true;
    for (auto& w : std::exchange(waiters_, {})) w.wake();
  }

  struct Wait {
    Gate* gate;
    bool await_ready() const { return gate->open_; }
    void await_suspend(std::coroutine_handle<> h) const { gate->waiters_.push_back(detail::Waker::current(h)); }
    void await_resume() const {}
  };
  Wait wait() { return Wait{this}; }

 private:
  bool open_ = false;
  std::vector<detail::Waker> waiters_;
};

}  // namespace platform::rt
