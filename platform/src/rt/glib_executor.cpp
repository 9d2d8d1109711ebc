/*
 * Runs jobs on a GLib main context by wrapping each in a source that fires once. The thread that
 * iterates the context runs the job with this executor as the current one, and GLib frees the job
 * when its source is destroyed, whether it ran or not.
 */
#include "platform/rt/glib_executor.hpp"

#include <memory>

#include "platform/rt/spawn.hpp"

namespace platform::rt {

namespace {
struct Job {
  MainContextExecutor* ex;
  std::function<void()> fn;
};

gboolean run_job(gpointer data) {
  auto* job = static_cast<Job*>(data);
  // An exception must not unwind through GLib's C frames, so it ends here.
  try {
    CurrentExecutor ce(job->ex);
    job->fn();
  } catch (...) {
    g_warning("a job on the UI executor threw");
  }
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) { delete static_cast<Job*>(data); }

void attach(GSource* src, MainContextExecutor* ex, std::function<void()> fn, GMainContext* ctx) {
  g_source_set_callback(src, run_job, new Job{ex, std::move(fn)}, free_job);
  g_source_attach(src, ctx);
  // The context holds its own reference once the source is attached.
  g_source_unref(src);
}
}  // namespace

MainContextExecutor::MainContextExecutor(GMainContext* ctx)
    : ctx_(ctx ? g_main_context_ref(ctx) : g_main_context_ref(g_main_context_default())),
      owner_(std::this_thread::get_id()) {}

MainContextExecutor::~MainContextExecutor() {
  {
    // Destructors in the dropped frames still see this executor as the current one.
    CurrentExecutor ce(this);
    detail::drop_tasks_of(this);
  }
  g_main_context_unref(ctx_);
}

void MainContextExecutor::post(std::function<void()> job) {
  GSource* src = g_idle_source_new();
  // Idle sources start at a lower priority than timeouts and would wait behind them.
  g_source_set_priority(src, G_PRIORITY_DEFAULT);
  attach(src, this, std::move(job), ctx_);
}

void MainContextExecutor::post_after(Clock::duration delay, std::function<void()> job) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
  if (ms <= 0) return post(std::move(job));
  attach(g_timeout_source_new(static_cast<guint>(ms)), this, std::move(job), ctx_);
}

bool MainContextExecutor::is_current_thread() const { return std::this_thread::get_id() == owner_; }

bool MainContextExecutor::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  bool timed_out = false;
  // This source wakes the blocking iteration below, which could otherwise sleep past the deadline.
  // It points at a local variable, so it must be destroyed before the return.
  GSource* t = g_timeout_source_new(static_cast<guint>(timeout.count()));
  g_source_set_callback(
      t,
      [](gpointer p) -> gboolean {
        *static_cast<bool*>(p) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out, nullptr);
  g_source_attach(t, ctx_);
  while (!done() && !timed_out && Clock::now() < deadline) g_main_context_iteration(ctx_, TRUE);
  g_source_destroy(t);
  g_source_unref(t);
  return done();
}

}  // namespace platform::rt
