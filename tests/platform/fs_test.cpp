#include "platform/fs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/temp_dir.hpp"

namespace platform::fs {
namespace {

struct FailingRename : Syscalls {
  int rename(const char*, const char*) override {
    errno = EXDEV;
    return -1;
  }
};

struct ShortDisk : Syscalls {
  ssize_t write(int, const void*, size_t) override {
    errno = ENOSPC;
    return -1;
  }
};

size_t entries(const stdfs::path& dir) {
  return static_cast<size_t>(std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()));
}

TEST(Replace, WritesNewFileAndReplacesOldOne) {
  test_support::TempDir dir;
  auto p = dir.path() / "a.json";
  ASSERT_TRUE(replace(p, "one"));
  ASSERT_TRUE(replace(p, "two"));
  EXPECT_EQ(*read(p), "two");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(Replace, KeepsModeOfExistingFile) {
  test_support::TempDir dir;
  auto p = dir.path() / "secret";
  ASSERT_TRUE(replace(p, "x", {.mode = 0600}));
  ASSERT_TRUE(replace(p, "y"));
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Replace, ReplacesTargetOfSymlinkAndKeepsLink) {
  test_support::TempDir dir;
  auto real = dir.path() / "real.md";
  auto link = dir.path() / "link.md";
  ASSERT_TRUE(replace(real, "old"));
  stdfs::create_symlink("real.md", link);
  ASSERT_TRUE(replace(link, "new"));
  EXPECT_TRUE(stdfs::is_symlink(link));
  EXPECT_EQ(*read(real), "new");
}

TEST(Replace, FailureLeavesOldContentAndNoTemporary) {
  struct Case {
    const char* name;
    Syscalls* sys;
  };
  FailingRename rename_fails;
  ShortDisk disk_full;
  for (const auto& c : {Case{"rename", &rename_fails}, Case{"write", &disk_full}}) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    auto p = dir.path() / "post.md";
    ASSERT_TRUE(replace(p, "original"));
    auto st = replace(p, "changed", {.sys = c.sys});
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().full().find(p.string()), std::string::npos);
    EXPECT_EQ(*read(p), "original");
    EXPECT_EQ(entries(dir.path()), 1u);
  }
}

TEST(CreateNew, RefusesExistingFile) {
  test_support::TempDir dir;
  auto p = dir.path() / "draft.md";
  ASSERT_TRUE(create_new(p, "a"));
  bool exists = false;
  EXPECT_FALSE(create_new(p, "b", &exists));
  EXPECT_TRUE(exists);
  EXPECT_EQ(*read(p), "a");
}

TEST(ReadText, RejectsInvalidUtf8) {
  test_support::TempDir dir;
  auto p = dir.path() / "bad";
  ASSERT_TRUE(replace(p, "ok \xff"));
  EXPECT_TRUE(read(p));
  EXPECT_FALSE(read_text(p));
  EXPECT_FALSE(read(dir.path() / "missing"));
}

}  // namespace
}  // namespace platform::fs
