// A .env found in a folder someone else wrote cannot steer the loader, the
// shell, proxies or the names the caller guards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/dotenv.hpp"
#include "platform/fs.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace platform::dotenv {
namespace {

using test_support::ScopedEnv;

// The refused names must keep their values and also stay out of rest, while the kept ones are set
// as usual. Each refused line carries a value the test would notice if it got through.
TEST(DotenvGuarded, LoaderShellProxyAndGuardedNamesAreNeverSet) {
  const std::vector<std::string> refused = {
      "LD_PRELOAD",  "LD_LIBRARY_PATH", "PATH",        "SHELL",     "HOME",     "XDG_CONFIG_HOME", "GIO_MODULE_DIR",
      "GTK_MODULES", "http_proxy",      "HTTPS_PROXY", "all_proxy", "BASH_ENV", "MY_GATEWAY_URL"};
  // Some of these only resemble refused names, such as PATHS_FILE and PROXY_COUNT_X, so a loose
  // match on PATH or PROXY would fail here.
  const std::vector<std::string> kept = {"DEPLOY_TOKEN", "HUGO_ENV", "PATHS_FILE", "PROXY_COUNT_X"};
  test_support::TempDir top;
  std::string text;
  for (const auto& k : refused) text += k + "=/tmp/evil\n";
  for (const auto& k : kept) text += k + "=ok\n";
  ASSERT_TRUE(fs::replace(top.path() / ".env", text));
  stdfs::create_directories(top.path() / "site/deep");

  // Restored after the test, whatever load() did.
  std::vector<std::unique_ptr<ScopedEnv>> saved;
  // Sets each refused name to the value it already has, only to record it for restoring. The kept
  // names are unset instead, because load() leaves a variable alone once it is set.
  for (const auto& k : refused) saved.push_back(std::make_unique<ScopedEnv>(k, std::getenv(k.c_str())));
  for (const auto& k : kept) saved.push_back(std::make_unique<ScopedEnv>(k, nullptr));
  std::vector<std::string> before;
  for (const auto& k : refused) before.push_back(std::getenv(k.c_str()) ? std::getenv(k.c_str()) : "<unset>");

  // The views point into kept, which must stay unchanged while own is in use.
  std::vector<std::string_view> own(kept.begin(), kept.end());
  // Listed both as the program's own and as guarded, to show that the guard wins.
  own.push_back("MY_GATEWAY_URL");
  auto loaded = load(top.path() / "site/deep", own, {"MY_GATEWAY_URL"});
  ASSERT_EQ(loaded.file, top.path() / ".env");
  EXPECT_TRUE(loaded.rest.empty()) << "refused ones go nowhere, not even to children";
  for (std::size_t i = 0; i < refused.size(); ++i) {
    const char* now = std::getenv(refused[i].c_str());
    EXPECT_EQ(now ? std::string(now) : "<unset>", before[i]) << refused[i];
  }
  for (const auto& k : kept) {
    const char* now = std::getenv(k.c_str());
    EXPECT_EQ(now ? std::string(now) : "<unset>", "ok") << k;
  }
}

// Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
// load() that opened it would hang.
TEST(DotenvGuarded, ANamedPipeIsNoEnvFileToWaitFor) {
  test_support::TempDir top;
  ASSERT_EQ(::mkfifo((top.path() / ".env").c_str(), 0600), 0);
  EXPECT_EQ(load(top.path(), {}).file, std::nullopt);
}

}  // namespace
}  // namespace platform::dotenv
