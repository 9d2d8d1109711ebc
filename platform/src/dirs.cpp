/*
 * Locates the user's standard folders from the environment, with fallbacks under the home folder,
 * and creates folders only their owner can enter. The lookups share absolute_env() and home(), and
 * return paths without checking that they exist. Only private_folder() changes the disk.
 */
#include "platform/dirs.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace platform::dirs {
namespace {

// An empty or relative value counts as unset, so callers go on to their fallback.
std::optional<stdfs::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  stdfs::path p(v);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::optional<stdfs::path> under_home(const char* env, const char* fallback) {
  if (auto p = absolute_env(env)) return p;
  auto h = home();
  if (!h) return std::nullopt;
  return *h / fallback;
}

// The value of one line `XDG_NAME_DIR="$HOME/x"` of user-dirs.dirs.
std::optional<stdfs::path> user_dir_from_file(const stdfs::path& file, const std::string& key,
                                              const stdfs::path& home_dir) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  std::optional<stdfs::path> found;
  // Reads to the end, so the last usable line for the key wins.
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    if (line.compare(start, key.size() + 1, key + "=") != 0) continue;
    std::string value = line.substr(start + key.size() + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unescaped += value[i];
    }
    if (unescaped.rfind("$HOME", 0) == 0) {
      std::string rest = unescaped.substr(5);
      // Only the whole name counts: "$HOMEWORK/x" is skipped.
      if (!rest.empty() && rest[0] != '/') continue;
      while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
      // Leading slashes had to go, because joining a path with an absolute one discards the left
      // side. A bare "$HOME" gives the home folder itself.
      found = rest.empty() ? home_dir : home_dir / rest;
    } else if (!unescaped.empty() && unescaped[0] == '/') {
      found = stdfs::path(unescaped);
    }
  }
  return found;
}

}  // namespace

std::optional<stdfs::path> home() {
  if (auto p = absolute_env("HOME")) return p;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when there is no fixed limit, hence the default size.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  // A user without an entry gives return value 0 and a null `result`, so both are tested.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !pw.pw_dir ||
      pw.pw_dir[0] != '/')
    return std::nullopt;
  // pw_dir points into `buf`, so the path takes its own copy before the buffer goes.
  return stdfs::path(pw.pw_dir);
}

std::optional<stdfs::path> config_home() { return under_home("XDG_CONFIG_HOME", ".config"); }
std::optional<stdfs::path> data_home() { return under_home("XDG_DATA_HOME", ".local/share"); }
std::optional<stdfs::path> cache_home() { return under_home("XDG_CACHE_HOME", ".cache"); }
std::optional<stdfs::path> state_home() { return under_home("XDG_STATE_HOME", ".local/state"); }

// The environment comes first, then the user-dirs.dirs file, then "Documents" under home.
std::optional<stdfs::path> documents() {
  if (auto p = absolute_env("XDG_DOCUMENTS_DIR")) return p;
  auto h = home();
  if (!h) return std::nullopt;
  if (auto config = config_home()) {
    if (auto p = user_dir_from_file(*config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR", *h)) return p;
  }
  return *h / "Documents";
}

std::optional<stdfs::path> runtime() { return absolute_env("XDG_RUNTIME_DIR"); }

stdfs::path temp() {
  if (auto p = absolute_env("TMPDIR")) return *p;
  return "/tmp";
}

Result<stdfs::path> private_folder(const stdfs::path& folder) {
  auto failed = [&](int err) { return fail(folder.string() + ": " + std::generic_category().message(err)); };
  std::error_code ec;
  // An error here is not reported by itself: if the parent is still missing, mkdir fails and gives
  // the reason.
  if (folder.has_parent_path()) stdfs::create_directories(folder.parent_path(), ec);
  // An existing entry is no error yet; the checks below decide whether it will do.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return failed(errno);
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link is refused even when it leads to a folder
  // of this user.
  if (::lstat(folder.c_str(), &st) != 0) return failed(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return fail(folder.string() + " isn't a folder of this user's own");
  // An existing folder may have other permissions, and the umask can remove bits from a new one,
  // so the mode is set when it differs from 0700.
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return failed(errno);
  return folder;
}

}  // namespace platform::dirs
