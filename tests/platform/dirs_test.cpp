#include "platform/dirs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "support/temp_dir.hpp"

namespace platform::dirs {
namespace {

// Sets the given variables (null unsets) for one test and restores them after.
class EnvGuard {
 public:
  explicit EnvGuard(std::map<std::string, const char*> vars) {
    for (const auto& [k, v] : vars) {
      const char* old = std::getenv(k.c_str());
      saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
      if (v) ::setenv(k.c_str(), v, 1);
      else ::unsetenv(k.c_str());
    }
  }
  ~EnvGuard() {
    for (const auto& [k, v] : saved_) {
      if (v) ::setenv(k.c_str(), v->c_str(), 1);
      else ::unsetenv(k.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(Dirs, EnvironmentThenFallbacks) {
  EnvGuard env({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "relative"},
                {"XDG_CACHE_HOME", ""}, {"XDG_STATE_HOME", nullptr}, {"XDG_RUNTIME_DIR", nullptr},
                {"TMPDIR", nullptr}, {"XDG_DOCUMENTS_DIR", nullptr}});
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
