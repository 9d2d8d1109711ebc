/*
 * Drives the toolbar's deploy control through the whole main layout in a headless UI, from opening
 * the dialog to the status text after the command has ended. Commands really run: SHELL names a
 * script that logs each one to ran.log, which tells a command that ran from one that was only
 * shown. A typical test sets SHELL, calls open() to write the site's settings and mount the
 * layout, clicks through the dialog, and calls wait_deployed() before it looks at the status, the
 * log or the saved settings. The last two tests cover consent for commands that came with a site,
 * on a deploy and after a due post.
 */
#include "screens/layout/deploy.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "plan/plan.hpp"
#include "platform/ui/headless.hpp"
#include "screens/layout/publish_due.hpp"
#include "screens/main_layout.hpp"
#include "src/screens/fixture.hpp"
#include "state/trust.hpp"

namespace quillary::screens::layout {
namespace {

using screens::testing::own_layout;
using screens::testing::ScreenHome;

TEST(Deploy, TitlesAndTheCommandToRun) {
  // The title uses the command exactly as given: three blanks are not empty, so they appear in the
  // sentence. Trimming is left to command_to_run.
  const std::pair<std::string, std::string> titles[] = {
      {"", "Set the command that puts your site online"},
      {"git push", "Runs git push, after asking"},
      {"   ", "Runs    , after asking"},
  };
  for (const auto& [command, title] : titles) EXPECT_EQ(button_title(command), title);

  struct Row {
    std::string stored, typed, run;
  };
  // A stored command wins over a typed one unless it is blank after trimming; only then is the
  // typed text used, trimmed too. An empty result means there is nothing to run.
  const Row rows[] = {{"git push", "ignored", "git push"},
                      {"  make deploy ", "", "make deploy"},
                      {"   ", "  npm run deploy  ", "npm run deploy"},
                      {"", "   ", ""},
                      {"", "", ""}};
  for (const auto& r : rows) EXPECT_EQ(command_to_run(DeployView{"l", "f", r.stored}, r.typed), r.run) << r.stored;

  // No run gives no text. After a run the last member decides: success names the command, failure
  // shows what it printed.
  EXPECT_EQ(deploy_outcome(std::nullopt), "");
  EXPECT_EQ(deploy_outcome(api::publish::CommandRun{"git push", "done", true}), "Deployed: git push ran.");
  EXPECT_EQ(deploy_outcome(api::publish::CommandRun{"git push", "rejected", false}), "The deploy failed: rejected");
}

// The main layout of one site, with SHELL a script that logs each command and then runs it.
class DeployFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_ = (home_.root() / "fake-shell").string();
    // Any first argument but -lc ends with 99, so a change in how the shell is called shows up as
    // a failed deploy. The command is logged before it runs, so a failing one is logged too, and
    // exec passes on its own output and exit status.
    test_support::write_file(home_.root(), "fake-shell",
                             "#!/bin/sh\n[ \"$1\" = -lc ] || exit 99\necho \"$2\" >> \"" +
                                 (home_.root() / "ran.log").string() + "\"\nexec /bin/sh -c \"$2\"\n");
    ::chmod(shell_.c_str(), 0755);
  }
  void open(const std::string& yaml) {
    site_ = home_.site("a", yaml);
    // The settings must point to the site before the mount. The props stay in the fixture so that
    // a test can reach settings_open afterwards.
    props_.site.settings = ui::Cell(state::AppConfig{.project_path = site_});
    h_.mount(screens::MainLayout, props_);
  }
  std::string yaml() const { return test_support::read_file(std::filesystem::path(site_) / "quillary.yaml"); }
  // In the Blog tab the post list shows the status text.
  std::string status() const { return h_.find(".panel-left p.list-notice").text(); }
  bool wait_deployed() {
    // Both conditions are needed: a toolbar without the control has no disabled control either,
    // and would otherwise pass for a finished deploy.
    return h_.run_until([&] { return !h_.find(".kestrum-deploy[disabled]").exists() && h_.find(".kestrum-deploy"); });
  }

  // Members are destroyed in reverse order, so the UI goes first and the folders it works on go
  // last.
  ScreenHome home_;
  // Tests that run a command name the script in a ScopedEnv of their own, which ends before this
  // one does.
  test_support::ScopedEnv env_{"SHELL", std::optional<std::string>()};
  std::string shell_, site_;
  screens::MainLayoutProps props_;
  ui::Headless h_;
};

TEST_F(DeployFlow, TypedCommandIsTrimmedSavedAndRun) {
  test_support::ScopedEnv shell("SHELL", shell_);
  open(own_layout());
  h_.find(".kestrum-deploy").click();
  ASSERT_TRUE(h_.find(".deploy-modal").exists());
  EXPECT_EQ(h_.find(".deploy-footer .btn-primary").attr("title"), "Type the command first");
  EXPECT_TRUE(h_.find(".deploy-footer .btn-primary[disabled]").exists());
  h_.find(".deploy-footer .btn-primary").click();  // does nothing
  EXPECT_TRUE(h_.find(".deploy-modal").exists());

  h_.find("input.deploy-command").input("  echo shipped  ");
  EXPECT_EQ(h_.find(".deploy-footer .btn-primary").attr("title"), "Runs echo shipped");
  h_.find(".deploy-footer .btn-primary").click();
  EXPECT_FALSE(h_.find(".deploy-modal").exists());
  // Read right after the click, before anything waits for the command, so this is the text of a
  // run still under way.
  EXPECT_EQ(status(), "Deploying with echo shipped…");
  EXPECT_EQ(h_.find(".kestrum-deploy").text(), "Deploying…");
  ASSERT_TRUE(wait_deployed());
  EXPECT_EQ(status(), "Deployed: echo shipped ran.");
  EXPECT_EQ(state::ProjectConfig::load(site_).deploy_command, "echo shipped") << yaml();
  // Comparing the whole log shows that the command reached the shell trimmed, and exactly once.
  EXPECT_EQ(test_support::read_file(home_.root() / "ran.log"), "echo shipped\n");
}

TEST_F(DeployFlow, EnterInTheCommandFieldDeploysAndEscapeCloses) {
  test_support::ScopedEnv shell("SHELL", shell_);
  open(own_layout());
  // Escape as the window gets it: every listener for it on the page hears it.
  auto escape = [&] {
    // The ids are collected before any is sent, because a listener may close the dialog and so
    // change the set of scripts being walked.
    std::vector<uint64_t> ids;
    for (const auto& script : h_.scripts())
      if (script.open && script.js.find("e.key === 'Escape'") != std::string::npos) ids.push_back(script.id);
    for (auto id : ids) h_.send(id, true);
  };
  h_.find(".kestrum-deploy").click();
  ASSERT_TRUE(h_.find(".deploy-modal").exists());
  escape();
  EXPECT_FALSE(h_.find(".deploy-modal").exists());
  escape();  // with the dialog closed it changes nothing
  EXPECT_FALSE(h_.find(".deploy-modal").exists());

  h_.find(".kestrum-deploy").click();
  h_.find("input.deploy-command").keydown("Enter");  // nothing typed: nothing runs
  EXPECT_TRUE(h_.find(".deploy-modal").exists());
  h_.find("input.deploy-command").input("echo entered");
  // A key other than Enter must leave the dialog open even when a command is ready to run.
  h_.find("input.deploy-command").keydown("a");
  EXPECT_TRUE(h_.find(".deploy-modal").exists());
  h_.find("input.deploy-command").keydown("Enter");
  EXPECT_FALSE(h_.find(".deploy-modal").exists());
  ASSERT_TRUE(wait_deployed());
  EXPECT_EQ(status(), "Deployed: echo entered ran.");
  EXPECT_EQ(test_support::read_file(home_.root() / "ran.log"), "echo entered\n");
}

TEST_F(DeployFlow, AFailingCommandShowsWhatItPrinted) {
  test_support::ScopedEnv shell("SHELL", shell_);
  // The command writes to stderr and exits with 3, so the status can only read "nope" if stderr is
  // captured and a non-zero exit counts as failure.
  open(own_layout("deploy_command: 'echo nope >&2; exit 3'\n"));
  h_.find(".kestrum-deploy").click();
  // With a command in the settings there is nothing to type; the dialog shows it, and the folder
  // it runs in, as plain values.
  EXPECT_FALSE(h_.find("input.deploy-command").exists());
  EXPECT_EQ(h_.find(".deploy-modal code.deploy-value").text(), site_);
  h_.find(".deploy-footer .btn-primary").click();
  ASSERT_TRUE(wait_deployed());
  EXPECT_EQ(status(), "The deploy failed: nope");
}

TEST_F(DeployFlow, TheSwitchIsSavedAtOnceAndCancelDiscardsTheTypedText) {
  open(own_layout());
  h_.find(".kestrum-deploy").click();
  EXPECT_EQ(h_.find(".deploy-auto").text(), "Off: it runs only when you press Deploy.");
  h_.find(".settings-check input").fire("change", {{"checked", true}});
  EXPECT_NE(h_.find(".deploy-auto").text().find("On:"), std::string::npos);
  h_.find("input.deploy-command").input("git push");
  h_.find_text(".deploy-footer button", "Cancel").click();
  // Read back from the file after Cancel: the switch was written when it changed, while the typed
  // command never left the dialog.
  EXPECT_TRUE(state::ProjectConfig::load(site_).deploy_after_publish);
  EXPECT_EQ(state::ProjectConfig::load(site_).deploy_command, "");

  h_.find(".kestrum-deploy").click();
  // The field is empty on reopening, so the discarded text isn't kept in memory either.
  EXPECT_EQ(h_.find("input.deploy-command").attr("value"), "");
  h_.find_text(".deploy-footer button", "All settings…").click();
  EXPECT_FALSE(h_.find(".deploy-modal").exists());
  EXPECT_TRUE(props_.settings_open.peek());
}

TEST_F(DeployFlow, ASettingsFileThatDoesNotParseIsNeverOverwritten) {
  test_support::ScopedEnv shell("SHELL", shell_);
  // The bracket is never closed, which makes the YAML unreadable. Saving over it would lose
  // whatever the user had in the file.
  open("site_name: [unclosed\n");
  const auto before = yaml();
  h_.find(".kestrum-deploy").click();
  h_.find(".settings-check input").fire("change", {{"checked", true}});
  EXPECT_EQ(yaml(), before);
  EXPECT_NE(status().find("can't be read, so it was left as it is"), std::string::npos) << status();
  // The switch must not look on when nothing was saved.
  EXPECT_FALSE(h_.find(".settings-check input[checked]").exists());

  // A failed save doesn't hold back the run: the command goes ahead and the status reports both
  // facts.
  h_.find("input.deploy-command").input("echo hi");
  h_.find(".deploy-footer .btn-primary").click();
  ASSERT_TRUE(wait_deployed());
  EXPECT_EQ(yaml(), before);
  // rfind from position 0 can match only at the very start, so this checks a prefix and leaves the
  // reason after it open.
  EXPECT_EQ(status().rfind("Deployed: echo hi ran. The command wasn't saved: ", 0), 0u) << status();
}

TEST_F(DeployFlow, TakingTheControlAwayMidRunStillEndsTheDeploy) {
  test_support::ScopedEnv shell("SHELL", shell_);
  // The command loops until this file exists, so the test, not the clock, decides when the deploy
  // ends.
  const auto go = (home_.root() / "go").string();
  open(own_layout("deploy_command: 'while [ ! -e " + go + " ]; do sleep 0.02; done'\n"));
  h_.find(".kestrum-deploy").click();
  h_.find(".deploy-footer .btn-primary").click();
  ASSERT_TRUE(h_.find(".kestrum-deploy[disabled]").exists());

  // The site's blog is switched off: the control leaves the toolbar while the command runs.
  test_support::write_file(
      site_, "quillary.yaml",
      own_layout("blog: false\ndeploy_command: 'while [ ! -e " + go + " ]; do sleep 0.02; done'\n"));
  // The settings file was changed behind the layout's back; after this flip, and the one further
  // down, the layout shows what the file now holds.
  props_.settings_open.set(true);
  h_.settle();
  ASSERT_FALSE(h_.find(".kestrum-deploy").exists());
  test_support::write_file(home_.root(), "go", "");
  // The control is gone, so wait_deployed() could not succeed here; the end of the run is read
  // from the status bar instead.
  ASSERT_TRUE(h_.run_until([&] { return h_.find(".status-bar").text().rfind("Deployed:", 0) == 0; }));

  test_support::write_file(site_, "quillary.yaml", own_layout("deploy_command: 'true'\n"));
  props_.settings_open.set(false);
  h_.settle();
  // The control comes back idle, so the end of the run must have cleared the busy state while no
  // control was there to show it.
  EXPECT_EQ(h_.find(".kestrum-deploy").text(), "Deploy");
  EXPECT_FALSE(h_.find(".kestrum-deploy[disabled]").exists());
}

TEST_F(DeployFlow, ACommandThatCameWithTheSiteRunsOnlyOnceAllowed) {
  test_support::ScopedEnv shell("SHELL", shell_);
  open(own_layout("deploy_command: 'echo cloned'\n"));
  h_.find(".kestrum-deploy").click();
  EXPECT_TRUE(h_.find_text(".deploy-modal code.deploy-value", "echo cloned").exists());
  EXPECT_TRUE(h_.find(".deploy-unallowed").exists());
  h_.find_text(".deploy-footer button", "Not now").click();
  EXPECT_FALSE(h_.find(".deploy-modal").exists());
  EXPECT_FALSE(std::filesystem::exists(home_.root() / "ran.log"));
  // Declining leaves no approval behind, so the next press has to ask again.
  EXPECT_FALSE(state::trust::command_allowed(site_, "echo cloned"));

  h_.find(".kestrum-deploy").click();
  h_.find_text(".deploy-footer button", "Allow and run").click();
  ASSERT_TRUE(wait_deployed());
  EXPECT_EQ(status(), "Deployed: echo cloned ran.");
  EXPECT_EQ(test_support::read_file(home_.root() / "ran.log"), "echo cloned\n");
  // Approval is looked up by site and command text together, which is why a changed text can be
  // asked about anew.
  EXPECT_TRUE(state::trust::command_allowed(site_, "echo cloned"));

  // Allowed once, it is the plain Deploy now from then on.
  h_.find(".kestrum-deploy").click();
  EXPECT_FALSE(h_.find(".deploy-unallowed").exists());
  EXPECT_TRUE(h_.find_text(".deploy-footer button", "Deploy now").exists());
}

// A site cloned with a publish command and a past-due plan entry: the due loop publishes, asks, and runs the
// command only after "Allow and run"; a changed command text is asked about again.
TEST_F(DeployFlow, ADuePostOfAClonedSiteRunsItsCommandOnlyAfterAllowAndRun) {
  test_support::ScopedEnv shell("SHELL", shell_);
  const auto log = home_.root() / "ran.log";
  auto due = [&](const std::string& name) {
    test_support::write_file(site_, "content/en/queue/" + name,
                             "---\ntitle: Due\nstatus: draft\n---\n\nA short body with words.\n");
    // A publishing time long past makes the post due at the first look. The assertion leaves only
    // this lambda, not the test.
    ASSERT_TRUE(plan::update(site_, "en", name, [](plan::Entry& e) { e.publish_at = "2020-01-01T09:00"; }));
  };
  // open() isn't used here because the due post and its plan entry must be in place before the
  // layout is mounted.
  site_ = home_.site("a", own_layout("publish_command: 'echo built'\n"));
  due("first.md");
  props_.site.settings = ui::Cell(state::AppConfig{.project_path = site_});
  h_.mount(screens::MainLayout, props_);

  ASSERT_TRUE(h_.run_until([&] { return h_.find(".trust-modal").exists(); }));
  EXPECT_TRUE(h_.find_text(".trust-command code", "echo built").exists());
  // Consent holds back the command, not the post: the file is already in the blog folder while the
  // log doesn't exist yet.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(site_) / "content/en/blog/first.md"));
  EXPECT_FALSE(std::filesystem::exists(log));
  h_.find_text(".trust-modal button", "Allow and run").click();
  ASSERT_TRUE(h_.run_until([&] { return status() == "echo built ran."; })) << status();
  EXPECT_EQ(test_support::read_file(log), "echo built\n");

  // A pull changes the command: the next due post goes out, the new text waits for its own approval.
  test_support::write_file(site_, "quillary.yaml", own_layout("publish_command: 'echo built; echo pulled'\n"));
  due("second.md");
  // Moves the UI's clock by one interval so that the due loop looks again without a real wait.
  h_.advance(kPublishDueInterval);
  ASSERT_TRUE(h_.run_until([&] { return h_.find(".trust-modal").exists(); }));
  EXPECT_TRUE(h_.find_text(".trust-command code", "echo built; echo pulled").exists());
  h_.find_text(".trust-modal button", "Not now").click();
  EXPECT_FALSE(h_.find(".trust-modal").exists());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(site_) / "content/en/blog/second.md"));
  // The log still holds the first run only, although the second post went out.
  EXPECT_EQ(test_support::read_file(log), "echo built\n");
}

}  // namespace
}  // namespace quillary::screens::layout
