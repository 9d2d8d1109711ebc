// The frame's loop on the async runtime.
#include "kestrum/mcp/server.hpp"
#include "platform/rt/pool.hpp"

namespace kestrum::mcp {

platform::rt::Task<void> Server::serve_async(AsyncHandler handler, int input_fd) const {
  LineReader reader(input_fd);
  for (;;) {
    // Reading waits on the pool so the runtime's own thread never blocks on input.
    std::optional<std::string> line = co_await platform::rt::blocking([&reader] { return reader.next(); });
    if (!line) co_return;
    Read got = read(*line);
    if (auto* now = std::get_if<Json>(&got)) {
      write(*now);
    } else if (auto* call = std::get_if<Call>(&got)) {
      Outcome outcome = platform::fail("internal error");
      try {
        outcome = co_await handler(Call(*call));
      } catch (const std::exception& e) {
        outcome = platform::fail(std::string("internal error: ") + e.what());
      }
      write(answer(*call, outcome));
    }
  }
}

}  // namespace kestrum::mcp
