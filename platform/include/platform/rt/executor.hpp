// Where coroutine work runs: an executor accepts jobs from any thread and runs them on its own thread.
#pragma once

#include <chrono>
#include <functional>

namespace platform::rt {

using Clock = std::chrono::steady_clock;

class Executor {
 public:
  virtual ~Executor() = default;

  // Queues `job` to run on this executor's thread. Callable from any thread.
  virtual void post(std::function<void()> job) = 0;
  // Queues `job` to run once `delay` has passed on this executor's clock. Callable from any thread.
  virtual void post_after(Clock::duration delay, std::function<void()> job) = 0;
  // This executor's clock; a test executor keeps a fake one.
  virtual Clock::time_point now() const { return Clock::now(); }
  // True when the calling thread is the one that runs this executor's jobs.
  virtual bool is_current_thread() const = 0;
};

// The executor whose job is running on this thread, or null outside any job.
Executor* current_executor() noexcept;

// Marks `ex` as the current executor of this thread for the holder's lifetime.
class CurrentExecutor {
 public:
  explicit CurrentExecutor(Executor* ex) noexcept;
  ~CurrentExecutor();
  CurrentExecutor(const CurrentExecutor&) = delete;
  CurrentExecutor& operator=(const CurrentExecutor&) = delete;

 private:
  Executor* previous_;
};

}  // namespace platform::rt
