#include "platform/dirs.hpp"

#include <gtest/gtest.h>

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
  explicit EnvGuard(std::map<std::string, const char*> vars) {
    for (const auto& [k, v] : vars) held_.push_back(std::make_unique<test_support::ScopedEnv>(k, v));
  }

 private:
  std::vector<std::unique_ptr<test_support::ScopedEnv>> held_;
};

TEST(Dirs, EnvironmentThenFallbacks) {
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
  EXPECT_EQ(runtime(), std::nullopt);
  EXPECT_EQ(temp(), stdfs::path("/tmp"));
  EXPECT_EQ(documents(), stdfs::path("/h/Documents"));
}

TEST(Dirs, DocumentsFromUserDirsFile) {
  test_support::TempDir tmp;
  std::string home_dir = tmp.path().string();
  std::string config = (tmp.path() / "cfg").string();
  std::filesystem::create_directories(config);
  std::ofstream(tmp.path() / "cfg" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  EnvGuard env({{"HOME", home_dir.c_str()}, {"XDG_CONFIG_HOME", config.c_str()}, {"XDG_DOCUMENTS_DIR", nullptr}});
  EXPECT_EQ(documents(), tmp.path() / "Dokumente");
}

}  // namespace
}  // namespace platform::dirs
