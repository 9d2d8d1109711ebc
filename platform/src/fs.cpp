#include "platform/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace platform::fs {

int Syscalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t Syscalls::write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int Syscalls::fsync(int fd) { return ::fsync(fd); }
int Syscalls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int Syscalls::close(int fd) { return ::close(fd); }
int Syscalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int Syscalls::unlink(const char* path) { return ::unlink(path); }

Syscalls& real_syscalls() {
  static Syscalls sys;
  return sys;
}

Error os_error(const stdfs::path& path, int errno_value) {
  return Error(path.string() + ": " + std::strerror(errno_value));
}

namespace {

// Follows a chain of symbolic links to the file that is really written.
stdfs::path resolve_links(stdfs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!stdfs::is_symlink(stdfs::symlink_status(path, ec))) return path;
    auto link = stdfs::read_symlink(path, ec);
    if (ec) return path;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

std::string random_suffix() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(10, 'x');
  for (auto& c : s) c = alphabet[gen() % (sizeof alphabet - 1)];
  return s;
}

Status write_all(Syscalls& sys, int fd, std::string_view bytes, const stdfs::path& shown) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = sys.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(shown, errno);
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

mode_t default_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

Status replace(const stdfs::path& target_in, std::string_view bytes, const ReplaceOptions& options) {
  Syscalls& sys = options.sys ? *options.sys : real_syscalls();
  const stdfs::path target = resolve_links(target_in);
  const stdfs::path dir = target.parent_path().empty() ? stdfs::path(".") : target.parent_path();

  if (options.create_parents) {
    std::error_code ec;
    stdfs::create_directories(dir, ec);
    if (ec) return Error(dir.string() + ": " + ec.message());
  }

  mode_t mode = options.mode ? *options.mode : default_mode();
  if (!options.mode) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  }

  stdfs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    std::string name = ".";
    name += target.filename().string();
    name += ".tmp-";
    name += std::to_string(::getpid());
    name += '-';
    name += random_suffix();
    temp = dir / name;
    fd = sys.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return os_error(target_in, errno);
  }
  if (fd < 0) return os_error(target_in, EEXIST);

  auto abandon = [&](Error e) -> Status {
    sys.close(fd);
    sys.unlink(temp.c_str());
    return e;
  };
  if (auto st = write_all(sys, fd, bytes, target_in); !st) return abandon(std::move(st).error());
  if (sys.fchmod(fd, mode) != 0) return abandon(os_error(target_in, errno));
  if (options.flush && sys.fsync(fd) != 0) return abandon(os_error(target_in, errno));
  if (sys.close(fd) != 0) {
    int e = errno;
    sys.unlink(temp.c_str());
    return os_error(target_in, e);
  }
  if (sys.rename(temp.c_str(), target.c_str()) != 0) {
    int e = errno;
    sys.unlink(temp.c_str());
    return os_error(target_in, e);
  }
  // Make the rename itself durable.
  int dfd = options.flush ? ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

Status create_new(const stdfs::path& path, std::string_view bytes, bool* exists, std::optional<mode_t> mode) {
  if (exists) *exists = false;
  Syscalls& sys = real_syscalls();
  int fd = sys.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode.value_or(0666));
  if (fd < 0) {
    if (errno == EEXIST && exists) *exists = true;
    return os_error(path, errno);
  }
  if (auto st = write_all(sys, fd, bytes, path); !st) {
    sys.close(fd);
    sys.unlink(path.c_str());
    return st;
  }
  if (sys.close(fd) != 0) return os_error(path, errno);
  return {};
}

Result<std::string> read(const stdfs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(path, errno);
  // Read straight into the string: sized from fstat, grown only if the file grew.
  std::string out;
  struct stat st {};
  size_t size = (::fstat(fd, &st) == 0 && st.st_size > 0) ? static_cast<size_t>(st.st_size) : 0;
  out.resize(size + 1);
  size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2 + 4096);
    ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return os_error(path, e);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(used);
  return out;
}

bool is_utf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) { ++i; continue; }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

Result<std::string> read_text(const stdfs::path& path) {
  auto bytes = read(path);
  if (!bytes) return bytes;
  if (!is_utf8(*bytes)) return Error(path.string() + ": stream did not contain valid UTF-8");
  return bytes;
}

}  // namespace platform::fs
