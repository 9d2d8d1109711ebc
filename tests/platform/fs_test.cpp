/*
 * Runs replace, create_new and the read functions on real files in temporary folders. Errors that
 * are hard to provoke on a real disk come from small Syscalls subclasses, which override one call,
 * set errno and inherit the rest; a test hands one to replace through its options. Afterwards the
 * tests look at what is on the disk: the content, the permission bits and the number of entries,
 * where a forgotten temporary would show as one too many.
 */
#include "platform/fs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace platform::fs {
namespace {

// EXDEV is what rename reports across file systems. The real rename is not run, so the finished
// temporary is still there for replace to remove.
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

struct FailingFsync : Syscalls {
  int fsync(int) override {
    errno = EIO;
    return -1;
  }
};

// The descriptor is closed, but the close reports the delayed write error.
struct FailingClose : Syscalls {
  int close(int fd) override {
    ::close(fd);
    // Set after the real close, which may change errno itself.
    errno = EIO;
    return -1;
  }
};

struct FailingFchmod : Syscalls {
  int fchmod(int, mode_t) override {
    errno = EPERM;
    return -1;
  }
};

// Sets the process's umask for the life of the holder.
class ScopedUmask {
 public:
  // umask returns the previous mask while setting the new one, which is what lets the destructor
  // put it back.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  // A copy would restore the mask a second time, at the end of its own life.
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The permission bits in octal, as ls and chmod show them.
std::string octal(mode_t mode) {
  // The mask 07777 leaves at most four octal digits, so the text and its terminator fit.
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string mode_of(const stdfs::path& p) {
  struct stat st {};
  // A missing file gives "(none)", which equals no octal text, so the comparison fails with a
  // readable message.
  if (::stat(p.c_str(), &st) != 0) return "(none)";
  return octal(st.st_mode);
}

// The iterator leaves out just "." and "..", so a temporary with a leading dot is counted too.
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
  // No mode is given this time, so 0600 has to come from the file being replaced.
  ASSERT_TRUE(replace(p, "y"));
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Replace, NewFilesTakeTheUmaskAndReplacedFilesKeepTheirMode) {
  // The temporary file is made 0600, so each row needs a mode other than that.
  struct Case {
    const char* name;
    mode_t umask;
    std::optional<mode_t> existing;  // chmod'ed before the replace; none: a new file
    mode_t expected;
  };
  // A new file gets 0666 without the umask's bits: 0666 with 022 gives 0644, with 002 gives 0664.
  // In the 0755 row a umask of 077 would leave 0700 if it were applied to replaced files.
  for (const Case& c : {
           Case{"new file, umask 022", 022, std::nullopt, 0644},
           Case{"new file, umask 002", 002, std::nullopt, 0664},
           Case{"new file, umask 077", 077, std::nullopt, 0600},
           Case{"replaced 0640", 022, 0640, 0640},
           Case{"replaced 0755", 077, 0755, 0755},
           Case{"replaced 0444", 022, 0444, 0444},
       }) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    auto p = dir.path() / "file";
    if (c.existing) {
      ASSERT_TRUE(replace(p, "old"));
      ASSERT_EQ(::chmod(p.c_str(), *c.existing), 0);
    }
    {
      // The holder's block ends before the checks, so the mask covers the one replace being
      // tested.
      ScopedUmask mask(c.umask);
      ASSERT_TRUE(replace(p, "new"));
    }
    EXPECT_EQ(mode_of(p), octal(c.expected));
    EXPECT_EQ(*read(p), "new");
  }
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
  FailingFsync fsync_fails;
  FailingClose close_fails;
  FailingFchmod fchmod_fails;
  for (const auto& c : {Case{"rename", &rename_fails}, Case{"write", &disk_full}, Case{"fsync", &fsync_fails},
                        Case{"close", &close_fails}, Case{"fchmod", &fchmod_fails}}) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    auto p = dir.path() / "post.md";
    ASSERT_TRUE(replace(p, "original"));
    auto st = replace(p, "changed", {.sys = c.sys});
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().full().find(p.string()), std::string::npos);
    EXPECT_EQ(*read(p), "original");
    // The one entry is post.md itself; a temporary left behind would make two.
    EXPECT_EQ(entries(dir.path()), 1u);
  }
}

TEST(CreateNew, RefusesExistingFile) {
  test_support::TempDir dir;
  auto p = dir.path() / "draft.md";
  ASSERT_TRUE(create_new(p, "a"));
  bool exists = false;
  // The flag lets a caller tell a name already taken from other failures.
  EXPECT_FALSE(create_new(p, "b", &exists));
  EXPECT_TRUE(exists);
  EXPECT_EQ(*read(p), "a");
}

TEST(ReadText, RejectsInvalidUtf8) {
  test_support::TempDir dir;
  auto p = dir.path() / "bad";
  ASSERT_TRUE(replace(p, "ok \xff"));
  // read hands over the bytes as they are; the UTF-8 check belongs to read_text.
  EXPECT_TRUE(read(p));
  EXPECT_FALSE(read_text(p));
  EXPECT_FALSE(read(dir.path() / "missing"));
}

}  // namespace
}  // namespace platform::fs
