// File helpers: whole-file reads, atomic replacement and exclusive creation.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform::fs {

namespace stdfs = std::filesystem;

// The system calls the writers use, so tests can make any one of them fail.
struct Syscalls {
  virtual ~Syscalls() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* data, size_t size);
  virtual int fsync(int fd);
  virtual int fchmod(int fd, mode_t mode);
  virtual int close(int fd);
  virtual int rename(const char* from, const char* to);
  virtual int unlink(const char* path);
};

// The real system calls.
Syscalls& real_syscalls();

struct ReplaceOptions {
  // Mode for the new file; when unset an existing target's mode is kept,
  // and a new file gets 0666 less the umask.
  std::optional<mode_t> mode;
  // Create missing parent folders first.
  bool create_parents = false;
  // Flush the file and its folder to disk before returning. Bulk writers of
  // files that can be rebuilt (a mirror, a cache) may skip it: the rename still
  // makes the replacement all-or-nothing for every reader.
  bool flush = true;
  Syscalls* sys = nullptr;  // null: the real system calls
  // When set, the target must lie within this folder: the path is walked from
  // the folder's descriptor one component at a time, links read and walked in
  // turn, and a step that leaves the folder fails with "{target} leads outside
  // the site". The write then happens relative to the descriptor it found, so a
  // link swapped in meanwhile changes nothing.
  stdfs::path within;
};

// Replaces `target` with `bytes` in one step: a temporary file beside it
// (unique name, O_EXCL | O_NOFOLLOW), written, flushed to disk and renamed over
// the target. A symbolic link is resolved first, so the link stays and its
// target is replaced. On failure the target is untouched and no temporary is left.
Done replace(const stdfs::path& target, std::string_view bytes, const ReplaceOptions& options = {});

// Creates `path` only if nothing exists there (O_EXCL). Fails with errc::file_exists
// in the error text "already exists" when it does; `exists` is set in that case.
Done create_new(const stdfs::path& path, std::string_view bytes, bool* exists = nullptr,
                std::optional<mode_t> mode = std::nullopt);

// The whole file as bytes. The error names the path: "{path}: {reason}".
Result<std::string> read(const stdfs::path& path);

// Like read(), but also fails when the bytes are not valid UTF-8.
Result<std::string> read_text(const stdfs::path& path);

// The whole file as bytes, for files others may have written: opened with
// O_NONBLOCK | O_NOFOLLOW, so a named pipe or a device cannot block and a
// symbolic link in the last component is refused; only a regular file of at
// most `max_bytes` is read. Errors: "{path}: not a regular file",
// "{path}: larger than {n} bytes", "{path}: {reason}".
Result<std::string> read_regular(const stdfs::path& path, size_t max_bytes);
// The same, with a relative `path` opened from the folder descriptor `dir_fd`.
Result<std::string> read_regular_at(int dir_fd, const stdfs::path& path, size_t max_bytes);
// read_regular_at() into `out`, reusing its storage, for reading many files in turn; `out`
// holds the bytes only on success.
Done read_regular_at_into(int dir_fd, const char* path, size_t max_bytes, std::string& out);

// read_regular() that also fails when the bytes are not valid UTF-8.
Result<std::string> read_regular_text(const stdfs::path& path, size_t max_bytes);

// Whether `path` resolves, links followed one by one, to somewhere inside `root`
// ("{path} leads outside the site" otherwise); folders that do not exist yet
// count as inside. Moves use it to check both ends first.
Done check_within(const stdfs::path& root, const stdfs::path& path);

// `path` relative to `root` ("." for the root itself) when it lies inside it, judged by whole components of
// both paths made lexically normal, so "/site-private" is not inside "/site"; none otherwise. Links are not
// resolved: pass real paths where links matter.
std::optional<stdfs::path> inside(const stdfs::path& root, const stdfs::path& path);

// The regular file `path` inside `root`, opened at the end of the same walk replace() makes with `within`
// (links read and followed only while they stay inside), the last component without following a link, so a
// file swapped for a link that leads out is refused. Errors as read_regular() names them, or
// "{path} leads outside the site".
Result<std::string> read_within(const stdfs::path& root, const stdfs::path& path, size_t max_bytes);

bool is_utf8(std::string_view bytes);

// "{path}: {strerror(errno_value)}"
Error os_error(const stdfs::path& path, int errno_value);

}  // namespace platform::fs
