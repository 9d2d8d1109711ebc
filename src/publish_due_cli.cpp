#include <cstdio>

#include "startup.hpp"

namespace quillary {

int publish_due_cli(int, char**) {
  std::fputs("publish-due is not built yet\n", stderr);
  return 2;
}

}  // namespace quillary
