// Assistant tools on a site whose files were planted by someone else: links out
// of the site and named pipes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "fixture.hpp"
#include "mcp/dispatch.hpp"
#include "platform/fs.hpp"
#include "platform/fs_links.hpp"
#include "platform/rt/block_on.hpp"
#include "state/config.hpp"
#include "state/trust.hpp"

namespace quillary::mcp {
namespace {

using testing::error_of;
namespace stdfs = std::filesystem;

// Blocks until the tool has finished, so its files can be checked as soon as this returns.
Outcome run_now(const std::string& name, Json args) { return platform::rt::block_on(run(name, std::move(args))); }

// Gives each test a site with one draft, hello.md, and a separate folder for links to lead to.
// Tests that install the link policy put the empty one back themselves, since the fixture doesn't
// do it and the policy isn't tied to the fixture's objects.
class SiteBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    user.open_site(site.str());
    site.put("content/en/queue/hello.md", "---\ntitle: Hello\nstatus: draft\n---\nbody\n");
    // Links are pointed at this file, and its text is compared afterwards to see that no write
    // came through.
    ASSERT_TRUE(platform::fs::replace(outside.path() / "bashrc", "export A=1\n"));
  }
  // A missing or unreadable file gives a text that no test writes, so it shows up as a mismatch.
  std::string outside_text() const { return platform::fs::read(outside.path() / "bashrc").value_or("<gone>"); }
  // Members are built in this order and destroyed in reverse, so the user folders are there before
  // the site and outlast it.
  testing::UserFolders user;
  testing::Site site;
  test_support::TempDir outside;
};

TEST_F(SiteBounds, WritesThroughLinksOutOfTheSiteAreRefused) {
  // The social texts of hello.md are kept beside it under the same stem, so a link with this name
  // catches what set_social writes.
  const stdfs::path companion = site.path() / "content/en/queue/hello.social.json";
  stdfs::create_symlink(outside.path() / "bashrc", companion);
  auto social = run_now("set_social", site.args({{"lang", "en"}, {"filename", "hello.md"}, {"twitter", "$(id)"}}));
  EXPECT_EQ(error_of(social), companion.string() + " leads outside the site");

  // Scheduling writes to the plan and not to the post, so the link goes where the plan file would
  // be.
  stdfs::create_directories(site.path() / ".quillary");
  stdfs::create_symlink(outside.path() / "bashrc", site.path() / ".quillary/plan.json");
  auto scheduled = run_now("schedule_post",
                           site.args({{"lang", "en"}, {"filename", "hello.md"}, {"publish_at", "2026-11-02T09:00"}}));
  EXPECT_FALSE(scheduled);

  // The two bad links don't block a change to the post itself, which is a regular file inside the
  // site.
  auto updated = run_now("update_post", site.args({{"lang", "en"}, {"filename", "hello.md"}, {"body", "new"}}));
  ASSERT_TRUE(updated) << error_of(updated);

  EXPECT_EQ(outside_text(), "export A=1\n");
  // The refused write must not have replaced the link with a regular file either.
  EXPECT_TRUE(stdfs::is_symlink(companion));
}

TEST_F(SiteBounds, ALinkInsideTheSiteStillWorks) {
  site.put("shared/hello.social.json", "{}");
  // A relative target is resolved from the link's own folder: three steps up from content/en/queue
  // is the site's root, and shared is below that.
  stdfs::create_symlink("../../../shared/hello.social.json", site.path() / "content/en/queue/hello.social.json");
  auto social = run_now("set_social", site.args({{"lang", "en"}, {"filename", "hello.md"}, {"twitter", "Tw"}}));
  ASSERT_TRUE(social) << error_of(social);
  // The text has to arrive in the file the link leads to.
  EXPECT_NE(site.read("shared/hello.social.json").find("\"Tw\""), std::string::npos);
}

// A post file that links out of the site is handed to the assistant only once the user allowed where it leads.
TEST_F(SiteBounds, APostLinkedOutIsReadOnlyOnceAllowed) {
  // The policy stays in force after the test's objects are gone, so the test ends by setting an
  // empty one for those that follow.
  state::trust::install_link_policy();
  const std::string mine = "---\ntitle: Mine\nstatus: draft\n---\nmy notes\n";
  ASSERT_TRUE(platform::fs::replace(outside.path() / "note.md", mine));
  stdfs::create_symlink(outside.path() / "note.md", site.path() / "content/en/queue/note.md");
  // The same arguments are used before and after the permission, so only the permission can
  // explain a different result.
  const Json asked = site.args({{"lang", "en"}, {"filename", "note.md"}});

  auto refused = run_now("get_post", asked);
  // The message gives the link relative to the site but its target in full, which is the path a
  // user would have to allow.
  EXPECT_EQ(error_of(refused), "content/en/queue/note.md leads outside the site, to " +
                                   (outside.path() / "note.md").lexically_normal().string());
  auto listed = run_now("list_posts", site.args());
  ASSERT_TRUE(listed) << error_of(listed);
  // Listing leaves the linked post out instead of failing as a whole.
  EXPECT_EQ(listed->dump().find("note.md"), std::string::npos) << listed->dump();

  // The permission is for the place the link leads to, within this site, and not for the link's
  // own name.
  ASSERT_TRUE(state::trust::allow_link(site.path(), outside.path() / "note.md"));
  auto got = run_now("get_post", asked);
  ASSERT_TRUE(got) << error_of(got);
  // The content is the whole file, with its front matter.
  EXPECT_EQ((*got)["content"], mine);
  listed = run_now("list_posts", site.args());
  ASSERT_TRUE(listed) << error_of(listed);
  EXPECT_NE(listed->dump().find("note.md"), std::string::npos) << listed->dump();
  platform::fs::set_link_policy({});
}

// The tools that change a post take one whose file or bundle folder links out of the site once the user
// allowed where it leads, and write it there; before that they refuse it with where it leads.
TEST_F(SiteBounds, APostLinkedOutIsChangedOnlyOnceAllowed) {
  state::trust::install_link_policy();
  // The folders come from the site's settings instead of being spelled out here: first is the
  // queue, second is where posted ones go.
  const stdfs::path linkedin =
      state::ProjectConfig::resolve_social_paths(site.settings(), site.path(), state::Channel::LinkedIn, "en").first;
  const stdfs::path posted =
      state::ProjectConfig::resolve_social_paths(site.settings(), site.path(), state::Channel::LinkedIn, "en").second;
  struct Case {
    const char* tool;
    stdfs::path folder;    // the posts folder the link is in
    std::string filename;  // as the tool names it; "trip/index.md" links the folder trip
    // Arguments besides lang and filename, which the loop adds.
    Json more;
    stdfs::path written;  // the file that then holds `expect`; empty: the file the link leads to
    std::string expect;
    // False for publish_post, which takes the post out of the queue, so nothing is left at the
    // link's place.
    bool keeps_link = true;
  };
  // Most cases look for the change in the linked file. The time set by schedule_post lands in the
  // plan, and publish_post leaves its result in the posted folder, so those two name the file to
  // read.
  const std::vector<Case> cases = {
      {"update_post", site.path() / "content/en/queue", "note.md", {{"body", "New words"}}, {}, "New words"},
      {"update_post", site.path() / "content/en/queue", "trip/index.md", {{"body", "Trip words"}}, {}, "Trip words"},
      {"set_date",
       site.path() / "content/en/queue",
       "note.md",
       {{"date", "2026-03-04"}, {"where", "queue"}},
       {},
       "date: \"2026-03-04\""},
      {"schedule_post",
       site.path() / "content/en/queue",
       "note.md",
       {{"publish_at", "2030-01-02T09:00"}},
       site.path() / ".quillary/plan.json",
       "2030-01-02T09:00"},
      {"update_post", linkedin, "note.md", {{"kind", "linkedin"}, {"body", "Teaser"}}, {}, "Teaser"},
      {"publish_post", linkedin, "note.md", {{"kind", "linkedin"}}, posted / "note.md", "status: \"published\"", false},
  };
  // It has both a title and a topic so that one text can serve the blog and the LinkedIn cases.
  const std::string mine = "---\ntitle: Mine\ntopic: Mine\nstatus: draft\n---\nmy notes\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.filename);
    // A new folder for each case means that what an earlier case allowed doesn't cover this one's
    // target.
    test_support::TempDir away;
    const bool bundle = c.filename.find('/') != std::string::npos;
    // What the link is and where it leads: the post file, or the bundle's folder.
    const stdfs::path link = c.folder / (bundle ? stdfs::path(c.filename).parent_path() : stdfs::path(c.filename));
    // For note.md, the target and the file are both away/note.md. For trip/index.md, the link is
    // queue/trip, the target is away/trip and the file is away/trip/index.md.
    const stdfs::path to = (away.path() / link.filename()).lexically_normal();
    const stdfs::path file = bundle ? to / "index.md" : to;
    // In the bundle case the trip folder doesn't exist yet, so the parents have to be created too.
    ASSERT_TRUE(platform::fs::replace(file, mine, {.create_parents = true}));
    stdfs::create_directories(c.folder);
    stdfs::create_symlink(to, link);
    Json asked = c.more;
    asked["lang"] = "en";
    asked["filename"] = c.filename;
    asked = site.args(asked);

    auto refused = run_now(c.tool, asked);
    // A bundle is refused by the name of its linked folder, content/en/queue/trip, and not by that
    // of its index.md.
    EXPECT_EQ(error_of(refused),
              link.lexically_relative(site.path()).string() + " leads outside the site, to " + to.string());
    // The refusal has to come before anything is written.
    EXPECT_EQ(platform::fs::read(file).value_or("<gone>"), mine);

    ASSERT_TRUE(state::trust::allow_link(site.path(), to));
    auto done = run_now(c.tool, asked);
    ASSERT_TRUE(done) << error_of(done);
    const std::string now = platform::fs::read(c.written.empty() ? file : c.written).value_or("<gone>");
    EXPECT_NE(now.find(c.expect), std::string::npos) << now;
    EXPECT_EQ(stdfs::is_symlink(link), c.keeps_link);
    // Removing a symlink takes away the link and not its target. Several cases use the name
    // note.md in one folder, so it has to be free again; where publishing already took it, remove
    // just returns false.
    stdfs::remove(link);
  }
  platform::fs::set_link_policy({});
}

// The cross-post tool sends a published post linked out of the site only once that is allowed; with no
// account set up, getting as far as the send shows the post was taken.
TEST_F(SiteBounds, APublishedPostLinkedOutIsCrosspostedOnlyOnceAllowed) {
  state::trust::install_link_policy();
  ASSERT_TRUE(platform::fs::replace(outside.path() / "note.md", "---\ntitle: Mine\n---\nmy notes\n"));
  stdfs::create_directories(site.path() / "content/en/blog");
  stdfs::create_symlink(outside.path() / "note.md", site.path() / "content/en/blog/note.md");
  const Json asked = site.args({{"lang", "en"}, {"filename", "note.md"}, {"target", "devto"}});

  auto refused = run_now("crosspost_post", asked);
  // No account is set up at this point either, so getting this message shows that the link is
  // checked before the account.
  EXPECT_EQ(error_of(refused), "content/en/blog/note.md leads outside the site, to " +
                                   (outside.path() / "note.md").lexically_normal().string());
  ASSERT_TRUE(state::trust::allow_link(site.path(), outside.path() / "note.md"));
  auto taken = run_now("crosspost_post", asked);
  EXPECT_NE(error_of(taken).find("isn't set up"), std::string::npos) << error_of(taken);
  platform::fs::set_link_policy({});
}

TEST_F(SiteBounds, NamedPipesAreSkippedAsUnreadable) {
  // Opening a pipe for reading waits until someone writes to it, so a tool that tried would hang
  // here. One pipe takes the place of hello.md's social texts, the other that of a post.
  ASSERT_EQ(::mkfifo((site.path() / "content/en/queue/hello.social.json").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((site.path() / "content/en/queue/piped.md").c_str(), 0600), 0);
  auto listed = run_now("list_posts", site.args());
  ASSERT_TRUE(listed) << error_of(listed);
  const std::string shown = listed->dump();
  // A post whose companion is a pipe is still listed; only the post that is itself a pipe drops
  // out.
  EXPECT_NE(shown.find("hello.md"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("piped.md"), std::string::npos) << shown;

  // Reading follows the same rule as listing: the pipe beside hello.md is passed over, while a
  // pipe asked for by name is an error.
  auto got = run_now("get_post", site.args({{"lang", "en"}, {"filename", "hello.md"}}));
  ASSERT_TRUE(got) << error_of(got);
  EXPECT_FALSE(run_now("get_post", site.args({{"lang", "en"}, {"filename", "piped.md"}})));
}

}  // namespace
}  // namespace quillary::mcp
