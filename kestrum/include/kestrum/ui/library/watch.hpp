// The library's change watch: looks at the folder's fingerprint when the kernel reports a
// change there (and once a minute in any case) and reads every item again only when it
// moved. use_library runs `watch` on the user-interface executor; every look at the folder
// goes to the worker pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "kestrum/library/item.hpp"
#include "platform/rt/task.hpp"
#include "platform/ui/component.hpp"

namespace kestrum::ui::library {

// The shortest time between two looks, and the time between looks when nothing is reported.
inline constexpr std::chrono::milliseconds kPollInterval{800};
inline constexpr std::chrono::seconds kFullPollInterval{60};

// The items to show before the first poll: every item, or none without a folder.
std::vector<kestrum::library::Item> initial_items();

class Watch {
 public:
  // Takes the current fingerprint as the last one, without reading items.
  Watch();
  // The items read again when the fingerprint changed since the last poll; none otherwise.
  std::optional<std::vector<kestrum::library::Item>> poll();

 private:
  std::uint64_t last_;
};

// Looks at the folder for ever (until the task is dropped) and hands each
// reloaded list to `set`, which replaces the cell's whole value. The folder is read
// on the pool; `set` runs on the task's executor.
platform::rt::Task<void> watch(std::function<void(std::vector<kestrum::library::Item>)> set);

using Items = platform::ui::Cell<std::vector<kestrum::library::Item>>;

struct Library {
  Items items;
  // False until the first read of the folder has come back.
  platform::ui::Cell<bool> loaded;
};

// The hook: on the first render a cell (empty until the pool's first read arrives)
// and a watch bound to the component; later renders return the same cells.
Library use_library_state(platform::ui::Scope& s);
inline Items use_library(platform::ui::Scope& s) { return use_library_state(s).items; }

// Reads the whole library again on the pool and replaces the cell's value; the read
// is bound to the component behind `spawner` and dropped with it.
void reload(const platform::ui::Spawner& spawner, Items items);

}  // namespace kestrum::ui::library
