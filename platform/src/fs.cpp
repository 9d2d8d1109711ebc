/*
 * Reads and writes whole files with control over links, sizes and partial writes. Replacing a file
 * fills a temporary one beside it and renames that into place, so the target name shows old or new
 * content but not a half-written mix. Access confined to a root first goes through a walk that
 * opens one folder at a time and refuses links leading outside, unless the shared link policy
 * allows them. Reads end in one loop that can enforce a size limit, and failures come back as
 * errors naming the path.
 */
#include "platform/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <utility>
#include <vector>
#include "platform/fs_links.hpp"
#include "platform/owned.hpp"
#include "platform/text.hpp"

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

// Works on the text of the paths alone, so links aren't seen. With root /srv/site,
// /srv/site/a/../b gives b, the root itself gives "." and /srv/site2 gives nothing, because whole
// components are compared.
std::optional<stdfs::path> inside(const stdfs::path& root, const stdfs::path& path) {
  const stdfs::path r = root.lexically_normal();
  const stdfs::path p = path.lexically_normal();
  auto at = p.begin();
  for (const auto& part : r) {
    if (part.empty()) continue;  // a trailing separator
    if (at == p.end() || *at != part) return std::nullopt;
    ++at;
  }
  stdfs::path rest;
  for (; at != p.end(); ++at)
    if (!at->empty()) rest /= *at;
  if (rest.empty()) return stdfs::path(".");
  // A root of ".." and a path of "../../x" match in their first part, yet the rest still climbs
  // out.
  if (*rest.begin() == "..") return std::nullopt;
  return rest;
}

namespace {

// Follows a chain of symbolic links to the file that is really written.
stdfs::path resolve_links(stdfs::path path) {
  // The limit ends a cycle of links; the path reached by then is returned as it is.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!stdfs::is_symlink(stdfs::symlink_status(path, ec))) return path;
    auto link = stdfs::read_symlink(path, ec);
    if (ec) return path;
    // A relative link counts from the folder that holds it.
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

Error outside(const stdfs::path& target) { return Error(target.string() + " leads outside the site"); }

// Puts the parts ahead of what is pending, so a link's target is walked before the names that
// followed the link: with c pending, a/b gives a, b, c. A ".." is kept for the walk to judge.
void push_front_components(std::deque<std::string>& pending, const stdfs::path& rel) {
  std::vector<std::string> parts;
  for (const auto& part : rel) {
    std::string s = part.string();
    if (!s.empty() && s != "." && s != "/") parts.push_back(std::move(s));
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

// The folder holding `target` and the name within it, found by walking from `root`
// with O_NOFOLLOW: each link is read and its target walked in turn, and a step above
// `root` (by "..", an absolute link elsewhere or a relative one climbing out) fails.
// The name returned is not a link when the walk ends (it may not exist).
struct Beneath {
  // Must stay open while a path from via or dir_via is in use, since those name this descriptor by
  // number.
  Fd dir;
  std::string leaf;
  // A path naming the same entry through the folder's descriptor, so that it is
  // not resolved again: "/proc/self/fd/{dir}/{leaf}".
  stdfs::path via() const { return stdfs::path("/proc/self/fd") / std::to_string(dir.get()) / leaf; }
  stdfs::path dir_via() const { return stdfs::path("/proc/self/fd") / std::to_string(dir.get()); }
};

// What the walk does about a missing folder on the way: stop with ENOENT, make it, or accept the
// path if the names after it can't climb above the start.
enum class Missing { fail, create, accept };

std::mutex policy_mutex;
LinkPolicy& policy_slot() {
  static LinkPolicy policy;
  return policy;
}

// Returns a copy, so the policy is called without the mutex held.
LinkPolicy current_policy() {
  std::lock_guard lock(policy_mutex);
  return policy_slot();
}

// The real path of an open folder.
std::optional<stdfs::path> real_path_of(int fd) {
  std::error_code ec;
  auto path = stdfs::read_symlink(stdfs::path("/proc/self/fd") / std::to_string(fd), ec);
  if (ec || !path.is_absolute()) return std::nullopt;
  return path;
}

// Moves one name at a time, holding a descriptor for the current folder, so renaming or swapping
// folders already passed can't redirect the walk. cur and cur_path must change together, because
// relative links are worked out from cur_path. The result is the last folder and a name in it that
// hasn't been opened.
Result<Beneath> walk_beneath(const stdfs::path& root_in, const stdfs::path& target, Missing missing,
                             OutsideLink* refused = nullptr) {
  std::error_code ec;
  const stdfs::path root = stdfs::canonical(root_in, ec);
  if (ec) return Error(root_in.string() + ": " + ec.message());
  const stdfs::path spelled_root = stdfs::absolute(root_in, ec).lexically_normal();
  const stdfs::path abs = stdfs::absolute(target, ec).lexically_normal();
  // Callers may spell the root through a link or by its real path. If /a/l leads to /b and is the
  // root, both /a/l/x and /b/x give x.
  std::optional<stdfs::path> rel = inside(spelled_root, abs);
  if (!rel) rel = inside(root, abs);
  if (!rel || (*rel == "." && missing != Missing::accept)) return outside(target);

  // O_PATH gives a handle for lookups only and needs no read permission on the folder.
  Fd root_fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root_fd.get() < 0) return os_error(root, errno);

  std::deque<std::string> pending;
  push_front_components(pending, *rel);
  std::vector<Fd> above;  // the folders walked through, for ".."
  // A duplicate, because root_fd is needed again whenever a link sends the walk back to the root.
  Fd cur(::dup(root_fd.get()));
  if (cur.get() < 0) return os_error(root, errno);
  stdfs::path cur_path = root;  // where `cur` is, with no link in it
  LinkPolicy policy;
  bool policy_read = false;
  int links = 0;
  while (!pending.empty()) {
    std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == "..") {
      // Nothing above means the walk stands at its start, the root or an allowed folder, and the
      // step would leave it.
      if (above.empty()) return outside(target);
      cur = std::move(above.back());
      above.pop_back();
      cur_path = cur_path.parent_path();
      continue;
    }
    const bool last = pending.empty();
    struct stat st {};
    if (::fstatat(cur.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return os_error(target, errno);
      // A missing last name is no error in any mode: a writer will create it, and a reader's own
      // open reports ENOENT.
      if (last) return Beneath{std::move(cur), std::move(name)};
      if (missing == Missing::accept) {
        // Nothing below a missing folder can be a link: the rest only has to stay below the root.
        long depth = static_cast<long>(above.size()) + 1;
        for (const auto& rest : pending) {
          depth += rest == ".." ? -1 : 1;
          if (depth < 0) return outside(target);
        }
        // The leaf here is the first missing folder, not the last name of the target. That is
        // enough for a check, and opening it fails with ENOENT.
        return Beneath{std::move(cur), std::move(name)};
      }
      if (missing == Missing::fail) return os_error(target, ENOENT);
      // EEXIST means someone else made the entry first. It is looked at again because it may be a
      // link.
      if (::mkdirat(cur.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return os_error(target, errno);
      if (::fstatat(cur.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return os_error(target, errno);
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > 40) return os_error(target, ELOOP);
      // One byte more than the reported size, so a link that grew since fstatat fills the buffer
      // and is refused instead of being cut short. Links in /proc report size 0, hence the
      // fallback.
      std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      ssize_t n = ::readlinkat(cur.get(), name.c_str(), link.data(), link.size());
      if (n < 0) return os_error(target, errno);
      if (static_cast<size_t>(n) >= link.size()) return os_error(target, ENAMETOOLONG);
      link.resize(static_cast<size_t>(n));
      stdfs::path to(link);
      // Where the link leads, spelled from the real path of its folder.
      const stdfs::path dest = (to.is_absolute() ? to : cur_path / to).lexically_normal();
      std::optional<stdfs::path> within = inside(root, dest);
      if (within) {
        // The walk starts over from the root so that links along the target's own path are
        // examined too. With root /site, a link ../b in /site/a leads to /site/b and leaves b to
        // walk.
        cur = Fd(::dup(root_fd.get()));
        cur_path = root;
      } else {
        // Read at most once, so one walk keeps to one policy even if another is set meanwhile.
        if (!policy_read) {
          policy = current_policy();
          policy_read = true;
        }
        std::optional<stdfs::path> allowed = policy ? policy(root, dest) : std::nullopt;
        // The policy answers with a place that should contain dest; an answer that doesn't contain
        // it counts as a refusal.
        if (allowed) within = inside(allowed->lexically_normal(), dest);
        if (!within) {
          if (refused) {
            // Told relative to the root, or in full when the walk had already left the root
            // through an allowed link.
            stdfs::path spot = cur_path / name;
            auto under_root = inside(root, spot);
            *refused = OutsideLink{under_root ? *under_root : spot, dest};
          }
          return outside(target);
        }
        Fd opened(::open(allowed->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (opened.get() < 0 && errno == ENOTDIR && *within == "." && allowed->has_filename()) {
          // An allowed file: the walk goes on from its folder to that one name, looked at as any other.
          opened = Fd(::open(allowed->parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
          within = allowed->filename();
        }
        if (opened.get() < 0) return os_error(target, errno);
        // The allowed path may itself pass through links, so cur_path comes from the opened
        // descriptor; later relative links are then resolved from the real place.
        auto real = real_path_of(opened.get());
        if (!real) return os_error(target, ENOENT);
        cur = std::move(opened);
        cur_path = *real;
      }
      // Catches a failed dup in the branch that stays within the root.
      if (cur.get() < 0) return os_error(root, errno);
      // The folders walked before the link are not the parents of its target.
      above.clear();
      push_front_components(pending, *within);
      continue;
    }
    if (last) return Beneath{std::move(cur), std::move(name)};
    // The entry may have become a link since fstatat; O_NOFOLLOW with O_DIRECTORY makes openat
    // fail then.
    Fd next(::openat(cur.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return os_error(target, errno);
    above.push_back(std::move(cur));
    cur = std::move(next);
    cur_path /= name;
  }
  // The way ended on a folder itself (a link to one, or "."): a place to check, not a file to write.
  if (missing == Missing::accept) return Beneath{std::move(cur), "."};
  return os_error(target, EISDIR);
}

// A clash does no harm, as replace creates the file with O_EXCL and draws another name. Each
// thread has its own generator, so no lock is needed.
std::string random_suffix() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(10, 'x');
  for (auto& c : s) c = alphabet[gen() % (sizeof alphabet - 1)];
  return s;
}

// write may take fewer bytes than offered, so the loop goes on from the count already done. shown
// serves only to name the file in an error.
Done write_all(Syscalls& sys, int fd, std::string_view bytes, const stdfs::path& shown) {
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
  // umask can be read only by setting it, hence the second call to put it back. A mask of 022
  // gives 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// Settles the real target, fills a temporary file, then renames it. The old file is untouched
// until the rename, and a failure before that removes the temporary file. With options.within set,
// target and dir run through a descriptor held by beneath, which must live until the end.
Done replace(const stdfs::path& target_in, std::string_view bytes, const ReplaceOptions& options) {
  Syscalls& sys = options.sys ? *options.sys : real_syscalls();
  std::optional<Beneath> beneath;
  stdfs::path target;
  stdfs::path dir;
  if (!options.within.empty()) {
    auto walked = walk_beneath(options.within, target_in, options.create_parents ? Missing::create : Missing::fail);
    if (!walked) return std::move(walked).error();
    beneath = std::move(*walked);
    target = beneath->via();
    dir = beneath->dir_via();
  } else {
    // Links are followed first, so the file behind a link is replaced and the link itself stays.
    target = resolve_links(target_in);
    dir = target.parent_path().empty() ? stdfs::path(".") : target.parent_path();
    if (options.create_parents) {
      std::error_code ec;
      stdfs::create_directories(dir, ec);
      if (ec) return Error(dir.string() + ": " + ec.message());
    }
  }

  mode_t mode = options.mode ? *options.mode : default_mode();
  // Without a requested mode, an existing target passes on its permission bits; only a new file
  // gets the default.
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
    // In the target's own folder, because rename can't cross filesystems.
    temp = dir / name;
    fd = sys.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return os_error(target_in, errno);
  }
  if (fd < 0) return os_error(target_in, EEXIST);

  // The caller's os_error is built before this runs, so close and unlink can't alter the errno it
  // reports.
  auto abandon = [&](Error e) -> Done {
    sys.close(fd);
    sys.unlink(temp.c_str());
    return e;
  };
  if (auto st = write_all(sys, fd, bytes, target_in); !st) return abandon(std::move(st).error());
  // The file stays at 0600 while it is being filled. fchmod ignores the umask, which is why
  // default_mode has applied it already.
  if (sys.fchmod(fd, mode) != 0) return abandon(os_error(target_in, errno));
  // The content has to reach the disk before the rename, or a crash could leave the target name on
  // an incomplete file.
  if (options.flush && sys.fsync(fd) != 0) return abandon(os_error(target_in, errno));
  // abandon isn't used here, since on Linux the descriptor is gone even when close fails.
  if (sys.close(fd) != 0) {
    int e = errno;
    sys.unlink(temp.c_str());
    return os_error(target_in, e);
  }
  // rename() never follows the last component: a link swapped in is replaced, not its target.
  if (sys.rename(temp.c_str(), target.c_str()) != 0) {
    int e = errno;
    sys.unlink(temp.c_str());
    return os_error(target_in, e);
  }
  // Make the rename itself durable.
  if (options.flush) {
    // The new file is already in place, so a failure to open or sync the folder isn't reported.
    int dfd = sys.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dfd >= 0) {
      sys.fsync(dfd);
      sys.close(dfd);
    }
  }
  return {};
}

// A path that doesn't exist yet passes, provided it stays below the root.
Done check_within(const stdfs::path& root, const stdfs::path& path) {
  auto walked = walk_beneath(root, path, Missing::accept);
  if (!walked) return std::move(walked).error();
  return {};
}

void set_link_policy(LinkPolicy policy) {
  std::lock_guard lock(policy_mutex);
  policy_slot() = std::move(policy);
}

std::optional<OutsideLink> outside_link(const stdfs::path& root, const stdfs::path& path) {
  OutsideLink refused;
  auto walked = walk_beneath(root, path, Missing::accept, &refused);
  // refused is filled only when a link is turned down, so an empty target means the walk failed
  // for some other reason.
  if (walked || refused.to.empty()) return std::nullopt;
  return refused;
}

// Opens the folder afresh with O_RDONLY, because the walk's O_PATH descriptor can't be used to
// list it.
Result<Fd> open_folder_within(const stdfs::path& root, const stdfs::path& path) {
  auto walked = walk_beneath(root, path, Missing::accept);
  if (!walked) return std::move(walked).error();
  // The last name is no link when the walk ends; "." when it ended on a folder a link led to.
  Fd fd(::openat(walked->dir.get(), walked->leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return os_error(path, errno);
  return fd;
}

// O_EXCL makes the test for an existing file and the creation one step, and exists lets the caller
// tell that case from other failures. A failed write removes the new file again. Unlike in
// replace, the mode given is still narrowed by the umask.
Done create_new(const stdfs::path& path, std::string_view bytes, bool* exists, std::optional<mode_t> mode) {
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

namespace {

// The largest size_t, so no byte count can exceed it.
constexpr size_t kNoLimit = static_cast<size_t>(-1);

// A relative path starts at dir_fd. Setting a limit also demands a regular file; without one,
// pipes and devices can be read. out serves as the buffer, so its content means something only on
// success.
Done read_open_into(int dir_fd, const char* path, int flags, size_t max_bytes, std::string& out) {
  auto named = [&] { return std::string(path); };
  Fd fd(::openat(dir_fd, path, flags));
  if (!fd) {
    // O_NOFOLLOW reports a link in the last component as ELOOP.
    int e = errno;
    if (e == ELOOP && (flags & O_NOFOLLOW)) return Error(named() + ": is a symbolic link");
    return os_error(path, e);
  }
  // Read straight into the string: sized from fstat, grown only if the file grew.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    int e = errno;
    return os_error(path, e);
  }
  if (max_bytes != kNoLimit) {
    if (!S_ISREG(st.st_mode)) {
      return Error(named() + ": not a regular file");
    }
    if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
      return Error(named() + ": larger than " + std::to_string(max_bytes) + " bytes");
    }
  }
  size_t size = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  // The extra byte lets the first read come back short: a 100-byte file is asked for 101 bytes,
  // gives 100, and the loop ends.
  out.resize(size + 1);
  size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (used > max_bytes) {
        return Error(named() + ": larger than " + std::to_string(max_bytes) + " bytes");
      }
      // Reached when the file grew or fstat gave no size: an initial buffer of 1 byte becomes
      // 4098.
      out.resize(out.size() * 2 + 4096);
    }
    size_t asked = out.size() - used;
    ssize_t n = ::read(fd.get(), out.data() + used, asked);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      return os_error(path, e);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
    // A regular file that gave all fstat said and less than asked is at its end:
    // no second read to learn that.
    if (S_ISREG(st.st_mode) && static_cast<size_t>(n) < asked && used >= size) break;
  }
  // Once the buffer has grown, a single read can both pass the limit and end the loop.
  if (used > max_bytes) return Error(named() + ": larger than " + std::to_string(max_bytes) + " bytes");
  out.resize(used);
  return {};
}

Result<std::string> read_open(int dir_fd, const stdfs::path& path, int flags, size_t max_bytes) {
  std::string out;
  if (auto st = read_open_into(dir_fd, path.c_str(), flags, max_bytes, out); !st) return std::move(st).error();
  return out;
}

}  // namespace

Result<std::string> read(const stdfs::path& path) { return read_open(AT_FDCWD, path, O_RDONLY | O_CLOEXEC, kNoLimit); }

// O_NONBLOCK keeps the open from waiting for a writer on a named pipe, which the check for a
// regular file then refuses. O_NOFOLLOW concerns the last component only; links in earlier folders
// are followed.
Result<std::string> read_regular(const stdfs::path& path, size_t max_bytes) {
  return read_open(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, max_bytes);
}

Result<std::string> read_regular_at(int dir_fd, const stdfs::path& path, size_t max_bytes) {
  return read_open(dir_fd, path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, max_bytes);
}

Done read_regular_at_into(int dir_fd, const char* path, size_t max_bytes, std::string& out) {
  return read_open_into(dir_fd, path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, max_bytes, out);
}

// The leaf is opened through the walked folder's descriptor without following links, so an entry
// swapped for a link after the walk is refused.
Result<std::string> read_within(const stdfs::path& root, const stdfs::path& path, size_t max_bytes) {
  auto walked = walk_beneath(root, path, Missing::fail);
  if (!walked) return std::move(walked).error();
  std::string out;
  if (auto st = read_regular_at_into(walked->dir.get(), walked->leaf.c_str(), max_bytes, out); !st) {
    // The reader names the entry by its leaf; the caller knows the file by its path.
    std::string reason = st.error().message();
    if (reason.starts_with(walked->leaf + ": ")) reason.erase(0, walked->leaf.size() + 2);
    return Error(path.string() + ": " + reason);
  }
  return out;
}

bool is_utf8(std::string_view s) { return text::is_utf8(s); }

namespace {

// A failed read passes through unchanged, and one invalid sequence rejects the whole content.
Result<std::string> utf8_only(const stdfs::path& path, Result<std::string> bytes) {
  if (!bytes) return bytes;
  if (!is_utf8(*bytes)) return Error(path.string() + ": stream did not contain valid UTF-8");
  return bytes;
}

}  // namespace

Result<std::string> read_text(const stdfs::path& path) { return utf8_only(path, read(path)); }

Result<std::string> read_regular_text(const stdfs::path& path, size_t max_bytes) {
  return utf8_only(path, read_regular(path, max_bytes));
}

}  // namespace platform::fs
