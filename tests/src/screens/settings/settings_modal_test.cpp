/*
 * Checks the settings dialog at two levels: the functions that turn site settings into text and
 * form fields and back are called directly, and the dialog itself runs on a headless page. A
 * dialog test makes a site folder, puts starting values in place, calls open, types and clicks by
 * field name, then saves or closes. The outcome is read back from separate places: the user's
 * config file, the site's quillary.yaml, the secret store and the cells in props. Starting secrets
 * go in before open, because what the page first shows depends on them.
 */
#include "screens/settings/settings_modal.hpp"

#include <gtest/gtest.h>

#include "api/generate.hpp"
#include "src/screens/settings/settings_fixture.hpp"
#include "state/config.hpp"

namespace quillary::screens::settings {
namespace {

using screens::testing::own_layout;
using testing::Dialog;
namespace stdfs = std::filesystem;

// The hint tells apart unset content paths, which give "No posts found yet.", and paths that are
// set but hold no language, which give an empty text. One language is written without a prefix;
// two get "EN: " and "FR: " and are joined by a dot.
TEST(LayoutHint, PerLanguage) {
  state::ProjectConfig none;
  EXPECT_EQ(layout_hint(none), "No posts found yet.");
  state::ProjectConfig one;
  one.content_paths = state::ContentPaths{{{"en", {"content/en/queue", "content/en/blog", ""}}}};
  EXPECT_EQ(layout_hint(one), "drafts in content/en/queue, published in content/en/blog");
  // With drafts marked by a flag the queue folder drops out of the hint, though content_paths
  // still names it, because drafts then sit among the posts.
  one.drafts = state::Drafts::flag;
  EXPECT_EQ(layout_hint(one), "posts in content/en/blog, drafts marked draft: true");
  state::ProjectConfig two;
  two.content_paths = state::ContentPaths{{{"en", {"q/en", "b/en", ""}}, {"fr", {"q/fr", "b/fr", ""}}}};
  EXPECT_EQ(layout_hint(two), "EN: drafts in q/en, published in b/en · FR: drafts in q/fr, published in b/fr");
  state::ProjectConfig empty;
  empty.content_paths = state::ContentPaths{};
  EXPECT_EQ(layout_hint(empty), "");
}

TEST(ApplyForm, WhatSaveWritesIntoTheSiteSettings) {
  screens::testing::ScreenHome home;
  const auto site = home.site("a", own_layout());
  auto settings = state::ProjectConfig::load(site);
  // The form starts from the loaded settings, so fields left alone go back as they were. The
  // second apply_form below works on the result of the first.
  auto form = form_of(settings, site);
  // Commas cut this text into six pieces: " a ", " ", "b", "", " c " and "". Trimming and dropping
  // the blank ones leaves three.
  EXPECT_EQ(split_tags(" a , ,b,, c ,"), (std::vector<std::string>{"a", "b", "c"}));

  form.site_name = "  Named  ";
  form.tags = " one ,, two ,";
  form.images_dir = "  " + form.images_dir + " ";  // the default pair, with blanks
  form.language = "  FR ";
  // The last argument is the key of the single language whose name may change. "  FR " is trimmed
  // and lowercased, and the "en" entry moves to "fr" with its folders untouched, so the queue is
  // still content/en/queue.
  apply_form(settings, form, site, "en");
  EXPECT_EQ(settings.site_name, "Named");
  EXPECT_EQ(settings.default_tags, (std::vector<std::string>{"one", "two"}));
  // The value is trimmed before it is compared with the layout's default. Without that the added
  // blanks would turn the default into a custom folder.
  EXPECT_EQ(settings.images_dir, "") << "the layout's default is stored as none";
  EXPECT_EQ(settings.images_url, "");
  EXPECT_EQ(state::ProjectConfig::languages(settings), (std::vector<std::string>{"fr"}));
  EXPECT_EQ(settings.content_paths->langs.at("fr").queue, "content/en/queue");

  // An images folder of its own is kept, trimmed; without the one-language flag the language is left alone.
  form.images_dir = " assets/img ";
  form.language = "de";
  apply_form(settings, form, site, std::nullopt);
  EXPECT_EQ(settings.images_dir, "assets/img");
  EXPECT_EQ(state::ProjectConfig::languages(settings), (std::vector<std::string>{"fr"}));
}

// Follows one save through each place it reaches. Plain settings go to the two files, secrets go
// to the store, and the cells are refreshed so the rest of the window sees the change.
TEST(SettingsModal, SaveWritesBothFilesAndTheSecretsToTheStore) {
  Dialog d;
  const auto site = d.home.site("a", own_layout());
  d.open(site);
  EXPECT_EQ(d.gateway.last_key(), "") << "no key stored yet: none sent";

  d.named("site_name").input("  My blog ");
  d.named("default_tags").input("tech, , notes,");
  d.h.find("button[data-region=europe]").click();
  d.named("bluesky_handle").input(" me.bsky.social");
  d.named("bluesky_password").input("app-pass-1");
  d.named("tovu_api_key").input("  gw-key-1 ");
  // Holds both when there is no config file yet and when there is one without the new region, so
  // opening the dialog may write the file but not this choice.
  EXPECT_FALSE(stdfs::exists(state::AppConfig::config_path()) &&
               d.home.config_text().find("europe") != std::string::npos)
      << "nothing is written before Save";
  d.save();
  EXPECT_EQ(d.saved_note(), "Saved ✓");

  const auto config = d.home.saved();
  EXPECT_EQ(config.provider.region, "europe");
  // The leading blank survives here, while the site name, the tags and the gateway key are trimmed
  // on save. Posting strips blanks from the handle when it uses it.
  EXPECT_EQ(config.crosspost.bluesky_handle, " me.bsky.social") << "accounts are kept as typed";
  EXPECT_EQ(d.store->values.at("bluesky_password"), "app-pass-1");
  EXPECT_EQ(d.store->values.at(std::string(api::generate::kKeyName)), "gw-key-1");
  const auto text = d.home.config_text();
  // The config file is searched as raw text, so a secret would be found under whatever key it was
  // written.
  EXPECT_EQ(text.find("app-pass-1"), std::string::npos);
  EXPECT_EQ(text.find("gw-key-1"), std::string::npos);
  EXPECT_EQ(d.props.config.peek().provider.region, "europe") << "the readers of the settings hear of it";

  const auto yaml = test_support::read_file(stdfs::path(site) / "quillary.yaml");
  const auto saved = state::ProjectConfig::load(site);
  EXPECT_EQ(saved.site_name, "My blog") << yaml;
  EXPECT_EQ(saved.default_tags, (std::vector<std::string>{"tech", "notes"}));
  // The file holds "My blog" but the input is not rewritten from it, so text does not jump under
  // the cursor after a save.
  EXPECT_EQ(d.named("site_name").attr("value"), "  My blog ") << "the field keeps what was typed";
  ASSERT_NE(d.props.posts.peek().blog_shelf("en"), nullptr) << "the posts are read again";

  // The saved secrets leave the page; their inputs say a value is stored.
  EXPECT_EQ(d.h.html().find("app-pass-1"), std::string::npos);
  EXPECT_EQ(d.named("bluesky_password").attr("value"), "");
  EXPECT_EQ(d.named("bluesky_password").attr("placeholder"), sections::kStoredPlaceholder);
}

// An empty secret input means "unchanged", not "delete". Since the value is not shown, the
// placeholder has to tell stored, cleared and unset apart, and removing a secret needs its own
// button.
TEST(SettingsModal, StoredSecretsAreNeverShownKeptUnlessRetypedAndCleared) {
  Dialog d;
  const auto site = d.home.site("a", own_layout());
  d.initial.crosspost.mastodon_instance = "mastodon.social";
  d.initial.crosspost.mastodon_token = "tok-secret";
  d.initial.crosspost.ghost_key = "id:abcd";
  d.store->values[std::string(api::generate::kKeyName)] = "stored-gw";
  d.open(site);
  EXPECT_EQ(d.gateway.last_key(), "Bearer stored-gw") << "the offers are asked for with the stored key";
  // The whole page is searched, not just the inputs' values, so a secret in another attribute or
  // in a script would be caught too.
  const auto html = d.h.html();
  for (const char* secret : {"tok-secret", "id:abcd", "stored-gw"})
    EXPECT_EQ(html.find(secret), std::string::npos) << secret;
  for (const char* name : {"mastodon_token", "ghost_key", "tovu_api_key"}) {
    EXPECT_EQ(d.named(name).attr("value"), "") << name;
    EXPECT_EQ(d.named(name).attr("placeholder"), sections::kStoredPlaceholder) << name;
  }
  EXPECT_EQ(d.named("bluesky_password").attr("placeholder"), "App password") << "nothing stored";

  // Clear one, leave the others: only the cleared one goes.
  EXPECT_EQ(d.h.find_all(".secret-clear").size(), 3u);
  // Only a field with the button keeps room for it at its end.
  EXPECT_EQ(d.h.find_all(".secret-input.secret-clearable").size(), 3u);
  // Clearing takes the button away as well, so the count of clearable inputs falls from 3 to 2,
  // and the placeholder changes before Save. The store is checked after the save.
  ASSERT_TRUE(d.h.find("button[data-secret=mastodon_token]").click());
  d.h.settle();
  EXPECT_EQ(d.h.find_all(".secret-input.secret-clearable").size(), 2u);
  EXPECT_EQ(d.named("mastodon_token").attr("placeholder"), sections::kClearedPlaceholder);
  d.save();
  EXPECT_EQ(d.saved_note(), "Saved ✓");
  EXPECT_FALSE(d.store->values.contains("mastodon_token"));
  // The test handed this key over in the initial settings, not in the store. After a save with its
  // input left empty it must be in the store with the same value.
  EXPECT_EQ(d.store->values.at("ghost_key"), "id:abcd");
  EXPECT_EQ(d.store->values.at(std::string(api::generate::kKeyName)), "stored-gw");
  EXPECT_EQ(d.home.saved().crosspost.mastodon_instance, "mastodon.social");
}

TEST(SettingsModal, ClosingWritesNothing) {
  // Each way of closing gets a new Dialog, with its own home and store, so one round cannot hide a
  // write made by another.
  for (const char* how : {"escape", "backdrop", "close"}) {
    Dialog d;
    const auto site = d.home.site("a", own_layout());
    d.open(site);
    // Both files are read after open, so the comparison covers just what typing, choosing and
    // closing do.
    const auto config_before = d.home.config_text();
    const auto yaml_before = test_support::read_file(stdfs::path(site) / "quillary.yaml");

    d.named("site_name").input("Changed");
    d.named("bluesky_password").input("typed");
    d.h.find("button[data-region=usa]").click();
    const auto post_url = d.named("post_url").attr("value");
    d.named("preset").change("hugo");  // the layout choice saves nothing either
    EXPECT_NE(d.named("post_url").attr("value"), post_url) << "it fills the fields at once";
    if (std::string(how) == "escape") {
      // The Escape key is heard by a script in the page, which a headless page doesn't run. The
      // test finds that script by its text and sends its message by hand.
      d.h.send(d.h.script_matching("Escape").id, true);
    } else if (std::string(how) == "backdrop") {
      d.h.find(".modal-backdrop").click();
    } else {
      d.h.find(".modal-close").click();
    }
    d.h.settle();
    EXPECT_FALSE(d.props.settings_open.peek()) << how;
    EXPECT_EQ(d.home.config_text(), config_before) << how;
    EXPECT_EQ(test_support::read_file(stdfs::path(site) / "quillary.yaml"), yaml_before) << how;
    EXPECT_FALSE(d.store->values.contains("bluesky_password")) << how;
  }
}

// The two files are written independently, so a save can half succeed. The note must then say "Not
// saved: " with a reason, and the file that could not be read must keep its exact text.
TEST(SettingsModal, AFailedWriteIsShownNotSaved) {
  {
    // A site settings file that does not parse is never replaced.
    Dialog d;
    // The bracket opens a YAML list that is not closed, so parsing fails. The dialog still opens
    // and shows the error before a save is tried.
    const auto site = d.home.site("a", "site_name: [unclosed\n");
    const auto yaml = test_support::read_file(stdfs::path(site) / "quillary.yaml");
    d.open(site);
    EXPECT_TRUE(d.h.find(".settings-error").exists());
    d.named("site_name").input("Mine");
    d.save();
    EXPECT_NE(d.saved_note(), "Saved ✓");
    EXPECT_NE(d.saved_note().find("Not saved: "), std::string::npos) << d.saved_note();
    EXPECT_EQ(test_support::read_file(stdfs::path(site) / "quillary.yaml"), yaml);
    EXPECT_EQ(d.home.saved().project_path, site) << "the user's settings were written all the same";
  }
  {
    // A user settings file that does not read is left as it is.
    Dialog d;
    const auto site = d.home.site("a", own_layout());
    d.open(site);
    // The file is broken after open, so the dialog holds good settings and it is the save that
    // meets the unreadable file.
    test_support::write_file(state::AppConfig::config_path().parent_path(), "config.json", "{broken");
    d.h.find("button[data-region=europe]").click();
    d.save();
    EXPECT_NE(d.saved_note().find("Not saved: "), std::string::npos) << d.saved_note();
    EXPECT_EQ(d.home.config_text(), "{broken");
    // The shared cell must not run ahead of the disk: when the write fails, readers keep the old
    // region.
    EXPECT_NE(d.props.config.peek().provider.region, "europe");
  }
}

// Which fields are shown follows the form's Blog box, not the saved file. Without a blog the
// layout preset and the blog-only account go, while social accounts and the language stay.
TEST(SettingsModal, BlogSwitchAndTheFieldsThatFollowIt) {
  Dialog d;
  const auto site = d.home.site("a", own_layout("blog: false\n"));
  d.open(site);
  EXPECT_TRUE(d.h.find_text("h3", "This folder").exists());
  EXPECT_FALSE(d.named("preset").exists());
  EXPECT_FALSE(d.named("devto_key").exists());
  EXPECT_TRUE(d.named("bluesky_handle").exists());
  EXPECT_TRUE(d.named("language").exists());

  // Ticking Blog shows the blog's fields before anything is saved.
  d.h.find(".settings-checks input").fire("change", {{"checked", true}});  // the first box is Blog's
  d.h.settle();
  EXPECT_TRUE(d.h.find_text("h3", "This site").exists());
  EXPECT_TRUE(d.named("devto_key").exists());
  EXPECT_TRUE(d.named("preset").exists());
  // The blog's fields are already on the page here, yet the file still says false until Save.
  EXPECT_FALSE(state::ProjectConfig::load(site).blog);
  d.save();
  EXPECT_TRUE(state::ProjectConfig::load(site).blog);
}

TEST(SettingsModal, NoSiteWritesOnlyTheUserSettings) {
  Dialog d;
  // An empty path means no site is open. Save must then skip the site file and still report
  // success.
  d.open("");
  d.h.find("button[data-region=usa]").click();
  d.save();
  EXPECT_EQ(d.saved_note(), "Saved ✓");
  EXPECT_EQ(d.home.saved().provider.region, "usa");
}

}  // namespace
}  // namespace quillary::screens::settings
