#include "kestrum/ui/library/watch.hpp"

#include "kestrum/library/store.hpp"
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

platform::rt::Task<void> watch(std::function<void(std::vector<lib::Item>)> set) {
  Watch w;
  for (;;) {
    co_await platform::rt::sleep(kPollInterval);
    if (auto items = w.poll()) set(std::move(*items));
  }
}

}  // namespace kestrum::ui::library
