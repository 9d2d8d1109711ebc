// The frame's loop on the async runtime.
#include "kestrum/mcp/server.hpp"
#include "platform/rt/pool.hpp"

namespace kestrum::mcp {

platform::rt::Task<void> Server::serve_async(AsyncHandler handler, int input_fd) const {
  BlockingLineReader reader(input_fd);
  for (;;) {
    // Reading waits on the pool so the runtime's own thread never blocks on input.
    // Jobs and tasks are named before they are awaited: g++ 12 destroys
    // temporaries of a co_await expression twice.
    auto next = [&reader] { return reader.next(); };
    auto reading = platform::rt::blocking(next);
    std::optional<std::string> line = co_await reading;
    if (!line) co_return;
    // A line over the limit was never kept: it cannot be read, so it is a parse error.
    Read got = reader.overlong() ? Read(error(nullptr, -32700, "not JSON")) : read(*line);
    if (auto* now = std::get_if<Json>(&got)) {
      write(*now);
    } else if (auto* call = std::get_if<Call>(&got)) {
      Outcome outcome = platform::fail("internal error");
      try {
        auto running = handler(*call);
        outcome = co_await std::move(running);
      } catch (const std::exception& e) {
        outcome = platform::fail(std::string("internal error: ") + e.what());
      }
      write(answer(*call, std::move(outcome)));
    }
  }
}

}  // namespace kestrum::mcp
