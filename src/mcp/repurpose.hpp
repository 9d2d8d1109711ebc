// The repurpose tool: a recording and its transcript turned into queued drafts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrum/mcp/server.hpp"
#include "platform/rt/task.hpp"
#include "state/channel.hpp"
#include "state/config.hpp"

namespace quillary::mcp::repurpose {

namespace stdfs = std::filesystem;

// The most a transcript file may hold; a longer one is refused before it is read.
inline constexpr std::uintmax_t TRANSCRIPT_CAP = 8u * 1024u * 1024u;

// What a call asks for, its arguments checked.
struct Ask {
  stdfs::path site;
  state::ProjectConfig settings;
  std::string lang;
  std::string media;       // the recording's absolute path
  std::string transcript;  // the transcript's text
  std::string title;
  int clips = 5;
  std::string blog;  // "draft", "outline" or "none"
  std::vector<state::Channel> networks;
};

// Checks the arguments in the tool's order and reads the transcript; the first
// failure is the tool's error text. Writes nothing.
platform::Result<Ask> read_ask(const platform::json::Json& args);

// Asks the model for the plan and saves it as drafts; the answer has one row
// per draft written.
platform::rt::Task<::kestrum::mcp::Outcome> plan_and_save(Ask ask);

}  // namespace quillary::mcp::repurpose
