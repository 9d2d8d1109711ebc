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
// The full pass that finds what no folder reported.
inline constexpr std::chrono::seconds kFullPassInterval{60};

// One entry seen: its path and modification time.
struct Stamp {
  std::filesystem::path path;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const Stamp&) const = default;
};
using Fingerprint = std::vector<Stamp>;

// The entries of the site's content folders and of their immediate sub-folders, and the plan file, sorted by
// path (component by component), then time. Metadata only; blocking; never fails.
Fingerprint fingerprint(const std::filesystem::path& site);

// What one pass did, for those who watch the loop (tests, benchmarks).
enum class OutsidePass {
  no_site,    // nothing open: the pass ended at once
  dropped,    // another site was opened meanwhile: the rest of the pass was left
  unchanged,  // the fingerprint had not moved
  first,      // the first fingerprint: the library was brought up to date
  reloaded,   // the posts were read again and the library brought up to date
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
