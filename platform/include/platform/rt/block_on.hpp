// Drives a task to completion on the calling thread, with a loop of its own (tests, command-line paths).
//
//   int n = platform::rt::block_on(count_posts(dir));
//
// The task's timers, pool results and sub-tasks spawned on the current executor all run on this thread until it
// finishes. Its exception is rethrown here. Never call it from a job of an executor the task itself needs.
#pragma once

#include "platform/rt/loop.hpp"
#include "platform/rt/spawn.hpp"

namespace platform::rt {

template <class T>
T block_on(Task<T> task) {
  LocalLoop loop;
  auto h = spawn(loop, std::move(task));
  loop.run_until([&] { return h.done(); });
  return h.take();
}

}  // namespace platform::rt
