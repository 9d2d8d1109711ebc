// Line-by-line reading of a file descriptor (standard input) on a thread of its own, awaited from a task.
//
//   platform::rt::LineReader in(0);
//   while (auto line = co_await in.next()) handle(*line);
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/rt/task.hpp"

namespace platform::rt {

class LineReader {
 public:
  // Longer lines are never kept: they are dropped, and reading goes on after them.
  static constexpr std::size_t MAX_LINE = std::size_t{16} << 20;

  explicit LineReader(int fd = 0);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line without its line feed; nothing once the input has ended (a last line without a line feed is
  // still given). One caller at a time.
  Task<std::optional<std::string>> next();

  struct State;

 private:
  std::shared_ptr<State> st_;
};

}  // namespace platform::rt
