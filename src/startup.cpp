#include "startup.hpp"

#include <kestrum/app.hpp>

#include <string_view>

#include "kestrum/hook.hpp"

namespace quillary {

int main(int argc, char** argv) {
  // Kestrum keeps the first record it is given, so it goes in before any mode runs.
  ::kestrum::app::init(kestrum::app_record());
  // Only the first argument picks a mode, byte for byte.
  std::string_view first = argc > 1 ? argv[1] : "";
  if (argc > 1 && first == "mcp") return run_mcp_mode();
  if (argc > 1 && first == "publish-due") return publish_due_cli(argc, argv);
  return run_window_mode(argc, argv);
}

}  // namespace quillary
