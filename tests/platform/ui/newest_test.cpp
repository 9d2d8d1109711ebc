/*
 * Runs jobs through a real component while the test decides when each may finish. A write to the
 * wanted cell reruns the effect in Asker, which asks the job or drops it; the job calls
 * Gate::work, which blocks until let_through, and its result is appended to the shown cell. The
 * cells and the gate are shared by test and component, so a test must use started to know a job is
 * really blocked before it asks over it.
 */
#include "platform/ui/newest.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/ui/headless.hpp"

namespace platform::ui {
namespace {

using namespace std::chrono_literals;

// The pool side of the jobs: what each was asked, how many ran at once, and a gate holding them until opened.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int running = 0, most = 0;
  std::vector<int> started;

  // The request is recorded before the wait, so seen also lists jobs still held at the gate. The
  // count drops before the throw, so a failed job doesn't leave running too high.
  int work(int r) {
    std::unique_lock lock(m);
    started.push_back(r);
    most = std::max(most, ++running);
    cv.wait(lock, [&] { return open; });
    --running;
    if (r < 0) throw std::runtime_error("no such request");
    return r * 10;
  }
  // Nothing closes the gate again, so jobs started later pass straight through.
  void let_through() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
  std::vector<int> seen() {
    std::lock_guard lock(m);
    return started;
  }
};

struct AskerProps {
  Cell<int> wanted;  // 0: nothing wanted any more
  Cell<std::vector<int>> shown;
  std::shared_ptr<Gate> gate;
  std::chrono::milliseconds pause;
  bool operator==(const AskerProps&) const = default;
};
Element Asker(Scope& s, const AskerProps& p) {
  auto job = s.cell_with([&p] {
                using Job = NewestJob<int, int>;
                Job::Pause pause;
                if (p.pause.count() > 0) pause = [d = p.pause](const int&) { return d; };
                return Job::make([gate = p.gate](int r) { return gate->work(r); },
                                 [shown = p.shown](int r) { shown.update([r](auto& v) { v.push_back(r); }); },
                                 std::move(pause));
              }).peek();
  // The read of wanted inside the effect is what makes each new value reach the job; 0 goes to
  // drop instead of ask.
  s.effect([job, wanted = p.wanted, spawner = s.spawner()] {
    if (const int r = wanted.get()) job->ask(spawner, r);
    else job->drop();
  });
  return span({}, "x");
}

struct Asking {
  explicit Asking(std::chrono::milliseconds pause = {}) { h.mount(Asker, AskerProps{wanted, shown, gate, pause}); }
  // A job may still be blocked when an assertion ends the test early; opening the gate lets it
  // finish. Afterwards h, declared last, is destroyed before the cells and the gate.
  ~Asking() { gate->let_through(); }
  void want(int r) {
    wanted.set(r);
    h.settle();
  }
  bool started(size_t n) {
    return h.run_until([&] { return gate->seen().size() == n; });
  }
  Cell<int> wanted{1};
  Cell<std::vector<int>> shown;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  Headless h;
};

TEST(NewestJob, RunsOneJobAtATimeAndShowsOnlyTheNewestResult) {
  Asking a;
  ASSERT_TRUE(a.started(1));
  a.want(2);
  a.want(3);  // replaces 2, which never runs
  a.gate->let_through();
  ASSERT_TRUE(a.h.run_until([&] { return !a.shown.peek().empty(); }));
  EXPECT_EQ(a.shown.peek(), std::vector<int>{30});  // 1's result was asked over while it ran
  EXPECT_EQ(a.gate->seen(), (std::vector<int>{1, 3}));
  EXPECT_EQ(a.gate->most, 1);

  a.want(4);  // asked once the last job is done: a new one starts
  ASSERT_TRUE(a.h.run_until([&] { return a.shown.peek().size() == 2; }));
  EXPECT_EQ(a.shown.peek(), (std::vector<int>{30, 40}));
}

TEST(NewestJob, DropForgetsTheWaitingRequestAndTheRunningResult) {
  Asking a;
  ASSERT_TRUE(a.started(1));
  a.want(2);
  a.want(0);
  a.gate->let_through();
  a.want(5);
  ASSERT_TRUE(a.h.run_until([&] { return !a.shown.peek().empty(); }));
  EXPECT_EQ(a.shown.peek(), std::vector<int>{50});
  EXPECT_EQ(a.gate->seen(), (std::vector<int>{1, 5}));
}

TEST(NewestJob, AFailedJobLeavesTheNextOneToRun) {
  Asking a;
  a.gate->let_through();
  ASSERT_TRUE(a.h.run_until([&] { return !a.shown.peek().empty(); }));
  // A negative request makes Gate::work throw, so seen grows to 2 while shown keeps only 10.
  a.want(-1);
  ASSERT_TRUE(a.h.run_until([&] { return a.gate->seen().size() == 2; }));
  a.want(6);
  ASSERT_TRUE(a.h.run_until([&] { return a.shown.peek().size() == 2; }));
  EXPECT_EQ(a.shown.peek(), (std::vector<int>{10, 60}));
}

TEST(NewestJob, WaitsForAPauseInTheAskingBeforeItStarts) {
  Asking a(300ms);
  a.gate->let_through();
  a.h.advance(200ms);
  a.want(2);
  // 400ms have passed since the first request but only 200ms since 2, less than the pause of
  // 300ms. The next 400ms complete it.
  a.h.advance(200ms);  // 2 came within the pause: the wait starts again
  EXPECT_TRUE(a.gate->seen().empty());
  a.h.advance(400ms);
  ASSERT_TRUE(a.h.run_until([&] { return !a.shown.peek().empty(); }));
  EXPECT_EQ(a.shown.peek(), std::vector<int>{20});
  EXPECT_EQ(a.gate->seen(), std::vector<int>{2});
}

}  // namespace
}  // namespace platform::ui
