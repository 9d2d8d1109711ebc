// Tells a task when the entries of some folders change, through inotify: a thread of its own waits on the
// kernel, so nobody polls. Only the folders named are watched, not the folders below them; an entry made,
// removed, renamed, written or given new attributes counts.
//
//   auto watch = std::make_shared<platform::FolderWatch>();
//   watch->add({posts_folder});
//   for (;;) { co_await watch->changed(); ... }
//
// File systems that report nothing (many network mounts) stay silent: pair the watch with a slow timer that
// calls ring().
#pragma once

#include <coroutine>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/rt/spawn.hpp"

namespace platform {

class FolderWatch {
 public:
  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Whether the kernel's notes are coming; without them only ring() wakes the waiter.
  bool active() const;
  // Watches each of `folders` not watched yet; a missing one is left out. False when the kernel refused a
  // watch (its limit of watches reached): changes there go unseen. With `already`, tells whether every one of
  // them was watched before the call. Any thread.
  bool add(const std::vector<std::filesystem::path>& folders, bool* already = nullptr);
  // Drops every watch. Any thread.
  void clear();
  // Counts as a change (a timer, another trigger). Any thread.
  void ring();

  struct Changed {
    FolderWatch* watch;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> h) const { return watch->park(rt::detail::Waker::current(h)); }
    void await_resume() const noexcept {}
  };
  // Awaits the next change; returns at once when one came since the last wait returned. One task waits at a
  // time; the awaiting task keeps the watch alive across the wait.
  Changed changed() { return Changed{this}; }

 private:
  bool park(rt::detail::Waker waker);
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform
