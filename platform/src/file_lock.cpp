/*
 * Holds an exclusive advisory lock on a file through one descriptor, which take opens and locks
 * and whose closing releases it. A descriptor of -1 means nothing is held, which is what a move
 * leaves behind.
 */
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/fs.hpp"
#include "platform/owned.hpp"

namespace platform::fs {

FileLock::FileLock(FileLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

Result<FileLock> FileLock::take(const std::filesystem::path& path) {
  std::error_code ec;
  // An error here is ignored, since the open below fails if the folder is still absent.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return os_error(path, errno);
  // flock waits for the holder; a signal can interrupt that wait, which then starts again.
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return os_error(path, errno);
  }
  FileLock lock;
  lock.fd_ = fd.release();
  return lock;
}

}  // namespace platform::fs
