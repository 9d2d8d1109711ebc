#include "state/accounts_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace {

using quillary::crosspost::Accounts;
using namespace quillary::state;
using platform::secrets::FileStore;
using platform::secrets::MemoryStore;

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
  EXPECT_EQ(store.values.size(), 6u);
  EXPECT_EQ(store.values.at("wordpress_password"), "wp pw");
  EXPECT_FALSE(std::filesystem::exists(fallback.path()));

  Accounts loaded = without_secrets(with_all_secrets());
  EXPECT_EQ(loaded.devto_key, "");
  EXPECT_EQ(loaded.wordpress_user, "me");
  read_secrets(loaded, store, fallback);
  EXPECT_EQ(loaded, with_all_secrets());
}

TEST(AccountSecrets, AnEmptySecretRemovesItsItem) {
  test_support::TempDir dir;
  MemoryStore store;
  FileStore fallback(dir.path() / "secrets.json");
  ASSERT_TRUE(write_secrets(with_all_secrets(), store, fallback).ok());
  Accounts cleared = with_all_secrets();
  cleared.mastodon_token.clear();
  ASSERT_TRUE(write_secrets(cleared, store, fallback).ok());
  EXPECT_EQ(store.values.count("mastodon_token"), 0u);
  EXPECT_EQ(store.values.size(), 5u);
}

TEST(AccountSecrets, AValueStillInTheSettingsFileWins) {
  test_support::TempDir dir;
  MemoryStore store;
  store.values["devto_key"] = "from-store";
  store.values["ghost_key"] = "g:11";
  FileStore fallback(dir.path() / "secrets.json");
  ASSERT_TRUE(fallback.put("ghost_key", "g:22").ok());
  ASSERT_TRUE(fallback.put("bluesky_password", "from-file").ok());
  Accounts a;
  a.devto_key = "from-settings";
  read_secrets(a, store, fallback);
  EXPECT_EQ(a.devto_key, "from-settings");
  EXPECT_EQ(a.ghost_key, "g:11");            // the store before the file
  EXPECT_EQ(a.bluesky_password, "from-file");  // the file when the store has none
  EXPECT_EQ(a.mastodon_token, "");
}

TEST(AccountSecrets, UnreachableStoreFallsBackToAUserOnlyFile) {
  test_support::TempDir dir;
  MemoryStore store;
  store.available = false;
  FileStore fallback(dir.path() / "conf" / "secrets.json");
  ASSERT_TRUE(write_secrets(with_all_secrets(), store, fallback).ok());
  struct stat st {};
  ASSERT_EQ(::stat(fallback.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Accounts loaded;
  read_secrets(loaded, store, fallback);
  EXPECT_EQ(loaded.hashnode_token, "ht");
  EXPECT_EQ(loaded.mastodon_token, "mt");

  // Once the store answers again, the next save empties the file away.
  store.available = true;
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
  FileStore fallback(dir.path() / "conf" / "secrets.json");
  auto saved = write_secrets(with_all_secrets(), store, fallback);
  ASSERT_FALSE(saved.ok());
  for (const char* secret : {"dk", "ht", "wp pw", "00ff", "bp", "mt"})
    EXPECT_EQ(saved.error().full().find(secret), std::string::npos) << saved.error().full();
}

TEST(AccountSecrets, DefaultStoreCanBeReplaced) {
  test_support::TempDir dir;
  auto fake = std::make_unique<MemoryStore>();
  MemoryStore* seen = fake.get();
  set_secret_store(std::move(fake));
  auto config = dir.path() / "app" / "config.json";
  ASSERT_TRUE(write_secrets(with_all_secrets(), config).ok());
  EXPECT_EQ(seen->values.at("devto_key"), "dk");
  Accounts loaded;
  read_secrets(loaded, config);
  EXPECT_EQ(loaded.bluesky_password, "bp");
  EXPECT_EQ(fallback_secrets_path(config), dir.path() / "app" / "secrets.json");
  set_secret_store(nullptr);
}

}  // namespace
