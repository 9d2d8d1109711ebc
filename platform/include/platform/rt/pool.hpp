// Blocking work off the calling thread: a fixed pool of worker threads.
//
//   auto text = co_await platform::rt::blocking([path] { return platform::fs::read_text(path); });
//
// The function runs on a worker; the awaiting task resumes on the executor it was running on. If the task is
// dropped meanwhile, the function still finishes on the worker and its result is thrown away.
#pragma once

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rt/spawn.hpp"

namespace platform::rt {

// Queues `job` on the shared worker pool (started on first use, fixed size).
void submit_blocking(std::function<void()> job);
// Worker threads in the shared pool.
size_t pool_size();
// Waits up to `limit` until no job is queued or running; false when some still were.
bool wait_pool_idle(std::chrono::milliseconds limit);

namespace detail {
// True once the pool is shutting down with the process: what is left to free is left to the system.
bool process_ending();
// Keeps `held` alive until the process ends.
void keep_until_exit(std::shared_ptr<void> held);
}  // namespace detail

// Destroys `value` on a pool worker: a large tree of small allocations is freed while the
// caller goes on. Only for values whose destruction does nothing but free memory: one still
// queued when the process ends is never destroyed.
template <class T>
void release_on_pool(T&& value) {
  auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
  submit_blocking([held]() mutable {
    if (detail::process_ending()) detail::keep_until_exit(std::move(held));
    else held.reset();
  });
}

// As release_on_pool, for the elements of `items`, a slice on each worker; a process that
// ends meanwhile stops the freeing there.
template <class T>
void release_items_on_pool(std::vector<T>&& items) {
  auto held = std::make_shared<std::vector<T>>(std::move(items));
  const size_t count = held->size();
  const size_t slices = std::clamp<size_t>(count / 256, 1, pool_size());
  for (size_t s = 0; s < slices; ++s) {
    submit_blocking([held, begin = count * s / slices, end = count * (s + 1) / slices]() mutable {
      for (size_t i = begin; i < end; ++i) {
        if (i % 64 == 0 && detail::process_ending()) return detail::keep_until_exit(std::move(held));
        (*held)[i] = T{};
      }
      held.reset();
    });
  }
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
