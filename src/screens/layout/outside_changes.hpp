// The outside-changes loop: when the open site's post folders, its plan's folder or the sibling apps' hand-off
// folder report a change (inotify), and once a minute for file systems that report nothing, it fingerprints the
// post folders and plan file and, when the fingerprint moved, reads the posts again (on the pool) and brings the
// media library up to date. The same pass takes a recording handed over for repurposing and a sibling app's
// request to open one of this site's posts. Idle, it sleeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui.hpp"
#include "repurpose/run.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::screens::layout {

namespace ui = platform::ui;

// The least time between two passes, and the first pass's delay.
inline constexpr std::chrono::seconds kOutsideChangesInterval{2};
// The full pass that finds what no folder reported. It is left out while the last pass found every folder it
// looked at watched already, on a local disk or in memory, with the way from the site to each content folder
// watched too and no link on it.
inline constexpr std::chrono::seconds kFullPassInterval{60};

// One entry seen: its path and modification time. The path is kept as text: a site's fingerprint holds one for
// every post, and a path object would hold each of its components again.
struct Stamp {
  std::string path;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const Stamp&) const = default;
};
using Fingerprint = std::vector<Stamp>;

// The entries of the site's content folders and of their immediate sub-folders, and the plan file, sorted by
// path (component by component), then time. Metadata only; blocking; never fails.
Fingerprint fingerprint(const std::filesystem::path& site);

// A load of the site's posts with the fingerprint taken just before it: the cell filled with `posts` is at
// least as new as `print`, so the loop's first pass compares with it rather than reading the posts again.
struct LoadedPosts {
  state::ProjectPosts posts;
  std::shared_ptr<const Fingerprint> print;
  std::shared_ptr<const state::ProjectPosts> listed;  // `posts` without the blog posts' texts, for the library
};
// Blocking; never fails.
LoadedPosts load_with_fingerprint(const std::filesystem::path& site);
// Hands what a load saw to the next loop's first pass for the same site, once the posts cell holds that load:
// `listed` is what the pass brings the library up to date with, none when the loader did so already.
// UI thread only.
void note_loaded(const std::string& site, std::shared_ptr<const Fingerprint> print,
                 std::shared_ptr<const state::ProjectPosts> listed);
// On the pool: lets go of `held`, then gives the memory left free (theirs, a load's own reading, whatever else is
// free) back to the system.
void give_back_memory(std::vector<std::shared_ptr<const void>> held = {});
// A load of the site's posts under way, from its start until it is noted or given up (the mark goes): a loop's
// first pass on that site waits for it rather than reading the posts too. UI thread only.
class LoadMark {
 public:
  explicit LoadMark(const std::string& site);
  ~LoadMark();
  LoadMark(const LoadMark&) = delete;
  LoadMark& operator=(const LoadMark&) = delete;

 private:
  std::uint64_t id_;
};
// The posts without the blog posts' `text` and `body`: what the library is brought up to date with.
state::ProjectPosts without_texts(const state::ProjectPosts& posts);

// What one pass did, for those who watch the loop (tests, benchmarks).
enum class OutsidePass {
  no_site,    // nothing open: the pass ended at once
  dropped,    // another site was opened meanwhile: the rest of the pass was left
  waiting,    // a first pass found a load of the posts under way: it is taken up again after the interval
  unchanged,  // the fingerprint had not moved
  first,      // the first fingerprint: the library was brought up to date
  reloaded,   // the posts were read again and the library brought up to date
  skipped,    // the full pass was left out: the watch covers every folder the last pass looked at
};
using OutsidePassObserver = std::function<void(OutsidePass)>;

struct OutsideChangesCells {
  ui::Cell<state::AppConfig> settings;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<bool> repurpose_open;
  ui::Cell<std::optional<repurpose::window::Handoff>> handoff;
  ui::Callback<std::string> open;  // opens the post stored at a path
};

// Starts the loop as a task of the calling component, on its first render; later calls do nothing.
void use_outside_changes(ui::Scope& s, OutsideChangesCells cells, OutsidePassObserver on_pass = {});

}  // namespace quillary::screens::layout
