// The library's change watch: polls the folder's fingerprint and reads every item
// again only when it moved. use_library runs `watch` on the user-interface executor.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "kestrum/library/item.hpp"
#include "platform/rt/task.hpp"

namespace kestrum::ui::library {

inline constexpr std::chrono::milliseconds kPollInterval{800};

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

// Polls every kPollInterval for ever (until the task is dropped) and hands each
// reloaded list to `set`, which replaces the cell's whole value.
platform::rt::Task<void> watch(std::function<void(std::vector<kestrum::library::Item>)> set);

}  // namespace kestrum::ui::library
