/*
 * Keeps coroutine tasks alive, resumes them on executors and cancels them, and provides the
 * queues, loops and worker threads for that. A started task holds a reference to itself and is
 * listed under its executor until complete() lets go of it and calls its waiters. A waker records
 * executor, task and handle at suspension; waking normally posts a job that goes through
 * TaskCtx::resume(), where cancellation and completion are settled. LocalLoop follows the real
 * clock, ManualExecutor one that advance() moves. Both drop their unfinished tasks before they
 * clear their queues.
 */
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/rt/loop.hpp"
#include "platform/rt/pool.hpp"
#include "platform/rt/spawn.hpp"

namespace platform::rt {

namespace {
thread_local Executor* tl_executor = nullptr;
thread_local detail::TaskCtx* tl_task = nullptr;

// Unfinished tasks by executor, so an executor that goes can drop what it still holds.
struct Registry {
  std::mutex mu;
  // The weak pointers keep no task alive; the bare pointer is only a key, so remove() works
  // without locking one.
  std::unordered_map<Executor*, std::unordered_map<detail::TaskCtx*, std::weak_ptr<detail::TaskCtx>>> tasks;

  void add(Executor* ex, const std::shared_ptr<detail::TaskCtx>& t) {
    std::lock_guard lock(mu);
    tasks[ex][t.get()] = t;
  }
  void remove(Executor* ex, detail::TaskCtx* t) {
    std::lock_guard lock(mu);
    auto it = tasks.find(ex);
    if (it == tasks.end()) return;
    it->second.erase(t);
    if (it->second.empty()) tasks.erase(it);
  }
  // Hands out the tasks and forgets the executor, so the caller can drop them without the lock.
  // Each drop ends in remove(), which takes this same lock and then finds nothing.
  std::vector<std::shared_ptr<detail::TaskCtx>> take(Executor* ex) {
    std::lock_guard lock(mu);
    std::vector<std::shared_ptr<detail::TaskCtx>> out;
    auto it = tasks.find(ex);
    if (it == tasks.end()) return out;
    for (auto& [_, w] : it->second)
      if (auto s = w.lock()) out.push_back(std::move(s));
    tasks.erase(it);
    return out;
  }
};
Registry& registry() {
  static Registry* r = new Registry();  // outlives every static executor
  return *r;
}

// Restores the previous values rather than null, as one task can be resumed from inside another.
struct TaskScope {
  Executor* prev_ex;
  detail::TaskCtx* prev_task;
  TaskScope(Executor* ex, detail::TaskCtx* t) : prev_ex(tl_executor), prev_task(tl_task) {
    tl_executor = ex;
    tl_task = t;
  }
  ~TaskScope() {
    tl_executor = prev_ex;
    tl_task = prev_task;
  }
};
}  // namespace

Executor* current_executor() noexcept { return tl_executor; }

CurrentExecutor::CurrentExecutor(Executor* ex) noexcept : previous_(tl_executor) { tl_executor = ex; }
CurrentExecutor::~CurrentExecutor() { tl_executor = previous_; }

bool cancelled() noexcept { return tl_task != nullptr && tl_task->cancel_requested(); }

namespace detail {

TaskCtx* current_task() noexcept { return tl_task; }

TaskCtx::~TaskCtx() = default;

bool TaskCtx::finished() const {
  std::lock_guard lock(mu_);
  return done_;
}

void TaskCtx::start() {
  // This cycle is deliberate: it keeps a suspended task alive when nobody else holds it.
  // complete() breaks it.
  self_ = shared_from_this();
  registry().add(ex_, self_);
  // The job holds the task weakly, so a task dropped before its first turn never starts.
  ex_->post([w = std::weak_ptr<TaskCtx>(self_)] {
    if (auto s = w.lock()) s->resume(s->root());
  });
}

void TaskCtx::resume(std::coroutine_handle<> h) {
  if (!self_ || !h) return;  // finished or dropped
  if (cancel_requested()) {
    drop();
    return;
  }
  // complete() gives up self_, perhaps the last reference, while this function still uses the
  // object.
  auto keep = self_;
  {
    TaskScope scope(ex_, this);
    // While this is set, a drop() from inside the frame only sets the cancel flag, as a running
    // coroutine must not be destroyed. The check after the resume then does the work.
    running_ = true;
    h.resume();
    running_ = false;
  }
  // `h` may belong to a nested coroutine, so the root is asked. Completion goes before
  // cancellation: a task that ended while being cancelled keeps its result.
  if (root().done()) {
    store_result();
    complete(false);
  } else if (cancel_requested()) {
    drop();
  }
}

void TaskCtx::drop() {
  cancel_.store(true, std::memory_order_release);
  if (running_ || !self_) return;  // a running frame is dropped by resume() once it suspends
  auto keep = self_;
  destroy_root();
  complete(true);
}

void TaskCtx::cancel() {
  // Only the first call acts. The frame has to be destroyed on its executor's thread, so other
  // threads post the drop.
  if (cancel_.exchange(true, std::memory_order_acq_rel)) return;
  if (ex_->is_current_thread()) {
    drop();
    return;
  }
  ex_->post([w = weak_from_this()] {
    if (auto s = w.lock()) s->drop();
  });
}

void TaskCtx::complete(bool cancelled) {
  std::vector<std::function<void()>> waiters;
  {
    std::lock_guard lock(mu_);
    done_ = true;
    was_cancelled_ = cancelled;
    waiters.swap(waiters_);
  }
  // From here on self_ is empty, and a late resume() or drop() does nothing. The waiters run
  // outside the lock, since they may call finished() or on_finish(), which take it.
  registry().remove(ex_, this);
  auto keep = std::move(self_);
  for (auto& w : waiters) w();
}

void TaskCtx::on_finish(std::function<void()> wake) {
  {
    // complete() sets done_ and takes the waiters under this lock, so a callback is either stored
    // in time or called at once, never lost.
    std::lock_guard lock(mu_);
    if (!done_) {
      waiters_.push_back(std::move(wake));
      return;
    }
  }
  wake();
}

bool TaskCtx::post_unless_finished(Executor* ex, std::function<void()> job, std::optional<Clock::duration> delay) {
  // The lock is held across the post on purpose. complete() needs it too, so the task can't finish
  // meanwhile, and an executor that finishes its tasks before it goes is still there.
  std::lock_guard lock(mu_);
  if (done_) return false;
  if (delay) ex->post_after(*delay, std::move(job));
  else ex->post(std::move(job));
  return true;
}

void drop_tasks_of(Executor* ex) {
  for (auto& t : registry().take(ex)) t->drop();
}

Waker Waker::current(std::coroutine_handle<> h) {
  Waker w;
  w.ex_ = tl_executor;
  if (tl_task != nullptr) w.ctx_ = tl_task->weak_from_this();
  w.h_ = h;
  return w;
}

namespace {
std::function<void()> resumption(std::weak_ptr<TaskCtx> ctx, std::coroutine_handle<> h, Executor* ex) {
  return [ctx = std::move(ctx), h, ex] {
    if (auto s = ctx.lock()) {
      s->resume(h);
    } else if (ctx.owner_before(std::weak_ptr<TaskCtx>{}) || std::weak_ptr<TaskCtx>{}.owner_before(ctx)) {
      // The task is gone: its frame was destroyed with it.
    } else {
      // A frame driven outside any spawned task.
      CurrentExecutor ce(ex);
      h.resume();
    }
  };
}
}  // namespace

bool Waker::had_task() const {
  // An expired weak pointer and one that was never set both lock to null. Only the latter is equal
  // in ownership to a default one, which tells a vanished task from no task.
  return ctx_.owner_before(std::weak_ptr<TaskCtx>{}) || std::weak_ptr<TaskCtx>{}.owner_before(ctx_);
}

bool Waker::gone() const {
  // A waker made inside a task is void once that task has finished or been dropped; its executor may be gone too.
  if (!had_task()) return false;
  auto s = ctx_.lock();
  return !s || s->finished();
}

void Waker::wake() const {
  if (gone()) return;
  if (ex_ == nullptr) {
    // No executor on the suspending thread: resume where the wake comes from.
    if (auto s = ctx_.lock()) s->resume(h_);
    return;
  }
  // From another thread the task may finish, and its executor go, between the check above and the post.
  if (auto s = ctx_.lock()) {
    s->post_unless_finished(ex_, resumption(ctx_, h_, ex_));
    return;
  }
  // The task may have gone since the first check; only a waker that never had one posts here.
  if (!had_task()) ex_->post(resumption(ctx_, h_, ex_));
}

void Waker::wake_after(Clock::duration delay) const {
  if (gone()) return;
  if (ex_ == nullptr) throw std::logic_error("timer awaited with no executor on this thread");
  if (auto s = ctx_.lock()) {
    s->post_unless_finished(ex_, resumption(ctx_, h_, ex_), delay);
    return;
  }
  if (!had_task()) ex_->post_after(delay, resumption(ctx_, h_, ex_));
}

// ---- job queue ----

void JobQueue::push(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_all();
}

void JobQueue::push_at(Clock::time_point when, std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    timers_.emplace(when, std::move(job));
  }
  cv_.notify_all();
}

size_t JobQueue::release_due(Clock::time_point now) {
  std::lock_guard lock(mu_);
  size_t n = 0;
  // Due timers join the end of the queue in order of time, behind jobs already waiting. A timer
  // set for exactly `now` counts as due.
  while (!timers_.empty() && timers_.begin()->first <= now) {
    jobs_.push_back(std::move(timers_.begin()->second));
    timers_.erase(timers_.begin());
    ++n;
  }
  return n;
}

std::function<void()> JobQueue::pop() {
  std::lock_guard lock(mu_);
  // Callers read an empty function as "nothing to run".
  if (jobs_.empty()) return {};
  auto job = std::move(jobs_.front());
  jobs_.pop_front();
  return job;
}

void JobQueue::wait(Clock::time_point until) {
  std::unique_lock lock(mu_);
  if (!jobs_.empty()) return;
  // Returning at a timer's time doesn't queue its job; the caller has to call release_due() next.
  if (!timers_.empty()) until = std::min(until, timers_.begin()->first);
  cv_.wait_until(lock, until, [&] { return !jobs_.empty(); });
}

std::optional<Clock::time_point> JobQueue::next_timer() const {
  std::lock_guard lock(mu_);
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first;
}

bool JobQueue::empty() const {
  std::lock_guard lock(mu_);
  return jobs_.empty() && timers_.empty();
}

void JobQueue::clear() {
  // Dropping a job may destroy a frame whose destructors post again; repeat until nothing is left.
  for (;;) {
    std::deque<std::function<void()>> jobs;
    std::multimap<Clock::time_point, std::function<void()>> timers;
    {
      std::lock_guard lock(mu_);
      if (jobs_.empty() && timers_.empty()) return;
      // Swapped out so that the jobs are destroyed after the lock is released; a destructor that
      // posts would otherwise lock the mutex twice.
      jobs.swap(jobs_);
      timers.swap(timers_);
    }
  }
}

}  // namespace detail

// ---- local loop ----

LocalLoop::LocalLoop() : owner_(std::this_thread::get_id()) {}

LocalLoop::~LocalLoop() {
  {
    CurrentExecutor ce(this);
    detail::drop_tasks_of(this);
  }
  // Comes second, because frames destroyed above may still have posted jobs.
  q_.clear();
}

void LocalLoop::post(std::function<void()> job) { q_.push(std::move(job)); }

void LocalLoop::post_after(Clock::duration delay, std::function<void()> job) {
  q_.push_at(Clock::now() + delay, std::move(job));
}

bool LocalLoop::is_current_thread() const { return std::this_thread::get_id() == owner_; }

void LocalLoop::stop() {
  stop_.store(true);
  // The wait in the queue ends for a job, not for the flag, so an empty job wakes the loop.
  q_.push([] {});
}

void LocalLoop::run_until(const std::function<bool()>& done) {
  CurrentExecutor ce(this);
  stop_.store(false);
  while (!stop_.load() && !done()) {
    q_.release_due(Clock::now());
    // One job per round, so done() and stop_ are looked at between jobs.
    if (auto job = q_.pop()) {
      job();
      continue;
    }
    q_.wait(Clock::now() + std::chrono::seconds(60));
  }
}

// ---- manual executor ----

ManualExecutor::ManualExecutor()
    : owner_(std::this_thread::get_id()), now_(Clock::time_point{} + std::chrono::hours(1)) {}

ManualExecutor::~ManualExecutor() {
  {
    CurrentExecutor ce(this);
    detail::drop_tasks_of(this);
  }
  q_.clear();
}

void ManualExecutor::post(std::function<void()> job) { q_.push(std::move(job)); }

void ManualExecutor::post_after(Clock::duration delay, std::function<void()> job) {
  q_.push_at(now() + delay, std::move(job));
}

Clock::time_point ManualExecutor::now() const {
  std::lock_guard lock(clock_mu_);
  return now_;
}

bool ManualExecutor::is_current_thread() const { return std::this_thread::get_id() == owner_; }

size_t ManualExecutor::run_pending() {
  CurrentExecutor ce(this);
  size_t n = 0;
  q_.release_due(now());
  // Jobs posted by these jobs run too, so one that keeps posting itself would never let this
  // return.
  while (auto job = q_.pop()) {
    job();
    ++n;
    q_.release_due(now());
  }
  return n;
}

void ManualExecutor::advance(Clock::duration by) {
  const auto target = now() + by;
  run_pending();
  for (;;) {
    // The clock moves from timer to timer so that each job sees its own time. With timers at 10
    // and 30 ms, advance(20 ms) runs the first at 10 and stops at 20. If that job sets another 5
    // ms ahead, it runs at 15.
    auto next = q_.next_timer();
    if (!next || *next > target) break;
    {
      std::lock_guard lock(clock_mu_);
      // A timer that is already overdue must not turn the clock back.
      now_ = std::max(now_, *next);
    }
    run_pending();
  }
  {
    std::lock_guard lock(clock_mu_);
    now_ = target;
  }
  run_pending();
}

bool ManualExecutor::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    run_pending();
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    // Fake timers never come due on their own; wait only for jobs from other threads.
    q_.wait(std::min(deadline, Clock::now() + std::chrono::milliseconds(50)));
  }
}

bool ManualExecutor::has_timers() const { return q_.next_timer().has_value(); }

// ---- task group ----

void TaskGroup::cancel_all() {
  // The list is emptied first, since cancelling can destroy frames whose destructors use this
  // group.
  auto tasks = std::move(tasks_);
  tasks_.clear();
  for (auto& w : tasks)
    if (auto t = w.lock()) t->cancel();
}

size_t TaskGroup::size() const {
  size_t n = 0;
  for (auto& w : tasks_)
    if (auto t = w.lock(); t && !t->finished()) ++n;
  return n;
}

void TaskGroup::prune() {
  std::erase_if(tasks_, [](const std::weak_ptr<detail::TaskCtx>& w) {
    auto t = w.lock();
    return !t || t->finished();
  });
}

// ---- worker pool ----

namespace {
// The pool is a function-local static: it goes only as the process ends.
std::atomic<bool> g_process_ending{false};

// A fixed set of threads that take jobs in the order submitted. Destruction lets the queue run dry
// before it joins them: a thread leaves only when stopping_ is set and no job is left.
class Pool {
 public:
  explicit Pool(size_t n) {
    for (size_t i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
  }
  ~Pool() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    g_process_ending.store(true);
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void submit(std::function<void()> job) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }
  size_t size() const { return threads_.size(); }
  bool wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return idle_cv_.wait_for(lock, limit, [&] { return jobs_.empty() && running_ == 0; });
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        // Counted under the lock that took the job out, so wait_idle() can't see it as neither
        // queued nor running.
        ++running_;
      }
      try {
        job();
      } catch (...) {
        // blocking() captures its function's exceptions; a bare job that throws has nobody to tell.
      }
      job = nullptr;  // what it held goes before the pool counts as idle
      std::lock_guard lock(mu_);
      if (--running_ == 0 && jobs_.empty()) idle_cv_.notify_all();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable idle_cv_;
  std::deque<std::function<void()>> jobs_;
  size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

Pool& pool() {
  // hardware_concurrency() may return 0, which becomes 2; 4 stays 4 and 16 becomes 8.
  static Pool p(std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 8));
  return p;
}
}  // namespace

void submit_blocking(std::function<void()> job) { pool().submit(std::move(job)); }
bool wait_pool_idle(std::chrono::milliseconds limit) { return pool().wait_idle(limit); }

namespace detail {
bool process_ending() { return g_process_ending.load(std::memory_order_relaxed); }
void keep_until_exit(std::shared_ptr<void> held) {
  // Never destroyed, so usable while statics go; what `kept` holds stays reachable, no leak.
  static auto* mu = new std::mutex();
  static auto* kept = new std::vector<std::shared_ptr<void>>();
  std::lock_guard lock(*mu);
  kept->push_back(std::move(held));
}
}  // namespace detail
size_t pool_size() { return pool().size(); }

}  // namespace platform::rt
