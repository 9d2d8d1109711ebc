// A repurpose run from the transcript to the queued drafts, and the recording
// hand-off that a sibling app leaves for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/result.hpp"
#include "platform/rt/task.hpp"
#include "repurpose/plan.hpp"
#include "repurpose/prompt.hpp"
#include "repurpose/save.hpp"
#include "state/app_config.hpp"
#include "state/config.hpp"

namespace quillary::repurpose {

// "the transcript is long: only its first 60000 characters were read"
std::string long_transcript_note();

struct Generated {
  Plan plan;                       // tidied
  std::vector<std::string> notes;  // the long-transcript note first, then tidy's
};

// The transcript check, the prompt, one gateway call, the tolerant reading and
// tidying. Fails with "the transcript is empty", a gateway or a plan error.
platform::rt::Task<platform::Result<Generated>> generate(Request request, state::ProjectConfig settings,
                                                         state::LlmProvider provider, std::string key);

struct Ran {
  std::vector<Saved> saved;
  std::vector<std::string> notes;
};

// What the repurpose window asks for.
struct RunInput {
  std::filesystem::path site;  // the open site; empty when none is open
  std::filesystem::path media;
  std::optional<std::filesystem::path> transcript_file;
  std::string pasted;  // the transcript text, used without a file
  std::string lang;
  std::string title;
  std::size_t clips = 5;
  BlogKind blog = BlogKind::draft;
  std::vector<state::Channel> networks;
};

// Loads the settings and the gateway key, reads the transcript, generates and
// saves on the pool for blocking work. Refuses with "no site is open" without a site.
platform::rt::Task<platform::Result<Ran>> run(RunInput input);

}  // namespace quillary::repurpose

namespace quillary::repurpose::window {

// A recording handed over by a sibling app.
struct Handoff {
  std::filesystem::path media;
  std::optional<std::filesystem::path> transcript;  // only an absolute path
  std::string title;

  bool operator==(const Handoff&) const = default;
};

// What a run leaves for the window: the drafts and notes, or a message.
struct Done {
  std::vector<Saved> drafts;
  std::vector<std::string> notes;
  bool operator==(const Done&) const = default;
};
struct Failed {
  std::string message;  // the error and its causes, joined by ": "
  bool operator==(const Failed&) const = default;
};
using Outcome = std::variant<Done, Failed>;

// The outcome of a finished run.
Outcome outcome_of(const platform::Result<Ran>& ran);
// "Repurposed: {} drafts queued."
std::string status_text(std::size_t drafts);

// How long a hand-off file that is not yet valid JSON is left for its writer to finish.
inline constexpr std::int64_t kUnfinishedSeconds = 10;

// The hand-off file's judgement: the Handoff in it, when it is fresh at `now`.
std::optional<Handoff> read_handoff(std::string_view text, std::uint64_t now);
// Reads and deletes the hand-off file at `path` (blocking). A file that is not
// JSON yet and was changed less than kUnfinishedSeconds ago is left in place.
std::optional<Handoff> take_handoff_at(const std::filesystem::path& path, std::uint64_t now);
// The same for quillary's recording hand-off in the shared hand-off folder.
std::optional<Handoff> take_handoff();

}  // namespace quillary::repurpose::window
