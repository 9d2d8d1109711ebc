#include "state/app_config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/site_gen.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quillary::state {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// Points the configuration folder at a temporary one for the test's lifetime.
class ConfigHome {
 public:
  stdfs::path file() const { return dir_.path() / "scrivanto" / "config.json"; }
  void write(std::string_view text) const { write_file(dir_.path(), "scrivanto/config.json", text); }

 private:
  TempDir dir_;
  test_support::ScopedEnv env_{"XDG_CONFIG_HOME", dir_.path().string()};
};

TEST(AppConfigFile, DefaultsOnEveryKindOfBadFile) {
  const char* bad[] = {
      "",
      "not json",
      "{\"project_path\": \"/a\"",
      "{\"project_path\": \"/a\", \"project_path\": \"/b\"}",
      "{\"recent_projects\": null}",
      "{\"recent_projects\": [\"/a\", 3]}",
      "{\"project_path\": 5}",
      "{\"left_panel_width\": \"wide\"}",
      "{\"last_tab\": true}",
      "{\"crosspost\": {\"bluesky_handle\": null}}",
      "{\"crosspost\": {\"as_draft\": \"yes\"}}",
      "{\"crosspost\": {\"ghost_url\": \"a\", \"ghost_url\": \"b\"}}",
      "{\"crosspost\": []}",
      "[]",
      "{} {}",
      "\xff\xfe{}",
  };
  for (const char* text : bad) EXPECT_FALSE(from_json_text(text).ok()) << text;
  ConfigHome home;
  EXPECT_EQ(AppConfig::load(), AppConfig{});
  home.write("{\"project_path\": 5}");
  EXPECT_EQ(AppConfig::load(), AppConfig{});
}

TEST(AppConfigFile, LenientProvider) {
  struct Case {
    const char* provider;
    const char* region;
  } cases[] = {
      {R"({"Tovu": {"region": "europe", "model": "x"}})", "europe"},
      {R"({"Tovu": ["usa"]})", "usa"},
      {R"("Tovu")", "china"},
      {R"({"Other": {}})", "china"},
      {R"({"Tovu": {}})", "china"},
      {R"({"Tovu": {"region": 5}})", "china"},
      {R"({"Tovu": {"region": "a", "region": "b"}})", "china"},
      {R"({"Tovu": {"region": "a"}, "Other": 1})", "china"},
      {R"(null)", "china"},
  };
  for (const auto& c : cases) {
    auto s = from_json_text(std::string("{\"provider\": ") + c.provider + ", \"last_tab\": \"board\"}");
    ASSERT_TRUE(s) << c.provider;
    EXPECT_EQ(s->provider.region, c.region) << c.provider;
    EXPECT_EQ(s->last_tab, "board");
  }
}

TEST(AppConfigFile, WrittenForm) {
  AppConfig s;
  s.left_panel_width = 280;
  s.crosspost.as_draft = false;
  s.crosspost.mastodon_instance = "mastodon.social";
  auto text = to_json_text(s);
  EXPECT_EQ(
      text.substr(0, text.find("\"crosspost\"")),
      "{\n  \"project_path\": null,\n  \"provider\": {\n    \"Tovu\": {\n      \"region\": \"china\"\n    }\n  },\n  ");
  EXPECT_NE(text.find("\"recent_projects\": [],\n  \"left_panel_width\": 280.0,\n  \"last_tab\": null\n}"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.back(), '}');
  auto back = from_json_text(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
  auto extra = from_json_text(R"({"theme": "dark", "crosspost": {"as_draft": false, "x": 1}})");
  ASSERT_TRUE(extra);
  EXPECT_FALSE(extra->crosspost.as_draft);
  EXPECT_EQ(to_json_text(*extra).find("theme"), std::string::npos);
}

TEST(AppConfigSave, CreatesFolderAndNeverReplacesAnUnreadableFile) {
  ConfigHome home;
  AppConfig s;
  s.project_path = "/home/u/blog";
  ASSERT_TRUE(AppConfig::save_reporting(s));
  EXPECT_EQ(AppConfig::load(), s);
  home.write("{\"project_path\": \"/home/u/blog\", \"project_path\": \"/x\"}");
  auto defaults = AppConfig::load();
  EXPECT_EQ(defaults, AppConfig{});
  AppConfig::save(defaults);
  auto refused = AppConfig::save_reporting(defaults);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().full().find("config.json"), std::string::npos);
  EXPECT_EQ(read_file(home.file()), "{\"project_path\": \"/home/u/blog\", \"project_path\": \"/x\"}");
}

TEST(AppConfigSave, WriteFailureIsReported) {
  TempDir tmp;
  write_file(tmp.path(), "blocked", "a file where the folder should be");
  EXPECT_FALSE(write_config_text(tmp.path() / "blocked" / "config.json", "{}"));
}

TEST(RecentSites, OpenForgetAndList) {
  TempDir tmp;
  auto dir = [&](const char* n) {
    std::filesystem::create_directories(tmp.path() / n);
    return (tmp.path() / n).string();
  };
  auto A = dir("A"), B = dir("B"), C = dir("C");
  auto gone = (tmp.path() / "gone").string();
  using L = std::vector<std::string>;

  AppConfig s{.project_path = A, .recent_projects = {B, C}};
  AppConfig::open_project(s, B);
  EXPECT_EQ(s.project_path, B);
  EXPECT_EQ(s.recent_projects, (L{B, A, C}));

  AppConfig same{.project_path = A, .recent_projects = {A, B}};
  AppConfig::open_project(same, A);
  EXPECT_EQ(same.recent_projects, (L{A, B}));

  L twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back("/s" + std::to_string(i));
  AppConfig full{.project_path = twelve[0], .recent_projects = twelve};
  AppConfig::open_project(full, "/new");
  EXPECT_EQ(full.recent_projects.size(), 12u);
  EXPECT_EQ(full.recent_projects[0], "/new");
  EXPECT_EQ(full.recent_projects[11], "/s10");
  AppConfig outside{.project_path = "/open", .recent_projects = twelve};
  AppConfig::open_project(outside, "/new");
  EXPECT_EQ(outside.recent_projects[1], "/open");
  EXPECT_EQ(outside.recent_projects[11], "/s9");

  AppConfig forget{.project_path = A, .recent_projects = {A, gone, C}};
  AppConfig::forget_project(forget, A);
  EXPECT_EQ(forget.recent_projects, (L{gone, C}));
  EXPECT_EQ(forget.project_path, C);
  AppConfig only{.project_path = A, .recent_projects = {A}};
  AppConfig::forget_project(only, A);
  EXPECT_EQ(only.project_path, std::nullopt);
  EXPECT_TRUE(only.recent_projects.empty());

  EXPECT_EQ(AppConfig::sites(AppConfig{.project_path = A, .recent_projects = {A, B, A, gone}}), (L{A, B}));
  EXPECT_TRUE(AppConfig::sites(AppConfig{}).empty());
}

}  // namespace
}  // namespace quillary::state
