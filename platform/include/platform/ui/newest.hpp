// Work on the pool for the newest of a component's requests: one job runs at a time, a request asked for while
// it runs replaces the one waiting, and the result of a job asked over meanwhile is dropped. UI thread only.
//
//   auto builds = s.cell_with([out] {
//     return ui::NewestJob<Request, Built>::make([](Request r) { return build(r); },
//                                                [out](Built b) { out.set(std::move(b)); });
//   }).peek();
//   s.effect([builds, spawner = s.spawner(), text] { builds->ask(spawner, Request{text.get()}); });
#pragma once

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/rt/pool.hpp"
#include "platform/rt/timer.hpp"
#include "platform/ui/component.hpp"

namespace platform::ui {

template <class Request, class Result>
class NewestJob : public std::enable_shared_from_this<NewestJob<Request, Result>> {
 public:
  using Work = std::function<Result(Request)>;  // on a pool worker: it is handed what it needs, no cells
  using Done = std::function<void(Result)>;     // on the UI thread, with the newest request's result only
  // How long the asking must pause before a request is taken up (zero: at once). Asked once for each request
  // about to be taken up.
  using Pause = std::function<std::chrono::milliseconds(const Request&)>;

  static std::shared_ptr<NewestJob> make(Work work, Done done, Pause pause = {}) {
    return std::shared_ptr<NewestJob>(new NewestJob(std::move(work), std::move(done), std::move(pause)));
  }

  // Asks for `r`: it is taken up once the job running now is done, unless another is asked for first. The jobs
  // run as tasks of the instance behind `spawner`, and end with it.
  void ask(const Spawner& spawner, Request r) {
    ++asked_;
    next_ = std::move(r);
    if (running_) return;
    running_ = true;
    spawner.spawn([self = this->shared_from_this()] { return run(self); });
  }
  // Forgets the request waiting and the result of the job running now.
  void drop() {
    ++asked_;
    next_.reset();
  }

 private:
  NewestJob(Work work, Done done, Pause pause)
      : work_(std::move(work)), done_(std::move(done)), pause_(std::move(pause)) {}

  static rt::Task<> run(std::shared_ptr<NewestJob> self) {
    while (self->next_) {
      const std::chrono::milliseconds pause = self->pause_ ? self->pause_(*self->next_) : std::chrono::milliseconds{};
      if (pause.count() > 0) {
        for (std::uint64_t seen = 0; seen != self->asked_ && self->next_;) {
          seen = self->asked_;
          co_await rt::sleep(pause);
        }
        if (!self->next_) break;
      }
      const std::uint64_t n = self->asked_;
      // Named, not a temporary in the co_await: g++ 12 frees such temporaries twice.
      auto job = [work = self->work_, r = std::move(*self->next_)]() mutable { return work(std::move(r)); };
      self->next_.reset();
      auto working = rt::blocking(std::move(job));
      std::optional<Result> out;
      try {
        out.emplace(co_await working);
      } catch (const std::exception& e) {
        g_warning("a job on the pool failed: %s", e.what());
      } catch (...) {
        g_warning("a job on the pool failed");
      }
      if (out && n == self->asked_) self->done_(std::move(*out));
    }
    self->running_ = false;
  }

  Work work_;
  Done done_;
  Pause pause_;
  std::uint64_t asked_ = 0;
  bool running_ = false;
  std::optional<Request> next_;
};

}  // namespace platform::ui
