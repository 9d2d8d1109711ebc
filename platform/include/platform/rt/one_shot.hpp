// A value that one side completes once and one task awaits: the answer of a dialog, a portal or a page script,
// completed from a callback on the thread of the awaiting task's executor (the UI thread for the window).
//   auto got = std::make_shared<rt::OneShot<Answer>>();
//   start_dialog([got](Answer a) { got->complete(std::move(a)); });
//   co_await got->wait();  // got->value() holds the answer
// The awaiter holds a plain pointer (g++ 12 mishandles awaiter temporaries that own resources), so whoever awaits
// keeps the OneShot alive across the co_await.
#pragma once

#include <coroutine>
#include <optional>
#include <utility>

#include "platform/rt/spawn.hpp"

namespace platform::rt {

template <class T>
class OneShot {
 public:
  bool done() const { return value_.has_value(); }
  // The first value wins; the waiting task resumes on its own executor.
  void complete(T value) {
    if (done()) return;
    value_.emplace(std::move(value));
    if (waker_) std::exchange(waker_, std::nullopt)->wake();
  }
  T& value() { return *value_; }

  struct Wait {
    OneShot* shot;
    bool await_ready() const { return shot->done(); }
    void await_suspend(std::coroutine_handle<> h) const { shot->waker_ = detail::Waker::current(h); }
    void await_resume() const {}
  };
  // At most one task waits at a time.
  Wait wait() { return Wait{this}; }

 private:
  std::optional<T> value_;
  std::optional<detail::Waker> waker_;
};

}  // namespace platform::rt
