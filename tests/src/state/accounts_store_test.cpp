/*
 * Follows the six account secrets from an Accounts value into a secret store, or into a JSON
 * fallback file when the store is unavailable, and back again. The first tests pass both places
 * in; the later ones install a MemoryStore as the process-wide default and go through AppConfig's
 * load and save. That default is shared state, so a test that replaces it resets it with nullptr
 * before it ends. The last test ends a child process to check that the default store still answers
 * during exit.
 */
#include "state/accounts_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/fs.hpp"
#include "state/app_config.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using quillary::crosspost::Accounts;
using namespace quillary::state;
using platform::secrets::FileStore;
using platform::secrets::MemoryStore;

// Fills all six secrets plus wordpress_user, which is not one, so a test can tell what moves to
// the store from what stays behind.
Accounts with_all_secrets() {
  Accounts a;
  a.devto_key = "dk";
  a.hashnode_token = "ht";
  a.wordpress_password = "wp pw";
  a.ghost_key = "id:00ff";
  a.bluesky_password = "bp";
  a.mastodon_token = "mt";
  a.wordpress_user = "me";
  return a;
}

TEST(AccountSecrets, GoToTheStoreAndComeBack) {
  test_support::TempDir dir;
  MemoryStore store;
  FileStore fallback(dir.path() / "secrets.json");
  ASSERT_TRUE(write_secrets(with_all_secrets(), store, fallback).ok());
  // One item for each secret. A seventh would mean that wordpress_user was stored as well.
  EXPECT_EQ(store.values.size(), 6u);
  EXPECT_EQ(store.values.at("wordpress_password"), "wp pw");
  // While the store takes the values, the fallback file must not appear, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(fallback.path()));

  // Starts from what a settings file may hold: the plain fields are kept and the secrets are
  // blank, so the values compared below can come from the store alone.
  Accounts loaded = without_secrets(with_all_secrets());
  EXPECT_EQ(loaded.devto_key, "");
  EXPECT_EQ(loaded.wordpress_user, "me");
  read_secrets(loaded, store, fallback);
  // Comparing whole structs also catches a secret that was read back into the wrong field.
  EXPECT_EQ(loaded, with_all_secrets());
}

TEST(AccountSecrets, AnEmptySecretRemovesItsItem) {
  test_support::TempDir dir;
  MemoryStore store;
  FileStore fallback(dir.path() / "secrets.json");
  ASSERT_TRUE(write_secrets(with_all_secrets(), store, fallback).ok());
  Accounts cleared = with_all_secrets();
  cleared.mastodon_token.clear();
  // The second write goes to the store that already holds six items, so it has to delete what
  // became empty and not just overwrite what is set.
  ASSERT_TRUE(write_secrets(cleared, store, fallback).ok());
  EXPECT_EQ(store.values.count("mastodon_token"), 0u);
  EXPECT_EQ(store.values.size(), 5u);

  // After a load that could not read the store, empty means unknown: kept.
  cleared.devto_key.clear();
  // The default for the last argument removes empty secrets, as the write above showed with
  // mastodon_token. With false, the blank devto_key leaves "dk" in place, so a save after a failed
  // read does not wipe the store.
  ASSERT_TRUE(write_secrets(cleared, store, fallback, /*remove_empty=*/false).ok());
  EXPECT_EQ(store.values.at("devto_key"), "dk");
}

TEST(AccountSecrets, AValueStillInTheSettingsFileWins) {
  test_support::TempDir dir;
  MemoryStore store;
  store.values["devto_key"] = "from-store";
  // ghost_key gets a different value here and in the file, so the result shows which of the two
  // was asked first.
  store.values["ghost_key"] = "g:11";
  FileStore fallback(dir.path() / "secrets.json");
  ASSERT_TRUE(fallback.put("ghost_key", "g:22").ok());
  ASSERT_TRUE(fallback.put("bluesky_password", "from-file").ok());
  Accounts a;
  // A field that is already filled when read_secrets starts counts as coming from the settings,
  // and "from-store" must not replace it.
  a.devto_key = "from-settings";
  read_secrets(a, store, fallback);
  EXPECT_EQ(a.devto_key, "from-settings");
  EXPECT_EQ(a.ghost_key, "g:11");              // the store before the file
  EXPECT_EQ(a.bluesky_password, "from-file");  // the file when the store has none
  // A secret found in none of the three places stays empty.
  EXPECT_EQ(a.mastodon_token, "");
}

TEST(AccountSecrets, UnreachableStoreFallsBackToAUserOnlyFile) {
  test_support::TempDir dir;
  MemoryStore store;
  store.available = false;
  // The "conf" folder does not exist yet, so the write has to create it along with the file.
  FileStore fallback(dir.path() / "conf" / "secrets.json");
  ASSERT_TRUE(write_secrets(with_all_secrets(), store, fallback).ok());
  struct stat st {};
  ASSERT_EQ(::stat(fallback.path().c_str(), &st), 0);
  // The mask drops the file type bits from st_mode. What remains must be exactly 0600: read and
  // write for the owner, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Starts with no values while the store is still unavailable, so these can come from the file
  // only.
  Accounts loaded;
  read_secrets(loaded, store, fallback);
  EXPECT_EQ(loaded.hashnode_token, "ht");
  EXPECT_EQ(loaded.mastodon_token, "mt");

  // Once the store answers again, the next save empties the file away.
  store.available = true;
  // The accounts read from the file hold all six secrets, so nothing is lost when the file goes.
  // It has to disappear, since a leftover copy would keep the secrets in the clear.
  ASSERT_TRUE(write_secrets(loaded, store, fallback).ok());
  EXPECT_FALSE(std::filesystem::exists(fallback.path()));
  EXPECT_EQ(store.values.at("hashnode_token"), "ht");
}

TEST(AccountSecrets, SaveFailsWhenNeitherPlaceTakesThem) {
  test_support::TempDir dir;
  MemoryStore store;
  store.available = false;
  // A file where the folder should be: the fallback cannot be written.
  std::ofstream(dir.path() / "conf") << "x";
  // The parent of this path is a regular file, so the write fails whatever permissions the user
  // running the tests has.
  FileStore fallback(dir.path() / "conf" / "secrets.json");
  auto saved = write_secrets(with_all_secrets(), store, fallback);
  ASSERT_FALSE(saved.ok());
  // The random temporary folder's name may hold any two letters: look only past it.
  std::string text = saved.error().full();
  // The search restarts from the beginning after each removal, and it ends because every pass
  // shortens the text.
  for (auto at = text.find(dir.path().string()); at != std::string::npos; at = text.find(dir.path().string()))
    text.erase(at, dir.path().string().size());
  // The check is a plain substring search, so the error text may not even contain a word such as
  // "http", which would match "ht". For the Ghost key only the part after the colon is looked for.
  for (const char* secret : {"dk", "ht", "wp pw", "00ff", "bp", "mt"})
    EXPECT_EQ(text.find(secret), std::string::npos) << saved.error().full();
}

TEST(AccountSecrets, DefaultStoreCanBeReplaced) {
  test_support::TempDir dir;
  auto fake = std::make_unique<MemoryStore>();
  // Taken before the move, which leaves the unique_ptr null. The pointer does not own the store
  // and serves only while the fake is installed.
  MemoryStore* seen = fake.get();
  set_secret_store(std::move(fake));
  auto config = dir.path() / "app" / "config.json";
  // This overload takes just the config path: it uses the installed store and derives the fallback
  // file from the path.
  ASSERT_TRUE(write_secrets(with_all_secrets(), config).ok());
  EXPECT_EQ(seen->values.at("devto_key"), "dk");
  Accounts loaded;
  read_secrets(loaded, config);
  EXPECT_EQ(loaded.bluesky_password, "bp");
  EXPECT_EQ(fallback_secrets_path(config), dir.path() / "app" / "secrets.json");
  // Without this reset, later tests in the same process would go on using the fake.
  set_secret_store(nullptr);
}

// config.json and the secret store together, through the settings' load and save.
class SettingsSecrets : public ::testing::Test {
 protected:
  // Installs a fresh MemoryStore for each test and keeps a borrowed pointer, so a test can plant
  // and inspect items behind the settings' back.
  void SetUp() override {
    auto fake = std::make_unique<MemoryStore>();
    store_ = fake.get();
    set_secret_store(std::move(fake));
  }
  void TearDown() override { set_secret_store(nullptr); }
  // Writes the text as it is, without AppConfig, so a test can also leave broken JSON or secrets
  // in the clear.
  void write_config(const std::string& text) {
    auto path = AppConfig::config_path();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // A missing file reads as "", in which no secret would be found either. The tests that look for
  // leaks therefore also check that a plain field is present.
  std::string config_text() { return platform::fs::read(AppConfig::config_path()).value_or(""); }

  test_support::TempDir dir_;
  // Declared after dir_ because its initializer uses that path. Destruction runs in reverse, so
  // this object goes before the folder it points to.
  test_support::ScopedEnv config_home_{"XDG_CONFIG_HOME", dir_.path().string()};
  MemoryStore* store_ = nullptr;
};

TEST_F(SettingsSecrets, ASecretInTheSettingsFileMovesToTheStoreAtTheNextSave) {
  write_config(R"({"crosspost": {"devto_key": "old-key", "wordpress_user": "me", "as_draft": false}})");
  store_->values["mastodon_token"] = "mt";
  AppConfig settings = AppConfig::load();
  EXPECT_EQ(settings.crosspost.devto_key, "old-key");
  EXPECT_EQ(settings.crosspost.mastodon_token, "mt");
  EXPECT_FALSE(settings.crosspost.as_draft);
  auto saved = AppConfig::save_reporting(settings);
  ASSERT_TRUE(saved.ok()) << saved.error().full();
  std::string text = config_text();
  // The names are looked for as well as the values: not even an empty entry for a secret may stay
  // in the file.
  for (const auto& field : kSecretFields) EXPECT_EQ(text.find(field.name), std::string::npos) << field.name;
  for (const char* value : {"old-key", "\"mt\""})
    EXPECT_EQ(text.find(value), std::string::npos) << value << "\n" << text;
  EXPECT_NE(text.find("\"wordpress_user\": \"me\""), std::string::npos);
  EXPECT_EQ(store_->values.at("devto_key"), "old-key");
  // The second load finds devto_key in the store, no longer in the file, and still gives equal
  // settings.
  EXPECT_EQ(AppConfig::load(), settings);
}

TEST_F(SettingsSecrets, NoSecretValueReachesTheSettingsFile) {
  // Values no other setting could hold, so finding one means a secret leaked.
  AppConfig settings;
  // All six values share the ending "9f3a", so one search of the file covers them all.
  settings.crosspost.devto_key = "devto-key-9f3a";
  settings.crosspost.hashnode_token = "hashnode-token-9f3a";
  settings.crosspost.wordpress_password = "wordpress-password-9f3a";
  settings.crosspost.ghost_key = "ghost-id:ghost-secret-9f3a";
  settings.crosspost.bluesky_password = "bluesky-password-9f3a";
  settings.crosspost.mastodon_token = "mastodon-token-9f3a";
  settings.crosspost.wordpress_user = "plain-user";
  settings.crosspost.bluesky_handle = "plain.handle";
  ASSERT_TRUE(AppConfig::save_reporting(settings).ok());
  const std::string text = config_text();
  EXPECT_EQ(text.find("9f3a"), std::string::npos) << text;
  EXPECT_NE(text.find("plain-user"), std::string::npos) << text;
  EXPECT_NE(text.find("plain.handle"), std::string::npos) << text;
  std::string stored;
  // Each value is closed with a semicolon and searched for together with it, so a value cut short
  // at its end would not match.
  for (const auto& [name, value] : store_->values) stored += value + ";";
  for (const char* value : {"devto-key-9f3a", "hashnode-token-9f3a", "wordpress-password-9f3a",
                            "ghost-id:ghost-secret-9f3a", "bluesky-password-9f3a", "mastodon-token-9f3a"})
    EXPECT_NE(stored.find(std::string(value) + ";"), std::string::npos) << value << " is not in the store";
  EXPECT_EQ(AppConfig::load(), settings);
}

TEST_F(SettingsSecrets, AMissingSettingsFileStillReadsTheStore) {
  store_->values["ghost_key"] = "id:00";
  AppConfig settings = AppConfig::load();
  EXPECT_EQ(settings.crosspost.ghost_key, "id:00");
  // A missing file does not block saving, unlike one that cannot be parsed.
  ASSERT_TRUE(AppConfig::save_reporting(settings).ok());
  EXPECT_EQ(store_->values.at("ghost_key"), "id:00");
}

TEST_F(SettingsSecrets, AnUnreadableSettingsFileLeavesTheStoredSecretsAlone) {
  write_config("{broken");
  store_->values["devto_key"] = "keep-me";
  AppConfig settings = AppConfig::load();
  // The defaults come back whole: even devto_key is empty, although the store has a value for it.
  EXPECT_EQ(settings, AppConfig{});
  // Saving these defaults would put blank secrets over the stored ones and replace the user's
  // file, so the save has to refuse before it touches either.
  EXPECT_FALSE(AppConfig::save_reporting(settings).ok());
  EXPECT_EQ(store_->values.at("devto_key"), "keep-me");
  EXPECT_EQ(config_text(), "{broken");
}

// The process may end while a worker thread still asks the keyring: the store
// it holds outlives the exit handlers. The handler below runs after every
// handler registered later, as such a thread would.
TEST(SecretStore, OutlivesTheExitHandlers) {
  // The threadsafe style starts the test program anew for the child instead of going on from a
  // bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The handler is registered before the store is requested, so it runs after the cleanup of
  // statics built later. It captures nothing because atexit takes a plain function pointer, which
  // is why the pointer it uses is static. std::exit does not destroy locals, so the bus override
  // still holds when the handler runs. A crash in the handler would change the expected exit code
  // 0.
  EXPECT_EXIT(
      {
        static platform::secrets::Store* held = nullptr;
        std::atexit([] { (void)held->get("probe"); });
        test_support::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nonexistent/bus"));
        set_secret_store(nullptr);
        held = &secret_store();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
