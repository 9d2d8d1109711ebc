// The process entry: picks one of the three modes from the first argument.
#pragma once

namespace quillary {

int main(int argc, char** argv);

// The modes, each in its own module.
int run_mcp_mode();                          // src/mcp/mode.cpp
int publish_due_cli(int argc, char** argv);  // src/publish_due_cli.cpp
int run_window_mode(int argc, char** argv);  // src/screens/window_mode.cpp, inside the window module

// Loads the window module found beside the executable and runs its window mode.
int open_window_module(int argc, char** argv);

}  // namespace quillary
