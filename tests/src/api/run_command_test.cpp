// What a site command's run reports for each way it can end, with the child-process runner answered by the test.
#include <gtest/gtest.h>

#include <string>

#include "api/publish.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace pub = quillary::api::publish;
namespace process = platform::process;
using namespace std::chrono_literals;

// Answers with a set outcome and keeps the command it was given.
struct Answering : process::Runner {
  process::Outcome outcome;
  process::Command seen;
  platform::Result<process::Outcome> run(const process::Command& command) override {
    seen = command;
    return outcome;
  }
  platform::Done start(const process::Command&) override { return {}; }
};

process::Outcome ended(process::Outcome::End end, int code, std::string out, std::string err) {
  process::Outcome o;
  o.end = end;
  o.code = code;
  o.out = std::move(out);
  o.err = std::move(err);
  return o;
}

TEST(RunCommandOutcome, EachEndIsReportedWithWhatWasPrintedBeforeIt) {
  using End = process::Outcome::End;
  struct Case {
    const char* name;
    process::Outcome outcome;
    std::string output;
    bool ok;
  };
  const Case cases[] = {
      {"exited", ended(End::exited, 0, "built\n", ""), "built", true},
      {"failed", ended(End::exited, 2, "", "no such task\n"), "no such task", false},
      {"killed by a signal", ended(End::signalled, 0, "half", ""), "half", false},
      {"at the limit, silent", ended(End::timed_out, 0, "", ""), "timed out", false},
      {"at the limit, after a line", ended(End::timed_out, 0, "started\n", ""), "started (timed out)", false},
      {"at the limit, after an error line", ended(End::timed_out, 0, " \n", "waiting\n"), "waiting (timed out)", false},
  };
  test_support::ScopedEnv shell("SHELL", "/bin/sh");
  test_support::TempDir site;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answering runner;
    runner.outcome = c.outcome;
    auto run = pub::run_command(site.path(), "  npm run build ", {.command_limit = 90s, .runner = &runner});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->command, "npm run build");
    EXPECT_EQ(run->output, c.output);
    EXPECT_EQ(run->ok, c.ok);
    // The command goes to the shell in the site folder, under the caller's limit.
    EXPECT_EQ(runner.seen.argv, (std::vector<std::string>{"/bin/sh", "-lc", "npm run build"}));
    EXPECT_EQ(runner.seen.cwd, site.path());
    EXPECT_EQ(runner.seen.timeout, 90s);
  }
}

}  // namespace
