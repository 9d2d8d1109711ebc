// Publishing: a queued post becomes a published one, the due posts go out on
// their own, and the site's publish and deploy commands run in the login shell.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plan/when.hpp"
#include "platform/dates.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/result.hpp"
#include "state/channel.hpp"
#include "state/config.hpp"
#include "state/posts.hpp"

namespace quillary::api::publish {

namespace stdfs = std::filesystem;

struct CommandRun {
  std::string command;  // trimmed
  std::string output;   // what it printed, prepared; or why it could not start or was stopped
  bool ok = false;      // exited normally with status 0
  bool allowed = true;  // false: not run, its text was never allowed for the site

  bool operator==(const CommandRun&) const = default;
  // "{command} not run: this site's command hasn't been allowed yet: ..."; without what to do about it when
  // `asked_here` (the window asks about the command beside the line).
  static std::string not_run(std::string_view command, bool asked_here = false);
};

struct Published {
  stdfs::path file;
  std::optional<CommandRun> publish;
  std::optional<CommandRun> deploy;

  bool operator==(const Published&) const = default;

  // One line for people: "Published hello.md; npm run build ran. Deployed." With `asked_here`, a command
  // never allowed is said not to have run without sending the user to open the site: the window asks beside it.
  static std::string summary(const Published& published, bool asked_here = false);
};

// How long a site command may run before its process group is killed. Generous:
// site builds can be slow, but a hung one must not block publishing for ever.
inline constexpr std::chrono::milliseconds kCommandTimeLimit = std::chrono::minutes(30);

// What the operations take from their surroundings; tests hand in their own.
struct Options {
  std::chrono::milliseconds command_limit = kCommandTimeLimit;
  // The current local time; the clock when unset.
  std::optional<platform::dates::LocalDateTime> now;
  platform::process::Runner* runner = nullptr;  // null: the system runner
  platform::fs::Syscalls* sys = nullptr;        // null: the real system calls
};

// Runs the command with "{SHELL} -lc command" in the site folder, with the
// variables of the program's .env added to its environment; none when the
// command is blank. Whether the site may run it is the caller's to check.
std::optional<CommandRun> run_command(const stdfs::path& site, std::string_view command);
std::optional<CommandRun> run_command(const stdfs::path& site, std::string_view command, const Options& options);

// A site command that runs only when the user allowed its exact text for the site;
// otherwise a run that is not `allowed` and says so.
std::optional<CommandRun> run_allowed(const stdfs::path& site, std::string_view command, const Options& options);

// The variables a .env gave for site commands only, set once at start-up.
void set_command_variables(std::vector<std::pair<std::string, std::string>> variables);

// The shell for site commands: SHELL when set, non-empty and UTF-8, else "/bin/sh".
std::string command_shell();
// The output text of a run: standard output, else standard error, trimmed and
// shortened to 350 + " … " + 200 characters past 600.
std::string prepare_output(std::string_view out, std::string_view err);
// The blog file name of a single-file draft: a date prefix added when the site
// asks for one and the name has none.
std::string published_name(std::string_view name, bool date_in_filename, const platform::dates::Date& day);
// At least 11 bytes: "DDDD-DD-DD-".
bool has_date_prefix(std::string_view name);
// The draft's text rewritten as published.
std::string published_text(std::string_view text, const state::ProjectConfig& settings,
                           const std::optional<plan::When>& time, const platform::dates::LocalDateTime& now);

platform::Result<Published> publish_post(const stdfs::path& site, std::string_view lang, std::string_view name,
                                         const state::ProjectConfig& settings, const std::optional<plan::When>& time);
platform::Result<Published> publish_post(const stdfs::path& site, std::string_view lang, std::string_view name,
                                         const state::ProjectConfig& settings, const std::optional<plan::When>& time,
                                         const Options& options);

// The checks' gate before a blog draft goes out: the messages of its problems, in
// order and joined by a blank; empty when nothing holds it back.
std::string held_back(const state::Post& draft, const stdfs::path& site, const state::ProjectConfig& settings);

using DueOutcome = std::pair<std::string, platform::Result<Published>>;

// Publishes every post of the site whose planned time has come, oldest first.
std::vector<DueOutcome> publish_due(const stdfs::path& site);
std::vector<DueOutcome> publish_due(const stdfs::path& site, const Options& options);

platform::Done publish_social_post(const stdfs::path& site, const state::ProjectConfig& settings,
                                   state::Channel channel, std::string_view lang, std::string_view file_name,
                                   const std::optional<plan::When>& time);

}  // namespace quillary::api::publish
