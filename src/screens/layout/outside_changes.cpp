#include "screens/layout/outside_changes.hpp"

#include <kestrum/handoff.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <memory>

#include "library/sync.hpp"
#include "platform/rt/pool.hpp"
#include "platform/rt/timer.hpp"
#include "state/config.hpp"

namespace quillary::screens::layout {

namespace stdfs = std::filesystem;

namespace {

void add_stamp(Fingerprint& out, const stdfs::path& path, bool follow) {
  struct stat st {};
  const int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return;
  out.push_back(
      Stamp{path, static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)});
}

bool same_site(const OutsideChangesCells& c, const std::string& folder) {
  return c.settings.peek().project_path.value_or("") == folder;
}

struct Scan {
  std::shared_ptr<const Fingerprint> print;
  bool changed = true;
};

platform::rt::Task<> outside_changes_loop(OutsideChangesCells c, OutsidePassObserver on_pass) {
  std::shared_ptr<const Fingerprint> remembered;
  auto report = [&](OutsidePass what) {
    if (on_pass) on_pass(what);
  };
  for (;;) {
    co_await platform::rt::sleep(kOutsideChangesInterval);

    const std::string folder = c.settings.peek().project_path.value_or("");
    if (folder.empty()) {
      report(OutsidePass::no_site);
      continue;
    }

    // The fingerprint and its comparison both happen on the pool: an idle pass costs the UI thread nothing else.
    Scan scan;
    try {
      auto job = platform::rt::blocking([folder, remembered] {
        Scan out;
        out.print = std::make_shared<const Fingerprint>(fingerprint(folder));
        out.changed = !remembered || *remembered != *out.print;
        return out;
      });
      scan = co_await std::move(job);
    } catch (...) {
      scan = Scan{std::make_shared<const Fingerprint>(), true};
    }
    if (!same_site(c, folder)) {
      report(OutsidePass::dropped);
      continue;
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
      continue;
    }

    OutsidePass outcome = OutsidePass::unchanged;
    // What the library is brought up to date with, and the posts the cell held before a reload: both are let go
    // on the pool, not here.
    std::shared_ptr<state::ProjectPosts> for_sync, replaced;
    if (!remembered) {
      // The first pass: the posts are in the cell already. The library reads them from disk on the pool rather
      // than copying a large site's posts on the UI thread.
      outcome = OutsidePass::first;
    } else if (scan.changed) {
      struct Loaded {
        state::ProjectPosts posts;
        std::shared_ptr<state::ProjectPosts> copy;
      };
      Loaded loaded;
      try {
        auto job = platform::rt::blocking([folder] {
          Loaded out{state::posts::load_posts(folder), nullptr};
          out.copy = std::make_shared<state::ProjectPosts>(out.posts);
          return out;
        });
        loaded = co_await std::move(job);
      } catch (...) {
        report(OutsidePass::dropped);
        continue;
      }
      if (!same_site(c, folder)) {
        report(OutsidePass::dropped);
        continue;
      }
      replaced = std::make_shared<state::ProjectPosts>();
      // A swap, not a set: no comparison of two whole sites on the UI thread.
      c.posts.update([&](state::ProjectPosts& v) { std::swap(v, loaded.posts); });
      *replaced = std::move(loaded.posts);
      for_sync = std::move(loaded.copy);
      outcome = OutsidePass::reloaded;
    }

    if (outcome != OutsidePass::unchanged) {
      try {
        auto job = platform::rt::blocking([folder, for_sync, replaced]() mutable {
          if (for_sync) {
            library::sync(folder, *for_sync);
          } else {
            library::sync(folder, state::posts::load_posts(folder));
          }
          for_sync.reset();
          replaced.reset();
        });
        for_sync.reset();
        replaced.reset();
        co_await std::move(job);
      } catch (...) {
        // Not reported and not retried: the next change brings the library up to date.
      }
      if (!same_site(c, folder)) {
        report(OutsidePass::dropped);
        continue;
      }
    }
    // The old fingerprint of a large site is let go on the pool too.
    if (auto old = std::exchange(remembered, std::move(scan.print)))
      platform::rt::submit_blocking([old = std::move(old)]() mutable { old.reset(); });
    report(outcome);
  }
}

}  // namespace

Fingerprint fingerprint(const stdfs::path& site) {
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

  Fingerprint out;
  for (const auto& folder : folders) {
    std::error_code ec;
    stdfs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const auto& entry = it->path();
      add_stamp(out, entry, false);
      std::error_code sub_ec;
      stdfs::directory_iterator sub(entry, sub_ec);
      for (; !sub_ec && sub != end; sub.increment(sub_ec)) add_stamp(out, sub->path(), true);
    }
  }
  add_stamp(out, site / ".quillary" / "plan.json", true);
  std::stable_sort(out.begin(), out.end(), [](const Stamp& a, const Stamp& b) {
    if (auto c = a.path.compare(b.path); c != 0) return c < 0;
    return std::pair(a.seconds, a.nanoseconds) < std::pair(b.seconds, b.nanoseconds);
  });
  return out;
}

void use_outside_changes(ui::Scope& s, OutsideChangesCells cells, OutsidePassObserver on_pass) {
  s.spawn([cells = std::move(cells), on_pass = std::move(on_pass)] { return outside_changes_loop(cells, on_pass); });
}

}  // namespace quillary::screens::layout
