// Running tasks on an executor: spawn, join, cancel.
//
//   auto h = platform::rt::spawn(ex, fetch());   // starts on ex's next turn
//   h.cancel();                                  // the task is dropped at its next suspension point
//   int n = co_await std::move(h);               // or: join; throws Cancelled if it was dropped
//
// A dropped task is never resumed again: its frame is destroyed on its executor's thread, so code after the
// suspension point never runs against state that has gone. Dropping a JoinHandle detaches the task.
#pragma once

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/rt/executor.hpp"
#include "platform/rt/task.hpp"

namespace platform::rt {

// Thrown where a task that was cancelled is joined.
struct Cancelled : std::runtime_error {
  Cancelled() : std::runtime_error("task cancelled") {}
};

namespace detail {

// One spawned task: its root frame and the state the runtime keeps for it.
class TaskCtx : public std::enable_shared_from_this<TaskCtx> {
 public:
  explicit TaskCtx(Executor* ex) : ex_(ex) {}
  virtual ~TaskCtx();
  TaskCtx(const TaskCtx&) = delete;
  TaskCtx& operator=(const TaskCtx&) = delete;

  Executor* executor() const noexcept { return ex_; }
  bool cancel_requested() const noexcept { return cancel_.load(std::memory_order_acquire); }
  bool finished() const;

  // Executor thread only: runs `h` (a frame of this task) until it suspends again.
  void resume(std::coroutine_handle<> h);
  // Any thread. On the executor's thread and while the task is suspended, the frame is destroyed at once.
  void cancel();
  // Schedules the first resumption. Keeps the task alive until it finishes or is dropped.
  void start();

  // Destroys the frame now if it is not running; otherwise as soon as it suspends. Executor thread only.
  void drop();
  // Any thread: calls `wake` once the task has finished (at once when it already has).
  void on_finish(std::function<void()> wake);
  // Any thread: posts `job` to `ex` (after `delay`, when given) unless the task has finished. An executor
  // finishes its tasks before it goes, so it is still there for the post.
  bool post_unless_finished(Executor* ex, std::function<void()> job, std::optional<Clock::duration> delay = {});

 protected:
  virtual std::coroutine_handle<> root() const noexcept = 0;
  // Moves the finished root's result into the task's own storage and destroys the frame.
  virtual void store_result() = 0;
  // Destroys the root frame without a result.
  virtual void destroy_root() noexcept = 0;

  mutable std::mutex mu_;
  bool done_ = false;           // guarded by mu_
  bool was_cancelled_ = false;  // guarded by mu_

 private:
  void complete(bool cancelled);

  Executor* ex_;
  std::atomic<bool> cancel_{false};
  bool running_ = false;
  std::shared_ptr<TaskCtx> self_;
  std::vector<std::function<void()>> waiters_;  // guarded by mu_
};

// Drops every unfinished task started on `ex` (on the calling thread): executors call it as they go.
void drop_tasks_of(Executor* ex);

// The task whose frame is running on this thread, or null.
TaskCtx* current_task() noexcept;

// Resumes a suspended frame later, on the executor and within the task it was suspended in. Holding a waker does
// not keep the task alive; a waker of a dropped task does nothing.
class Waker {
 public:
  Waker() = default;
  // Captures the current task and executor of this thread for frame `h`.
  static Waker current(std::coroutine_handle<> h);

  // Posts the resumption to the task's executor. Callable from any thread, at most once.
  void wake() const;
  // Same, after `delay` on the executor's clock.
  void wake_after(Clock::duration delay) const;
  Executor* executor() const noexcept { return ex_; }

 private:
  bool had_task() const;
  bool gone() const;
  Executor* ex_ = nullptr;
  std::weak_ptr<TaskCtx> ctx_;
  std::coroutine_handle<> h_;
};

template <class T>
class TaskState final : public TaskCtx {
 public:
  TaskState(Executor* ex, Task<T> task) : TaskCtx(ex), task_(std::move(task)) {}
  ~TaskState() override { destroy_root(); }

  // Once finished: the result, or the task's exception, or Cancelled.
  T take() {
    std::lock_guard lock(mu_);
    if (was_cancelled_) throw Cancelled();
    if (error_) std::rethrow_exception(error_);
    if constexpr (!std::is_void_v<T>) return std::move(*value_);
  }

 protected:
  std::coroutine_handle<> root() const noexcept override { return task_.handle(); }
  void store_result() override {
    std::lock_guard lock(mu_);
    try {
      if constexpr (std::is_void_v<T>) {
        task_.take_result();
      } else {
        value_.emplace(task_.take_result());
      }
    } catch (...) {
      error_ = std::current_exception();
    }
    task_ = Task<T>();
  }
  void destroy_root() noexcept override { task_ = Task<T>(); }

 private:
  Task<T> task_;
  std::exception_ptr error_;
  std::conditional_t<std::is_void_v<T>, char, std::optional<T>> value_{};
};

}  // namespace detail

template <class T = void>
class JoinHandle {
 public:
  JoinHandle() = default;
  explicit JoinHandle(std::shared_ptr<detail::TaskState<T>> s) : s_(std::move(s)) {}

  bool valid() const noexcept { return static_cast<bool>(s_); }
  // True once the task has finished, failed or been dropped.
  bool done() const { return s_ && s_->finished(); }
  // Asks the task to stop; it is dropped at its next suspension point. Any thread.
  void cancel() const {
    if (s_) s_->cancel();
  }
  // The result of a finished task (rethrows its exception, or Cancelled). Only once, only when done().
  T take() { return s_->take(); }

  std::shared_ptr<detail::TaskCtx> context() const { return s_; }

  // co_await std::move(handle): waits for the task from another task, possibly on another executor.
  auto operator co_await() && {
    struct Awaiter {
      std::shared_ptr<detail::TaskState<T>> s;
      bool await_ready() const { return s->finished(); }
      void await_suspend(std::coroutine_handle<> h) {
        s->on_finish([w = detail::Waker::current(h)] { w.wake(); });
      }
      T await_resume() { return s->take(); }
    };
    return Awaiter{std::move(s_)};
  }

 private:
  std::shared_ptr<detail::TaskState<T>> s_;
};

// Starts `task` on `ex`; the first step runs on the executor's next turn, never inside this call.
template <class T>
JoinHandle<T> spawn(Executor& ex, Task<T> task) {
  auto s = std::make_shared<detail::TaskState<T>>(&ex, std::move(task));
  s->start();
  return JoinHandle<T>(std::move(s));
}

// Starts `task` on the current thread's executor (there must be one).
template <class T>
JoinHandle<T> spawn(Task<T> task) {
  Executor* ex = current_executor();
  if (ex == nullptr) throw std::logic_error("spawn: no executor on this thread");
  return spawn(*ex, std::move(task));
}

// True when the task running on this thread has been asked to stop: lets long loops end early.
bool cancelled() noexcept;

// Cancels every task it holds when it goes: the owner's tasks never outlive the owner.
class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  ~TaskGroup() { cancel_all(); }

  template <class T>
  void add(const JoinHandle<T>& h) {
    prune();
    if (h.valid()) tasks_.push_back(h.context());
  }
  template <class T>
  JoinHandle<T> spawn(Executor& ex, Task<T> task) {
    auto h = rt::spawn(ex, std::move(task));
    add(h);
    return h;
  }
  void cancel_all();
  // Tasks still running.
  size_t size() const;

 private:
  void prune();
  std::vector<std::weak_ptr<detail::TaskCtx>> tasks_;
};

}  // namespace platform::rt
