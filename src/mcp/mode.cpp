#include <cstdio>
#include <exception>
#include <filesystem>

#include "kestrum/mcp/server.hpp"
#include "mcp/server.hpp"
#include "platform/rt/block_on.hpp"
#include "startup.hpp"

namespace quillary {

int run_mcp_mode() {
  // Before anything can print: only answers may reach the assistant.
  ::kestrum::mcp::claim_stdout();
  prepare_mode(true);
  try {
    platform::rt::block_on(mcp::serve());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillary mcp: could not start: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace quillary
