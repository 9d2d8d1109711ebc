// The dialog that turns a finished recording and its transcript into queued drafts.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/ui/ui.hpp"
#include "repurpose/run.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::repurpose::window {

namespace ui = platform::ui;

struct RepurposeModalProps {
  ui::Cell<bool> open;
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::string> status;
  std::optional<Handoff> handoff;
  bool operator==(const RepurposeModalProps&) const = default;
};
ui::Element RepurposeModal(ui::Scope& s, const RepurposeModalProps& p);

// How long a run may take before it is stopped: the model call and the saving together.
inline constexpr std::chrono::minutes kRunLimit{10};
// "The model took longer than 10 minutes: the run was stopped. Try again, or with a shorter transcript."
std::string too_long_text();
// "Stopped."
inline constexpr const char* kCancelledText = "Stopped: nothing more is written. Drafts already saved stay queued.";

}  // namespace quillary::repurpose::window
