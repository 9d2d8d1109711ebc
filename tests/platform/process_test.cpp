/*
 * Runs real shell children through run() and start() and checks what comes back: how the child
 * ended, its exit code and the text of both streams. Most commands come from sh(), which gives a
 * script a 5 s limit, and a test then changes single fields. Background and detached children are
 * followed by a pid that the script writes to a file, which read_pid() waits for and which is then
 * looked up under /proc. Time bounds sit well below the scripts' 30 s sleeps, so a test that
 * passes cannot simply have waited for a sleep to finish.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using platform::process::Command;
using platform::process::Outcome;
using platform::process::Stream;

Command sh(std::string script) {
  Command c;
  c.argv = {"/bin/sh", "-c", std::move(script)};
  c.timeout = 5s;
  return c;
}

// Gone, or a zombie of someone else's (init's) that no longer runs.
bool ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  // The command name stands in parentheses and may itself hold spaces or ')', so only the last ')'
  // surely ends it. In "42 (a) b) Z 1" the state letter is two places after that, past one space.
  auto close = line.rfind(')');
  // A line too short to hold a state counts as still running, so a caller that polls just looks
  // again.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool ends_within(int pid, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (ended(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One more look after the deadline catches a process that ended during the last sleep, and makes
  // a limit of zero still check once.
  return ended(pid);
}

// Polls for about 10 s (1000 rounds of 10 ms) and gives 0 if no pid turns up, so callers must
// check for a value above 0.
int read_pid(const std::filesystem::path& file) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(file);
    int pid = 0;
    // The shell creates the file before echo writes to it. An empty file fails the extraction here
    // and is read again in the next round.
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(10ms);
  }
  return 0;
}

TEST(ProcessRun, OutcomesOfFinishedChildren) {
  test_support::TempDir dir;
  // Set in the test process so that a child would inherit it; otherwise the removal below would
  // have nothing to remove.
  setenv("QUILLARY_TEST_UNSET_ME", "present", 1);
  struct Case {
    std::string name;
    Command command;
    Outcome::End end;
    int code;
    std::string out;
    std::string err;
  };
  Command in_dir = sh("pwd");
  in_dir.cwd = dir.path();
  // "${VAR-gone}" without a colon gives "gone" only for an unset variable. One that was merely
  // emptied would print nothing, so this tells removal from an empty value.
  Command with_env = sh("printf '%s|%s' \"$QUILLARY_TEST_SET\" \"${QUILLARY_TEST_UNSET_ME-gone}\"");
  with_env.env = {{"QUILLARY_TEST_SET", "a b"}, {"QUILLARY_TEST_UNSET_ME", std::nullopt}};
  Command discarded = sh("echo out; echo err >&2");
  discarded.out = Stream::discard;
  discarded.err = Stream::discard;
  Command path_lookup;
  path_lookup.argv = {"printf", "%s", "found"};
  // In the stdin case, cat ends only at end of file, so a child left with an open, silent stdin
  // would run into the 5 s limit instead of printing "done".
  for (const Case& c : {
           Case{"both streams and the code", sh("echo out; echo err >&2; exit 3"), Outcome::End::exited, 3, "out\n",
                "err\n"},
           Case{"stdin is empty", sh("cat; echo done"), Outcome::End::exited, 0, "done\n", ""},
           Case{"working folder", in_dir, Outcome::End::exited, 0, dir.path().string() + "\n", ""},
           Case{"environment changes", with_env, Outcome::End::exited, 0, "a b|gone", ""},
           Case{"discarded output", discarded, Outcome::End::exited, 0, "", ""},
           Case{"looked up on PATH", path_lookup, Outcome::End::exited, 0, "found", ""},
           Case{"killed by a signal", sh("kill -TERM $$"), Outcome::End::signalled, 0, "", ""},
       }) {
    auto r = platform::process::run(c.command);
    // An ok result only means that the child was run: exit code 3 and death by SIGTERM both pass
    // here and are told apart by end and code.
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().full();
    EXPECT_EQ(r->end, c.end) << c.name;
    EXPECT_EQ(r->code, c.code) << c.name;
    EXPECT_EQ(r->out, c.out) << c.name;
    EXPECT_EQ(r->err, c.err) << c.name;
  }
  unsetenv("QUILLARY_TEST_UNSET_ME");
}

TEST(ProcessRun, LargeOutputOnBothStreamsDoesNotDeadlock) {
  // Both amounts are more than a Linux pipe holds by default (64 KiB). A parent that read stderr
  // to its end first would wait for a shell that is itself stuck writing stdout.
  auto r = platform::process::run(sh("head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2"));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->ok());
  EXPECT_EQ(r->out.size(), 300000u);
  EXPECT_EQ(r->err.size(), 200000u);
}

TEST(ProcessRun, OutputSinkTakesEveryByteAndCanStopTheChild) {
  std::size_t taken = 0;
  Command all = sh("head -c 300000 /dev/zero; echo done >&2");
  all.on_out = [&](std::string_view piece) {
    taken += piece.size();
    return true;
  };
  auto r = platform::process::run(all);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->ok());
  EXPECT_EQ(taken, 300000u);
  EXPECT_EQ(r->out, "") << "what the sink took is not kept as well";
  EXPECT_EQ(r->err, "done\n");

  // A child that would never end of its own: refusing its output ends it.
  taken = 0;
  // The sleep matters: if refusing output merely closed the pipe, cat would die but the shell
  // would go on to sleep.
  Command endless = sh("cat /dev/zero; sleep 30");
  // Longer than the sleep, so that the time limit cannot be what ends this child.
  endless.timeout = 60s;
  endless.on_out = [&](std::string_view piece) {
    taken += piece.size();
    return taken < 100000;
  };
  r = platform::process::run(endless);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->end, Outcome::End::signalled);
  EXPECT_EQ(r->signal, SIGKILL);
  // The sink gets whole pieces and refuses only after counting one, so the total may pass 100000.
  EXPECT_GE(taken, 100000u);
}

TEST(ProcessRun, TimeLimitKillsTheWholeGroup) {
  test_support::TempDir dir;
  auto pid_file = dir.path() / "bg.pid";
  // The first sleep is a separate process in the background, so killing the shell alone would
  // leave it running.
  Command c = sh("sleep 30 & echo $! > '" + pid_file.string() + "'; echo started; sleep 30");
  c.timeout = 2s;  // time enough for the output before it on a loaded machine
  auto start = std::chrono::steady_clock::now();
  auto r = platform::process::run(c);
  ASSERT_TRUE(r.ok());
  // Well short of the children's own 30 s, however loaded the machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_EQ(r->end, Outcome::End::timed_out);
  EXPECT_FALSE(r->ok());
  EXPECT_EQ(r->out, "started\n") << "output written before the limit is kept";
  int bg = read_pid(pid_file);
  ASSERT_GT(bg, 0);
  EXPECT_TRUE(ends_within(bg, 20s)) << "the background child of the group must be killed too";
}

TEST(ProcessRun, BackgroundChildHoldingThePipeDoesNotHang) {
  test_support::TempDir dir;
  auto pid_file = dir.path() / "bg.pid";
  // The background sleep inherits the shell's output pipes, so they stay open for 30 s after the
  // shell has exited.
  Command c = sh("echo ready; sleep 30 & echo $! > '" + pid_file.string() + "'; exit 0");
  c.linger = 50ms;
  auto start = std::chrono::steady_clock::now();
  auto r = platform::process::run(c);
  ASSERT_TRUE(r.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_EQ(r->end, Outcome::End::exited) << "ended by the child's exit, not by the limit";
  EXPECT_TRUE(r->ok());
  EXPECT_EQ(r->out, "ready\n");
  // Ends the sleep early. The check keeps a failed read from becoming kill(0, ...), which would
  // signal the test's own process group.
  if (int bg = read_pid(pid_file); bg > 0) ::kill(bg, SIGKILL);
}

TEST(ProcessRun, MissingProgramIsAStartError) {
  // One name is searched for on PATH and the other is a path; both must give the same message.
  for (std::string program : {"quillary-no-such-program", "/nonexistent/quillary-tool"}) {
    Command c;
    c.argv = {program};
    auto r = platform::process::run(c);
    ASSERT_FALSE(r.ok()) << program;
    EXPECT_EQ(r.error().full(), "Couldn't start " + program + ": No such file or directory");
    EXPECT_FALSE(platform::process::start(c).ok()) << program;
  }
  // An empty argv is an error as well.
  EXPECT_FALSE(platform::process::run(Command{}).ok());
}

TEST(ProcessStart, DetachedChildIsReaped) {
  test_support::TempDir dir;
  auto pid_file = dir.path() / "child.pid";
  Command c = sh("echo $$ > '" + pid_file.string() + "'");
  ASSERT_TRUE(platform::process::start(c).ok());
  int pid = read_pid(pid_file);
  ASSERT_GT(pid, 0);
  // A zombie would keep its /proc entry; a reaped child has none.
  auto until = std::chrono::steady_clock::now() + 20s;
  // Looks for the /proc entry itself and not through ended(), which would accept a zombie.
  while (std::chrono::steady_clock::now() < until && std::filesystem::exists("/proc/" + std::to_string(pid)))
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

}  // namespace
