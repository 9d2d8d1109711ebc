// Blocking work off the calling thread: a fixed pool of worker threads.
//
//   auto text = co_await platform::rt::blocking([path] { return platform::fs::read_text(path); });
//
// The function runs on a worker; the awaiting task resumes on the executor it was running on. If the task is
// dropped meanwhile, the function still finishes on the worker and its result is thrown away.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/rt/spawn.hpp"

namespace platform::rt {

// Queues `job` on the shared worker pool (started on first use, fixed size).
void submit_blocking(std::function<void()> job);
// Worker threads in the shared pool.
size_t pool_size();

// Destroys `value` on a pool worker: a large tree of small allocations is freed
// while the caller goes on.
template <class T>
void release_on_pool(T&& value) {
  auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
  submit_blocking([held]() mutable { held.reset(); });
}

// Calls `fn(begin, end)` over consecutive slices of [0, count), on the calling thread and on idle
// pool workers together; returns once every slice is done. The calling thread takes slices too, so
// it never waits for a job still queued, and the call is safe from a pool worker. An exception
// from `fn` is rethrown here once the slices already started are done.
void parallel_for(size_t count, const std::function<void(size_t begin, size_t end)>& fn);

template <class F>
auto blocking(F fn) {
  using R = std::invoke_result_t<F&>;
  using Stored = std::conditional_t<std::is_void_v<R>, char, R>;
  struct State {
    F fn;
    std::optional<Stored> value;
    std::exception_ptr error;
  };
  struct Awaiter {
    std::shared_ptr<State> st;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
      submit_blocking([st = st, w = detail::Waker::current(h)] {
        try {
          if constexpr (std::is_void_v<R>) {
            st->fn();
            st->value.emplace();
          } else {
            st->value.emplace(st->fn());
          }
        } catch (...) {
          st->error = std::current_exception();
        }
        w.wake();
      });
    }
    R await_resume() {
      if (st->error) std::rethrow_exception(st->error);
      if constexpr (!std::is_void_v<R>) return std::move(*st->value);
    }
  };
  return Awaiter{std::make_shared<State>(State{std::move(fn), std::nullopt, nullptr})};
}

}  // namespace platform::rt
