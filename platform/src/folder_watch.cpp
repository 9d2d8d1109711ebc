/*
 * Watches folders through inotify on a background thread and wakes a parked waiter when something
 * in them changes. The thread polls the inotify descriptor and a stop eventfd, and a batch of
 * events leads to one ring that doesn't say what changed. A ring without a waiter is remembered,
 * so the next park returns at once. The mutex guards the waiter, that flag and the folder tables,
 * which the thread and callers share.
 */
#include "platform/folder_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace platform {

namespace {

// IN_ONLYDIR is no event but a condition on adding the watch: a path that isn't a folder is
// refused.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

struct FolderWatch::State {
  int notes = -1;  // the inotify descriptor
  int stop = -1;   // an eventfd that ends the thread
  std::thread reader;

  std::mutex m;
  bool rung = false;
  std::optional<rt::detail::Waker> waiting;
  std::unordered_map<int, std::string> folders;  // by watch descriptor
  std::unordered_set<std::string> watched;

  ~State() {
    if (notes >= 0) ::close(notes);
    if (stop >= 0) ::close(stop);
  }

  // The wake happens outside the lock, so code it runs can call park without deadlocking on m.
  void ring() {
    std::optional<rt::detail::Waker> wake;
    {
      std::lock_guard lock(m);
      if (waiting) wake = std::exchange(waiting, std::nullopt);
      else rung = true;
    }
    if (wake) wake->wake();
  }

  // A folder removed or moved away is no longer watched: made again, it is watched again.
  void forget(int wd) {
    std::lock_guard lock(m);
    auto it = folders.find(wd);
    if (it == folders.end()) return;
    watched.erase(it->second);
    folders.erase(it);
  }

  void read_notes() {
    alignas(inotify_event) char buffer[16 * 1024];
    bool any = false;
    for (;;) {
      // The descriptor is non-blocking, so the loop ends when the queue is empty and read fails.
      const ssize_t n = ::read(notes, buffer, sizeof buffer);
      if (n <= 0) break;
      any = true;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // The kernel sends IN_IGNORED once a watch has ended. After clear the descriptor is no
        // longer in the table, and forget does nothing.
        if (event->mask & IN_IGNORED) forget(event->wd);
        // Records vary in length: len counts the name bytes that follow the fixed header.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (any) ring();
  }

  void run() {
    pollfd fds[2] = {{notes, POLLIN, 0}, {stop, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (fds[0].revents & POLLIN) read_notes();
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    }
  }
};

FolderWatch::FolderWatch() : state_(std::make_shared<State>()) {
  state_->notes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  state_->stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state_->notes < 0 || state_->stop < 0) return;
  try {
    // The thread borrows a raw pointer, which holds because the destructor joins it before letting
    // the state go.
    state_->reader = std::thread([st = state_.get()] { st->run(); });
  } catch (...) {
    ::close(state_->notes);
    // Keeps ~State from closing the same descriptor twice.
    state_->notes = -1;
  }
}

FolderWatch::~FolderWatch() {
  if (state_->reader.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(state_->stop, &one, sizeof one);
    state_->reader.join();
  }
}

bool FolderWatch::active() const { return state_->reader.joinable(); }

// False means there is no running watcher or the system is out of watches or memory. A folder that
// fails otherwise, such as a missing one, is skipped and tried again on the next call, leaving
// already false.
bool FolderWatch::add(const std::vector<std::filesystem::path>& folders, bool* already) {
  if (already) *already = false;
  if (!active()) return false;
  bool all = true;
  bool known = true;
  std::lock_guard lock(state_->m);
  for (const auto& folder : folders) {
    if (state_->watched.contains(folder.native())) continue;
    known = false;
    const int wd = ::inotify_add_watch(state_->notes, folder.c_str(), kEvents);
    if (wd < 0) {
      if (errno == ENOSPC || errno == ENOMEM) all = false;
      continue;
    }
    state_->watched.insert(folder.native());
    state_->folders[wd] = folder.native();
  }
  if (already) *already = known;
  return all;
}

void FolderWatch::clear() {
  if (!active()) return;
  std::lock_guard lock(state_->m);
  for (const auto& [wd, folder] : state_->folders) ::inotify_rm_watch(state_->notes, wd);
  state_->folders.clear();
  state_->watched.clear();
}

void FolderWatch::ring() { state_->ring(); }

// Testing rung and storing the waker under one lock leaves no gap for a ring to be lost in. False
// means a ring had already come and is now used up. One waiter is held, so a later park replaces
// an earlier one.
bool FolderWatch::park(rt::detail::Waker waker) {
  std::lock_guard lock(state_->m);
  if (std::exchange(state_->rung, false)) return false;
  state_->waiting = std::move(waker);
  return true;
}

}  // namespace platform
