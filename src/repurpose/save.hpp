// Writing a tidied plan into the site's queues as drafts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "repurpose/plan.hpp"
#include "repurpose/prompt.hpp"
#include "state/channel.hpp"
#include "state/config.hpp"

namespace quillary::repurpose {

// One draft file written by `save`.
struct Saved {
  std::optional<state::Channel> kind;  // none for the blog draft
  std::filesystem::path path;
  std::string topic;                // the social topic, or the blog draft's title
  std::optional<std::size_t> clip;  // position in the plan's clips for a clip draft

  bool operator==(const Saved&) const = default;
};

// Writes clip drafts, the carousel, the LinkedIn and X drafts and the blog
// draft, in that order. Blocking file work: keep it off the UI thread. On a
// failure the drafts written stay, and the error says how many there are.
platform::Result<std::vector<Saved>> save(const std::filesystem::path& site, const state::ProjectConfig& settings,
                                          const Request& request, const Plan& plan);
// The body of `save`: appends each draft to `saved` as it is written.
platform::Done save_into(const std::filesystem::path& site, const state::ProjectConfig& settings,
                         const Request& request, const Plan& plan, std::vector<Saved>& saved);

}  // namespace quillary::repurpose
