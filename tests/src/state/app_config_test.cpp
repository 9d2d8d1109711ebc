/*
 * Checks how settings become JSON and back, how they are saved under a temporary configuration
 * folder, and how one window's edits are merged with what another has saved. Parsing is strict
 * except for the provider entry, and a file that fails to parse loads as defaults but is then
 * protected from being overwritten. Updates reread the file, apply a change function and write the
 * result, leaving stored secrets in place. The last test covers the recent sites list, which works
 * on plain values and needs folders on disk only to tell live sites from vanished ones.
 */
#include "state/app_config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/secrets.hpp"
#include "state/accounts_store.hpp"

#include "support/site_gen.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/two_processes.hpp"

namespace quillary::state {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// Points the configuration folder at a temporary one for the test's lifetime.
class ConfigHome {
 public:
  // Where the code under test must look once XDG_CONFIG_HOME points at the temporary folder.
  stdfs::path file() const { return dir_.path() / "scrivanto" / "config.json"; }
  // Goes around AppConfig, so a test can plant text that AppConfig itself would not write.
  void write(std::string_view text) const { write_file(dir_.path(), "scrivanto/config.json", text); }

 private:
  // Must stay above env_, whose initializer reads this folder's path.
  TempDir dir_;
  test_support::ScopedEnv env_{"XDG_CONFIG_HOME", dir_.path().string()};
};

// Wrong types, repeated keys, cut-off text, trailing text and bytes that are not UTF-8 all fail
// the whole parse. One bad field is enough: no partly filled settings come back.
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
  // No file exists yet, and that gives the same defaults as a bad one.
  EXPECT_EQ(AppConfig::load(), AppConfig{});
  home.write("{\"project_path\": 5}");
  // load hides the parse error that from_json_text reports for this same text.
  EXPECT_EQ(AppConfig::load(), AppConfig{});
}

// The provider entry is the exception to strict parsing: a form that is not understood gives the
// region "china" and the rest of the file still counts. Even a repeated "region" key, which would
// be an error elsewhere, only leads to the default.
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
    // last_tab comes after the provider, so reading "board" shows that parsing went on past the
    // odd value. The second row, for example, becomes {"provider": {"Tovu": ["usa"]}, "last_tab":
    // "board"}, and its region is the first array element.
    auto s = from_json_text(std::string("{\"provider\": ") + c.provider + ", \"last_tab\": \"board\"}");
    ASSERT_TRUE(s) << c.provider;
    EXPECT_EQ(s->provider.region, c.region) << c.provider;
    EXPECT_EQ(s->last_tab, "board");
  }
}

TEST(AppConfigFile, WrittenForm) {
  AppConfig s;
  // A whole number on purpose: the width is written as 280.0, with its decimal part.
  s.left_panel_width = 280;
  s.crosspost.as_draft = false;
  s.crosspost.mastodon_instance = "mastodon.social";
  auto text = to_json_text(s);
  // Pins key order, two-space indentation and null for an unset path, up to where the crosspost
  // object starts.
  EXPECT_EQ(
      text.substr(0, text.find("\"crosspost\"")),
      "{\n  \"project_path\": null,\n  \"provider\": {\n    \"Tovu\": {\n      \"region\": \"china\"\n    }\n  },\n  ");
  EXPECT_NE(text.find("\"recent_projects\": [],\n  \"left_panel_width\": 280.0,\n  \"last_tab\": null\n}"),
            std::string::npos)
      << text;
  // The text ends at the brace, with no newline after it.
  EXPECT_EQ(text.back(), '}');
  auto back = from_json_text(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
  // Unknown keys are ignored at the top level and inside crosspost, and they are gone once the
  // settings are written again.
  auto extra = from_json_text(R"({"theme": "dark", "crosspost": {"as_draft": false, "x": 1}})");
  ASSERT_TRUE(extra);
  EXPECT_FALSE(extra->crosspost.as_draft);
  EXPECT_EQ(to_json_text(*extra).find("theme"), std::string::npos);
}

TEST(AppConfigSave, CreatesFolderAndNeverReplacesAnUnreadableFile) {
  ConfigHome home;
  AppConfig s;
  s.project_path = "/home/u/blog";
  // The configuration folder is still missing its subfolder here, so the save has to create it.
  ASSERT_TRUE(AppConfig::save_reporting(s));
  EXPECT_EQ(AppConfig::load(), s);
  home.write("{\"project_path\": \"/home/u/blog\", \"project_path\": \"/x\"}");
  auto defaults = AppConfig::load();
  EXPECT_EQ(defaults, AppConfig{});
  // This variant gives no result to check. It must refuse just as the reporting one does, which
  // the comparison of the file's text below proves for both.
  AppConfig::save(defaults);
  auto refused = AppConfig::save_reporting(defaults);
  ASSERT_FALSE(refused);
  // The message has to name the file, so that the user knows which one to repair.
  EXPECT_NE(refused.error().full().find("config.json"), std::string::npos);
  EXPECT_EQ(read_file(home.file()), "{\"project_path\": \"/home/u/blog\", \"project_path\": \"/x\"}");
}

TEST(AppConfigSave, WriteFailureIsReported) {
  TempDir tmp;
  // A regular file takes the folder's name, so the folder cannot be created, even by a privileged
  // user.
  write_file(tmp.path(), "blocked", "a file where the folder should be");
  EXPECT_FALSE(write_config_text(tmp.path() / "blocked" / "config.json", "{}"));
}

// A three-way merge: the difference between before and after is applied to disk, which differs
// from both. Fields this window did not touch must keep the other window's values.
TEST(AppConfigUpdate, ChangesOnlyWhatThisWindowChanged) {
  AppConfig before;
  before.project_path = "/a";
  before.last_tab = "blog";
  before.crosspost.mastodon_token = "old token";
  AppConfig disk;  // what another window saved meanwhile
  disk.project_path = "/b";
  disk.recent_projects = {"/b", "/a"};
  disk.provider.region = "europe";
  disk.crosspost.mastodon_instance = "mastodon.social";
  disk.crosspost.bluesky_handle = "me.bsky.social";
  disk.left_panel_width = 300;
  struct Row {
    const char* what;
    std::function<void(AppConfig&)> edit;  // this window's edit of `before`
    std::function<void(AppConfig&)> want;  // what it makes of `disk`
  };
  // Each row pairs an edit with its expected effect on disk. Where both windows set a field, this
  // window's value wins: bluesky_handle becomes "x". Clearing the secret has no effect, because
  // secrets are not part of such a change.
  const Row rows[] = {
      {"nothing", [](AppConfig&) {}, [](AppConfig&) {}},
      {"the tab", [](AppConfig& c) { c.last_tab = "calendar"; }, [](AppConfig& c) { c.last_tab = "calendar"; }},
      {"the width", [](AppConfig& c) { c.left_panel_width = 420; }, [](AppConfig& c) { c.left_panel_width = 420; }},
      {"the width the other window chose too", [](AppConfig& c) { c.left_panel_width = 300; }, [](AppConfig&) {}},
      {"one account field", [](AppConfig& c) { c.crosspost.ghost_url = "https://g.example"; },
       [](AppConfig& c) { c.crosspost.ghost_url = "https://g.example"; }},
      {"an account field both windows set", [](AppConfig& c) { c.crosspost.bluesky_handle = "x"; },
       [](AppConfig& c) { c.crosspost.bluesky_handle = "x"; }},
      {"as draft", [](AppConfig& c) { c.crosspost.as_draft = false; },
       [](AppConfig& c) { c.crosspost.as_draft = false; }},
      {"the region", [](AppConfig& c) { c.provider.region = "usa"; }, [](AppConfig& c) { c.provider.region = "usa"; }},
      {"a secret", [](AppConfig& c) { c.crosspost.mastodon_token.clear(); }, [](AppConfig&) {}},
      {"the open site", [](AppConfig& c) { c.project_path = "/c"; }, [](AppConfig& c) { c.project_path = "/c"; }},
  };
  for (const auto& r : rows) {
    AppConfig after = before;
    r.edit(after);
    AppConfig got = disk, want = disk;
    // changes returns a function, which is then run on the disk copy. For the width row, 300
    // becomes 420 while project_path stays "/b", although this window still has "/a".
    AppConfig::changes(before, after)(got);
    r.want(want);
    EXPECT_EQ(to_json_text(got), to_json_text(want)) << r.what;
    // Checked apart from the JSON text. The "old token" this window holds must not get into the
    // merged settings.
    EXPECT_EQ(got.crosspost.mastodon_token, "") << r.what;
  }
}

TEST(AppConfigUpdate, RereadsTheFileAndLeavesTheSecretsAlone) {
  ConfigHome home;
  auto memory = std::make_unique<platform::secrets::MemoryStore>();
  // Borrowed before the move, to inspect the store and switch it off later.
  auto* store = memory.get();
  set_secret_store(std::move(memory));
  AppConfig first;
  first.project_path = "/a";
  first.crosspost.mastodon_instance = "mastodon.social";
  first.crosspost.mastodon_token = "tok";
  ASSERT_TRUE(AppConfig::save_reporting(first));
  // Another window still holds the settings as they were before the account was saved.
  auto written = AppConfig::update([](AppConfig& c) { c.last_tab = "board"; });
  ASSERT_TRUE(written);
  // The instance is not set by the change function, so it must have come from rereading the file.
  EXPECT_EQ(written->crosspost.mastodon_instance, "mastodon.social");
  // update hands back settings without the secret. That blank must not be taken as a removal, so
  // the store still has "tok".
  EXPECT_EQ(written->crosspost.mastodon_token, "");
  EXPECT_EQ(store->values["mastodon_token"], "tok");
  auto loaded = AppConfig::load();
  first.last_tab = "board";
  // A full load joins both places again: the new tab from the file and the token from the store.
  EXPECT_EQ(loaded, first);

  // Secrets a file still holds in the clear go to the store before the file is written without them.
  home.write(R"({"project_path": "/a", "crosspost": {"devto_key": "dk", "ghost_url": "https://g"}})");
  ASSERT_TRUE(AppConfig::update([](AppConfig& c) { c.left_panel_width = 280; }));
  EXPECT_EQ(store->values["devto_key"], "dk");
  EXPECT_EQ(read_file(home.file()).find("dk"), std::string::npos);
  EXPECT_EQ(AppConfig::load().crosspost.ghost_url, "https://g");
  // Without a store they go to the fallback file beside it.
  store->available = false;
  // The store still holds "dk" from before, so a new value shows that the fallback file received
  // this one.
  home.write(R"({"crosspost": {"devto_key": "dk2"}})");
  ASSERT_TRUE(AppConfig::update([](AppConfig& c) { c.last_tab = "blog"; }));
  EXPECT_EQ(read_file(home.file()).find("dk2"), std::string::npos);
  platform::secrets::FileStore fallback(fallback_secrets_path(home.file()));
  // The outer value() is the result of reading the file. The inner optional tells whether the key
  // is in it.
  EXPECT_EQ(fallback.get("devto_key").value(), std::optional<std::string>("dk2"));
  store->available = true;

  // A file that does not read is refused and left as it is.
  home.write("{\"last_tab\": ");
  // The change function cannot help here: with nothing readable to apply it to, writing would lose
  // whatever the file held.
  auto refused = AppConfig::update([](AppConfig& c) { c.last_tab = "blog"; });
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().full().find("config.json"), std::string::npos);
  EXPECT_EQ(read_file(home.file()), "{\"last_tab\": ");
  set_secret_store(nullptr);
}

TEST(AppConfigUpdate, TwoProcessesLoseNoChange) {
  ConfigHome home;
  ASSERT_TRUE(AppConfig::save_reporting(AppConfig{}));
  constexpr int kEach = 30;
  // Both processes add 30 entries with distinct names. If one read the file, the other wrote, and
  // the first then wrote its older copy, an entry would vanish and the total would fall below 60.
  EXPECT_TRUE(test_support::in_two_processes(kEach, [](int c, int i) {
    auto folder = "/site-" + std::to_string(c) + "-" + std::to_string(i);
    return AppConfig::update([&](AppConfig& s) { s.recent_projects.push_back(folder); }).ok();
  }));
  // The 60 entries also show that loading and updating do not cut the list. The limit of 12 seen
  // below belongs to open_project.
  EXPECT_EQ(AppConfig::load().recent_projects.size(), static_cast<size_t>(2 * kEach));
}

TEST(RecentSites, OpenForgetAndList) {
  TempDir tmp;
  // Makes real folders, because sites leaves out paths that no longer exist.
  auto dir = [&](const char* n) {
    std::filesystem::create_directories(tmp.path() / n);
    return (tmp.path() / n).string();
  };
  auto A = dir("A"), B = dir("B"), C = dir("C");
  auto gone = (tmp.path() / "gone").string();
  using L = std::vector<std::string>;

  // Opening B moves it to the front, and A, open until now but not in the list, goes in right
  // behind it.
  AppConfig s{.project_path = A, .recent_projects = {B, C}};
  AppConfig::open_project(s, B);
  EXPECT_EQ(s.project_path, B);
  EXPECT_EQ(s.recent_projects, (L{B, A, C}));

  // Opening the site that is already open changes nothing and adds no second entry.
  AppConfig same{.project_path = A, .recent_projects = {A, B}};
  AppConfig::open_project(same, A);
  EXPECT_EQ(same.recent_projects, (L{A, B}));

  L twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back("/s" + std::to_string(i));
  // The open site "/s0" is already listed, so only "/new" is added. The list would grow to 13, and
  // the last entry, "/s11", drops off.
  AppConfig full{.project_path = twelve[0], .recent_projects = twelve};
  AppConfig::open_project(full, "/new");
  EXPECT_EQ(full.recent_projects.size(), 12u);
  EXPECT_EQ(full.recent_projects[0], "/new");
  EXPECT_EQ(full.recent_projects[11], "/s10");
  // Here the open site is not listed, so two entries go in front: "/new" and "/open". Ten of the
  // old ones remain, "/s0" to "/s9".
  AppConfig outside{.project_path = "/open", .recent_projects = twelve};
  AppConfig::open_project(outside, "/new");
  EXPECT_EQ(outside.recent_projects[1], "/open");
  EXPECT_EQ(outside.recent_projects[11], "/s9");

  // When the open site is forgotten, the next one whose folder exists is opened. "gone" is passed
  // over for C but stays in the list.
  AppConfig forget{.project_path = A, .recent_projects = {A, gone, C}};
  AppConfig::forget_project(forget, A);
  EXPECT_EQ(forget.recent_projects, (L{gone, C}));
  EXPECT_EQ(forget.project_path, C);
  // With no other site left, no project is open at all.
  AppConfig only{.project_path = A, .recent_projects = {A}};
  AppConfig::forget_project(only, A);
  EXPECT_EQ(only.project_path, std::nullopt);
  EXPECT_TRUE(only.recent_projects.empty());

  // The list for display drops the repeated A and the missing folder, and keeps the order of the
  // rest.
  EXPECT_EQ(AppConfig::sites(AppConfig{.project_path = A, .recent_projects = {A, B, A, gone}}), (L{A, B}));
  EXPECT_TRUE(AppConfig::sites(AppConfig{}).empty());
}

}  // namespace
}  // namespace quillary::state
