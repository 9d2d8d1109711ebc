// Replacing the running program with a newer release: a gzip tarball fetched
// over https, checked against the manifest's digest, staged beside the program
// and swapped in by a small hand-over script once the program has ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kestrum/app.hpp"
#include "kestrum/update_check.hpp"
#include "platform/process.hpp"
#include "platform/result.hpp"
#include "platform/rt/task.hpp"

namespace kestrum::self_update {

namespace stdfs = std::filesystem;

// An install's progress, sent in this order.
struct Stage {
  enum class Kind { Downloading, Checking, Installing };
  Kind kind = Kind::Downloading;
  std::uint64_t bytes = 0;  // Downloading only: the download's size so far

  static Stage downloading(std::uint64_t bytes) { return {Kind::Downloading, bytes}; }
  static Stage checking() { return {Kind::Checking, 0}; }
  static Stage installing() { return {Kind::Installing, 0}; }
  bool operator==(const Stage&) const = default;
};

using Report = std::function<void(const Stage&)>;

// What an install may be told besides the offer; the defaults are the real run.
struct Options {
  // The program to replace; none: the running program.
  std::optional<stdfs::path> program;
  // The process the hand-over script waits for; 0: this process.
  pid_t pid = 0;
  // A PEM file of extra certificate authorities for the download.
  std::string ca_file;
  // The download fails when it moves less than a byte a second for this long.
  std::chrono::seconds stall_limit{60};
  // A download growing past this many bytes is stopped and fails.
  std::uint64_t max_bytes = std::uint64_t{512} << 20;
  // Where child processes are started; null: the system runner.
  platform::process::Runner* runner = nullptr;
};

// The banner offers "Install & restart" only for these offers.
bool installable(const update_check::UpdateInfo& info);

// The running program's canonical path when a tarball at `download_url` can
// replace it: a folder the user may write, a file the user owns, no ".fingerprint".
std::optional<stdfs::path> target(std::string_view download_url);
std::optional<stdfs::path> target_for(std::string_view download_url, const stdfs::path& program);

// Downloads, checks, stages and starts the hand-over script; on success the
// caller must end the program. Blocks for the whole install. The failure's
// message is the text the banner shows.
platform::Done install(const update_check::UpdateInfo& info, const Report& report);
platform::Done install(const app::App* app, const update_check::UpdateInfo& info, const Report& report,
                       const Options& options);

// The last path component of the address without query or fragment, or "update".
std::string file_name(std::string_view download_url);
// A regular file (not a link) of that name in `folder` or up to `depth` folders below.
std::optional<stdfs::path> find_file(const stdfs::path& folder, std::string_view name, int depth);
// 64 lower-case hex digits.
platform::Result<std::string> sha256(const stdfs::path& path);

// The install record: orvendel/updates/{id}.txt in the local data folder.
std::optional<stdfs::path> record_file();
std::optional<stdfs::path> record_file_for(const app::App* app);
// Why the last install did not finish, read once (the record is removed).
std::optional<std::string> last_failure();
std::optional<std::string> last_failure_for(const app::App* app);

// The hand-over script, for "/bin/sh -c"; its positional parameters are the
// process id, the staged program, the program, the staging folder and the record.
const std::string& handover_script();

// The banner cells the install task writes.
struct InstallSink {
  std::function<void(std::optional<Stage>)> set_stage;
  std::function<void(std::optional<std::string>)> set_install_error;
  // Ends the program after a successful install; empty: exit code 0.
  std::function<void()> quit;
};

using Installer = std::function<platform::Done(const update_check::UpdateInfo&, const Report&)>;

// Runs the install on the pool for blocking work and copies its latest stage
// into the sink every 0.2 s; a failure clears the stage so the banner offers
// the install again.
platform::rt::Task<void> install_task(update_check::UpdateInfo info, InstallSink sink, Installer installer = {});

}  // namespace kestrum::self_update
