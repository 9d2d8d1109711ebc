#include "state/post_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "frontmatter/frontmatter.hpp"
#include "platform/fs.hpp"
#include "platform/fs_links.hpp"
#include "state/limits.hpp"
#include "platform/rt/pool.hpp"
#include "platform/text.hpp"

namespace quillary::state::posts {
namespace {

// The path's named components: empty ones (a trailing "/") and "." dropped.
std::vector<std::string> components(const stdfs::path& p) {
  std::vector<std::string> out;
  for (const auto& part : p) {
    const std::string& s = part.native();
    if (s.empty() || s == ".") continue;
    out.push_back(s);
  }
  return out;
}

// Whether every component of a relative or absolute path text is a plain name:
// no empty or "." components that the component-wise comparison would skip.
bool plain_components(std::string_view s) {
  if (s.empty()) return false;
  if (s.front() == '/') s.remove_prefix(1);
  if (s.empty()) return false;
  size_t begin = 0;
  for (;;) {
    size_t slash = s.find('/', begin);
    std::string_view part = s.substr(begin, slash == std::string_view::npos ? std::string_view::npos : slash - begin);
    if (part.empty() || part == ".") return false;
    if (slash == std::string_view::npos) return true;
    begin = slash + 1;
  }
}

// Path order component by component, on the text: "/" sorts below every byte, so "a/b"
// comes before "a.md" as comparing the components "a" and "a.md" gives. For names below
// one folder: the folder's spelling, shared by all their paths, changes nothing.
bool names_before(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    if (a[i] == '/') return true;
    if (b[i] == '/') return false;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

struct CloseDir {
  void operator()(DIR* d) const { ::closedir(d); }
};

enum class Kind { folder, file, other };

// What an entry is with links followed, as a directory entry's status gives it; a link
// that leads nowhere is neither a folder nor a file.
Kind kind_of(int dir_fd, const dirent& e) {
  if (e.d_type == DT_DIR) return Kind::folder;
  if (e.d_type == DT_REG) return Kind::file;
  if (e.d_type != DT_LNK && e.d_type != DT_UNKNOWN) return Kind::other;
  struct stat st {};
  if (::fstatat(dir_fd, e.d_name, &st, 0) != 0) return Kind::other;
  return S_ISDIR(st.st_mode) ? Kind::folder : S_ISREG(st.st_mode) ? Kind::file : Kind::other;
}

bool is_link(int dir_fd, const dirent& e) {
  if (e.d_type != DT_UNKNOWN) return e.d_type == DT_LNK;
  struct stat st {};
  return ::fstatat(dir_fd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// A directory listing, one name at a time with what it is, "." and ".." left out; a
// listing that fails part way ends there.
template <class F>
void each_entry(std::unique_ptr<DIR, CloseDir> dir, F&& visit) {
  if (!dir) return;
  int fd = ::dirfd(dir.get());
  while (const dirent* e = ::readdir(dir.get())) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    visit(
        name, [&] { return kind_of(fd, *e); }, [&] { return is_link(fd, *e); });
  }
}

template <class F>
void each_entry(const stdfs::path& folder, F&& visit) {
  each_entry(std::unique_ptr<DIR, CloseDir>(::opendir(folder.c_str())), std::forward<F>(visit));
}

// The open folder listed through a descriptor of its own.
std::unique_ptr<DIR, CloseDir> listing_of(int fd) {
  int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return nullptr;
  DIR* dir = ::fdopendir(own);
  if (dir == nullptr) ::close(own);
  return std::unique_ptr<DIR, CloseDir>(dir);
}

// The extension as a path gives it: from the last dot, unless that dot starts the name.
std::string_view extension_of(std::string_view name) {
  auto dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view{} : name.substr(dot);
}

// The bundle index names directly inside `folder`, each prefixed with `prefix`, sorted.
template <class Folder>
std::vector<std::string> bundle_names(Folder&& folder, const std::string& prefix) {
  std::vector<std::string> out;
  each_entry(std::forward<Folder>(folder), [&](std::string_view name, const auto& kind, const auto&) {
    if (platform::fs::is_utf8(name) && is_bundle_index(name) && kind() == Kind::file)
      out.push_back(prefix + std::string(name));
  });
  std::sort(out.begin(), out.end(), names_before);
  return out;
}

// The posts' names in path order, with "/" sorting below every other byte.
void sort_names(std::vector<std::string>& names) {
  // names_before as plain byte order: with "/" spelled as the zero byte, which no name holds,
  // it sorts below every other byte.
  for (auto& name : names) std::replace(name.begin(), name.end(), '/', '\0');
  std::sort(names.begin(), names.end());
  for (auto& name : names) std::replace(name.begin(), name.end(), '\0', '/');
}

// The listing of a folder read through `folder` (a path or an open listing); each bundle's
// names come from `inside(name)`.
template <class Folder, class Inside>
Listing listing(Folder&& folder, Inside&& inside) {
  Listing out;
  std::vector<std::pair<std::string, bool>> bundles;  // name, and whether it is a link
  each_entry(std::forward<Folder>(folder), [&](std::string_view name, const auto& kind, const auto& link) {
    if (name.ends_with(".social.json")) out.companions.emplace(name);
    if (kind() == Kind::folder) {
      bundles.emplace_back(std::string(name), link());
      return;
    }
    if (is_post_file_name(name)) out.posts.emplace_back(name);
  });
  // Sites made of bundles have a folder per post: those are listed in parallel.
  std::vector<std::vector<std::string>> inner(bundles.size());
  platform::rt::parallel_for(bundles.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) inner[i] = inside(bundles[i].first, bundles[i].second);
  });
  for (auto& names : inner)
    out.posts.insert(out.posts.end(), std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
  sort_names(out.posts);
  return out;
}

}  // namespace

bool is_bundle_index(std::string_view name) {
  return name.size() >= 6 && name.starts_with("index.") && (name.ends_with(".md") || name.ends_with(".mdx"));
}

bool is_social_file_name(std::string_view name) {
  auto ext = extension_of(name);
  return ext == ".md" || ext == ".mdx";
}

bool is_post_file_name(std::string_view name) {
  return is_social_file_name(name) && !name.starts_with("index.") && !name.starts_with("_index.");
}

std::vector<Entry> entries_at(int dir_fd) {
  std::vector<Entry> out;
  each_entry(listing_of(dir_fd), [&](std::string_view name, const auto& kind, const auto& link) {
    const Kind k = kind();
    out.push_back({.name = std::string(name), .link = link(), .folder = k == Kind::folder, .file = k == Kind::file});
  });
  return out;
}

std::vector<stdfs::path> bundle_files(const stdfs::path& folder) {
  std::vector<stdfs::path> out;
  for (const auto& name : bundle_names(folder, {})) out.push_back(folder / name);
  return out;
}

Listing list_folder(const stdfs::path& folder) {
  return listing(folder, [&](const std::string& name, bool) { return bundle_names(folder / name, name + "/"); });
}

Listing list_folder(const stdfs::path& site, const stdfs::path& folder) {
  auto opened = platform::fs::open_folder_within(site, folder);
  if (!opened) return {};
  return list_folder(site, folder, opened->get());
}

Listing list_folder(const stdfs::path& site, const stdfs::path& folder, int fd) {
  return listing(listing_of(fd), [&](const std::string& name, bool link) -> std::vector<std::string> {
    // A bundle folder that is a link takes the walk from the site, so one leading out unallowed is left out.
    platform::Fd bundle;
    if (!link) {
      bundle.reset(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    } else if (auto walked = platform::fs::open_folder_within(site, folder / name)) {
      bundle = std::move(*walked);
    }
    if (!bundle) return {};
    return bundle_names(listing_of(bundle.get()), name + "/");
  });
}

std::vector<stdfs::path> post_files(const stdfs::path& folder) {
  std::vector<stdfs::path> out;
  auto listing = list_folder(folder);
  out.reserve(listing.posts.size());
  for (const auto& name : listing.posts) out.push_back(folder / name);
  return out;
}

std::optional<std::string> post_name(const stdfs::path& folder, const stdfs::path& path) {
  // The usual case, a path listed under the folder, without splitting both into components.
  const std::string& f = folder.native();
  const std::string& p = path.native();
  if (p.size() > f.size() + 1 && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/' && plain_components(f) &&
      plain_components(std::string_view(p).substr(f.size() + 1))) {
    std::string name = platform::text::lossy_utf8(std::string_view(p).substr(f.size() + 1));
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
  }
  auto base = components(folder);
  auto full = components(path);
  if (folder.is_absolute() != path.is_absolute() || full.size() < base.size() ||
      !std::equal(base.begin(), base.end(), full.begin()))
    return std::nullopt;
  std::string name;
  for (size_t i = base.size(); i < full.size(); ++i) {
    if (!name.empty()) name += '/';
    name += full[i];
  }
  name = platform::text::lossy_utf8(name);
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

bool dir_has_posts(const stdfs::path& folder) {
  auto files = post_files(folder);
  if (files.empty()) return false;
  auto text = platform::fs::read_regular_text(files.front(), kPostFileCap);
  return text && frontmatter::split(*text).has_value();
}

}  // namespace quillary::state::posts
