#include <cstdio>

#include "startup.hpp"

namespace quillary {

int run_mcp_mode() {
  std::fputs("quillary mcp: could not start: not built yet\n", stderr);
  return 1;
}

}  // namespace quillary
