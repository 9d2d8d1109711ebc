#include "startup.hpp"

#include <string_view>

namespace quillary {

int main(int argc, char** argv) {
  std::string_view first = argc > 1 ? argv[1] : "";
  if (argc > 1 && first == "mcp") return run_mcp_mode();
  if (argc > 1 && first == "publish-due") return publish_due_cli(argc, argv);
  return run_window_mode(argc, argv);
}

}  // namespace quillary
