/*
 * Sends bytes through a pipe and checks which lines a LineReader hands to a coroutine, which
 * awaits next() until it gives nothing at the end of input. The reader works on the pipe's read
 * end, which each test closes itself once the reader is gone.
 */
#include "platform/rt/lines.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/rt/block_on.hpp"

namespace platform::rt {
namespace {

std::vector<std::string> read_all(const std::string& input) {
  int p[2];
  EXPECT_EQ(::pipe(p), 0);
  // Nothing reads yet, so the whole input must fit in the pipe's buffer or this write would block
  // for good. The longest case is about 20000 bytes.
  EXPECT_EQ(::write(p[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(p[1]);
  std::vector<std::string> out;
  {
    LineReader in(p[0]);
    block_on([](LineReader& in, std::vector<std::string>& out) -> Task<> {
      while (auto line = co_await in.next()) out.push_back(*line);
    }(in, out));
  }
  ::close(p[0]);
  return out;
}

TEST(LineReader, SplitsAtLineFeedsAndKeepsALastUnfinishedLine) {
  // A line feed ends a line and does not start another: "one\n" gives one line, while "a\n\nb\n"
  // has an empty one in the middle. A carriage return stays part of its line.
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one\n", {"one"}},
      {"one\ntwo", {"one", "two"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"crlf\r\n", {"crlf\r"}},
      {std::string(20000, 'x') + "\nend\n", {std::string(20000, 'x'), "end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.input), c.lines) << c.input.substr(0, 20);
}

TEST(LineReader, DropsLinesOverTheLimitAndReadsOn) {
  const std::string longest(LineReader::MAX_LINE, 'x');
  const std::string over(LineReader::MAX_LINE + 1, 'y');
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  // The input is several times MAX_LINE long and may not fit in the pipe, so it is written while
  // the reader runs.
  std::thread writer([&] {
    // The limit is inclusive: a line of exactly MAX_LINE is kept and one byte more drops it, also
    // for the last line without a line feed. Of five lines, three come out.
    std::string input = "a\n" + over + "\nb\n" + longest + "\n" + over;
    for (size_t at = 0; at < input.size();) {
      // A write may take only part of the data, so the loop goes on from where it stopped.
      ssize_t n = ::write(p[1], input.data() + at, input.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::close(p[1]);
  });
  std::vector<std::string> out;
  {
    LineReader in(p[0]);
    block_on([](LineReader& in, std::vector<std::string>& out) -> Task<> {
      while (auto line = co_await in.next()) out.push_back(*line);
    }(in, out));
  }
  writer.join();
  ::close(p[0]);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], "a");
  EXPECT_EQ(out[1], "b");
  EXPECT_EQ(out[2].size(), longest.size());
}

TEST(LineReader, StopsItsThreadWhenDroppedBeforeTheInputEnds) {
  using namespace std::chrono_literals;
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  std::promise<void> dropped;
  auto done = dropped.get_future();
  // The reader lives on a thread of its own, so a destructor that hangs shows up as a timeout here
  // instead of hanging the test.
  std::thread t([&] {
    { LineReader in(p[0]); }
    dropped.set_value();
  });
  // The write end stays open all along: only the reader's own stop can end it.
  const bool in_time = done.wait_for(30s) == std::future_status::ready;
  ::close(p[1]);  // ends a reader stuck on the pipe, so the thread can be joined either way
  t.join();
  ::close(p[0]);
  EXPECT_TRUE(in_time) << "dropping the reader waited for the input to end";
}

}  // namespace
}  // namespace platform::rt
