// The publish-due command end to end: the real program, real site folders, the
// user's settings in a scratch configuration folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/site_fixture.hpp"
#include "platform/process.hpp"
#include "state/app_config.hpp"
#include "state/trust.hpp"
#include "support/scoped_env.hpp"
#include "quillary/build_info.hpp"

namespace {

using test_support::good_post;
using test_support::Site;
using test_support::SiteOptions;

// Gives each test its own home and settings folder. The folder is made known twice: config_env_
// sets it for the test process, which calls such as allow_command depend on, and run() hands it to
// the started program. Both sides must name the same folder, or the program would not see what a
// test has allowed or remembered.
class PublishDueCli : public ::testing::Test {
 protected:
  void SetUp() override {
    config_home_ = home_.path() / "config";
    std::filesystem::create_directories(config_home_);
    // What the test allows goes to the settings folder the program reads.
    config_env_.emplace("XDG_CONFIG_HOME", config_home_.string());
  }

  // Runs "quillary publish-due ARGS..." with the scratch settings folder.
  platform::process::Outcome run(std::vector<std::string> args) {
    platform::process::Command command{.argv = {quillary::build::kBinary, "publish-due"}};
    for (auto& a : args) command.argv.push_back(a);
    // Setting HOME and SHELL here keeps a run from depending on the account that starts the tests.
    command.env = {{"XDG_CONFIG_HOME", config_home_.string()}, {"SHELL", "/bin/sh"}, {"HOME", home_.path().string()}};
    command.timeout = std::chrono::seconds(60);
    auto outcome = platform::process::run(command);
    // An ASSERT macro returns without a value and so cannot be used in a function that returns an
    // Outcome. A program that fails to run is recorded here, and the caller goes on with a default
    // Outcome.
    EXPECT_TRUE(outcome) << outcome.error().full();
    return outcome ? *outcome : platform::process::Outcome{};
  }

  // Writes the user's settings as the window would have left them.
  void remember(std::optional<std::string> open, std::vector<std::string> recent) {
    test_support::ScopedEnv config_home("XDG_CONFIG_HOME", config_home_.string());
    quillary::state::AppConfig settings;
    // The two settings serve different calls: a run without arguments takes the open site, while
    // --all goes through the open site and the recent ones.
    settings.project_path = std::move(open);
    settings.recent_projects = std::move(recent);
    EXPECT_TRUE(quillary::state::AppConfig::save_reporting(settings));
  }

  // Members are destroyed in reverse order, so the environment setting goes before the folder it
  // points to.
  test_support::TempDir home_;
  std::filesystem::path config_home_;
  std::optional<test_support::ScopedEnv> config_env_;
};

// The same text is expected for each way of giving no usable site, and it is compared with the
// whole of stderr, final line break included.
const std::string kNoSite = "quillary publish-due: give the site's folder or --all, or open a site in Quillary first\n";

// Status 2 means there was no site to work on, as opposed to status 1, which the tests below
// expect when a site was found but something in it failed.
TEST_F(PublishDueCli, WithoutASiteEndsWithStatusTwo) {
  // Creating a site does not make it known to the program: as nothing is remembered here, both the
  // empty call and --all find none.
  Site site;
  site.write("a-file", "x");
  struct Case {
    std::vector<std::string> args;
  };
  std::vector<Case> cases = {
      {{}},                                    // nothing open
      {{"--all"}},                             // nothing known
      {{(site.root() / "missing").string()}},  // not there
      {{(site.root() / "a-file").string()}},   // a file
      {{"--ALL"}},                             // another word is a folder name
  };
  for (const auto& c : cases) {
    auto outcome = run(c.args);
    EXPECT_EQ(outcome.code, 2) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(outcome.err, kNoSite);
    EXPECT_EQ(outcome.out, "");
  }
}

TEST_F(PublishDueCli, OneSiteTwoDuePostsNoPrefix) {
  Site site;
  site.write("drafts/first.md", good_post("First"));
  site.write("drafts/second.md", good_post("Second"));
  // second.md is planned first but is due a day later. The output names first.md first, so the
  // order of these two calls does not decide the order of publishing.
  site.plan("second.md", "2020-01-02T08:00");
  site.plan("first.md", "2020-01-01T08:00");
  // The word after the folder has no effect on the run.
  auto outcome = run({site.root().string(), "ignored"});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "en/first.md: Published first.md.\nen/second.md: Published second.md.\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(site.exists("posts/first.md"));
  EXPECT_TRUE(site.exists("posts/second.md"));

  // Nothing is due any more: nothing printed.
  outcome = run({site.root().string()});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, "");
}

// Two failures in one run end up in different places. A post that is held back is reported on
// stderr, while a deploy that fails after a successful publish is added to that post's line on
// stdout, with the command's own stderr text, "down", as the reason.
TEST_F(PublishDueCli, FailuresGiveStatusOne) {
  Site site(SiteOptions{.deploy_command = "echo down >&2; exit 1", .deploy_after_publish = true});
  site.write("drafts/hello.md", good_post("Hello"));
  // Front matter with no body after it, which is what gets the post held back.
  site.write("drafts/empty.md", "---\ntitle: Empty\nstatus: draft\n---\n");
  site.plan("hello.md", "2020-01-01T08:00");
  site.plan("empty.md", "2020-01-01T09:00");
  auto outcome = run({site.root().string()});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.out, "en/hello.md: Published hello.md. The deploy failed: down\n");
  EXPECT_EQ(outcome.err, "en/empty.md: couldn't publish: held back and unscheduled: It has no text.\n");
}

TEST_F(PublishDueCli, AllKnownSitesWithADeletedOne) {
  Site a(SiteOptions{.name = "Site A"});
  Site b(SiteOptions{.name = "Site B"});
  auto gone = a.root().parent_path() / "deleted-site";
  a.write("drafts/a.md", good_post("A"));
  a.plan("a.md", "2020-01-01T08:00");
  b.write("drafts/b.md", good_post("B"));
  b.plan("b.md", "2020-01-01T08:00");
  // The open site comes first and the recent ones follow, without repeats: B is open and A, the
  // deleted folder and B are recent, so the run covers B, then A. The missing folder is passed
  // over without a message and the status stays 0.
  remember(b.root().string(), {a.root().string(), gone.string(), b.root().string()});
  auto outcome = run({"--all"});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "Site B: en/b.md: Published b.md.\nSite A: en/a.md: Published a.md.\n");

  // No argument: only the open site.
  b.write("drafts/c.md", good_post("C"));
  b.plan("c.md", "2020-01-01T08:00");
  a.write("drafts/d.md", good_post("D"));
  a.plan("d.md", "2020-01-01T08:00");
  outcome = run({});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  // With a single site the "Site B: " prefix is gone, and A's post stays a draft although it is
  // due as well.
  EXPECT_EQ(outcome.out, "en/c.md: Published c.md.\n");
  EXPECT_TRUE(a.exists("drafts/d.md"));
}

// Approval belongs to the exact text of a command, and the publish and deploy commands need one
// each. The three rounds allow nothing, then the publish command, then the deploy command while
// the publish command's text changes.
TEST_F(PublishDueCli, ACloneRunsItsCommandsOnlyOnceTheirTextIsAllowed) {
  Site site(SiteOptions{.publish_command = "touch built",
                        .deploy_command = "touch deployed",
                        .deploy_after_publish = true,
                        .commands_allowed = false});
  const std::string skipped =
      " not run: this site's command hasn't been allowed yet: open the site in Quillary to allow it.";
  // Opening the site in the window is no approval of its commands.
  remember(site.root().string(), {});
  site.write("drafts/two.md", good_post("Two"));
  site.plan("two.md", "2020-01-01T08:00");
  auto outcome = run({"--all"});
  EXPECT_EQ(outcome.out, "en/two.md: Published two.md; touch built" + skipped + "\n") << outcome.err;
  EXPECT_EQ(outcome.code, 1);
  // Holding back the command does not hold back the post: it is moved to posts, and status 1
  // reports the command that did not run.
  EXPECT_TRUE(site.exists("posts/two.md"));
  EXPECT_FALSE(site.exists("built"));
  EXPECT_FALSE(site.exists("deployed"));

  // Runs in the test process and reaches the program through the settings folder they share. It
  // covers the publish command alone, so the deploy command is still reported as not run.
  ASSERT_TRUE(quillary::state::trust::allow_command(site.root(), "touch built"));
  site.write("drafts/three.md", good_post("Three"));
  site.plan("three.md", "2020-01-01T08:00");
  outcome = run({site.root().string()});
  EXPECT_EQ(outcome.out,
            "en/three.md: Published three.md; touch built ran. The deploy command touch deployed" + skipped + "\n");
  EXPECT_TRUE(site.exists("built"));
  EXPECT_FALSE(site.exists("deployed"));

  // A pull that changes the command's text needs a new approval.
  ASSERT_TRUE(quillary::state::trust::allow_command(site.root(), "touch deployed"));
  // Loading the settings first and changing one field keeps the deploy command and the other
  // settings as they were.
  auto settings = quillary::state::ProjectConfig::load(site.root());
  // The new text starts with the command already allowed, but approval covers the text as a whole,
  // so neither half runs.
  settings.publish_command = "touch built; touch pulled";
  ASSERT_TRUE(quillary::state::ProjectConfig::save_reporting(settings, site.root()));
  site.write("drafts/four.md", good_post("Four"));
  site.plan("four.md", "2020-01-01T08:00");
  outcome = run({site.root().string()});
  EXPECT_EQ(outcome.out, "en/four.md: Published four.md; touch built; touch pulled" + skipped + "\n");
  EXPECT_FALSE(site.exists("pulled"));
  // The deploy command's text is allowed by now, yet it still does not run, because the publish
  // command before it was held back.
  EXPECT_FALSE(site.exists("deployed"));
}

}  // namespace
