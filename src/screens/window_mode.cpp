#include <cstdio>

#include "startup.hpp"

namespace quillary {

int run_window_mode(int, char**) {
  std::fputs("the window is not built yet\n", stderr);
  return 0;
}

}  // namespace quillary
