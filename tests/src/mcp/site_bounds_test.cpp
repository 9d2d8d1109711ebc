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
#include "state/trust.hpp"

namespace quillary::mcp {
namespace {

using testing::error_of;
namespace stdfs = std::filesystem;

Outcome run_now(const std::string& name, Json args) { return platform::rt::block_on(run(name, std::move(args))); }

class SiteBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    user.open_site(site.str());
    site.put("content/en/queue/hello.md", "---\ntitle: Hello\nstatus: draft\n---\nbody\n");
    ASSERT_TRUE(platform::fs::replace(outside.path() / "bashrc", "export A=1\n"));
  }
  std::string outside_text() const { return platform::fs::read(outside.path() / "bashrc").value_or("<gone>"); }
  testing::UserFolders user;
  testing::Site site;
  test_support::TempDir outside;
};

TEST_F(SiteBounds, WritesThroughLinksOutOfTheSiteAreRefused) {
  const stdfs::path companion = site.path() / "content/en/queue/hello.social.json";
  stdfs::create_symlink(outside.path() / "bashrc", companion);
  auto social = run_now("set_social", site.args({{"lang", "en"}, {"filename", "hello.md"}, {"twitter", "$(id)"}}));
  EXPECT_EQ(error_of(social), companion.string() + " leads outside the site");

  stdfs::create_directories(site.path() / ".quillary");
  stdfs::create_symlink(outside.path() / "bashrc", site.path() / ".quillary/plan.json");
  auto scheduled = run_now("schedule_post",
                           site.args({{"lang", "en"}, {"filename", "hello.md"}, {"publish_at", "2026-11-02T09:00"}}));
  EXPECT_FALSE(scheduled);

  auto updated = run_now("update_post", site.args({{"lang", "en"}, {"filename", "hello.md"}, {"body", "new"}}));
  ASSERT_TRUE(updated) << error_of(updated);

  EXPECT_EQ(outside_text(), "export A=1\n");
  EXPECT_TRUE(stdfs::is_symlink(companion));
}

TEST_F(SiteBounds, ALinkInsideTheSiteStillWorks) {
  site.put("shared/hello.social.json", "{}");
  stdfs::create_symlink("../../../shared/hello.social.json", site.path() / "content/en/queue/hello.social.json");
  auto social = run_now("set_social", site.args({{"lang", "en"}, {"filename", "hello.md"}, {"twitter", "Tw"}}));
  ASSERT_TRUE(social) << error_of(social);
  EXPECT_NE(site.read("shared/hello.social.json").find("\"Tw\""), std::string::npos);
}

// A post file that links out of the site is handed to the assistant only once the user allowed where it leads.
TEST_F(SiteBounds, APostLinkedOutIsReadOnlyOnceAllowed) {
  state::trust::install_link_policy();
  const std::string mine = "---\ntitle: Mine\nstatus: draft\n---\nmy notes\n";
  ASSERT_TRUE(platform::fs::replace(outside.path() / "note.md", mine));
  stdfs::create_symlink(outside.path() / "note.md", site.path() / "content/en/queue/note.md");
  const Json asked = site.args({{"lang", "en"}, {"filename", "note.md"}});

  auto refused = run_now("get_post", asked);
  EXPECT_EQ(error_of(refused), "content/en/queue/note.md leads outside the site, to " +
                                   (outside.path() / "note.md").lexically_normal().string());
  auto listed = run_now("list_posts", site.args());
  ASSERT_TRUE(listed) << error_of(listed);
  EXPECT_EQ(listed->dump().find("note.md"), std::string::npos) << listed->dump();

  ASSERT_TRUE(state::trust::allow_link(site.path(), outside.path() / "note.md"));
  auto got = run_now("get_post", asked);
  ASSERT_TRUE(got) << error_of(got);
  EXPECT_EQ((*got)["content"], mine);
  listed = run_now("list_posts", site.args());
  ASSERT_TRUE(listed) << error_of(listed);
  EXPECT_NE(listed->dump().find("note.md"), std::string::npos) << listed->dump();
  platform::fs::set_link_policy({});
}

TEST_F(SiteBounds, NamedPipesAreSkippedAsUnreadable) {
  ASSERT_EQ(::mkfifo((site.path() / "content/en/queue/hello.social.json").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((site.path() / "content/en/queue/piped.md").c_str(), 0600), 0);
  auto listed = run_now("list_posts", site.args());
  ASSERT_TRUE(listed) << error_of(listed);
  const std::string shown = listed->dump();
  EXPECT_NE(shown.find("hello.md"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("piped.md"), std::string::npos) << shown;

  auto got = run_now("get_post", site.args({{"lang", "en"}, {"filename", "hello.md"}}));
  ASSERT_TRUE(got) << error_of(got);
  EXPECT_FALSE(run_now("get_post", site.args({{"lang", "en"}, {"filename", "piped.md"}})));
}

}  // namespace
}  // namespace quillary::mcp
