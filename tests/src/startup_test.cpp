// Which libraries each mode of the real program loads: the window's toolkit and web view
// come in with the window module alone, never for the headless modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"
#include "quillary/build_info.hpp"

namespace {

struct ModeCase {
  std::vector<std::string> args;
  bool window;
};

TEST(StartUp, OnlyTheWindowModeLoadsTheWindowLibraries) {
  test_support::TempDir home;
  const std::vector<ModeCase> cases = {
      {{"publish-due", (home.path() / "missing-folder").string()}, false},
      {{"mcp"}, false},
      // Without a display the window cannot open, but its module is loaded first.
      {{}, true},
  };
  for (const auto& c : cases) {
    platform::process::Command command{.argv = {quillary::build::kBinary}};
    for (const auto& a : c.args) command.argv.push_back(a);
    command.env = {{"LD_DEBUG", "libs"},
                   {"HOME", home.path().string()},
                   {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                   {"DISPLAY", std::nullopt},
                   {"WAYLAND_DISPLAY", std::nullopt},
                   {"ASAN_OPTIONS", "detect_leaks=0"}};
    command.timeout = std::chrono::seconds(60);
    auto outcome = platform::process::run(command);
    ASSERT_TRUE(outcome) << outcome.error().full();
    const std::string& log = outcome->err;
    std::string mode = c.args.empty() ? "window" : c.args[0];
    EXPECT_EQ(log.find("quillary-window.so") != std::string::npos, c.window) << mode;
    EXPECT_EQ(log.find("libgtk-3.so") != std::string::npos, c.window) << mode;
    EXPECT_EQ(log.find("libwebkit2gtk-4.1.so") != std::string::npos, c.window) << mode;
  }
}

}  // namespace
