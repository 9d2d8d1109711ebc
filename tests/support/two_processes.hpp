// Two writers at once, each in a process of its own, for tests of what concurrent processes leave on disk.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace test_support {

// Forks two processes that each run `step(process, i)` for i from 0 to `each` - 1, stopping at the first step that
// returns false, and waits for both. Succeeds when every step of both returned true.
inline ::testing::AssertionResult in_two_processes(int each, const std::function<bool(int process, int i)>& step) {
  pid_t children[2] = {-1, -1};
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    if (children[c] == 0) {
      bool ok = true;
      for (int i = 0; i < each && ok; ++i) ok = step(c, i);
      ::_exit(ok ? 0 : 1);
    }
  }
  auto result = ::testing::AssertionSuccess();
  for (int c = 0; c < 2; ++c) {
    if (children[c] < 0) {
      result = ::testing::AssertionFailure() << "process " << c << " could not be started";
      continue;
    }
    int status = 0;
    ::waitpid(children[c], &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      result = ::testing::AssertionFailure() << "process " << c << " failed a step (wait status " << status << ")";
  }
  return result;
}

}  // namespace test_support
