#include "kestrum/ui/library/watch.hpp"

#include "kestrum/library/store.hpp"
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

platform::rt::Task<void> poll_for_ever(std::shared_ptr<Watch> w, Set set) {
  for (;;) {
    co_await platform::rt::sleep(kPollInterval);
    // A dropped task leaves the pool job running; it owns its share of the watch.
    auto polled = platform::rt::blocking([w] { return w->poll(); });
    if (auto items = co_await std::move(polled)) set(std::move(*items));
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
