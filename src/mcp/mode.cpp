#include <cstdio>
#include <exception>
#include <filesystem>

#include "kestrum/mcp/server.hpp"
#include "mcp/server.hpp"
#include "kestrum/endpoints.hpp"
#include "platform/dotenv.hpp"
#include "platform/rt/block_on.hpp"
#include "startup.hpp"

namespace quillary {

int run_mcp_mode() {
  // Before anything can print: only answers may reach the assistant.
  ::kestrum::mcp::claim_stdout();
  std::error_code ec;
  auto here = std::filesystem::current_path(ec);
  if (!ec) platform::dotenv::load(here, ::kestrum::endpoints::kOverrideVariables);
  try {
    platform::rt::block_on(mcp::serve());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillary mcp: could not start: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace quillary
