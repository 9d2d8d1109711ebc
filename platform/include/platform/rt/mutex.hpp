// An async mutex: one permit, handed on in arrival order, for tasks that must not overlap (one flush at a time)
// without blocking a thread.
//   auto locked = mutex.acquire();
//   co_await locked;   // held until `release()`
//   ...; mutex.release();
#pragma once

#include <algorithm>
#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/rt/spawn.hpp"

namespace platform::rt {

// One permit, handed on in arrival order; waiters resume on their own executor.
// A waiting task that is dropped leaves the queue, or passes on a permit it was
// already handed, so the lock is never lost.
class AsyncMutex {
  struct Waiter {
    detail::Waker waker;
    bool granted = false;
  };

 public:
  class Acquire {
   public:
    explicit Acquire(AsyncMutex* lock) : lock_(lock) {}
    Acquire(const Acquire&) = delete;
    Acquire& operator=(const Acquire&) = delete;
    ~Acquire() {
      if (!me_ || resumed_) return;
      bool pass_on = false;
      {
        std::lock_guard g(lock_->mu_);
        auto it = std::find(lock_->waiters_.begin(), lock_->waiters_.end(), me_);
        if (it != lock_->waiters_.end()) {
          lock_->waiters_.erase(it);
        } else {
          pass_on = me_->granted;
        }
      }
      if (pass_on) lock_->release();
    }
    bool await_ready() {
      std::lock_guard g(lock_->mu_);
      if (lock_->held_) return false;
      lock_->held_ = true;
      return true;
    }
    bool await_suspend(std::coroutine_handle<> h) {
      std::lock_guard g(lock_->mu_);
      if (!lock_->held_) {
        lock_->held_ = true;
        return false;
      }
      me_ = std::make_shared<Waiter>(Waiter{detail::Waker::current(h), false});
      lock_->waiters_.push_back(me_);
      return true;
    }
    void await_resume() noexcept { resumed_ = true; }

   private:
    AsyncMutex* lock_;
    std::shared_ptr<Waiter> me_;
    bool resumed_ = false;
  };

  Acquire acquire() { return Acquire{this}; }

  void release() {
    std::shared_ptr<Waiter> next;
    {
      std::lock_guard g(mu_);
      if (waiters_.empty()) {
        held_ = false;
        return;
      }
      // The permit passes straight to the next waiter.
      next = waiters_.front();
      waiters_.pop_front();
      next->granted = true;
    }
    next->waker.wake();
  }

 private:
  std::mutex mu_;
  bool held_ = false;
  std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace platform::rt
