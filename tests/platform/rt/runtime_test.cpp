/*
 * Exercises the coroutine runtime: tasks and how they pass on results and errors, work handed to
 * pool workers, and spawned tasks with their handles, timers and cancellation. block_on() drives a
 * task from the calling thread, while spawned tasks mostly sit on a ManualExecutor, which moves on
 * when the test calls run_pending(), advance() or run_until(). With its fake clock, a 10 s sleep
 * costs no real time. Tests that involve pool workers depend on real threads, so they wait with
 * generous limits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/rt/gate.hpp"
#include "platform/rt/rt.hpp"
#include "platform/rt/signal.hpp"

namespace platform::rt {
namespace {

using namespace std::chrono_literals;

Task<int> leaf(int n) { co_return n * 2; }
Task<int> middle(int n) { co_return (co_await leaf(n)) + 1; }
// The co_return is never reached, but it makes this a coroutine, so the exception is held for
// whoever awaits it instead of leaving the call itself.
Task<> fails() {
  throw std::runtime_error("boom");
  co_return;
}
Task<std::string> catches() {
  try {
    co_await fails();
  } catch (const std::exception& e) {
    co_return std::string("caught ") + e.what();
  }
  co_return "not thrown";
}

TEST(Task, NestedAwaitsAndExceptionsReachTheAwaiter) {
  // leaf(20) gives 40 and middle adds 1.
  EXPECT_EQ(block_on(middle(20)), 41);
  EXPECT_EQ(block_on(catches()), "caught boom");
  EXPECT_THROW(block_on(fails()), std::runtime_error);
}

TEST(Task, LazyUntilAwaited) {
  bool ran = false;
  // The captures live in the lambda object and not in the coroutine, so make has to outlive the
  // tasks it returns.
  auto make = [&]() -> Task<> {
    ran = true;
    co_return;
  };
  {
    auto t = make();
    EXPECT_FALSE(ran);
  }
  EXPECT_FALSE(ran);  // destroyed without running
  block_on(make());
  EXPECT_TRUE(ran);
}

TEST(Blocking, RunsOnAWorkerAndResumesOnTheAwaitingThread) {
  auto here = std::this_thread::get_id();
  auto t = [&]() -> Task<std::pair<bool, bool>> {
    auto worker = co_await blocking([] { return std::this_thread::get_id(); });
    // The second id is taken after the await, so it shows which thread the coroutine resumed on.
    co_return std::pair{worker != here, std::this_thread::get_id() == here};
  };
  auto [on_worker, back_home] = block_on(t());
  EXPECT_TRUE(on_worker);
  EXPECT_TRUE(back_home);

  // The exception starts on a worker and must come out of the co_await on the awaiting side.
  auto throws = []() -> Task<> { co_await blocking([] { throw std::runtime_error("disk"); }); };
  EXPECT_THROW(block_on(throws()), std::runtime_error);
}

TEST(Blocking, ManyAwaitsInParallelAllComeBack) {
  auto t = []() -> Task<int> {
    std::vector<JoinHandle<int>> hs;
    // This lambda object is gone before its task ends, so i is passed as a parameter, which the
    // coroutine copies into its own frame; a capture would dangle.
    for (int i = 0; i < 32; ++i)
      hs.push_back(spawn([](int i) -> Task<int> { co_return co_await blocking([i] { return i; }); }(i)));
    int sum = 0;
    // Awaiting starts only after all 32 are spawned. The sum of 0 to 31 is 496.
    for (auto& h : hs) sum += co_await std::move(h);
    co_return sum;
  };
  EXPECT_EQ(block_on(t()), 31 * 32 / 2);
}

// Kept as a local in a coroutine, it shows when the coroutine's frame is destroyed, even if the
// body never ran to its end.
struct Flag {
  bool* destroyed;
  ~Flag() { *destroyed = true; }
};

TEST(ParallelFor, EverySliceOnceAndErrorsComeBack) {
  for (size_t count : {0u, 1u, 2u, 7u, 10000u}) {
    // Slices may run on different threads, so the counters are atomic. An index visited twice or
    // left out then shows as a count other than 1.
    std::vector<std::atomic<int>> seen(count);
    parallel_for(count, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) ++seen[i];
    });
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i].load(), 1) << i << " of " << count;
  }
  EXPECT_THROW(parallel_for(100,
                            [](size_t begin, size_t) {
                              // Some slice has to begin at 0, so exactly one throws, however the
                              // range is divided.
                              if (begin == 0) throw std::runtime_error("bad slice");
                            }),
               std::runtime_error);
}

// Released values and every released element are destroyed, off the calling thread.
TEST(ReleaseOnPool, DestroysEveryElementAndTheValue) {
  for (size_t count : {0u, 1u, 255u, 256u, 5000u}) {
    std::vector<std::shared_ptr<int>> items;
    std::vector<std::weak_ptr<int>> watch;
    for (size_t i = 0; i < count; ++i) {
      items.push_back(std::make_shared<int>(static_cast<int>(i)));
      // Weak pointers watch the elements without keeping them alive.
      watch.push_back(items.back());
    }
    auto whole = std::make_shared<int>(-1);
    std::weak_ptr<int> whole_watch = whole;
    release_items_on_pool(std::move(items));
    release_on_pool(std::move(whole));
    auto all_gone = [&] {
      if (!whole_watch.expired()) return false;
      for (const auto& w : watch)
        if (!w.expired()) return false;
      return true;
    };
    // Destruction happens on another thread, so this polls for up to about 5 s.
    for (int i = 0; i < 500 && !all_gone(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(all_gone()) << count;
  }
}

// Called from every pool worker at once (here: nested), it still finishes: callers take
// slices themselves instead of waiting for queued jobs.
// Idle means nothing queued or running, and what a job held already freed.
TEST(WaitPoolIdle, WaitsForRunningAndQueuedJobs) {
  std::promise<void> release;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  // A shared_future can be copied, which lets the job's lambda hold its own.
  std::shared_future<void> gate = release.get_future().share();
  // Keeps a worker busy until release is set, so the pool cannot be idle before that.
  submit_blocking([gate] { gate.wait(); });
  // The job becomes the only owner of the value, so watch expires once the job's lambda is
  // destroyed, not merely run.
  submit_blocking([held = std::move(held)] {});
  EXPECT_FALSE(wait_pool_idle(std::chrono::milliseconds(0)));
  release.set_value();
  ASSERT_TRUE(wait_pool_idle(std::chrono::seconds(60)));
  EXPECT_TRUE(watch.expired());
}

TEST(ParallelFor, NestedOnBusyWorkersFinishes) {
  std::atomic<size_t> total{0};
  // There are four outer items per worker, each starting an inner loop that adds 50. With 4
  // workers that makes 16 * 50 = 800.
  parallel_for(pool_size() * 4, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) parallel_for(50, [&](size_t b, size_t e) { total += e - b; });
  });
  EXPECT_EQ(total.load(), pool_size() * 4 * 50);
}

TEST(Spawn, CancelDropsTheTaskAtItsSuspensionPoint) {
  ManualExecutor ex;
  bool after_sleep = false, destroyed = false;
  auto h = spawn(ex, [](bool* after, bool* destroyed) -> Task<int> {
    Flag f{destroyed};
    co_await sleep(10s);
    *after = true;
    co_return 1;
  }(&after_sleep, &destroyed));
  ex.run_pending();
  EXPECT_FALSE(h.done());
  h.cancel();
  EXPECT_TRUE(destroyed);  // dropped at once on the executor's own thread
  EXPECT_TRUE(h.done());
  // Moves past the sleep's due time: the timer of a dropped task must not resume it.
  ex.advance(20s);
  EXPECT_FALSE(after_sleep);
  EXPECT_THROW(h.take(), Cancelled);
}

// A stream's reader waits again after each value; a notify with nobody waiting is not kept.
TEST(Signal, ReArmsForEveryValue) {
  ManualExecutor ex;
  Signal signal;
  std::vector<int> queue;
  bool ended = false;
  signal.notify();
  auto reader = spawn(ex, [](Signal* s, std::vector<int>* q, bool* end) -> Task<std::vector<int>> {
    std::vector<int> got;
    // The signal carries no value, so the reader looks at the queue and the end flag again after
    // each wake. Values still queued are handed out before the end counts.
    while (true) {
      while (q->empty() && !*end) co_await s->wait();
      if (q->empty()) co_return got;
      got.push_back(q->front());
      q->erase(q->begin());
    }
  }(&signal, &queue, &ended));
  ex.run_pending();
  EXPECT_FALSE(reader.done());
  for (int v : {1, 2}) {
    queue.push_back(v);
    signal.notify();
    // Lets the reader take the value and wait again before the next notify, which would otherwise
    // find nobody waiting.
    ex.run_pending();
  }
  EXPECT_FALSE(reader.done());
  ended = true;
  signal.notify();
  ex.run_pending();
  ASSERT_TRUE(reader.done());
  EXPECT_EQ(reader.take(), (std::vector<int>{1, 2}));
}

// Every task waiting at a gate goes on when it opens, one cancelled meanwhile stays gone, and later waits pass.
TEST(Gate, LetsEveryWaiterGoOnceAndStaysOpen) {
  ManualExecutor ex;
  Gate gate;
  auto waiter = [](Gate* g) -> Task<int> {
    co_await g->wait();
    co_return 1;
  };
  auto first = spawn(ex, waiter(&gate));
  auto second = spawn(ex, waiter(&gate));
  auto cancelled = spawn(ex, waiter(&gate));
  ex.run_pending();
  EXPECT_FALSE(first.done() || second.done() || cancelled.done());
  cancelled.cancel();
  ex.run_pending();
  gate.open();
  // A second open must not resume the waiters again.
  gate.open();
  ex.run_pending();
  ASSERT_TRUE(first.done() && second.done());
  EXPECT_EQ(first.take() + second.take(), 2);
  EXPECT_THROW(cancelled.take(), Cancelled);
  auto later = spawn(ex, waiter(&gate));
  ex.run_pending();
  EXPECT_TRUE(gate.is_open() && later.done());
}

TEST(Spawn, CancelFromAnotherThreadTakesEffectOnTheExecutor) {
  ManualExecutor ex;
  bool after_sleep = false;
  auto h = spawn(ex, [](bool* after) -> Task<> {
    co_await sleep(10s);
    *after = true;
  }(&after_sleep));
  ex.run_pending();
  // The join makes sure that the cancel has been requested before the clock moves.
  std::thread([&] { h.cancel(); }).join();
  ex.advance(20s);
  EXPECT_TRUE(h.done());
  EXPECT_FALSE(after_sleep);
}

TEST(Spawn, JoinWaitsForTheResult) {
  ManualExecutor ex;
  auto producer = spawn(ex, []() -> Task<int> {
    co_await sleep(5s);
    co_return 7;
  }());
  // The handle is copied into the consumer, which waits for the producer's 7 and adds 1.
  auto consumer = spawn(ex, [](JoinHandle<int> p) -> Task<int> { co_return co_await std::move(p) + 1; }(producer));
  // One second short of the producer's sleep; the next advance reaches exactly 5 s, which is
  // enough to fire it.
  ex.advance(4s);
  EXPECT_FALSE(consumer.done());
  ex.advance(1s);
  ASSERT_TRUE(consumer.done());
  EXPECT_EQ(consumer.take(), 8);
}

TEST(Spawn, TaskGroupDropsItsTasksWhenItGoes) {
  ManualExecutor ex;
  int ticks = 0;
  {
    TaskGroup g;
    g.spawn(ex, [](int* ticks) -> Task<> {
      // The first tick comes after one full second, so 3 s give three ticks. The loop has no end
      // of its own: only the group can stop it.
      auto tick = every(1s);
      for (;;) {
        co_await tick.next();
        ++*ticks;
      }
    }(&ticks));
    ex.advance(3s);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(g.size(), 1u);
  }
  ex.advance(10s);
  EXPECT_EQ(ticks, 3);
}

TEST(Spawn, ExecutorThatGoesDropsUnfinishedTasks) {
  bool destroyed = false;
  {
    ManualExecutor ex;
    auto h = spawn(ex, [](bool* d) -> Task<> {
      Flag f{d};
      co_await sleep(1h);
    }(&destroyed));
    ex.run_pending();
  }
  EXPECT_TRUE(destroyed);
}

TEST(Timers, FireAtTheirDueTimeOnTheFakeClock) {
  ManualExecutor ex;
  std::vector<std::string> log;
  auto mk = [&](std::string name, Clock::duration d) -> Task<> {
    co_await sleep(d);
    // The fake clock starts one hour after the Clock's zero point; taking that off leaves the
    // seconds since the start.
    log.push_back(name + "@" + std::to_string((ex.now() - Clock::time_point{} - 1h) / 1s));
  };
  auto a = spawn(ex, mk("a", 3s));
  auto b = spawn(ex, mk("b", 1s));
  auto c = spawn(ex, mk("c", 0s));
  ex.run_pending();
  EXPECT_EQ(log, (std::vector<std::string>{"c@0"}));
  // A single advance still stops at each due time: b sees the clock at 1 s and a at 3 s, not both
  // at 5 s.
  ex.advance(5s);
  EXPECT_EQ(log, (std::vector<std::string>{"c@0", "b@1", "a@3"}));
}

TEST(Timers, RealClockSleepUnderBlockOn) {
  auto t = []() -> Task<bool> {
    auto start = Clock::now();
    co_await sleep(20ms);
    co_return Clock::now() - start >= 20ms;
  };
  EXPECT_TRUE(block_on(t()));
}

// Workers that finish while the executor goes must not post into it: their wakes race the executor's end.
TEST(ManualExecutor, GoingWhilePoolJobsFinishIsSafe) {
  for (int round = 0; round < 400; ++round) {
    // Declared outside the executor's scope because jobs still running write to it after the
    // executor has gone.
    std::atomic<int> started{0};
    {
      ManualExecutor ex;
      for (int i = 0; i < 8; ++i)
        spawn(ex, [](std::atomic<int>* started, int spins) -> Task<> {
          co_await blocking([started, spins] {
            started->fetch_add(1);
            std::atomic<int> n{0};
            while (n.fetch_add(1, std::memory_order_relaxed) < spins) {
            }
          });
        }(&started, (round * 37 + i * 101) % 4000));
      // Leaves the scope once any job has started, while others may still be queued or running.
      ex.run_until([&] { return started.load() > 0; });
    }
    // The jobs outlive the executor, not `started`.
    ASSERT_TRUE(wait_pool_idle(std::chrono::seconds(60)));
  }
}

TEST(ManualExecutor, RunUntilTakesPoolResults) {
  ManualExecutor ex;
  auto h = spawn(ex, []() -> Task<int> { co_return co_await blocking([] { return 5; }); }());
  // The result arrives from a worker at an unknown moment, so the test waits for a condition
  // instead of running what is pending once.
  ASSERT_TRUE(ex.run_until([&] { return h.done(); }));
  EXPECT_EQ(h.take(), 5);
}

}  // namespace
}  // namespace platform::rt
