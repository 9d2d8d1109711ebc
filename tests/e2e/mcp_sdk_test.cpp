// The official TypeScript SDK client against the real binary, when Node and the SDK
// (installed from package-lock.json by `make test`) are there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "support/temp_dir.hpp"
#include "quillary/build_info.hpp"

namespace {

namespace stdfs = std::filesystem;

// Tries two absolute paths in order, since the launch uses posix_spawn, which does not search
// PATH. An empty result makes the test skip instead of fail.
std::optional<std::string> node_binary() {
  for (const char* p : {"/usr/bin/node", "/usr/local/bin/node"})
    if (::access(p, X_OK) == 0) return std::string(p);
  return std::nullopt;
}

// Runs the client with /dev/null as input and a time limit; its output, or "" when it fails.
std::string run_client(const std::string& node, const stdfs::path& home, const stdfs::path& site, int* status) {
  int out[2];
  // The close-on-exec flag drops both raw pipe ends in the client; the duplicate placed on
  // descriptor 1 does not carry the flag, so standard output survives.
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string root = quillary::build::kSourceDir;
  posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
  // This list replaces the test's own environment, so settings and data of the user running the
  // tests stay out and the folders lie under the temporary home.
  std::vector<std::string> env = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                  "XDG_DATA_HOME=" + (home / "data").string(), "PATH=/usr/bin:/bin",
                                  "ASAN_OPTIONS=detect_leaks=0"};
  // These pointers reach into the strings of env, so env must stay unchanged until the spawn; the
  // null entry ends the array.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string script = root + "/tests/e2e/mcp_sdk_client.mjs";
  std::string binary = quillary::build::kBinary, site_text = site.string();
  std::string node_copy = node;
  char* argv[] = {node_copy.data(), script.data(), binary.data(), site_text.data(), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, node.c_str(), &actions, nullptr, argv, envp.data()), 0);
  // The parent's write end is closed next. While it stayed open, read would not report the end of
  // output after the client exits, and the loop would run to its deadline.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string got;
  // One deadline covers the whole run: each poll gets what is left of the 60 seconds, so a client
  // that keeps printing cannot extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[65536];
    ssize_t n = ::read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  // Past the deadline the client is killed so that waitpid cannot block on it. Its status then
  // reads as a signal, not an exit, and the caller's check fails while still showing the output
  // read so far.
  if (std::chrono::steady_clock::now() >= deadline) ::kill(pid, SIGKILL);
  ::waitpid(pid, status, 0);
  return got;
}

TEST(McpSdk, OfficialTypeScriptClient) {
  auto node = node_binary();
  if (!node) GTEST_SKIP() << "Node is not installed";
  if (!stdfs::exists(stdfs::path(quillary::build::kSourceDir) / "node_modules/@modelcontextprotocol/sdk/package.json"))
    GTEST_SKIP() << "the SDK is not installed (npm ci)";
  test_support::TempDir home, site;
  // Starting at -1 matters: WIFEXITED is false for it, so a status that was never filled in cannot
  // pass as exit 0.
  int status = -1;
  std::string out = run_client(*node, home.path(), site.path(), &status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "client failed: " << out;
  auto parsed = platform::json::parse(out);
  ASSERT_TRUE(parsed) << out;
  const auto& r = parsed->value;
  EXPECT_EQ(r["server"]["name"], "quillary");
  EXPECT_EQ(r["server"]["version"], quillary::build::kVersion);
  // Stops the test on a wrong count, because indexes 0 and 17 are read next.
  ASSERT_EQ(r["tools"].size(), 26u);
  EXPECT_EQ(r["tools"][0], "project");
  EXPECT_EQ(r["tools"][17], "list_media");
  EXPECT_EQ(r["project"], site.path().string());
  EXPECT_TRUE(stdfs::exists(r["queued"].get<std::string>()));
  EXPECT_EQ(r["topics"], platform::json::Json({"Written through the SDK"}));
  // An unknown tool comes back as a result marked isError with a message, and the client still
  // exits with 0.
  EXPECT_EQ(r["missing"]["isError"], true);
  EXPECT_EQ(r["missing"]["text"], "no tool no_such_tool");
}

}  // namespace
