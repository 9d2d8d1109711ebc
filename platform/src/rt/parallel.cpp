#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "platform/rt/pool.hpp"

namespace platform::rt {

namespace {

struct Slices {
  size_t count = 0;
  size_t slice = 1;
  const std::function<void(size_t, size_t)>* fn = nullptr;
  std::atomic<size_t> next{0};
  std::mutex mu;
  std::condition_variable cv;
  size_t running = 0;   // helpers inside a slice
  bool closed = false;  // once set, late helpers take nothing (fn may be gone)
  std::exception_ptr error;

  // Takes and runs slices until none is left.
  void drain() {
    for (;;) {
      size_t begin = next.fetch_add(slice);
      if (begin >= count) return;
      try {
        (*fn)(begin, std::min(count, begin + slice));
      } catch (...) {
        std::lock_guard lock(mu);
        if (!error) error = std::current_exception();
        next = count;
      }
    }
  }
};

}  // namespace

void parallel_for(size_t count, const std::function<void(size_t, size_t)>& fn) {
  if (count == 0) return;
  size_t helpers = std::min(pool_size(), count - 1);
  if (helpers == 0) {
    fn(0, count);
    return;
  }
  auto st = std::make_shared<Slices>();
  st->count = count;
  // Several slices per thread even out slow files; slices stay large enough to be worth a hand-off.
  st->slice = std::max<size_t>(1, count / ((helpers + 1) * 4));
  st->fn = &fn;
  for (size_t i = 0; i < helpers; ++i)
    submit_blocking([st] {
      {
        std::lock_guard lock(st->mu);
        if (st->closed) return;
        ++st->running;
      }
      st->drain();
      std::lock_guard lock(st->mu);
      if (--st->running == 0) st->cv.notify_all();
    });
  st->drain();
  std::unique_lock lock(st->mu);
  st->closed = true;
  st->cv.wait(lock, [&] { return st->running == 0; });
  if (st->error) std::rethrow_exception(st->error);
}

}  // namespace platform::rt
