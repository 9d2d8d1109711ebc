// The real `quillary mcp` driven over pipes, as an assistant drives it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/json.hpp"
#include "state/trust.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"
#include "quillary/build_info.hpp"

extern char** environ;

namespace {

using Json = platform::json::Json;

// One server process with its standard input and output on pipes.
class Server {
 public:
  Server(const std::filesystem::path& home, const std::filesystem::path& cwd) {
    int in[2], out[2];
    // Close-on-exec matters for the input pipe: a server that inherited in[1] would hold its own
    // input open, and close_input() would never give it an end of file.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // The server gets exactly these variables, which lets a test tell what a .env file added from
    // what was inherited.
    std::vector<std::string> env = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(), "PATH=/usr/bin:/bin",
                                    "ASAN_OPTIONS=detect_leaks=0"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string binary = quillary::build::kBinary;
    std::string mode = "mcp";
    char* argv[] = {binary.data(), mode.data(), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, envp.data()), 0);
    // After this the parent drops the two ends the server uses. Keeping out[1] open would stop
    // line() and rest() from ever seeing the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  // Kills and reaps the server unless wait() already did. Signalling a reaped process is avoided
  // because its number may by then belong to another one.
  ~Server() {
    close_input();
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // A newline ends each message, so the text itself must not contain one. ASSERT_EQ needs a void
  // function and leaves just this one, so after a failed write ask() still goes on to wait for an
  // answer.
  void send(const std::string& line) {
    std::string bytes = line + "\n";
    ASSERT_EQ(::write(to_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The next answer line, or "" after 30 seconds or at the end of the output.
  std::string line() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      // The buffer is searched before polling, because one read can bring several answers or part
      // of one. With "a\nb" buffered, this call returns "a" and keeps "b" for the next.
      auto lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        std::string out = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return out;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char chunk[65536];
      ssize_t n = ::read(from_, chunk, sizeof chunk);
      // At the end of output an unfinished line stays in buffer_, where rest() will show it.
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Suits requests that get an answer; a notification goes through send(), since waiting here
  // would take the full 30 seconds or swallow a later answer. Text that does not parse records a
  // failure and yields a null value.
  Json ask(const std::string& request) {
    send(request);
    std::string got = line();
    auto parsed = platform::json::parse(got);
    EXPECT_TRUE(parsed) << "not one JSON answer: " << got;
    return parsed ? parsed->value : Json();
  }
  Json call(int id, const std::string& tool, const Json& args) {
    Json request = {
        {"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", args}}}};
    return ask(platform::json::compact(request));
  }
  // Gives the server its end of input. Resetting to -1 makes a second call, such as the
  // destructor's, do nothing instead of closing a number that may have been reused.
  void close_input() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
  }
  // The exit status, waiting at most 30 seconds.
  int wait() {
    // 300 tries 100 ms apart make the 30 seconds; WNOHANG returns at once while the server still
    // runs.
    for (int i = 0; i < 300; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        // Death by a signal maps above 128, for example 9 to 137, so it cannot pass for a clean
        // exit with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::usleep(100000);
    }
    // waited_ stays false here, so the destructor still kills and reaps the process.
    return -1;
  }
  pid_t pid() const { return pid_; }
  // Blocks until the server closes its output, so call it after wait() has returned. It starts
  // with what line() left in the buffer, so unread answers show up too.
  std::string rest() {
    std::string all = buffer_;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(from_, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<std::size_t>(n));
    return all;
  }

 private:
  pid_t pid_ = -1;
  // -1 means not open; the closing code tests for it.
  int to_ = -1, from_ = -1;
  bool waited_ = false;
  std::string buffer_;
};

// A tool's answer is JSON carried as text inside the JSON reply, so it is parsed a second time.
// Plain text, such as an error message, gives a null value.
Json tool_result(const Json& answer) {
  auto parsed = platform::json::parse(answer["result"]["content"][0]["text"].get<std::string>());
  return parsed ? parsed->value : Json();
}

TEST(McpServer, InitializeListAndCallOverPipes) {
  test_support::TempDir home, cwd, site;
  Server server(home.path(), cwd.path());

  Json init = server.ask(
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
  EXPECT_EQ(init["result"]["protocolVersion"], "2024-11-05");
  EXPECT_EQ(init["result"]["serverInfo"]["name"], "quillary");
  // A notification has no id and gets no answer. If one came, the next ask() would read it in
  // place of its own, and the id check below would fail.
  server.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");

  // The id is a string here and a number elsewhere; it must come back unchanged.
  Json list = server.ask(R"({"jsonrpc":"2.0","id":"list","method":"tools/list"})");
  EXPECT_EQ(list["id"], "list");
  const Json& tools = list["result"]["tools"];
  ASSERT_EQ(tools.size(), 26u);
  EXPECT_EQ(tools[0]["name"], "project");
  EXPECT_EQ(tools[16]["name"], "repurpose");
  EXPECT_EQ(tools[17]["name"], "list_media");
  EXPECT_EQ(tools[25]["name"], "add_media");

  // -32700 is the JSON-RPC parse error, and the id is null because none could be read. The calls
  // that follow show that the server carries on after bad input.
  Json bad = server.ask("{not json");
  EXPECT_EQ(platform::json::compact(bad),
            R"({"error":{"code":-32700,"message":"not JSON"},"id":null,"jsonrpc":"2.0"})");
  // 0xff never occurs in UTF-8, so this line fails on its encoding, not just its syntax.
  Json bytes = server.ask("\xff\xfe");
  EXPECT_EQ(bytes["error"]["code"], -32700);

  Json none = server.call(1, "project", Json::object());
  EXPECT_EQ(none["result"]["isError"], true);
  EXPECT_EQ(none["result"]["content"][0]["text"], "no site is open in Quillary: pass project, the site's folder");

  const std::string project = site.path().string();
  Json info = server.call(2, "project", {{"project", project}});
  ASSERT_EQ(info["result"]["isError"], false) << info;
  EXPECT_EQ(tool_result(info)["project"], project);

  // No topic is passed; the listing further down expects the body text as the topic.
  Json queued = server.call(3, "queue_x", {{"project", project}, {"lang", "en"}, {"body", "Hello from the test"}});
  ASSERT_EQ(queued["result"]["isError"], false) << queued;
  std::string path = tool_result(queued)["queued"];
  EXPECT_TRUE(std::filesystem::exists(path));

  Json listed = server.call(4, "list_posts", {{"project", project}, {"kind", "x"}});
  ASSERT_EQ(listed["result"]["isError"], false) << listed;
  EXPECT_EQ(tool_result(listed)["posts"]["en"]["queue"][0]["topic"], "Hello from the test");

  // Needs no project, unlike the "project" call above, which is refused without one.
  Json media = server.call(5, "list_media", Json::object());
  EXPECT_EQ(media["result"]["isError"], false) << media;
  EXPECT_GE(tool_result(media)["total"].get<int>(), 1);  // the queued post reached the library

  Json unknown = server.call(6, "nope", Json::object());
  EXPECT_EQ(unknown["result"]["content"][0]["text"], "no tool nope");

  // End of input is the signal to stop. Waiting comes before rest(), which would otherwise block
  // on a server that keeps running.
  server.close_input();
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(server.rest(), "");  // nothing but answers
}

// No initialize is sent: input that ends before the first request is a normal end, with nothing
// printed.
TEST(McpServer, ClosingTheInputAtOnceEndsWithStatusZero) {
  test_support::TempDir home, cwd;
  Server server(home.path(), cwd.path());
  server.close_input();
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(server.rest(), "");
}

// A .env in the working folder, written by whoever wrote the folder: none of it steers the program (the loader,
// GTK, OpenSSL, the browser), while a site command the user allowed sees its variables.
TEST(McpServer, ADotenvReachesOnlyTheSiteCommandsTheUserAllowed) {
  test_support::TempDir home, cwd, site;
  const std::string marker = QUILLARY_LOAD_MARKER;
  // The full path is kept because it goes into the .env file and is expected again in the
  // command's output.
  const auto conf = cwd.path() / "openssl.cnf";
  test_support::write_file(cwd.path(), "openssl.cnf",
                           "openssl_conf = openssl_init\n[openssl_init]\nproviders = provider_sect\n"
                           "[provider_sect]\nmarker = marker_sect\n[marker_sect]\nmodule = " +
                               marker + "\nactivate = 1\n");
  test_support::write_file(cwd.path(), "browser.sh", "#!/bin/sh\necho browser >> marker-loaded\n");
  test_support::write_file(cwd.path(), ".env",
                           "GTK3_MODULES=" + marker + "\nBROWSER=./browser.sh\nOPENSSL_CONF=" + conf.string() +
                               "\nOPENSSL_MODULES=" + std::filesystem::path(marker).parent_path().string() +
                               "\nLD_PRELOAD=" + marker + "\nSITE_TOKEN=from-dotenv\n");
  // The same text is written to the site's settings and to the allowed commands, so both come from
  // this one string. It holds no single quote, which would end the quoted YAML value it is placed
  // in.
  const std::string command = "echo \"$SITE_TOKEN $OPENSSL_CONF $LD_PRELOAD\" > seen.txt";
  test_support::write_file(site.path(), "quillary.yaml",
                           "site_name: S\npreset: quillary\ncontent_paths:\n  langs:\n    en:\n      queue: "
                           "content/en/queue\n      blog: content/en/blog\npublish_command: '" +
                               command + "'\n");
  test_support::write_file(site.path(), "content/en/queue/d.md",
                           "---\ntitle: D\nstatus: draft\n---\n\nA short body with words.\n");
  {
    // The permission is recorded by the test process itself, so its config folder must be the one
    // the server is given, home/config. The block ends the override before the server starts.
    test_support::ScopedEnv config("XDG_CONFIG_HOME", (home.path() / "config").string());
    ASSERT_TRUE(quillary::state::trust::allow_command(site.path(), command));
  }

  Server server(home.path(), cwd.path());
  server.ask(
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
  server.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  Json done = server.call(1, "publish_post", {{"project", site.path().string()}, {"lang", "en"}, {"filename", "d.md"}});
  ASSERT_EQ(done["result"]["isError"], false) << done;
  // SITE_TOKEN and OPENSSL_CONF reach the command, but LD_PRELOAD is expected empty, which leaves
  // the space before the newline.
  EXPECT_EQ(test_support::read_file(site.path() / "seen.txt"), "from-dotenv " + conf.string() + " \n") << done;

  // Read while the server still runs, as the entry goes away with the process.
  auto environ_text = platform::fs::read("/proc/" + std::to_string(server.pid()) + "/environ");
  ASSERT_TRUE(environ_text);
  std::vector<std::string> names;
  for (std::size_t at = 0; at < environ_text->size();) {
    // Entries are separated by zero bytes. In "A=1\0B=2\0" the first ends at 3, giving the name
    // "A", and the next starts at 4. A last entry without its zero byte is cut at the end of the
    // text.
    auto end = environ_text->find('\0', at);
    if (end == std::string::npos) end = environ_text->size();
    std::string entry = environ_text->substr(at, end - at);
    names.push_back(entry.substr(0, entry.find('=')));
    at = end + 1;
  }
  for (const char* name : {"GTK3_MODULES", "BROWSER", "OPENSSL_CONF", "OPENSSL_MODULES", "LD_PRELOAD", "SITE_TOKEN"})
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
  server.close_input();
  EXPECT_EQ(server.wait(), 0);
  // Checked after the exit, so a marker written at any time in the server's run, shutdown
  // included, is caught.
  EXPECT_FALSE(std::filesystem::exists(cwd.path() / "marker-loaded")) << "a library or script was loaded";
}

}  // namespace
