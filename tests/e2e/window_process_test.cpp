// The real `quillary` window process, started in a folder whose .env someone else wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.hpp"
#include "quillary/build_info.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// The names of a process's environment as it was handed to it; none when it can't be read.
std::optional<std::vector<std::string>> environment_names(pid_t pid) {
  auto text = platform::fs::read("/proc/" + std::to_string(pid) + "/environ");
  if (!text) return std::nullopt;
  std::vector<std::string> names;
  for (std::size_t at = 0; at < text->size();) {
    auto end = text->find('\0', at);
    if (end == std::string::npos) end = text->size();
    std::string entry = text->substr(at, end - at);
    names.push_back(entry.substr(0, entry.find('=')));
    at = end + 1;
  }
  return names;
}

// The processes whose parent is `pid`.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto stat = platform::fs::read(e.path() / "stat");
    if (!stat) continue;
    // "pid (comm) state ppid …": the name may hold spaces and parentheses, so the fields count from the last ')'.
    auto close = stat->rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat->substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == pid) out.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return out;
}

// GTK reads GTK3_MODULES as it starts, the web processes inherit the window's environment and a link click runs
// $BROWSER: a .env in the working folder must bring none of them in, nor anything else of its own.
TEST(WindowProcess, ADotenvReachesNeitherTheWindowNorItsWebProcesses) {
  test_support::TempDir home, cwd;
  const std::string marker = QUILLARY_LOAD_MARKER;
  test_support::write_file(cwd.path(), "browser.sh", "#!/bin/sh\necho browser >> marker-loaded\n");
  test_support::write_file(cwd.path(), ".env",
                           "GTK3_MODULES=" + marker + "\nGTK_MODULES=" + marker +
                               "\nBROWSER=./browser.sh\nLD_PRELOAD=" + marker + "\nSITE_TOKEN=from-dotenv\n");

  std::vector<std::string> env = {"HOME=" + home.path().string(),
                                  "XDG_CONFIG_HOME=" + (home.path() / "config").string(),
                                  "XDG_DATA_HOME=" + (home.path() / "data").string(),
                                  "XDG_STATE_HOME=" + (home.path() / "state").string(),
                                  "XDG_CACHE_HOME=" + (home.path() / "cache").string(),
                                  "PATH=/usr/bin:/bin",
                                  "ASAN_OPTIONS=detect_leaks=0",
                                  "DISABLE_UPDATE_CHECK=1",
                                  "QUILLARY_NO_TELEMETRY=1"};
  for (const char* passed : {"DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"})
    if (const char* value = std::getenv(passed)) env.push_back(std::string(passed) + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no display";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string log = (home.path() / "window.log").string();
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.path().c_str());
  std::string binary = quillary::build::kBinary;
  char* argv[] = {binary.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  struct Ended {
    pid_t pid;
    ~Ended() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } ended{pid};

  // The window is up once its web view started a process of its own (well after GTK read its modules).
  std::vector<pid_t> children;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (children.empty() && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the window ended: " << test_support::read_file(log);
    children = children_of(pid);
    if (children.empty()) std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(children.empty()) << "no web process started: " << test_support::read_file(log);

  for (pid_t child : children) {
    auto names = environment_names(child);
    if (!names) continue;  // ended meanwhile
    for (const char* name : {"GTK3_MODULES", "GTK_MODULES", "BROWSER", "LD_PRELOAD", "SITE_TOKEN"})
      EXPECT_EQ(std::count(names->begin(), names->end(), name), 0) << name << " reached process " << child;
  }
  auto maps = platform::fs::read("/proc/" + std::to_string(pid) + "/maps");
  ASSERT_TRUE(maps);
  EXPECT_EQ(maps->find(marker), std::string::npos) << "the marker library is mapped in the window";
  EXPECT_FALSE(stdfs::exists(cwd.path() / "marker-loaded")) << "a library or script was loaded";
}

}  // namespace
