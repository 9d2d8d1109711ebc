/*
 * Tests running a command through the user's login shell and reading variables out of its output.
 * Most cases write a small script and put its path in SHELL, so the code under test starts that
 * script as if it were the shell. Two tests add a runner that records how the process ended,
 * because the public result is only text or nothing. The last tests cover the generated script and
 * the parser for its output.
 */
#include "kestrum/shell.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

using test_support::ScopedEnv;

// The temporary stream is closed at the end of its statement. That matters because Linux refuses
// to execute a file that is still open for writing.
std::string script(const test_support::TempDir& dir, const std::string& name, const std::string& body) {
  auto path = dir.path() / name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
  return path.string();
}

TEST(KestrumShell, LoginShellFromTheEnvironment) {
  struct Case {
    const char* value;
    std::string shell;
  };
  // Unset, empty and invalid UTF-8 values all fall back to the same default.
  for (const Case& c : {Case{nullptr, "/bin/zsh"}, Case{"", "/bin/zsh"},
                        Case{"/bin/\xff"
                             "sh",
                             "/bin/zsh"},
                        Case{"/bin/bash", "/bin/bash"}}) {
    ScopedEnv shell("SHELL", c.value);
    EXPECT_EQ(kestrum::shell::login_shell(), c.shell) << (c.value ? c.value : "(unset)");
  }
}

TEST(KestrumShell, RunKeepsOutputOnlyForAQuickCleanExit) {
  test_support::TempDir dir;
  // The fake shells get "-lc" and the script; they ignore the script and act.
  struct Case {
    std::string name;
    std::string body;
    std::optional<std::string> out;
  };
  // Output of a failed or killed shell is dropped even if some was printed. Invalid UTF-8 after a
  // clean exit gives an empty string, not a missing one. The cat case finishes because standard
  // input is at its end from the start.
  for (const Case& c : {
           Case{"ok", "[ \"$1\" = -lc ] && printf 'got:%s\\n' \"$2\"", "got:echo hi\n"},
           Case{"silent", "exit 0", ""},
           Case{"failing", "echo partial; exit 1", std::nullopt},
           Case{"killed", "kill -KILL $$", std::nullopt},
           Case{"not utf8", "printf 'a\\377b'", ""},
           Case{"reads stdin", "cat; echo done", "done\n"},
           Case{"stderr is dropped", "echo oops >&2; echo out", "out\n"},
       }) {
    ScopedEnv shell("SHELL", script(dir, c.name, c.body).c_str());
    EXPECT_EQ(kestrum::shell::run("echo hi"), c.out) << c.name;
  }
  // A shell that can't be started gives the same result as one that fails.
  ScopedEnv shell("SHELL", (dir.path() / "missing").c_str());
  EXPECT_EQ(kestrum::shell::run("echo hi"), std::nullopt);
}

// Passes every call to the real runner and keeps the last outcome.
struct Recording : platform::process::Runner {
  std::optional<platform::process::Outcome> last;
  platform::Result<platform::process::Outcome> run(const platform::process::Command& c) override {
    auto r = platform::process::system_runner().run(c);
    if (r.ok()) last = *r;
    return r;
  }
  platform::Done start(const platform::process::Command& c) override {
    return platform::process::system_runner().start(c);
  }
};

// Processes of the group that still run (zombies left to init do not count).
int running_in_group(int group) {
  int n = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "stat");
    std::string line;
    // Skips entries that are no process and processes that ended during the walk.
    if (!std::getline(in, line)) continue;
    // The command name stands in parentheses and may itself hold blanks or parentheses, so the
    // fields are counted from the last one. "12 (a b) S 1 12" leaves "S 1 12": state, parent and
    // group.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int parent = 0, pgrp = 0;
    if (rest >> state >> parent >> pgrp && pgrp == group && state != 'Z') ++n;
  }
  return n;
}

// Returns 0 if there is no number, so callers must check for a positive id: kill with 0 would
// signal the test's own process group.
int read_pid(const std::filesystem::path& file) {
  std::ifstream in(file);
  int pid = 0;
  return in >> pid ? pid : 0;
}

TEST(KestrumShell, SlowShellIsKilledAtTheLimit) {
  test_support::TempDir dir;
  // Created only if the script outlives its sleep, which would show that the kill missed it.
  auto marker = dir.path() / "survived";
  auto group_file = dir.path() / "group";
  // Far longer than the limit, so only the kill can end it in time.
  ScopedEnv shell(
      "SHELL", script(dir, "slow",
                      "echo $$ > '" + group_file.string() + "'; echo early; sleep 60; touch '" + marker.string() + "'")
                   .c_str());
  Recording runner;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kestrum::shell::run(runner, "true"), std::nullopt);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(runner.last);
  // Tells a stop at the limit apart from other failures, which give the caller the same empty
  // result.
  EXPECT_EQ(runner.last->end, platform::process::Outcome::End::timed_out);
  EXPECT_GE(took, kestrum::shell::limit);
  EXPECT_LT(took, 30s);
  // The shell led a group of its own; once killed, nothing of it runs.
  int group = read_pid(group_file);
  ASSERT_GT(group, 0);
  // Killed processes may take a moment to disappear, so the group is polled for up to 20 seconds.
  auto until = std::chrono::steady_clock::now() + 20s;
  while (running_in_group(group) > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(running_in_group(group), 0);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(KestrumShell, BackgroundChildHoldingThePipeDoesNotHang) {
  test_support::TempDir dir;
  auto pid_file = dir.path() / "agent.pid";
  // Like a start-up file that leaves an agent running with our stdout.
  ScopedEnv shell("SHELL", script(dir, "agent", "sleep 60 & echo $! > '" + pid_file.string() + "'; echo A=1").c_str());
  Recording runner;
  auto start = std::chrono::steady_clock::now();
  // The sleeping child keeps the pipe open for a minute, so waiting for the end of the output
  // would take that long. The text printed before the shell's exit must still arrive whole.
  EXPECT_EQ(kestrum::shell::run(runner, "x"), "A=1\n");
  ASSERT_TRUE(runner.last);
  EXPECT_EQ(runner.last->end, platform::process::Outcome::End::exited);
  // Ended by the shell's own exit, not by the limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kestrum::shell::limit);
  // Removes the child that the test left running on purpose.
  if (int agent = read_pid(pid_file); agent > 0) ::kill(agent, SIGKILL);
}

TEST(KestrumShell, LoginVarsThroughARealShell) {
  ScopedEnv shell("SHELL", "/bin/sh");
  ScopedEnv set("QUILLARY_TEST_SET", "on");
  ScopedEnv empty("QUILLARY_TEST_EMPTY", "");
  ScopedEnv unset("QUILLARY_TEST_UNSET", nullptr);
  auto vars = kestrum::shell::login_vars({"QUILLARY_TEST_SET", "QUILLARY_TEST_EMPTY", "QUILLARY_TEST_UNSET"});
  // A variable that is set but empty is left out, just like one that is not set.
  EXPECT_EQ(vars, (std::map<std::string, std::string>{{"QUILLARY_TEST_SET", "on"}}));
}

TEST(KestrumShell, VarsScriptTakesOnlyPlainNames) {
  EXPECT_EQ(kestrum::shell::vars_script({"A", "B_2"}), "printf 'A=%s\\n' \"$A\"; printf 'B_2=%s\\n' \"$B_2\"");
  // Names become part of shell text, so one with other characters than letters, digits and
  // underscores, or with a digit first, is dropped and the rest stay.
  EXPECT_EQ(kestrum::shell::vars_script({"A;rm -rf x", "$(id)", "1A", "", "a'b", "ok"}), "printf 'ok=%s\\n' \"$ok\"");
  EXPECT_TRUE(kestrum::shell::login_vars({"$(touch x)"}).empty());
}

TEST(KestrumShell, ParseVars) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    std::string text;
    std::vector<std::string> names;
    Map want;
  };
  // A later line wins over an earlier one, blanks and carriage returns are trimmed, and empty
  // values are dropped. The split is at the first equals sign, so "K=a=b" gives "a=b". Names are
  // case-sensitive.
  for (const Case& c : {
           Case{"A=1\r\nB = 2 \nA=3\nC=\nD", {"A", "B", "C", "D"}, Map{{"A", "3"}, {"B", "2"}}},
           Case{"K=a=b", {"K"}, Map{{"K", "a=b"}}},
           Case{"k=1\nK=2", {"K"}, Map{{"K", "2"}}},
           Case{"OTHER=1\n\n=x", {"K"}, Map{}},
           Case{"", {"K"}, Map{}},
       }) {
    EXPECT_EQ(kestrum::shell::parse_vars(c.text, c.names), c.want) << c.text;
  }
}

}  // namespace
