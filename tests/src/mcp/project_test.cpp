/*
 * Checks what project_info reports about a site: its settings, its post counts per language, the
 * user's region as a label, and the other sites known to the user. The site comes from the saved
 * user settings or from the arguments, and the tests cover both ways as well as neither.
 */
#include "mcp/project.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace quillary::mcp {
namespace {

using testing::error_of;
using Json = platform::json::Json;

TEST(ProjectTool, SettingsCountsAndOtherSites) {
  testing::UserFolders user;
  testing::Site site({"en", "fr"});
  testing::Site other;
  site.settings().hidden_networks = {"tiktok"};
  site.settings().author = "Ann";
  site.settings().default_tags = {"a", "b"};
  site.save();
  site.put("content/en/queue/one.md", "---\ntitle: One\nstatus: draft\n---\nbody\n");
  site.put("content/en/blog/two.md", "---\ntitle: Two\ndate: 2026-01-01\n---\nbody\n");
  site.put("content/en/blog/three.md", "---\ntitle: Three\ndate: 2026-01-02\n---\nbody\n");
  site.put("content/fr/x/queue/hi.md", "---\ntopic: Hi\nstatus: draft\n---\nsalut\n");

  state::AppConfig config;
  config.project_path = site.str();
  // The region is a user setting, not a site one, and comes back as the mode label.
  config.provider.region = "europe";
  // The same site written differently counts as another one: the comparison is on the text.
  config.recent_projects = {other.str(), site.str() + "/", site.str()};
  user.save(config);

  auto got = project_info(Json::object());
  ASSERT_TRUE(got) << error_of(got);
  const Json& out = *got;
  EXPECT_EQ(out["project"], site.str());
  EXPECT_EQ(out["site_name"], "Demo");
  EXPECT_EQ(out["author"], "Ann");
  EXPECT_EQ(out["default_tags"], Json({"a", "b"}));
  EXPECT_EQ(out["framework"], "Markdown folder");
  // A hex escape runs on over any hex digits after it, so the space also keeps the E of Europe out
  // of the last byte.
  EXPECT_EQ(out["mode"], "\xF0\x9F\x87\xAA\xF0\x9F\x87\xBA Europe");
  EXPECT_EQ(out["networks"], Json({"linkedin", "x", "instagram"}));
  EXPECT_EQ(out["languages"]["en"]["drafts"], 1);
  EXPECT_EQ(out["languages"]["en"]["published"], 2);
  EXPECT_EQ(out["languages"]["fr"]["x_drafts"], 1);
  EXPECT_EQ(out["languages"]["fr"]["tiktok_published"], 0);
  // Ten is drafts and published for blog and for each of the four networks. Hiding tiktok takes it
  // out of networks but not out of these counts.
  EXPECT_EQ(out["languages"]["fr"].size(), 10u);
  // Of the three recent projects only the one whose text equals the open site's is dropped.
  ASSERT_EQ(out["other_sites"].size(), 2u);
  EXPECT_EQ(out["other_sites"][0]["project"], other.str());
  EXPECT_EQ(out["other_sites"][0]["site_name"], "Demo");
  EXPECT_EQ(out["other_sites"][1]["project"], site.str() + "/");
}

TEST(ProjectTool, ModeAndFramework) {
  testing::UserFolders user;
  testing::Site site;
  const std::vector<std::pair<std::string, std::string>> regions = {
      {"china", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3 China"},
      {"usa", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8 United States"},
      {"mars", "tovu"},
  };
  for (const auto& [region, label] : regions) {
    // No project path is set, so the site must come from the arguments below. The region mars
    // shows that an unknown value gets a plain label and not an error.
    state::AppConfig config;
    config.provider.region = region;
    user.save(config);
    auto got = project_info(site.args());
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["mode"], label) << region;
  }
  // The labels are C strings, so their text is compared, not their pointers.
  EXPECT_STREQ(framework_label(state::Preset::next), "Next.js");
  EXPECT_STREQ(framework_label(state::Preset::quillary), "Quillary folders");
}

// Neither the arguments nor the settings name a site here, which must end in an error that tells
// the caller what to pass.
TEST(ProjectTool, NoSite) {
  testing::UserFolders user;
  EXPECT_EQ(error_of(project_info(Json::object())), "no site is open in Quillary: pass project, the site's folder");
}

}  // namespace
}  // namespace quillary::mcp
