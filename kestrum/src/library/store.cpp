#include "kestrum/library/store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/dates.hpp"
#include "platform/dirs.hpp"
#include "platform/fs.hpp"

namespace kestrum::library {

namespace {

// Lists a folder's entries other than "." and ".."; none when it cannot be listed.
template <class F>
bool each_entry(const stdfs::path& folder, F&& visit) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    visit(::dirfd(d), std::string_view(e->d_name));
  }
  ::closedir(d);
  return true;
}

bool has_json_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

}  // namespace

std::optional<stdfs::path> dir_from(const char* env_value, const std::optional<stdfs::path>& config_home) {
  // An empty value would resolve item files against the working folder.
  if (env_value && *env_value) return stdfs::path(env_value);
  if (config_home) return *config_home / "orvendel" / "library";
  return std::nullopt;
}

std::optional<stdfs::path> dir() { return dir_from(std::getenv("ORVENDEL_LIBRARY"), platform::dirs::config_home()); }

stdfs::path item_file(const stdfs::path& folder, std::string_view id) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : id) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string name(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) name[static_cast<size_t>(i)] = hex[h & 0xF];
  return folder / (name + ".json");
}

platform::Done write(const stdfs::path& folder, const Item& item) {
  auto text = item.to_file();
  if (!text) return std::move(text).error();
  // Each write gets its own exclusive temporary file beside the target and is
  // renamed over it, so concurrent writers (other apps, other threads) never share
  // or interleave a file and readers see either the old or the new item whole.
  // Items mirror files that exist elsewhere, so a sync of thousands of them is
  // not held up by a flush per file.
  return platform::fs::replace(item_file(folder, item.id), *text, {.create_parents = true, .flush = false});
}

platform::Done save(const Item& item) {
  Item copy = item;
  copy.updated = now();
  auto folder = dir();
  if (!folder) return platform::Error(std::string(kNoFolder));
  return write(*folder, copy);
}

std::optional<Item> get(std::string_view id) {
  auto folder = dir();
  if (!folder) return std::nullopt;
  auto bytes = platform::fs::read_regular(item_file(*folder, id), kItemFileCap);
  if (!bytes) return std::nullopt;
  auto item = Item::parse(*bytes);
  if (!item) return std::nullopt;
  return std::move(*item);
}

std::vector<Item> load_in(const stdfs::path& folder) {
  std::vector<Item> items;
  each_entry(folder, [&](int, std::string_view name) {
    if (!has_json_extension(name)) return;
    auto bytes = platform::fs::read_regular(folder / std::string(name), kItemFileCap);
    if (!bytes) return;
    auto item = Item::parse(*bytes);
    if (item) items.push_back(std::move(*item));
  });
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.updated > b.updated;
  });
  // A library of thousands of items is held for as long as it shows: none of the grown capacity is kept.
  items.shrink_to_fit();
  return items;
}

std::vector<Item> load_all() {
  auto folder = dir();
  if (!folder) return {};
  return load_in(*folder);
}

platform::Done remove_in(const stdfs::path& folder, std::string_view id) {
  stdfs::path file = item_file(folder, id);
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return platform::fs::os_error(file, errno);
  return {};
}

platform::Done remove(std::string_view id) {
  auto folder = dir();
  if (!folder) return {};
  return remove_in(*folder, id);
}

std::uint64_t stamp_in(const stdfs::path& folder) {
  std::uint64_t sum = 0;
  each_entry(folder, [&](int fd, std::string_view name) {
    std::uint64_t t = 0;
    struct stat st {};
    if (::fstatat(fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_mtim.tv_sec >= 0)
      t = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ULL +
          static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    sum += (t ^ static_cast<std::uint64_t>(name.size())) + 1;
  });
  return sum;
}

std::uint64_t stamp() {
  auto folder = dir();
  if (!folder) return 0;
  return stamp_in(*folder);
}

std::uint64_t now() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return secs.count() < 0 ? 0 : static_cast<std::uint64_t>(secs.count());
}

std::string today() { return platform::dates::format(platform::dates::now_local().date, "%Y-%m-%d"); }

}  // namespace kestrum::library
