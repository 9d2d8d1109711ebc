/*
 * Tables of cases for the two steps that need no network: is_newer orders two version strings, and
 * newer_than reads a manifest text and picks the download for a given system and architecture. The
 * machine, the running version and the fallback page are arguments, so the results don't depend on
 * where the tests run. newer_than has three outcomes: nothing when the manifest is malformed or
 * not newer, the page when no entry fits, and otherwise the entry's address marked with
 * src=updater.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kestrum/update_check.hpp"

namespace {

using kestrum::update_check::is_newer;
using kestrum::update_check::newer_than;
using kestrum::update_check::UpdateInfo;

// Expected back unchanged: the src=updater mark is added to download addresses, not to this page.
constexpr const char* kPage = "https://example.test/en/apps/quillary";

// newer is the answer for latest against current. A version that can't be read, on either side,
// makes it false, so false doesn't mean that the two are equal or in the other order.
struct VersionCase {
  const char* latest;
  const char* current;
  bool newer;
};

// Parts compare as numbers, so 1.10.0 is above 1.9.9 and 001.002.004 is above 1.2.3. The largest
// part accepted is 4294967295; one more makes the version unreadable. A leading "+" passes in the
// first two parts, but in "1.2.+4" the cut leaves an empty patch, and the version is refused.
TEST(UpdateVersion, ComparesBySemverPrecedence) {
  const VersionCase cases[] = {
      {"2.0.0", "1.9.9", true},
      {"v2.0.0", "1.9.9", true},
      {"vv2.0.0", "1.9.9", true},
      {"V2.0.0", "1.9.9", false},  // only a lower-case v is dropped
      {"1.9.9", "1.9.9", false},
      {"1.9.9-rc1", "1.9.9", false},
      {"1.9.9", "1.9.9-rc1", true},  // a release follows its pre-release
      {"1.2.3-rc.2", "1.2.3-rc.1", true},
      {"1.2.3-rc.10", "1.2.3-rc.9", true},  // numeric identifiers by value
      {"1.2.3-beta", "1.2.3-alpha", true},
      {"1.2.3-alpha.1", "1.2.3-alpha", true},
      {"1.2.3-alpha", "1.2.3-1", true},   // numeric sorts before alphanumeric
      {"1.2.3+build.9", "1.2.3", false},  // build metadata does not count
      {"1.9", "1.8.0", false},
      {"1.2.3.9", "1.2.3", false},
      {"1.10.0", "1.9.9", true},
      {"+1.+2.4", "1.2.3", true},
      {"1.2.+4", "1.2.3", false},  // the patch is cut at its first "+"
      {"001.002.004", "1.2.3", true},
      {"4294967296.0.0", "1.0.0", false},  // over 32 bits
      {"4294967295.0.0", "1.0.0", true},
      {"1. 2.3", "1.0.0", false},
      {"1..3", "1.0.0", false},
      {"2.0.0", "garbage", false},
      {"2.0.x", "1.0.0", false},
      {"2.0.", "1.0.0", false},
  };
  for (const auto& c : cases) {
    // The pair is printed because a failed EXPECT lets the loop go on, and the line number alone
    // would not tell the rows apart.
    EXPECT_EQ(is_newer(c.latest, c.current), c.newer) << c.latest << " vs " << c.current;
  }
}

// The manifest is a std::string since many rows build it with linux_map. expected lists version,
// tag, download address and digest in that order; nullopt means that no update is reported.
struct ManifestCase {
  const char* name;
  std::string manifest;
  const char* current;
  const char* os;
  const char* arch;
  std::optional<UpdateInfo> expected;
};

// Takes the inside of the linux object, without its braces. The version and tag are fixed, so a
// row built with it expects "2.0.0" and "t2", while rows without a tag expect an empty one.
std::string linux_map(const std::string& entries) {
  return R"({"version":"2.0.0","tag":"t2","platforms":{"linux":{)" + entries + "}}}";
}

// Unknown keys are harmless, even "bsd":1 in place of a map. A known part of the wrong shape
// discards the whole manifest instead: a null linux map or an artifact without a url yields
// nothing, not the page.
TEST(UpdateManifest, ChoosesTheDownloadForThisMachine) {
  // The order of entries in the text doesn't decide. deb goes before tarball, and msi before exe.
  // On x86_64, linux-amd64 wins over linux-x64 by name although it is listed second, yet a key
  // that is exactly x64 beats both kinds of partial match. For riscv64 the key linux-riscv64 is
  // only a partial match, so the page is given. Falling back to the page also drops the digest, as
  // the row with an empty url shows.
  const ManifestCase cases[] = {
      {"leading v kept",
       R"({"version":"v2.0.0","platforms":{"linux":{"tarball":{"url":"https://d/q.tar.gz","sha256":"AB"}}}})", "1.9.9",
       "linux", "x86_64", UpdateInfo{"v2.0.0", "", "https://d/q.tar.gz?src=updater", "AB"}},
      {"not newer", linux_map(R"("tarball":{"url":"https://d/q.tgz"})"), "2.0.0", "linux", "x86_64", std::nullopt},
      {"preference order", linux_map(R"("tarball":{"url":"https://d/t"},"deb":{"url":"https://d/d"})"), "1.0.0",
       "linux", "x86_64", UpdateInfo{"2.0.0", "t2", "https://d/d?src=updater", ""}},
      {"single entry whatever its key", linux_map(R"("build-one":{"url":"https://d/b"})"), "1.0.0", "linux", "x86_64",
       UpdateInfo{"2.0.0", "t2", "https://d/b?src=updater", ""}},
      {"architecture by containment, name order",
       linux_map(R"("linux-x64":{"url":"https://d/x"},"linux-amd64":{"url":"https://d/a"})"), "1.0.0", "linux",
       "x86_64", UpdateInfo{"2.0.0", "t2", "https://d/a?src=updater", ""}},
      {"exact architecture key first", linux_map(R"("linux-amd64":{"url":"https://d/a"},"x64":{"url":"https://d/x"})"),
       "1.0.0", "linux", "x86_64", UpdateInfo{"2.0.0", "t2", "https://d/x?src=updater", ""}},
      {"arm machine", linux_map(R"("linux-arm64":{"url":"https://d/arm"},"linux-amd64":{"url":"https://d/a"})"),
       "1.0.0", "linux", "aarch64", UpdateInfo{"2.0.0", "t2", "https://d/arm?src=updater", ""}},
      {"other architecture is exact only",
       linux_map(R"("linux-riscv64":{"url":"https://d/r"},"other":{"url":"https://d/o"})"), "1.0.0", "linux", "riscv64",
       UpdateInfo{"2.0.0", "t2", kPage, ""}},
      {"two unknown kinds", linux_map(R"("a":{"url":"https://d/a"},"b":{"url":"https://d/b"})"), "1.0.0", "linux",
       "x86_64", UpdateInfo{"2.0.0", "t2", kPage, ""}},
      {"empty url gives the page", linux_map(R"("tarball":{"url":"","sha256":"ab"})"), "1.0.0", "linux", "x86_64",
       UpdateInfo{"2.0.0", "t2", kPage, ""}},
      {"no platforms", R"({"version":"2.0.0"})", "1.0.0", "linux", "x86_64", UpdateInfo{"2.0.0", "", kPage, ""}},
      {"missing linux map", R"({"version":"2.0.0","platforms":{"macos":{"dmg":{"url":"https://d/m"}}}})", "1.0.0",
       "linux", "x86_64", UpdateInfo{"2.0.0", "", kPage, ""}},
      {"windows preference",
       R"({"version":"2.0.0","platforms":{"windows":{"exe":{"url":"https://d/e"},"msi":{"url":"https://d/m"}}}})",
       "1.0.0", "windows", "x86_64", UpdateInfo{"2.0.0", "", "https://d/m?src=updater", ""}},
      {"unknown os", linux_map(R"("tarball":{"url":"https://d/t"})"), "1.0.0", "plan9", "x86_64",
       UpdateInfo{"2.0.0", "t2", kPage, ""}},
      {"query gets an ampersand", linux_map(R"("tarball":{"url":"https://d/q.tgz?x=1"})"), "1.0.0", "linux", "x86_64",
       UpdateInfo{"2.0.0", "t2", "https://d/q.tgz?x=1&src=updater", ""}},
      {"extra keys ignored",
       R"({"version":"2.0.0","notes":"n","platforms":{"linux":{"tarball":{"url":"https://d/t","size":3}},"bsd":1}})",
       "1.0.0", "linux", "x86_64", UpdateInfo{"2.0.0", "", "https://d/t?src=updater", ""}},
      {"missing version", R"({"tag":"x"})", "1.0.0", "linux", "x86_64", std::nullopt},
      {"version as a number", R"({"version":2})", "1.0.0", "linux", "x86_64", std::nullopt},
      {"null map", R"({"version":"2.0.0","platforms":{"linux":null}})", "1.0.0", "linux", "x86_64", std::nullopt},
      {"artifact without url", linux_map(R"("deb":{"sha256":"ab"})"), "1.0.0", "linux", "x86_64", std::nullopt},
      {"duplicate key", R"({"version":"2.0.0","version":"3.0.0"})", "1.0.0", "linux", "x86_64", std::nullopt},
      {"not json", "<html>404</html>", "1.0.0", "linux", "x86_64", std::nullopt},
      {"unreadable current version", R"({"version":"2.0.0"})", "dev", "linux", "x86_64", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(newer_than(c.manifest, c.current, c.os, c.arch, kPage), c.expected) << c.name;
  }
}

}  // namespace
