// An exclusive advisory lock (flock) on a lock file, held until its holder goes. Writers that read a file,
// change it and write it back take one on a file beside it, so no process loses another's change.
#pragma once

#include <filesystem>

#include "platform/result.hpp"

namespace platform::fs {

class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& o) noexcept;
  FileLock& operator=(FileLock&& o) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  // Opens `path` (created 0600, with its parent folders, when missing) and waits for its lock.
  static Result<FileLock> take(const std::filesystem::path& path);

 private:
  int fd_ = -1;
};

}  // namespace platform::fs
