/*
 * Checks how the user's base folders are worked out from environment variables, a settings file
 * and fixed fallbacks, and how private_folder makes or refuses a folder. Variables are set through
 * guards and files live in temporary folders, so the settings of whoever runs the tests don't
 * decide the outcome. The environment belongs to the whole process, so a guard must come before
 * the first lookup and last until the final one.
 */
#include "platform/dirs.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace platform::dirs {
namespace {

// Sets the given variables (null unsets) for one test and restores them after.
class EnvGuard {
 public:
  // A map holds each name once, so no variable is saved twice and the order of restoring doesn't
  // matter.
  explicit EnvGuard(std::map<std::string, const char*> vars) {
    for (const auto& [k, v] : vars) held_.push_back(std::make_unique<test_support::ScopedEnv>(k, v));
  }

 private:
  std::vector<std::unique_ptr<test_support::ScopedEnv>> held_;
};

TEST(Dirs, EnvironmentThenFallbacks) {
  // TMPDIR and the XDG names are listed even when unset, as a value inherited from the session
  // would otherwise hide the fallback.
  EnvGuard env({{"HOME", "/h"},
                {"XDG_CONFIG_HOME", "/c"},
                {"XDG_DATA_HOME", "relative"},
                {"XDG_CACHE_HOME", ""},
                {"XDG_STATE_HOME", nullptr},
                {"XDG_RUNTIME_DIR", nullptr},
                {"TMPDIR", nullptr},
                {"XDG_DOCUMENTS_DIR", nullptr}});
  EXPECT_EQ(home(), stdfs::path("/h"));
  EXPECT_EQ(config_home(), stdfs::path("/c"));
  EXPECT_EQ(data_home(), stdfs::path("/h/.local/share"));  // relative values are ignored
  EXPECT_EQ(cache_home(), stdfs::path("/h/.cache"));
  EXPECT_EQ(state_home(), stdfs::path("/h/.local/state"));
  // The runtime folder has no fallback, so callers have to handle its absence.
  EXPECT_EQ(runtime(), std::nullopt);
  EXPECT_EQ(temp(), stdfs::path("/tmp"));
  EXPECT_EQ(documents(), stdfs::path("/h/Documents"));
}

TEST(Dirs, DocumentsFromUserDirsFile) {
  test_support::TempDir tmp;
  std::string home_dir = tmp.path().string();
  std::string config = (tmp.path() / "cfg").string();
  std::filesystem::create_directories(config);
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before documents() reads it.
  std::ofstream(tmp.path() / "cfg" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  // The variable for documents is unset so that the file gets its turn. The file is found through
  // XDG_CONFIG_HOME, and its $HOME expands to the temporary folder.
  EnvGuard env({{"HOME", home_dir.c_str()}, {"XDG_CONFIG_HOME", config.c_str()}, {"XDG_DOCUMENTS_DIR", nullptr}});
  EXPECT_EQ(documents(), tmp.path() / "Dokumente");
}

// A private folder is made or tightened to 0700, and anything else standing there is refused.
TEST(Dirs, PrivateFolderIsTheUsersOwnAndClosed) {
  test_support::TempDir tmp;
  const auto root = tmp.path();
  stdfs::create_directories(root / "open");
  // Set explicitly because the umask may take bits away when a folder is created.
  stdfs::permissions(root / "open", stdfs::perms::all);
  std::ofstream(root / "file") << "x";
  stdfs::create_directories(root / "target");
  stdfs::create_directory_symlink(root / "target", root / "link");
  struct Case {
    const char* name;
    stdfs::path folder;
    bool made;
  };
  const Case cases[] = {
      {"new, with missing parents", root / "a/b/c", true},
      {"existing and open to all", root / "open", true},
      {"a file", root / "file", false},
      {"a link to a folder", root / "link", false},
  };
  for (const auto& c : cases) {
    auto made = private_folder(c.folder);
    ASSERT_EQ(bool(made), c.made) << c.name << ": " << (made ? "" : made.error().full());
    if (!c.made) continue;
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link and report its target as a folder.
    ASSERT_EQ(::lstat(c.folder.c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
  }
}

}  // namespace
}  // namespace platform::dirs
