#include "screens/layout/outside_changes.hpp"

#include <kestrum/handoff.hpp>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "library/sync.hpp"
#include "platform/folder_watch.hpp"
#include "platform/rt/executor.hpp"
#include "platform/rt/pool.hpp"
#include "platform/rt/timer.hpp"
#include "state/config.hpp"

namespace quillary::screens::layout {

namespace stdfs = std::filesystem;

namespace {

// Adds the stamp of the entry `name` of the open folder `dir_fd`, known as `path`; true when it may be a folder (a
// folder, or a link that may lead to one).
bool add_stamp_at(Fingerprint& out, int dir_fd, const char* name, std::string path, bool follow) {
  struct stat st {};
  if (::fstatat(dir_fd, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return false;
  out.push_back(Stamp{std::move(path), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                      static_cast<std::int64_t>(st.st_mtim.tv_nsec)});
  return S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode);
}

// `folder / name` for a plain entry name, made as text.
std::string joined(const std::string& folder, const char* name) {
  std::string out;
  out.reserve(folder.size() + 1 + std::strlen(name));
  out = folder;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

// An open folder's listing; empty when it did not open.
class Listing {
 public:
  // Takes `fd` (a folder opened for reading, or -1).
  explicit Listing(int fd) : dir_(fd < 0 ? nullptr : ::fdopendir(fd)) {
    if (fd >= 0 && !dir_) ::close(fd);
  }
  ~Listing() {
    if (dir_) ::closedir(dir_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  bool open() const { return dir_ != nullptr; }
  int fd() const { return ::dirfd(dir_); }
  // The next entry's name, "." and ".." left out; null at the end.
  const char* next() {
    while (const dirent* e = ::readdir(dir_))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) return e->d_name;
    return nullptr;
  }

 private:
  DIR* dir_;
};

// Whether the path's components are all names: no empty ones ("a//b", a trailing "/") and no ".".
bool plain_path(std::string_view p) {
  if (p.empty()) return false;
  for (size_t begin = p.front() == '/' ? 1 : 0;;) {
    const size_t slash = p.find('/', begin);
    const std::string_view part = p.substr(begin, slash == std::string_view::npos ? slash : slash - begin);
    if (part.empty() || part == ".") return false;
    if (slash == std::string_view::npos) return true;
    begin = slash + 1;
  }
}

// Byte order with "/" below every other byte.
int text_compare(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    if (a[i] == '/') return -1;
    if (b[i] == '/') return 1;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool is_folder(const stdfs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_link(const stdfs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// What the watch is to cover for a pass.
struct Watched {
  // The folders whose entries the fingerprint stamps, the site's own folder and the folders on the way from it to
  // each content folder: a content folder made, removed or swapped for a link is reported too.
  std::vector<stdfs::path> folders;
  // False when a content folder lies outside the site or is reached through a link: where the link leads, a
  // folder moved or removed goes unreported.
  bool covered = true;
};

// Adds the existing folders between the site and `folder` (both left out) to what the watch covers.
void add_way(const stdfs::path& site, const stdfs::path& folder, Watched& seen) {
  const stdfs::path rel = folder.lexically_normal().lexically_relative(site.lexically_normal());
  if (rel.empty() || *rel.begin() == ".." || is_link(site)) {
    seen.covered = false;
    return;
  }
  stdfs::path way = site;
  for (auto part = rel.begin(); part != rel.end(); ++part) {
    way /= *part;
    if (is_link(way)) {
      seen.covered = false;
      return;
    }
    if (std::next(part) == rel.end() || !is_folder(way)) return;
    seen.folders.push_back(way);
  }
}

// Whether the file system holding `folder` reports its changes through the folder watch: disks and memory, not
// network mounts or layered ones.
bool reports_changes(const stdfs::path& folder) {
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC: return true;
    default: return false;
  }
}

// The fingerprint, and what the watch is to cover for it.
Fingerprint scan_site(const stdfs::path& site, Watched* folders_seen) {
  const auto settings = state::ProjectConfig::load(site);
  std::vector<stdfs::path> folders;
  for (const auto& lang : state::ProjectConfig::languages(settings)) {
    auto [queue, blog] = state::ProjectConfig::resolve_paths(settings, site, lang);
    folders.push_back(std::move(queue));
    folders.push_back(std::move(blog));
    for (auto channel : state::kChannels) {
      auto [squeue, published] = state::ProjectConfig::resolve_social_paths(settings, site, channel, lang);
      folders.push_back(std::move(squeue));
      folders.push_back(std::move(published));
    }
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());

  // Each entry is stamped through its folder's descriptor: no path is looked up again from the root.
  Fingerprint out;
  for (const auto& folder : folders) {
    Listing dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.open()) continue;
    if (folders_seen) folders_seen->folders.push_back(folder);
    while (const char* name = dir.next()) {
      std::string entry = joined(folder.native(), name);
      if (!add_stamp_at(out, dir.fd(), name, entry, false)) continue;
      Listing sub(::openat(dir.fd(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!sub.open()) continue;
      while (const char* inner = sub.next()) add_stamp_at(out, sub.fd(), inner, joined(entry, inner), true);
      if (folders_seen) folders_seen->folders.emplace_back(std::move(entry));
    }
  }
  const stdfs::path plan = site / ".quillary" / "plan.json";
  add_stamp_at(out, AT_FDCWD, plan.c_str(), plan.native(), true);
  if (folders_seen) {
    // The plan is replaced by a rename: its folder is what reports it, and the site's folder its making.
    if (is_folder(site / ".quillary")) folders_seen->folders.push_back(site / ".quillary");
    if (is_folder(site)) folders_seen->folders.push_back(site);
    for (const auto& folder : folders) add_way(site, folder, *folders_seen);
  }
  // Paths of named components only compare component by component as their texts do with "/" below every
  // other byte, without splitting them for each comparison.
  const bool plain = std::all_of(out.begin(), out.end(), [](const Stamp& s) { return plain_path(s.path); });
  auto by_time = [](const Stamp& a, const Stamp& b) {
    return std::pair(a.seconds, a.nanoseconds) < std::pair(b.seconds, b.nanoseconds);
  };
  if (plain) {
    std::stable_sort(out.begin(), out.end(), [&](const Stamp& a, const Stamp& b) {
      if (int c = text_compare(a.path, b.path); c != 0) return c < 0;
      return by_time(a, b);
    });
  } else {
    std::stable_sort(out.begin(), out.end(), [&](const Stamp& a, const Stamp& b) {
      if (auto c = stdfs::path(a.path).compare(b.path); c != 0) return c < 0;
      return by_time(a, b);
    });
  }
  return out;
}

// Where sibling apps leave their requests; made when missing so that it can be watched.
std::optional<stdfs::path> handoff_folder() {
  auto folder = kestrum::handoff::folder();
  if (!folder) return std::nullopt;
  std::error_code ec;
  stdfs::create_directories(*folder, ec);
  if (ec) return std::nullopt;
  return folder;
}

bool same_site(const OutsideChangesCells& c, const std::string& folder) {
  return c.settings.peek().project_path.value_or("") == folder;
}

struct Scan {
  std::shared_ptr<const Fingerprint> print;
  bool changed = true;
  // Every folder the pass looked at was already watched, on a file system that reports changes: until a folder
  // reports one, a full pass would find nothing new.
  bool reported = false;
};

// What the last load of the posts saw, for a loop's first pass on the same site. Only the UI thread touches it.
struct Noted {
  std::string site;
  std::shared_ptr<const Fingerprint> print;
  std::shared_ptr<const state::ProjectPosts> listed;
  std::uint64_t loading = 0;  // the LoadMark of a load under way; 0 for none
};
Noted& noted() {
  static Noted held;
  return held;
}

// Large values are let go on the pool, not on the UI thread.
template <class... T>
void release_on_pool(std::shared_ptr<T>... held) {
  if ((... || held)) platform::rt::submit_blocking([... held = std::move(held)]() mutable { (..., held.reset()); });
}

platform::rt::Clock::time_point now() {
  auto* ex = platform::rt::current_executor();
  return ex ? ex->now() : platform::rt::Clock::now();
}

platform::rt::Task<> outside_pass(OutsideChangesCells c, std::shared_ptr<platform::FolderWatch> watch,
                                  std::string folder, std::string& watched_site,
                                  std::shared_ptr<const Fingerprint>& remembered, std::shared_ptr<bool> reported,
                                  std::function<void(OutsidePass)> report) {
  {
    // A first pass compares with the fingerprint taken before the posts in the cell were read, when a load of
    // this site left one; without it the posts are read again, since the cell may be older than this pass.
    const bool first = !remembered;
    if (first && noted().loading != 0 && noted().site == folder) {
      report(OutsidePass::waiting);
      co_return;
    }
    std::shared_ptr<const Fingerprint> baseline = remembered;
    std::shared_ptr<const state::ProjectPosts> listed;
    // The load noted for this pass left the library up to date with the posts it read.
    bool library_current = false;
    if (first && noted().print && noted().site == folder) {
      baseline = noted().print;
      listed = noted().listed;
      library_current = !listed;
    }
    // The fingerprint and its comparison both happen on the pool: an idle pass costs the UI thread nothing else.
    // The same job brings the watch up to date with the folders seen, bundles made since the last pass included.
    const bool other_site = std::exchange(watched_site, folder) != folder;
    Scan scan;
    try {
      auto job = platform::rt::blocking([folder, baseline, watch, other_site] {
        Scan out;
        Watched seen;
        out.print = std::make_shared<const Fingerprint>(scan_site(folder, &seen));
        out.changed = !baseline || *baseline != *out.print;
        auto handoff = handoff_folder();
        if (handoff) seen.folders.push_back(std::move(*handoff));
        if (other_site) watch->clear();
        bool already = false;
        bool all = watch->add(seen.folders, &already);
        // What changed between the scan and a folder's new watch reached no watch: read again with the watches in
        // place, it is in this pass's fingerprint, and anything later is reported. Without a watch for every folder
        // the minute's full pass sees it: no second reading then.
        if (all && !already) {
          Watched again;
          out.print = std::make_shared<const Fingerprint>(scan_site(folder, &again));
          out.changed = !baseline || *baseline != *out.print;
          all = watch->add(again.folders);
        }
        out.reported = all && already && handoff && seen.covered &&
                       std::all_of(seen.folders.begin(), seen.folders.end(), reports_changes);
        return out;
      });
      scan = co_await std::move(job);
    } catch (...) {
      scan = Scan{std::make_shared<const Fingerprint>(), true};
    }
    *reported = scan.reported;
    if (!same_site(c, folder)) {
      report(OutsidePass::dropped);
      co_return;
    }

    // A recording waits in its file while the repurpose window is open.
    if (!c.repurpose_open.peek()) {
      std::optional<repurpose::window::Handoff> handed;
      try {
        auto job = platform::rt::blocking([] { return repurpose::window::take_handoff(); });
        handed = co_await std::move(job);
      } catch (...) {
        handed.reset();
      }
      // Taken from its file, the recording is shown whatever site is open now.
      if (handed) {
        c.handoff.set(std::move(*handed));
        c.repurpose_open.set(true);
      }
    }

    std::optional<platform::json::Json> request;
    try {
      auto job = platform::rt::blocking([] { return kestrum::handoff::take("quillary", "open"); });
      request = co_await std::move(job);
    } catch (...) {
      request.reset();
    }
    // The open callback looks among the posts of the site open now, and says so when the post is not there.
    if (request && request->is_object())
      if (auto it = request->find("open"); it != request->end() && it->is_string()) c.open(it->get<std::string>());
    if (!same_site(c, folder)) {
      report(OutsidePass::dropped);
      co_return;
    }

    OutsidePass outcome = OutsidePass::unchanged;
    // What the library is brought up to date with, and the posts the cell held before a reload: both are let go
    // on the pool, not here.
    std::shared_ptr<const state::ProjectPosts> for_sync = std::move(listed);
    if (scan.changed) {
      struct Loaded {
        state::ProjectPosts posts;
        std::shared_ptr<const state::ProjectPosts> copy;
      };
      Loaded loaded;
      try {
        auto job = platform::rt::blocking([folder] {
          Loaded out{state::posts::load_posts(folder), nullptr};
          out.copy = std::make_shared<const state::ProjectPosts>(without_texts(out.posts));
          return out;
        });
        loaded = co_await std::move(job);
      } catch (...) {
        report(OutsidePass::dropped);
        co_return;
      }
      if (!same_site(c, folder)) {
        report(OutsidePass::dropped);
        co_return;
      }
      // A swap, not a set: no comparison of two whole sites on the UI thread.
      c.posts.update([&](state::ProjectPosts& v) { std::swap(v, loaded.posts); });
      give_back_memory({std::make_shared<state::ProjectPosts>(std::move(loaded.posts)),
                        std::exchange(for_sync, std::move(loaded.copy))});
      outcome = first ? OutsidePass::first : OutsidePass::reloaded;
    } else if (first) {
      outcome = OutsidePass::first;
    }

    if (outcome != OutsidePass::unchanged && !(library_current && !scan.changed)) {
      try {
        auto job = platform::rt::blocking([folder, for_sync]() mutable {
          if (for_sync) {
            library::sync(folder, *for_sync);
          } else {
            library::sync(folder, state::posts::load_posts(folder, state::posts::Contents::heads));
          }
          for_sync.reset();
        });
        for_sync.reset();
        co_await std::move(job);
      } catch (...) {
        // Not reported and not retried: the next change brings the library up to date.
      }
      if (!same_site(c, folder)) {
        report(OutsidePass::dropped);
        co_return;
      }
    }
    // The old fingerprint of a large site is let go on the pool too, and what a load left for a first pass once
    // a pass of its site is done.
    baseline.reset();
    release_on_pool(std::exchange(remembered, std::move(scan.print)));
    if (noted().site == folder) {
      give_back_memory({std::move(noted().print), std::move(noted().listed)});
      noted() = Noted{};
    }
    report(outcome);
  }
}

platform::rt::Task<> outside_changes_loop(OutsideChangesCells c, std::shared_ptr<platform::FolderWatch> watch,
                                          std::shared_ptr<bool> reported, OutsidePassObserver on_pass) {
  std::shared_ptr<const Fingerprint> remembered;
  // Held by value in each pass's frame: a pass runs after the expression that started it.
  std::function<void(OutsidePass)> report = [&](OutsidePass what) {
    // A pass left halfway is taken up again after the interval, as if something had changed.
    if (what == OutsidePass::dropped || what == OutsidePass::waiting) watch->ring();
    if (on_pass) on_pass(what);
  };
  co_await platform::rt::sleep(kOutsideChangesInterval);
  std::string watched_site;
  for (auto last = now();; last = now()) {
    const std::string folder = c.settings.peek().project_path.value_or("");
    *reported = false;
    if (folder.empty()) {
      report(OutsidePass::no_site);
    } else {
      auto pass = outside_pass(c, watch, folder, watched_site, remembered, reported, report);
      co_await std::move(pass);
    }
    // Asleep until a watched folder changes, the slow full pass comes or another site is opened; then at most
    // one pass per interval, so that a burst of writes is read once.
    co_await watch->changed();
    if (const auto since = now() - last; since < kOutsideChangesInterval)
      co_await platform::rt::sleep(kOutsideChangesInterval - since);
  }
}

}  // namespace

Fingerprint fingerprint(const stdfs::path& site) { return scan_site(site, nullptr); }

state::ProjectPosts without_texts(const state::ProjectPosts& posts) {
  state::ProjectPosts out;
  out.languages = posts.languages;
  out.social_shelves = posts.social_shelves;
  for (const auto& [lang, shelf] : posts.blog_shelves) {
    auto& mine = out.blog_shelves[lang];
    for (auto [from, to] : {std::pair{&shelf.unpublished, &mine.unpublished}, {&shelf.published, &mine.published}}) {
      to->reserve(from->size());
      for (const auto& post : *from) to->push_back(state::posts::without_text(post));
    }
  }
  return out;
}

LoadedPosts load_with_fingerprint(const stdfs::path& site) {
  LoadedPosts out;
  // Taken first: a change made while the posts are read is seen by the next pass.
  out.print = std::make_shared<const Fingerprint>(scan_site(site, nullptr));
  out.posts = state::posts::load_posts(site);
  out.listed = std::make_shared<const state::ProjectPosts>(without_texts(out.posts));
  return out;
}

void note_loaded(const std::string& site, std::shared_ptr<const Fingerprint> print,
                 std::shared_ptr<const state::ProjectPosts> listed) {
  Noted& held = noted();
  release_on_pool(std::move(held.print), std::move(held.listed));
  held = Noted{site, std::move(print), std::move(listed)};
}

void give_back_memory(std::vector<std::shared_ptr<const void>> held) {
  platform::rt::submit_blocking([held = std::move(held)]() mutable {
    held.clear();
    ::malloc_trim(0);
  });
}

LoadMark::LoadMark(const std::string& site) {
  static std::uint64_t last = 0;
  id_ = ++last;
  Noted& held = noted();
  if (held.site != site) {
    release_on_pool(std::move(held.print), std::move(held.listed));
    held = Noted{site};
  }
  held.loading = id_;
}

LoadMark::~LoadMark() {
  if (noted().loading == id_) noted().loading = 0;
}

void use_outside_changes(ui::Scope& s, OutsideChangesCells cells, OutsidePassObserver on_pass) {
  struct Held {
    std::shared_ptr<platform::FolderWatch> watch = std::make_shared<platform::FolderWatch>();
    // Whether the last pass found the watch covering all it looked at; the full pass is then left out.
    std::shared_ptr<bool> reported = std::make_shared<bool>(false);
    // The open site and whether the repurpose window was open, as the effect last saw them.
    std::shared_ptr<std::optional<std::pair<std::string, bool>>> seen =
        std::make_shared<std::optional<std::pair<std::string, bool>>>();
  };
  const Held held = s.cell_with([] { return Held{}; }).peek();
  auto watch = held.watch;
  // Opening another site, or closing the repurpose window while a recording waits, calls for a pass.
  s.effect([held, settings = cells.settings, repurpose_open = cells.repurpose_open] {
    std::pair now_seen{settings.get().project_path.value_or(""), repurpose_open.get()};
    if (*held.seen && **held.seen != now_seen) held.watch->ring();
    *held.seen = std::move(now_seen);
  });
  s.spawn([cells = std::move(cells), watch, reported = held.reported, on_pass] {
    return outside_changes_loop(cells, watch, reported, on_pass);
  });
  // The fallback for file systems that report nothing, and for folders the watch did not cover yet.
  s.spawn([watch, reported = held.reported, on_pass]() -> platform::rt::Task<> {
    for (auto tick = platform::rt::every(kFullPassInterval);;) {
      co_await tick.next();
      if (!*reported) watch->ring();
      else if (on_pass) on_pass(OutsidePass::skipped);
    }
  });
}

}  // namespace quillary::screens::layout
