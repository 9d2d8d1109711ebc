// The order of the atomic replace's system calls: the new file reaches the disk before the rename, and the folder
// holding it after the rename, so a crash leaves either the old file or the new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace platform::fs {
namespace {

// Passes every call on and notes it: "rename", or "fsync <what>" where <what> is "file" for a regular file and
// "folder <inode>" for a folder.
struct Recording : Syscalls {
  std::vector<std::string> calls;

  int rename(const char* from, const char* to) override {
    calls.push_back("rename");
    return Syscalls::rename(from, to);
  }
  int fsync(int fd) override {
    struct stat st {};
    ::fstat(fd, &st);
    calls.push_back(S_ISDIR(st.st_mode)   ? "fsync folder " + std::to_string(st.st_ino)
                    : S_ISREG(st.st_mode) ? std::string("fsync file")
                                          : std::string("fsync other"));
    return Syscalls::fsync(fd);
  }
};

std::string inode_of(const stdfs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return "(none)";
  return std::to_string(st.st_ino);
}

TEST(ReplaceDurability, TheFileIsFlushedBeforeTheRenameAndItsFolderAfter) {
  struct Case {
    const char* name;
    const char* target;  // inside the temporary folder
    const char* folder;  // the folder that holds the file really written
    bool within;
  };
  const Case cases[] = {
      {"a plain path", "posts/new.md", "posts", false},
      {"through a link to another folder", "linked.md", "real", false},
      {"walked within the site", "posts/new.md", "posts", true},
      {"a link walked within the site", "linked.md", "real", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    stdfs::create_directories(dir.path() / "posts");
    stdfs::create_directories(dir.path() / "real");
    stdfs::create_symlink("real/linked.md", dir.path() / "linked.md");
    Recording sys;
    ReplaceOptions options{.sys = &sys};
    if (c.within) options.within = dir.path();
    ASSERT_TRUE(replace(dir.path() / c.target, "text", options));
    EXPECT_EQ(*read(dir.path() / c.target), "text");
    const std::vector<std::string> want = {"fsync file", "rename", "fsync folder " + inode_of(dir.path() / c.folder)};
    EXPECT_EQ(sys.calls, want);
  }
}

TEST(ReplaceDurability, WithoutFlushNothingIsSynced) {
  test_support::TempDir dir;
  Recording sys;
  ASSERT_TRUE(replace(dir.path() / "cache.json", "{}", {.flush = false, .sys = &sys}));
  EXPECT_EQ(*read(dir.path() / "cache.json"), "{}");
  EXPECT_EQ(sys.calls, std::vector<std::string>{"rename"});
}

}  // namespace
}  // namespace platform::fs
