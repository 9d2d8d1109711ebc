// What connecting an outside assistant to the app's "mcp" mode takes: the program's path, the entry for the
// Claude desktop app's configuration file, the command lines for Claude Code and Codex, and that file itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.hpp"

namespace kestrum::mcp {

struct Connect {
  std::string executable;      // the running program's path (invalid UTF-8 repaired), or the bare app id
  std::string desktop_entry;   // pretty-printed JSON, keys in byte order, no final line feed
  std::string claude_command;  // claude mcp add {id} --scope user -- '{executable}' mcp
  std::string codex_command;   // codex mcp add {id} -- '{executable}' mcp
  std::string file_label;      // always the usual place, whatever the real configuration folder is

  static Connect at(std::string_view id, std::string_view executable);
  // With the running program's path, or the id when it can't be found.
  static Connect running(std::string_view id);
  bool operator==(const Connect&) const = default;
};

// The text as one word for a POSIX shell: between single quotes, each ' written as '\''.
std::string shell_quote(std::string_view text);

// Claude/claude_desktop_config.json in the user's configuration folder; none without one.
std::optional<std::filesystem::path> desktop_config_file();

// The 23 bytes a missing configuration file is created with.
extern const char* const kEmptyDesktopConfig;

// Creates the configuration file when it does not exist (folders 0700, file 0600, never through a link, never
// over a file that appeared meanwhile), then starts the opener on it without waiting. An error text, or none.
std::optional<std::string> open_desktop_config();
std::optional<std::string> open_desktop_config(platform::process::Runner& runner);
// The creation step alone, for `file`.
std::optional<std::string> ensure_desktop_config(const std::filesystem::path& file);

}  // namespace kestrum::mcp
