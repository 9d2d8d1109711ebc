/*
 * Checks that secret stores behave alike, whether they keep values in memory, in a file or in the
 * desktop's Secret Service. round_trip() runs the shared sequence against a store that must start
 * out without its keys; the other tests cover what is special to one kind, such as file rights,
 * damaged content or a service that does not answer. Throughout, a missing value is an ok result
 * that holds nothing, while a store that cannot be used gives an error. The real keyring test
 * starts this binary again, and QUILLARY_KEYRING_CHILD tells the two runs apart.
 */
#include "platform/secrets.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/fs.hpp"
#include "support/scoped_env.hpp"
#include "support/silent_keyring.hpp"
#include "support/temp_dir.hpp"

namespace {

using platform::secrets::FileStore;
using platform::secrets::MemoryStore;
using platform::secrets::Store;

// Gives 0 when the file cannot be examined, which no test here expects, so a missing file fails
// the comparison.
mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  // Keeps only the permission bits; st_mode also holds the file type.
  return st.st_mode & 0777;
}

// What every store must do, run against the memory and file stores alike.
void round_trip(Store& store) {
  auto missing = store.get("devto_key");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  ASSERT_TRUE(store.put("devto_key", "k-1").ok());
  // The space and the non-ASCII letters must come back unchanged.
  ASSERT_TRUE(store.put("mastodon_token", "tök én").ok());
  // A second put replaces the value, and the other key must keep its own.
  ASSERT_TRUE(store.put("devto_key", "k-2").ok());
  EXPECT_EQ(store.get("devto_key")->value_or(""), "k-2");
  EXPECT_EQ(store.get("mastodon_token")->value_or(""), "tök én");
  ASSERT_TRUE(store.remove("devto_key").ok());
  EXPECT_FALSE(store.get("devto_key")->has_value());
  // Removing a key that was never stored is no error.
  EXPECT_TRUE(store.remove("never_there").ok());
}

TEST(MemoryStore, StoresReplacesAndRemoves) {
  MemoryStore store;
  round_trip(store);
}

TEST(MemoryStore, UnavailableFailsEveryCall) {
  MemoryStore store;
  store.available = false;
  EXPECT_FALSE(store.get("a").ok());
  EXPECT_FALSE(store.put("a", "b").ok());
  EXPECT_FALSE(store.remove("a").ok());
}

TEST(FileStore, StoresReplacesAndRemoves) {
  test_support::TempDir dir;
  // The folder "sub" does not exist yet, so the first get must cope without a file and the first
  // put must create the folder too.
  FileStore store(dir.path() / "sub" / "secrets.json");
  round_trip(store);
}

TEST(FileStore, FileIsUserOnlyEvenUnderAPermissiveUmask) {
  test_support::TempDir dir;
  auto path = dir.path() / "secrets.json";
  // With no umask, the file gets exactly the rights the store asks for. The umask belongs to the
  // whole process, so it is put back before an assertion can leave the test.
  mode_t old = ::umask(0);
  FileStore store(path);
  auto put = store.put("ghost_key", "id:00ff");
  ::umask(old);
  ASSERT_TRUE(put.ok()) << put.error().full();
  EXPECT_EQ(mode_of(path), 0600u);

  // An existing file with looser rights is tightened by the next write.
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(store.put("ghost_key", "id:11ee").ok());
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST(FileStore, RemovingTheLastValueDeletesTheFile) {
  test_support::TempDir dir;
  auto path = dir.path() / "secrets.json";
  FileStore store(path);
  ASSERT_TRUE(store.put("a", "1").ok());
  ASSERT_TRUE(store.remove("a").ok());
  EXPECT_FALSE(std::filesystem::exists(path));
  // Clearing is fine when there is no file left.
  EXPECT_TRUE(store.clear().ok());
}

TEST(FileStore, DamagedFileFailsWithoutQuotingItsContent) {
  test_support::TempDir dir;
  auto path = dir.path() / "secrets.json";
  // Three kinds of damage: JSON cut short, an array instead of an object, and a value that is not
  // a string.
  for (const char* text : {"{\"a\": \"hunter2\"", "[\"hunter2\"]", "{\"a\": 7, \"b\": \"hunter2\"}"}) {
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the store looks at it.
    std::ofstream(path) << text;
    FileStore store(path);
    auto got = store.get("a");
    ASSERT_FALSE(got.ok()) << text;
    // The error may end up in front of a user or in a log, so it must not carry a stored value.
    EXPECT_EQ(got.error().full().find("hunter2"), std::string::npos) << got.error().full();
    // Nothing is written over a file that does not read.
    EXPECT_FALSE(store.put("a", "new").ok());
    EXPECT_EQ(platform::fs::read(path).value_or(""), text);
  }
}

// A Secret Service that is not there fails at once instead of hanging.
TEST(SecretServiceStore, UnreachableBusFails) {
  if (std::getenv("QUILLARY_KEYRING_CHILD")) GTEST_SKIP() << "runs outside the keyring session";
  test_support::TempDir dir;
  // Names a socket in a fresh folder where nothing listens, so connecting has to fail whatever
  // session the test runs in.
  test_support::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "no-bus").string());
  auto store = platform::secrets::secret_service({.schema = "org.example.Test",
                                                  .application = "secrets-test",
                                                  .label_prefix = "Test",
                                                  .timeout = std::chrono::milliseconds(3000)});
  EXPECT_FALSE(store->get("a").ok());
  EXPECT_FALSE(store->put("a", "b").ok());
}

// A Secret Service that never answers costs its time limit once: the first call fails when
// the limit runs out, and later calls of the process fail without asking it again.
TEST(SecretServiceStore, SilentServiceIsAskedOnce) {
  if (std::getenv("QUILLARY_KEYRING_CHILD")) GTEST_SKIP() << "runs outside the keyring session";
  test_support::SilentKeyring keyring;
  ASSERT_TRUE(keyring.owned()) << "no private session bus";
  auto store = platform::secrets::secret_service({.schema = "org.example.Test",
                                                  .application = "secrets-test",
                                                  .label_prefix = "Test",
                                                  // Long enough for the call to reach the service on a loaded machine.
                                                  .timeout = std::chrono::seconds(5)});
  auto first = store->get("a");
  ASSERT_FALSE(first.ok());
  // The count after the first call is the baseline; if it is the same at the end, none of the
  // later calls reached the service.
  int asked = keyring.calls();
  EXPECT_GT(asked, 0) << "the call never reached the service";

  auto again = store->get("b");
  ASSERT_FALSE(again.ok());
  EXPECT_NE(again.error().full().find("did not answer"), std::string::npos) << again.error().full();
  EXPECT_FALSE(store->put("a", "secret").ok());
  EXPECT_FALSE(store->remove("a").ok());
  // Another store of the same process does not ask again either.
  auto other = platform::secrets::secret_service(
      {.schema = "org.example.Test", .application = "other-app", .label_prefix = "Other"});
  // This store has its own application name and leaves the timeout at its default, yet it must
  // fail as well, so the memory of the silence belongs to the process and not to a store.
  EXPECT_FALSE(other->get("a").ok());
  EXPECT_EQ(keyring.calls(), asked);
}

bool on_path(const char* program) {
  // The name goes into the shell line without quotes, so callers must pass plain program names.
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Against a real keyring: the test binary runs itself again inside a private
// session bus with an unlocked gnome-keyring, HOME pointing at a scratch folder.
TEST(SecretServiceStore, RoundTripInARealKeyring) {
  // This branch runs in the child, a new process that knows nothing of a service found silent by
  // an earlier test.
  if (std::getenv("QUILLARY_KEYRING_CHILD")) {
    auto store = platform::secrets::secret_service({.schema = "org.example.Test",
                                                    .application = "secrets-test",
                                                    .label_prefix = "Test",
                                                    .timeout = std::chrono::milliseconds(10000)});
    round_trip(*store);
    // Items of another application are not seen.
    auto other = platform::secrets::secret_service({.schema = "org.example.Test",
                                                    .application = "other-app",
                                                    .label_prefix = "Other",
                                                    .timeout = std::chrono::milliseconds(10000)});
    ASSERT_TRUE(store->put("shared", "mine").ok());
    EXPECT_FALSE(other->get("shared")->has_value());
    // Without this return, the child would start a session of its own in turn.
    return;
  }
  if (!on_path("dbus-run-session") || !on_path("gnome-keyring-daemon")) GTEST_SKIP() << "no dbus or gnome-keyring";
  test_support::TempDir home;
  std::filesystem::create_directories(home.path() / "run");
  // XDG_RUNTIME_DIR is meant to be open to its owner alone.
  std::filesystem::permissions(home.path() / "run", std::filesystem::perms::owner_all);
  // Resolved here because /proc/self/exe inside the command would name the program that opens it,
  // not this test.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The inner script is in single quotes and gets the binary's path as $0, so the path needs no
  // second round of quoting. The variables of the user's own session are unset to keep the child
  // away from the real keyring, and timeout ends a stuck session after 60 s.
  std::string cmd = "export HOME='" + home.path().string() + "' XDG_RUNTIME_DIR='" + (home.path() / "run").string() +
                    "' XDG_DATA_HOME='" + (home.path() / "data").string() +
                    "' QUILLARY_KEYRING_CHILD=1; unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY; "
                    "timeout 60 dbus-run-session -- sh -c "
                    "'echo test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
                    "exec \"$0\" --gtest_filter=SecretServiceStore.RoundTripInARealKeyring' '" +
                    self + "' </dev/null 2>&1";
  int status = std::system(cmd.c_str());
  // The binary exits with a status other than 0 if a check in the child failed, and timeout does
  // so when it had to step in.
  EXPECT_EQ(status, 0) << "the keyring session run failed";
}

}  // namespace
