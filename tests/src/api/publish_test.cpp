#include "api/publish.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontmatter/frontmatter.hpp"
#include "site_fixture.hpp"
#include "support/scoped_env.hpp"
#include "platform/fs_links.hpp"
#include "state/trust.hpp"

namespace quillary::api::publish {
void PrintTo(const CommandRun& run, std::ostream* os) {
  *os << "{" << run.command << " | " << run.output << " | " << (run.ok ? "ok" : "failed") << "}";
}
}  // namespace quillary::api::publish

namespace {

namespace pub = quillary::api::publish;
namespace fm = quillary::frontmatter;
using quillary::state::Drafts;
using test_support::good_post;
using test_support::Site;
using test_support::SiteOptions;

const platform::dates::LocalDateTime kNow{{2026, 11, 2}, {10, 0, 0}};

pub::Options at_now() { return pub::Options{.now = kNow}; }

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(PrepareOutput, PicksTrimsAndShortens) {
  struct Case {
    std::string out, err, expected;
  };
  std::string long_text = repeat("a", 350) + repeat("b", 51) + repeat("c", 200);
  std::vector<Case> cases = {
      {"  hi\n", "ignored", "hi"},
      {" \n\t", "  oops\n", "oops"},
      {"", "", ""},
      {repeat("x", 600), "", repeat("x", 600)},
      {long_text, "", repeat("a", 350) + " \u2026 " + repeat("c", 200)},
      // Characters, not bytes: 601 two-byte letters are shortened too.
      {repeat("\u00e9", 601), "", repeat("\u00e9", 350) + " \u2026 " + repeat("\u00e9", 200)},
      {"bad \xff byte", "", "bad \ufffd byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(pub::prepare_output(c.out, c.err), c.expected) << c.out.substr(0, 20);
}

TEST(PublishedName, AddsADatePrefixOnlyWhenAskedAndMissing) {
  struct Case {
    std::string name;
    bool date_in_filename;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"hello.md", false, "hello.md"},
      {"hello.md", true, "2026-11-02-hello.md"},
      {"2026-01-05-hello.md", true, "2026-01-05-hello.md"},
      {"9999-99-99-x.md", true, "9999-99-99-x.md"},  // digits need not form a date
      {"2026-01-05.md", true, "2026-11-02-2026-01-05.md"},
      {"2026-1-05-hello.md", true, "2026-11-02-2026-1-05-hello.md"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pub::published_name(c.name, c.date_in_filename, {2026, 11, 2}), c.expected) << c.name;
}

TEST(PublishedSummary, TellsOfEachCommand) {
  pub::CommandRun ok{"npm run build", "built", true};
  pub::CommandRun failed{"npm run build", "error: x", false};
  pub::CommandRun deployed{"rsync", "", true};
  pub::CommandRun deploy_failed{"rsync", "no route", false};
  pub::CommandRun skipped{"npm run build", pub::CommandRun::not_run("npm run build"), false, false};
  pub::CommandRun deploy_skipped{"rsync", pub::CommandRun::not_run("rsync"), false, false};
  const std::string not_allowed =
      " not run: this site's command hasn't been allowed yet: open the site in Quillary to allow it.";
  const std::string not_allowed_here = " not run: this site's command hasn't been allowed yet.";
  struct Case {
    pub::Published published;
    std::string expected;
    bool asked_here = false;
  };
  std::vector<Case> cases = {
      {{"/s/posts/hello.md", {}, {}}, "Published hello.md."},
      {{"/s/posts/hello.md", ok, deployed}, "Published hello.md; npm run build ran. Deployed."},
      {{"/s/posts/hello.md", failed, {}}, "Published hello.md, but npm run build failed: error: x"},
      {{"/s/posts/hello.md", {}, deploy_failed}, "Published hello.md. The deploy failed: no route"},
      {{"/s/posts/my-trip/index.md", {}, {}}, "Published my-trip/index.md."},
      {{"/s/posts/my-trip/index.fr.mdx", {}, {}}, "Published my-trip/index.fr.mdx."},
      {{"index.md", {}, {}}, "Published index.md."},
      {{"/s/posts/hello.md", skipped, {}}, "Published hello.md; npm run build" + not_allowed},
      {{"/s/posts/hello.md", ok, deploy_skipped},
       "Published hello.md; npm run build ran. The deploy command rsync" + not_allowed},
      // Asked about beside the line: the line says what did not run, without sending the user elsewhere.
      {{"/s/posts/hello.md", skipped, deploy_skipped},
       "Published hello.md; npm run build" + not_allowed_here + " The deploy command rsync" + not_allowed_here,
       true},
      {{"/s/posts/hello.md", ok, deploy_failed},
       "Published hello.md; npm run build ran. The deploy failed: no route",
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(pub::Published::summary(c.published, c.asked_here), c.expected);
}

TEST(PublishedText, MarksPublishedInTheSiteStyle) {
  SiteOptions flag{.drafts = Drafts::flag};
  Site folder_site;
  Site flag_site(flag);
  struct Case {
    const Site* site;
    std::string draft;
    std::optional<quillary::plan::When> time;
    std::string status, draft_flag, date;
  };
  std::vector<Case> cases = {
      {&folder_site, "---\ntitle: A\n---\nbody\n", {}, "published", "", "2026-11-02"},
      {&flag_site, "---\ntitle: A\ndraft: true\n---\nbody\n", {}, "", "false", "2026-11-02"},
      {&flag_site, "---\ntitle: A\nstatus: draft\ndate: 2025-01-05\n---\nbody\n", {}, "published", "", "2026-11-02"},
      {&folder_site, "---\ndate: 2025-01-05\n---\n", quillary::plan::When(platform::dates::Date{2026, 12, 1}),
       "published", "", "2026-12-01"},
      {&folder_site, "no head\n", {}, "published", "", "2026-11-02"},
  };
  for (const auto& c : cases) {
    std::string out = pub::published_text(c.draft, c.site->settings(), c.time, kNow);
    auto f = fm::fields(out);
    EXPECT_EQ(fm::text(f, "status").value_or(""), c.status) << out;
    EXPECT_EQ(fm::text(f, "draft").value_or(""), c.draft_flag) << out;
    EXPECT_EQ(fm::text(f, "date").value_or(""), c.date) << out;
  }
  // A previous date with a time keeps that shape: date, time and offset.
  std::string with_time = pub::published_text("---\ndate: 2025-01-05T08:00:00+01:00\n---\n", folder_site.settings(),
                                              std::nullopt, kNow);
  EXPECT_TRUE(fm::text(fm::fields(with_time), "date").value_or("").starts_with("2026-11-02T10:00:00")) << with_time;
}

class ShellEnv : public ::testing::Test {
 protected:
  test_support::ScopedEnv shell_{"SHELL", "/bin/sh"};
};

using RunCommand = ShellEnv;

TEST_F(RunCommand, ReportsOutputAndStatus) {
  Site site;
  struct Case {
    std::string command;
    std::optional<pub::CommandRun> expected;
  };
  std::vector<Case> cases = {
      {"   ", std::nullopt},
      {"  echo hi  ", pub::CommandRun{"echo hi", "hi", true}},
      {"echo oops >&2; exit 1", pub::CommandRun{"echo oops >&2; exit 1", "oops", false}},
      {"pwd", pub::CommandRun{"pwd", site.root().string(), true}},
      {"read x; echo \"[$x]\"", pub::CommandRun{"read x; echo \"[$x]\"", "[]", true}},  // stdin is empty
      {"kill -9 $$", pub::CommandRun{"kill -9 $$", "", false}},
  };
  for (const auto& c : cases) EXPECT_EQ(pub::run_command(site.root(), c.command), c.expected) << c.command;
}

TEST_F(RunCommand, FallsBackToBinShAndReportsAShellThatCannotStart) {
  Site site;
  setenv("SHELL", "", 1);
  auto run = pub::run_command(site.root(), "echo $0");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->output, "/bin/sh");

  setenv("SHELL", "/nonexistent/shell", 1);
  run = pub::run_command(site.root(), "echo hi");
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->ok);
  EXPECT_NE(run->output.find("No such file or directory"), std::string::npos) << run->output;
}

TEST_F(RunCommand, KillsAHangingCommandAtTheLimit) {
  Site site;
  // The limit is the only timed thing: long enough for a login shell to print its line on a loaded machine.
  pub::Options options{.command_limit = std::chrono::seconds(5)};
  // The background sleep shares the group, so it goes too and cannot hold the pipe.
  auto run = pub::run_command(site.root(), "echo started; sleep 30 & sleep 30", options);
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->ok);
  EXPECT_EQ(run->output, "started (timed out)");
}

using PublishPost = ShellEnv;

TEST_F(PublishPost, FolderModeMovesThePostItsCompanionAndForgetsThePlan) {
  for (auto format : {fm::Format::yaml, fm::Format::toml}) {
    Site site(SiteOptions{.format = format, .date_in_filename = true});
    std::string draft = format == fm::Format::yaml ? "---\ntitle: Hello\nstatus: draft\n---\n\nBody.\n"
                                                   : "+++\ntitle = \"Hello\"\nstatus = \"draft\"\n+++\n\nBody.\n";
    site.write("drafts/hello.md", draft);
    site.write("drafts/hello.social.json", "{\"linkedin\": \"l\", \"twitter\": \"t\"}");
    site.plan("hello.md", "2026-11-01T09:00");

    auto published = pub::publish_post(site.root(), "en", "hello.md", site.settings(), std::nullopt, at_now());
    ASSERT_TRUE(published) << published.error().full();
    EXPECT_EQ(published->file, site.posts() / "2026-11-02-hello.md");
    EXPECT_EQ(pub::Published::summary(*published), "Published 2026-11-02-hello.md.");
    std::string text = site.read("posts/2026-11-02-hello.md");
    auto f = fm::fields(text);
    EXPECT_EQ(fm::text(f, "status"), "published") << text;
    EXPECT_EQ(fm::text(f, "date"), "2026-11-02") << text;
    EXPECT_EQ(fm::split(text)->format, format);
    EXPECT_EQ(site.read("posts/2026-11-02-hello.social.json"), "{\"linkedin\": \"l\", \"twitter\": \"t\"}");
    EXPECT_FALSE(site.exists("drafts/hello.md"));
    EXPECT_FALSE(site.exists("drafts/hello.social.json"));
    EXPECT_FALSE(site.in_plan("hello.md"));
  }
}

TEST_F(PublishPost, FlagModeRewritesInPlace) {
  for (auto format : {fm::Format::yaml, fm::Format::toml}) {
    Site site(SiteOptions{.drafts = Drafts::flag, .format = format});
    std::string draft = format == fm::Format::yaml ? "---\ntitle: Hello\ndraft: true\n---\n\nBody.\n"
                                                   : "+++\ntitle = \"Hello\"\ndraft = true\n+++\n\nBody.\n";
    site.write("posts/hello.md", draft);
    auto published = pub::publish_post(site.root(), "en", "hello.md", site.settings(), std::nullopt, at_now());
    ASSERT_TRUE(published) << published.error().full();
    EXPECT_EQ(published->file, site.posts() / "hello.md");
    auto f = fm::fields(site.read("posts/hello.md"));
    EXPECT_EQ(fm::flag(f, "draft"), false);
    EXPECT_EQ(f.count("status"), 0u);
    EXPECT_EQ(fm::text(f, "date"), "2026-11-02");
  }
}

TEST_F(PublishPost, NeverWritesOverAnotherPost) {
  Site site;
  site.write("drafts/hello.md", good_post("New"));
  site.write("posts/hello.md", good_post("Old", "status: published\n"));
  auto published = pub::publish_post(site.root(), "en", "hello.md", site.settings(), std::nullopt, at_now());
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().full(), (site.posts() / "hello.md").string() + " is already in the blog");
  EXPECT_EQ(site.read("posts/hello.md"), good_post("Old", "status: published\n"));
  EXPECT_EQ(site.read("drafts/hello.md"), good_post("New"));
}

TEST_F(PublishPost, RefusesABundleWhoseFolderIsTakenBeforeTouchingIt) {
  Site site;
  site.write("drafts/my-trip/index.md", good_post("Trip"));
  site.write("drafts/my-trip/photo.png", "png");
  site.write("posts/my-trip/other.txt", "x");
  auto published = pub::publish_post(site.root(), "en", "my-trip/index.md", site.settings(), std::nullopt, at_now());
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().full(), (site.posts() / "my-trip").string() + " is already in the blog");
  EXPECT_EQ(site.read("drafts/my-trip/index.md"), good_post("Trip"));
}

TEST_F(PublishPost, MovesABundleWithEverythingInIt) {
  Site site;
  site.write("drafts/my-trip/index.md", good_post("Trip"));
  site.write("drafts/my-trip/photo.png", "png");
  auto published = pub::publish_post(site.root(), "en", "my-trip/index.md", site.settings(), std::nullopt, at_now());
  ASSERT_TRUE(published) << published.error().full();
  EXPECT_EQ(published->file, site.posts() / "my-trip/index.md");
  EXPECT_EQ(pub::Published::summary(*published), "Published my-trip/index.md.");
  EXPECT_EQ(site.read("posts/my-trip/photo.png"), "png");
  EXPECT_FALSE(site.exists("drafts/my-trip"));
}

TEST_F(PublishPost, RefusesNamesThatLeaveTheFolder) {
  Site site;
  site.write("secret.md", good_post("Secret"));
  for (std::string name : {"../secret.md", "/etc/passwd", "a//b.md", "./x.md", ""}) {
    auto published = pub::publish_post(site.root(), "en", name, site.settings(), std::nullopt, at_now());
    ASSERT_FALSE(published) << name;
    EXPECT_EQ(published.error().full(), name + " is not a name inside its folder");
  }
  EXPECT_EQ(site.read("secret.md"), good_post("Secret"));
}

TEST_F(PublishPost, ReportsAMissingDraftWithItsPath) {
  Site site;
  auto published = pub::publish_post(site.root(), "en", "gone.md", site.settings(), std::nullopt, at_now());
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().full(), (site.drafts() / "gone.md").string() + ": No such file or directory");
}

TEST_F(PublishPost, RunsTheCommandsInOrder) {
  struct Case {
    std::string publish, deploy;
    bool after;
    std::string summary;
  };
  std::vector<Case> cases = {
      {"echo built", "echo up", true, "Published hello.md; echo built ran. Deployed."},
      {"echo broke; exit 2", "touch deployed", true, "Published hello.md, but echo broke; exit 2 failed: broke"},
      {"", "echo nope >&2; exit 1", true, "Published hello.md. The deploy failed: nope"},
      {"", "echo up", false, "Published hello.md."},
  };
  for (const auto& c : cases) {
    Site site(SiteOptions{.publish_command = c.publish, .deploy_command = c.deploy, .deploy_after_publish = c.after});
    site.write("drafts/hello.md", good_post("Hello"));
    auto published = pub::publish_post(site.root(), "en", "hello.md", site.settings(), std::nullopt, at_now());
    ASSERT_TRUE(published) << published.error().full();
    EXPECT_EQ(pub::Published::summary(*published), c.summary);
    EXPECT_FALSE(site.exists("deployed"));
  }
}

TEST_F(PublishPost, AHangingPublishCommandIsStoppedAndReported) {
  Site site(
      SiteOptions{.publish_command = "sleep 30", .deploy_command = "touch deployed", .deploy_after_publish = true});
  site.write("drafts/hello.md", good_post("Hello"));
  pub::Options options = at_now();
  options.command_limit = std::chrono::milliseconds(300);
  auto published = pub::publish_post(site.root(), "en", "hello.md", site.settings(), std::nullopt, options);
  ASSERT_TRUE(published) << published.error().full();
  EXPECT_EQ(pub::Published::summary(*published), "Published hello.md, but sleep 30 failed: timed out");
  EXPECT_FALSE(site.exists("deployed"));
  EXPECT_TRUE(site.exists("posts/hello.md"));
}

// Fails every rename: the atomic replace can then never put its new file in place.
struct FailingRename : platform::fs::Syscalls {
  int rename(const char*, const char*) override {
    errno = EIO;
    return -1;
  }
};

TEST_F(PublishPost, AFailedWriteLeavesTheOldPostWhole) {
  FailingRename sys;
  pub::Options options = at_now();
  options.sys = &sys;

  Site flag_site(SiteOptions{.drafts = Drafts::flag});
  std::string original = "---\ntitle: Hello\ndraft: true\n---\n\nBody.\n";
  flag_site.write("posts/hello.md", original);
  auto published = pub::publish_post(flag_site.root(), "en", "hello.md", flag_site.settings(), std::nullopt, options);
  ASSERT_FALSE(published);
  EXPECT_EQ(flag_site.read("posts/hello.md"), original);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(flag_site.posts())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";

  Site folder_site;
  folder_site.write("drafts/hello.md", good_post("Hello"));
  folder_site.plan("hello.md", "2026-11-01T09:00");
  published = pub::publish_post(folder_site.root(), "en", "hello.md", folder_site.settings(), std::nullopt, options);
  ASSERT_FALSE(published);
  EXPECT_EQ(folder_site.read("drafts/hello.md"), good_post("Hello"));
  EXPECT_FALSE(folder_site.exists("posts/hello.md"));
  EXPECT_TRUE(folder_site.in_plan("hello.md"));
}

using PublishDue = ShellEnv;

TEST_F(PublishDue, PublishesOldestFirstAndSkipsWhatIsNotDue) {
  Site site;
  site.write("drafts/nine.md", good_post("Nine"));
  site.write("drafts/eight.md", good_post("Eight"));
  site.write("drafts/later.md", good_post("Later"));
  site.plan("nine.md", "2026-11-02T09:00");
  site.plan("eight.md", "2026-11-02T08:00");
  site.plan("later.md", "2026-11-02T11:00");
  auto results = pub::publish_due(site.root(), at_now());
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].first, "en/eight.md");
  EXPECT_EQ(results[1].first, "en/nine.md");
  for (const auto& [key, outcome] : results) EXPECT_TRUE(outcome) << key;
  EXPECT_TRUE(site.exists("posts/eight.md"));
  EXPECT_TRUE(site.exists("posts/nine.md"));
  EXPECT_TRUE(site.exists("drafts/later.md"));
  EXPECT_EQ(site.planned("later.md"), "2026-11-02T11:00");
}

TEST_F(PublishDue, DropsAVanishedDraftSilently) {
  Site site;
  site.plan("gone.md", "2026-11-01T09:00");
  EXPECT_TRUE(pub::publish_due(site.root(), at_now()).empty());
  EXPECT_FALSE(site.in_plan("gone.md"));
}

TEST_F(PublishDue, HoldsBackAPostWithProblemsAndUnschedulesIt) {
  Site site;
  site.write("drafts/bad.md", "---\nstatus: draft\n---\n\n");
  site.plan("bad.md", "2026-11-01T09:00");
  ASSERT_TRUE(quillary::plan::update(site.root(), "en", "bad.md",
                                     [](quillary::plan::Entry& e) { e.stage = quillary::plan::Stage::review; }));
  auto results = pub::publish_due(site.root(), at_now());
  ASSERT_EQ(results.size(), 1u);
  ASSERT_FALSE(results[0].second);
  EXPECT_EQ(results[0].second.error().full(), "held back and unscheduled: It has no title. It has no text.");
  EXPECT_TRUE(site.exists("drafts/bad.md"));
  auto entry = quillary::plan::Plan::get(quillary::plan::Plan::load(site.root()), "en", "bad.md");
  EXPECT_EQ(entry.stage, quillary::plan::Stage::review);
  EXPECT_EQ(entry.publish_at, std::nullopt);
  EXPECT_TRUE(pub::publish_due(site.root(), at_now()).empty());
}

TEST_F(PublishDue, ForgetsAnEntryThatIsNoDraft) {
  // In a flag-mode site the file is there but already published.
  Site site(SiteOptions{.drafts = Drafts::flag});
  std::string post = "---\ntitle: Out\ndraft: false\ndate: 2026-01-01\n---\n\nBody.\n";
  site.write("posts/out.md", post);
  site.plan("out.md", "2026-11-01T09:00");
  auto results = pub::publish_due(site.root(), at_now());
  ASSERT_EQ(results.size(), 1u);
  ASSERT_FALSE(results[0].second);
  EXPECT_EQ(results[0].second.error().full(), "it isn't among the unpublished posts, so it was taken off the plan");
  EXPECT_EQ(site.read("posts/out.md"), post);
  EXPECT_FALSE(site.in_plan("out.md"));
}

TEST_F(PublishDue, AFailingCommandIsInTheOutcomeNotAnError) {
  Site site(SiteOptions{.publish_command = "exit 3"});
  site.write("drafts/hello.md", good_post("Hello"));
  site.plan("hello.md", "2026-11-01T09:00");
  auto results = pub::publish_due(site.root(), at_now());
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0].second);
  EXPECT_EQ(pub::Published::summary(*results[0].second), "Published hello.md, but exit 3 failed: ");
}

TEST_F(PublishPost, SocialPostMovesWithItsMediaAndNeverOverTwin) {
  Site site;
  auto [queue, posted] = quillary::state::ProjectConfig::resolve_social_paths(site.settings(), site.root(),
                                                                              quillary::state::Channel::X, "en");
  auto rel = [&](const std::filesystem::path& p) { return p.lexically_relative(site.root()); };
  site.write(rel(queue / "hi.md"),
             "---\ntopic: Hi\nmedia: [\"Photo One.PNG\", \"../escape.png\", \"gone.png\"]\n---\n\nHi\n");
  site.write(rel(queue / "Photo One.PNG"), "img");
  site.write(rel(queue.parent_path() / "escape.png"), "keep");
  auto done = pub::publish_social_post(site.root(), site.settings(), quillary::state::Channel::X, "en", "hi.md",
                                       std::nullopt);
  ASSERT_TRUE(done) << done.error().full();
  std::string text = site.read(rel(posted / "hi.md"));
  auto f = fm::fields(text);
  EXPECT_EQ(fm::text(f, "status"), "published");
  EXPECT_EQ(fm::list(f, "media"), (std::vector<std::string>{"photo-one.png", "../escape.png", "gone.png"}));
  EXPECT_EQ(site.read(rel(posted / "photo-one.png")), "img");
  EXPECT_EQ(site.read(rel(queue.parent_path() / "escape.png")), "keep");
  EXPECT_FALSE(site.exists(rel(queue / "hi.md")));

  site.write(rel(queue / "hi.md"), "---\ntopic: Again\n---\n");
  done = pub::publish_social_post(site.root(), site.settings(), quillary::state::Channel::X, "en", "hi.md",
                                  std::nullopt);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().full(), (posted / "hi.md").string() + " is already among the posted ones");
  EXPECT_EQ(site.read(rel(queue / "hi.md")), "---\ntopic: Again\n---\n");
}

}  // namespace

namespace {

// Sites laid out as the generators keep them, settings from their layouts.
TEST_F(PublishDue, GeneratorLayouts) {
  using quillary::state::Preset;
  using quillary::state::ProjectConfig;
  struct Case {
    Preset preset;
    std::string draft;
    std::string published_name;
  };
  std::vector<Case> cases = {
      {Preset::hugo, "+++\ntitle = \"Hello\"\ndraft = true\n+++\n\nBody text.\n", "hello.md"},
      {Preset::jekyll, "---\ntitle: Hello\nstatus: draft\n---\n\nBody text.\n", "2026-11-02-hello.md"},
      {Preset::quillary, "---\ntitle: Hello\nstatus: draft\n---\n\nBody text.\n", "hello.md"},
  };
  for (const auto& c : cases) {
    test_support::TempDir dir;
    auto root = dir.path();
    auto settings = ProjectConfig::neutral(root);
    ProjectConfig::apply_preset(settings, c.preset, root, false);
    ASSERT_TRUE(ProjectConfig::save_reporting(settings, root));
    auto [queue, blog] = ProjectConfig::resolve_paths(settings, root, "en");
    std::filesystem::create_directories(queue);
    ASSERT_TRUE(platform::fs::replace(queue / "hello.md", c.draft));
    ASSERT_TRUE(quillary::plan::update(root, "en", "hello.md", [](auto& e) { e.publish_at = "2026-11-01T09:00"; }));

    auto results = pub::publish_due(root, at_now());
    ASSERT_EQ(results.size(), 1u) << c.preset.key();
    ASSERT_TRUE(results[0].second) << c.preset.key() << ": " << results[0].second.error().full();
    EXPECT_EQ(results[0].second->file, blog / c.published_name) << c.preset.key();
    auto text = platform::fs::read(blog / c.published_name).value_or("");
    auto f = fm::fields(text);
    EXPECT_NE(fm::flag(f, "draft"), true) << text;
    EXPECT_EQ(fm::text(f, "date"), "2026-11-02") << text;
    EXPECT_EQ(std::filesystem::exists(queue / "hello.md"), queue == blog && c.published_name == "hello.md");
    EXPECT_EQ(fm::split(text)->format, settings.front_matter);
  }
}

}  // namespace

namespace {

TEST_F(PublishPost, MovesNeverLeaveTheSite) {
  using quillary::state::Channel;
  test_support::TempDir outside;
  std::filesystem::create_directories(outside.path() / "autostart");
  Site site;
  auto [queue, posted] = quillary::state::ProjectConfig::resolve_social_paths(site.settings(), site.root(),
                                                                              Channel::LinkedIn, "en");
  auto rel = [&](const std::filesystem::path& p) { return p.lexically_relative(site.root()); };
  const std::string social = "---\ntopic: Hi\nmedia: [evil.desktop]\n---\n\nHi\n";
  site.write(rel(queue / "hi.md"), social);
  site.write(rel(queue / "evil.desktop"), "[Desktop Entry]");
  std::filesystem::create_directories(posted.parent_path());
  std::filesystem::create_directory_symlink(outside.path() / "autostart", posted);
  auto refused = pub::publish_social_post(site.root(), site.settings(), Channel::LinkedIn, "en", "hi.md", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full(), (posted / "hi.md").string() + " leads outside the site");
  EXPECT_EQ(site.read(rel(queue / "hi.md")), social);
  EXPECT_TRUE(site.exists(rel(queue / "evil.desktop")));
  EXPECT_TRUE(std::filesystem::is_empty(outside.path() / "autostart"));

  // Inside the site, media that are neither images nor videos stay behind.
  std::filesystem::remove(posted);
  ASSERT_TRUE(pub::publish_social_post(site.root(), site.settings(), Channel::LinkedIn, "en", "hi.md", std::nullopt));
  EXPECT_TRUE(site.exists(rel(queue / "evil.desktop")));
  EXPECT_FALSE(site.exists(rel(posted / "evil.desktop")));

  // A blog folder linked out of the site takes no bundle.
  Site blog_site;
  blog_site.write("drafts/trip/index.md", good_post("Trip"));
  blog_site.write("drafts/trip/run.sh", "echo hi");
  std::filesystem::create_directory_symlink(outside.path() / "autostart", blog_site.posts());
  auto bundle = pub::publish_post(blog_site.root(), "en", "trip/index.md", blog_site.settings(), std::nullopt,
                                  at_now());
  ASSERT_FALSE(bundle);
  EXPECT_EQ(bundle.error().full(), (blog_site.posts() / "trip/index.md").string() + " leads outside the site");
  EXPECT_TRUE(blog_site.exists("drafts/trip/run.sh"));
  EXPECT_EQ(blog_site.read("drafts/trip/index.md"), good_post("Trip"));
  EXPECT_TRUE(std::filesystem::is_empty(outside.path() / "autostart"));
}

TEST_F(PublishDue, LeavesAPostLinkedOutOfTheSiteAlone) {
  test_support::TempDir outside;
  const std::string notes = "---\ntitle: Notes\ndraft: true\n---\n\nMine.\n";
  ASSERT_TRUE(platform::fs::replace(outside.path() / "notes.md", notes));
  Site site(SiteOptions{.drafts = Drafts::flag});
  std::filesystem::create_directories(site.posts());
  std::filesystem::create_symlink(outside.path() / "notes.md", site.posts() / "x.md");
  site.plan("x.md", "2026-11-01T09:00");
  auto results = pub::publish_due(site.root(), at_now());
  ASSERT_EQ(results.size(), 1u);
  ASSERT_FALSE(results[0].second);
  EXPECT_EQ(results[0].second.error().full(),
            "posts/x.md leads outside the site, to " + (outside.path() / "notes.md").lexically_normal().string());
  EXPECT_TRUE(site.in_plan("x.md")) << "it waits for the user, planned";
  EXPECT_EQ(*platform::fs::read(outside.path() / "notes.md"), notes);
  EXPECT_TRUE(std::filesystem::is_symlink(site.posts() / "x.md"));

  // Allowed in the window, it goes out where it lies at the next pass.
  test_support::ScopedEnv config("XDG_CONFIG_HOME", (outside.path() / "config").string());
  quillary::state::trust::install_link_policy();
  ASSERT_TRUE(quillary::state::trust::allow_link(site.root(), outside.path() / "notes.md"));
  results = pub::publish_due(site.root(), at_now());
  platform::fs::set_link_policy({});
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0].second) << results[0].second.error().full();
  EXPECT_FALSE(site.in_plan("x.md"));
  EXPECT_NE(platform::fs::read(outside.path() / "notes.md")->find("draft: false"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_symlink(site.posts() / "x.md"));
}

TEST_F(PublishDue, ANamedPipeBesideADraftDoesNotStopIt) {
  Site site;
  site.write("drafts/hello.md", good_post("Hello"));
  ASSERT_EQ(::mkfifo((site.drafts() / "hello.social.json").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((site.drafts() / "piped.md").c_str(), 0600), 0);
  site.plan("hello.md", "2026-11-01T09:00");
  site.plan("piped.md", "2026-11-01T09:00");
  auto results = pub::publish_due(site.root(), at_now());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].second) << results[0].second.error().full();
  EXPECT_TRUE(site.exists("posts/hello.md"));
}

}  // namespace
