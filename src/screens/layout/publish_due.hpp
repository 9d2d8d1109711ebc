// The due-posts loop: at once and then 30 seconds after each pass, it announces the open site's queued social
// posts whose time has come (each once while the loop lives, and also as soon as the posts are read) and publishes the
// due blog posts of every known site, one site after another on the pool, keeping one line per post in the status text.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/publish.hpp"
#include "plan/when.hpp"
#include "platform/ui/ui.hpp"
#include "screens/layout/trust_prompt.hpp"
#include "state/app_config.hpp"
#include "state/posts.hpp"

namespace quillary::screens {

// Copies of the unpublished social posts whose planned time is at or before `now`: per language of the posts'
// list, per network in order, in shelf order.
std::vector<state::SocialPost> social_due(const state::ProjectPosts& posts, const plan::LocalDateTime& now);

}  // namespace quillary::screens

namespace quillary::screens::layout {

namespace ui = platform::ui;

inline constexpr std::chrono::seconds kPublishDueInterval{30};

// A date is due all day long; a date and time from that moment on.
bool is_due(const plan::When& when, const plan::LocalDateTime& now);
// "Time to post on {}: {}{}. Post now is in its preview."; empty when nothing is fresh.
std::string announcement(const std::vector<state::SocialPost>& fresh);
// One line per outcome: "{}Scheduled: {}" or "{}Scheduled {} couldn't be published: {:#}". With `asked_here` a
// command that wasn't allowed is told without sending the user to open the site: the window asks about it.
std::vector<std::string> due_lines(std::string_view prefix, const std::vector<api::publish::DueOutcome>& outcomes,
                                   bool asked_here = false);

// The pool's part for one site: claims the due posts, publishes them, and reads the posts again when `reload`
// and something was published. `busy` when a Publish click holds one of the due posts: the site waits for the
// next pass.
struct SiteRun {
  std::vector<api::publish::DueOutcome> outcomes;
  std::optional<state::ProjectPosts> posts;
  bool busy = false;
  // The commands the publishing skipped because they were never allowed, to ask about.
  std::vector<std::string> ask;
};
SiteRun run_site(const std::string& site, bool reload, const api::publish::Options& options = {});

struct PublishDueCells {
  ui::Cell<state::AppConfig> settings;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::string> status;
  // The open site's skipped commands, each text asked about once while the loop lives.
  ui::Cell<std::optional<CommandAsk>> ask{std::nullopt};
};
// Told at the end of every pass (tests, benchmarks).
using DuePassObserver = std::function<void()>;

// Starts the loop as a task of the calling component, on its first render; later calls do nothing.
void use_publish_due(ui::Scope& s, PublishDueCells cells, DuePassObserver on_pass = {});

}  // namespace quillary::screens::layout
