// The UI executor: jobs posted from any thread run on the thread that runs the GLib main context (the GTK
// thread in the window).
#pragma once

#include <glib.h>

#include <thread>

#include "platform/rt/executor.hpp"

namespace platform::rt {

class MainContextExecutor final : public Executor {
 public:
  // `ctx` null: the default main context. The creating thread is the one that runs it.
  explicit MainContextExecutor(GMainContext* ctx = nullptr);
  ~MainContextExecutor() override;
  MainContextExecutor(const MainContextExecutor&) = delete;
  MainContextExecutor& operator=(const MainContextExecutor&) = delete;

  void post(std::function<void()> job) override;
  void post_after(Clock::duration delay, std::function<void()> job) override;
  bool is_current_thread() const override;
  GMainContext* context() const { return ctx_; }

  // Iterates the context until `done()` holds or `timeout` passes (tests and waits outside a main loop).
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

 private:
  GMainContext* ctx_;
  std::thread::id owner_;
};

}  // namespace platform::rt
