#include "kestrum/ui/library/watch.hpp"

#include "kestrum/library/store.hpp"
#include "platform/folder_watch.hpp"
#include "platform/rt/pool.hpp"
#include "platform/rt/timer.hpp"

namespace kestrum::ui::library {

namespace lib = kestrum::library;

std::vector<lib::Item> initial_items() { return lib::load_all(); }

Watch::Watch() : last_(lib::stamp()) {}

std::optional<std::vector<lib::Item>> Watch::poll() {
  std::uint64_t now = lib::stamp();
  if (now == last_) return std::nullopt;
  last_ = now;
  auto folder = lib::dir();
  if (!folder) return std::vector<lib::Item>{};
  return lib::load_in(*folder);
}

namespace {

using Set = std::function<void(std::vector<lib::Item>)>;

platform::rt::Task<void> ring_every(std::weak_ptr<platform::FolderWatch> changes,
                                    platform::rt::Clock::duration period) {
  for (auto tick = platform::rt::every(period);;) {
    co_await tick.next();
    auto held = changes.lock();
    if (!held) co_return;
    held->ring();
  }
}

// The folder and the folders above it up to one that is there: the making of a missing one is reported too.
std::vector<std::filesystem::path> watched(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out{folder};
  std::error_code ec;
  for (auto p = folder; p.has_parent_path() && p.parent_path() != p;) {
    p = p.parent_path();
    out.push_back(p);
    if (std::filesystem::is_directory(p, ec)) break;
  }
  return out;
}

platform::rt::Clock::time_point now() {
  auto* ex = platform::rt::current_executor();
  return ex ? ex->now() : platform::rt::Clock::now();
}

// Looks at the folder when the kernel reports a change there, at most once per kPollInterval so that a burst of
// writes is read once. A slow look every kFullPollInterval stands in for file systems that report nothing.
platform::rt::Task<void> poll_for_ever(std::shared_ptr<Watch> w, Set set) {
  auto changes = std::make_shared<platform::FolderWatch>();
  platform::rt::TaskGroup fallback;  // dropped with this task
  fallback.spawn(*platform::rt::current_executor(), ring_every(changes, kFullPollInterval));
  for (;;) {
    const auto last = now();
    // A dropped task leaves the pool job running; it owns its share of the watch. The folders are watched before
    // the look, so a change made meanwhile is either in it or reported after it.
    auto polled = platform::rt::blocking([w, changes] {
      if (auto folder = lib::dir()) changes->add(watched(*folder));
      return w->poll();
    });
    if (auto items = co_await std::move(polled)) set(std::move(*items));
    co_await changes->changed();
    if (const auto since = now() - last; since < kPollInterval) co_await platform::rt::sleep(kPollInterval - since);
  }
}

}  // namespace

platform::rt::Task<void> watch(Set set) {
  auto start = platform::rt::blocking([] { return std::make_shared<Watch>(); });
  std::shared_ptr<Watch> w = co_await std::move(start);
  auto polling = poll_for_ever(std::move(w), std::move(set));
  co_await std::move(polling);
}

Library use_library_state(platform::ui::Scope& s) {
  Library state{.items = s.cell(std::vector<lib::Item>{}), .loaded = s.cell(false)};
  s.spawn([state]() -> platform::rt::Task<> {
    // The fingerprint is taken before the read, so a change made during it is seen at the first poll.
    auto first = platform::rt::blocking([] {
      auto w = std::make_shared<Watch>();
      return std::make_pair(w, initial_items());
    });
    auto [w, items] = co_await std::move(first);
    state.items.set(std::move(items));
    state.loaded.set(true);
    auto polling = poll_for_ever(std::move(w),
                                 [cell = state.items](std::vector<lib::Item> v) { cell.set(std::move(v)); });
    co_await std::move(polling);
  });
  return state;
}

void reload(const platform::ui::Spawner& spawner, Items items) {
  spawner.spawn([items]() -> platform::rt::Task<> {
    auto read = platform::rt::blocking([] { return lib::load_all(); });
    items.set(co_await std::move(read));
  });
}

}  // namespace kestrum::ui::library
