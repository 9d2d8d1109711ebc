// The process entry: picks one of the three modes from the first argument.
#pragma once

#include <string_view>
#include <vector>

namespace quillary {

int main(int argc, char** argv);

// The modes, each in its own module.
int run_mcp_mode();                          // src/mcp/mode.cpp
int publish_due_cli(int argc, char** argv);  // src/publish_due_cli.cpp
int run_window_mode(int argc, char** argv);  // src/screens/window_mode.cpp, inside the window module

// The variables of a .env the program itself reads: the gateway key, the log
// filter, the update and telemetry switches and the library folder.
extern const std::vector<std::string_view> kOwnVariables;

// What a mode does before its work: with `dotenv`, the nearest .env from the
// working folder gives the program's own variables, and its others are kept for
// the site commands the user allowed; links of a site are followed only where the
// user allowed them.
void prepare_mode(bool dotenv);

// Loads the window module found beside the executable and runs its window mode.
int open_window_module(int argc, char** argv);

}  // namespace quillary
