/*
 * Replaces the installed program with a downloaded newer one. install streams the archive into a
 * fresh staging folder while hashing it, checks the digest, unpacks, finds the program by its file
 * name and copies it beside the old one. A shell script then waits for this process, renames the
 * copy over the program and starts it. As the swap comes after install has returned, its result
 * goes through a record file, which last_failure reads and removes on a later run. install_task
 * runs the blocking install on the pool and polls it from the async side.
 */
#include "kestrum/self_update.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "kestrum/browser.hpp"
#include "platform/crypto.hpp"
#include "platform/dirs.hpp"
#include "platform/encoding.hpp"
#include "platform/fs.hpp"
#include "platform/rt/pool.hpp"
#include "platform/rt/timer.hpp"
#include "platform/text.hpp"
#include "platform/owned.hpp"

namespace kestrum::self_update {

namespace {

using platform::Done;
using platform::fail;

// Sets the pace of both polling loops, the download's and install_task's, so an end may go
// unnoticed for about this long.
constexpr std::chrono::milliseconds kTick{200};

std::string errno_text(int e) { return std::strerror(e); }

std::optional<stdfs::path> running_program() {
  std::error_code ec;
  // The kernel keeps this link pointing at the program's file, so the result does not depend on
  // the working directory or on how the program was called.
  auto path = stdfs::canonical("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
}

// curl's error output, as the banner shows it.
std::string clean_curl_error(const std::string& err) {
  // An empty result makes the caller fall back to its plain message.
  if (!platform::fs::is_utf8(err)) return {};
  std::string_view s = platform::text::trim_ascii(err);
  while (s.substr(0, 6) == "curl: ") s.remove_prefix(6);
  return std::string(platform::text::trim_ascii(s));
}

// Stands in for tar's own words when tar failed without writing any error output.
std::string end_in_words(const platform::process::Outcome& o) {
  using End = platform::process::Outcome::End;
  switch (o.end) {
    case End::exited: return "exit status " + std::to_string(o.code);
    case End::signalled: return "killed by signal " + std::to_string(o.signal);
    case End::timed_out: return "timed out";
  }
  return "failed";
}

// Removes the staging folder unless told to keep it.
class StagingGuard {
 public:
  explicit StagingGuard(stdfs::path dir) : dir_(std::move(dir)) {}
  ~StagingGuard() {
    if (armed_) {
      // The overload with an error code keeps a failed removal from throwing out of the
      // destructor.
      std::error_code ec;
      stdfs::remove_all(dir_, ec);
    }
  }
  StagingGuard(const StagingGuard&) = delete;
  StagingGuard& operator=(const StagingGuard&) = delete;
  // Called once the handover script has started, because the script still needs the folder and
  // removes it itself.
  void release() { armed_ = false; }

 private:
  stdfs::path dir_;
  bool armed_ = true;
};

// The download as it streamed in: its digest and size.
struct Fetched {
  std::string sha256;  // 64 lower-case hex digits
  std::uint64_t bytes = 0;
};

// curl writes the archive to its output; it is written to `to` and hashed as it
// arrives, so no archive is ever held in memory, and one growing past the limit
// stops curl.
platform::Result<Fetched> download(const app::App& app, const update_check::UpdateInfo& info, const stdfs::path& to,
                                   const Report& report, const Options& options, platform::process::Runner& runner) {
  platform::process::Command curl;
  // --fail turns an HTTP error status into a failed run, so an error page is not taken for the
  // archive. The two --proto options hold both the first request and redirects to https. A
  // stall_limit of 0 is passed on as 1 second.
  curl.argv = {"curl",
               "--fail",
               "--silent",
               "--show-error",
               "--location",
               "--proto",
               "=https",
               "--proto-redir",
               "=https",
               "--retry",
               "2",
               "--connect-timeout",
               "15",
               "--speed-limit",
               "1",
               "--speed-time",
               std::to_string(std::max<long long>(1, options.stall_limit.count())),
               "--max-filesize",
               std::to_string(options.max_bytes)};
  if (!options.ca_file.empty()) {
    curl.argv.push_back("--cacert");
    curl.argv.push_back(options.ca_file);
  }
  // The address is the value of --url, so one that begins with a dash is not read as an option.
  for (std::string arg : {std::string("--user-agent"), app.id + "/" + app.version + " (update)", std::string("--url"),
                          info.download_url}) {
    curl.argv.push_back(std::move(arg));
  }
  curl.out = platform::process::Stream::capture;
  curl.err = platform::process::Stream::capture;
  // The stall limit ends a dead download; a slow but moving one may take long.
  curl.timeout = std::chrono::hours(24 * 7);

  // outcome and crash are written by the worker before it sets done, and read only after the join.
  // bytes is atomic because the progress loop reads it while data is still arriving.
  struct Shared {
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> bytes{0};
    std::optional<platform::Result<platform::process::Outcome>> outcome;
    std::string crash;
    // Touched by the sink only, on the worker thread, and read after the join.
    int fd = -1;
    platform::crypto::Sha256 hash;
    bool too_large = false;
    int write_error = 0;
  };
  auto shared = std::make_shared<Shared>();
  // O_EXCL and O_NOFOLLOW make this fail if anything, even a link, already has the name.
  shared->fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (shared->fd < 0) return fail("couldn't write the download: " + errno_text(errno));
  const std::uint64_t limit = options.max_bytes;
  // A plain pointer is enough here, since the worker that runs the command holds the shared_ptr.
  curl.on_out = [shared = shared.get(), limit](std::string_view piece) {
    // Checked before writing: with a limit of 100 and 90 bytes stored, a piece of 20 is refused
    // whole. Counting what arrives also covers a server that announces no size.
    if (shared->bytes.load(std::memory_order_relaxed) + piece.size() > limit) {
      shared->too_large = true;
      return false;
    }
    std::size_t written = 0;
    while (written < piece.size()) {
      ssize_t n = ::write(shared->fd, piece.data() + written, piece.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write that returns 0 sets no errno, so it is reported as a full disk.
        shared->write_error = n < 0 ? errno : ENOSPC;
        return false;
      }
      written += static_cast<std::size_t>(n);
    }
    // The hash and the count move on only after the whole piece is written, so both describe what
    // is in the file.
    shared->hash.update(piece);
    shared->bytes.fetch_add(piece.size(), std::memory_order_relaxed);
    return true;
  };
  // An exception leaving a thread's function would end the process, so both kinds are turned into
  // text. Capturing runner by reference relies on the join below.
  std::thread worker([shared, curl, &runner] {
    try {
      shared->outcome.emplace(runner.run(curl));
    } catch (const std::exception& e) {
      shared->crash = e.what();
    } catch (...) {
      shared->crash = "the download stopped unexpectedly";
    }
    shared->done.store(true, std::memory_order_release);
  });
  while (!shared->done.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(kTick);
    // Looking again after the sleep avoids a progress report for a download that has just ended.
    if (shared->done.load(std::memory_order_acquire)) break;
    try {
      report(Stage::downloading(shared->bytes.load(std::memory_order_relaxed)));
    } catch (...) {
      // A failing progress report must not leave the download thread unjoined.
    }
  }
  worker.join();
  // Closing can bring up a write error that was held back; it is kept only when no earlier one is
  // known.
  const bool closed = ::close(shared->fd) == 0;
  if (!closed && shared->write_error == 0) shared->write_error = errno;
  if (!shared->outcome) return fail(shared->crash);
  if (!shared->outcome->ok()) return fail("couldn't start curl: " + shared->outcome->error().full());
  // The sink's own reasons come before curl's outcome, because curl being stopped would hide them.
  // The shift turns bytes into units of 1048576, so 209715200 reads as 200 MB.
  if (shared->too_large) return fail("the download is larger than " + std::to_string(limit >> 20) + " MB");
  if (shared->write_error != 0) return fail("couldn't write the download: " + errno_text(shared->write_error));
  const auto& outcome = **shared->outcome;
  if (!outcome.ok()) {
    std::string why = clean_curl_error(outcome.err);
    return fail(why.empty() ? std::string("the download failed") : "the download failed (" + why + ")");
  }
  return Fetched{platform::encoding::hex_encode(shared->hash.finish()), shared->bytes.load()};
}

Done unpack(const stdfs::path& archive, const stdfs::path& into, platform::process::Runner& runner) {
  std::error_code ec;
  // tar's -C changes into this folder and does not create it.
  stdfs::create_directories(into, ec);
  if (ec) return fail(ec.message());
  platform::process::Command tar;
  tar.argv = {"tar", "-xzf", archive.string(), "-C", into.string()};
  tar.timeout = std::chrono::minutes(10);
  auto outcome = runner.run(tar);
  if (!outcome.ok()) return fail("couldn't unpack the download (" + outcome.error().full() + ")");
  // The check above covers tar not running at all; this one covers tar running and ending badly.
  if (!outcome->ok()) {
    std::string why(platform::text::trim_ascii(outcome->err));
    if (why.empty()) why = end_in_words(*outcome);
    return fail("couldn't unpack the download (" + why + ")");
  }
  return {};
}

Done check_elf(const stdfs::path& file) {
  platform::Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return fail("couldn't read the new version: " + errno_text(errno));
  unsigned char magic[4] = {};
  ssize_t got = 0;
  // A read may return fewer bytes than asked for, so it repeats until four are there or the file
  // ends.
  while (got < 4) {
    ssize_t n = ::read(fd.get(), magic + got, static_cast<size_t>(4 - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  int err = errno;
  fd.reset();
  if (got < 4) return fail("couldn't read the new version: " + (got >= 0 && err == 0 ? "too short" : errno_text(err)));
  if (magic[0] != 0x7F || magic[1] != 'E' || magic[2] != 'L' || magic[3] != 'F')
    return fail("the download holds no Linux program");
  return {};
}

}  // namespace

// Tells whether an update can be offered: it needs a digest to check against, an https address and
// a program file that can be replaced.
bool installable(const update_check::UpdateInfo& info) {
  if (info.sha256.empty()) return false;
  if (!browser::is_web_url(info.download_url)) return false;
  if (platform::text::lower_ascii(info.download_url).rfind("https://", 0) != 0) return false;
  return target(info.download_url).has_value();
}

std::optional<stdfs::path> target(std::string_view download_url) {
  auto program = running_program();
  if (!program) return std::nullopt;
  return target_for(download_url, *program);
}

// Gives the real path of the program if an archive from this address could replace it, and nothing
// otherwise. It briefly creates and removes a file in the program's folder to find out.
std::optional<stdfs::path> target_for(std::string_view download_url, const stdfs::path& program_path) {
  std::string name = platform::text::lower_ascii(file_name(download_url));
  if (!name.ends_with(".tar.gz") && !name.ends_with(".tgz")) return std::nullopt;
  std::error_code ec;
  // Links are resolved first, so a program started through a link is replaced where it really lies
  // and the link stays.
  auto program = stdfs::canonical(program_path, ec);
  if (ec || !program.has_parent_path()) return std::nullopt;
  const stdfs::path folder = program.parent_path();
  // Any entry with this name refuses the update, even a dangling link, and so does failing to find
  // out.
  if (stdfs::symlink_status(folder / ".fingerprint", ec).type() != stdfs::file_type::not_found) return std::nullopt;
  // Creating a file shows whether the folder takes new entries, which mode bits alone do not, for
  // instance on a read-only mount. The process id keeps two running copies from sharing a name.
  const stdfs::path probe = folder / (".update-probe-" + std::to_string(::getpid()));
  platform::Fd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd) return std::nullopt;
  struct stat probe_st {};
  const bool probed = ::fstat(fd.get(), &probe_st) == 0;
  fd.reset();
  ::unlink(probe.c_str());
  struct stat program_st {};
  if (!probed || ::stat(program.c_str(), &program_st) != 0) return std::nullopt;
  // A new file belongs to whoever runs this, so differing owners would mean the update changes the
  // program's owner, as when root runs a user's copy.
  if (probe_st.st_uid != program_st.st_uid) return std::nullopt;
  return program;
}

// Takes the last path segment without query or fragment: "d/app.tgz?v=2" gives "app.tgz". "d/"
// leaves nothing and gives "update", which target_for then refuses for lack of an archive ending.
std::string file_name(std::string_view download_url) {
  std::string_view s = download_url.substr(0, download_url.find_first_of("?#"));
  auto slash = s.rfind('/');
  if (slash != std::string_view::npos) s.remove_prefix(slash + 1);
  if (s.empty() || s.front() == '.' || s.find(':') != std::string_view::npos || s.find('\\') != std::string_view::npos)
    return "update";
  return std::string(s);
}

// Searches the folder and up to depth levels below it. With the 2 that install passes,
// unpacked/x/y/tool is found, but nothing deeper.
std::optional<stdfs::path> find_file(const stdfs::path& folder, std::string_view name, int depth) {
  std::error_code ec;
  stdfs::directory_iterator it(folder, ec), end;
  if (ec) return std::nullopt;
  // Subfolders wait until this level has been gone through, so a file here wins over one of the
  // same name further down.
  std::vector<stdfs::path> folders;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    // The type is that of the entry itself, so links are neither matched nor followed.
    const auto type = it->symlink_status(ec).type();
    if (ec) continue;
    if (type == stdfs::file_type::regular && it->path().filename().string() == name) return it->path();
    if (type == stdfs::file_type::directory) folders.push_back(it->path());
  }
  if (depth <= 0) return std::nullopt;
  for (const auto& sub : folders) {
    if (auto found = find_file(sub, name, depth - 1)) return found;
  }
  return std::nullopt;
}

platform::Result<std::string> sha256(const stdfs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return platform::fs::os_error(path, errno);
  // Piece by piece: an archive is never held in memory whole.
  platform::crypto::Sha256 hash;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before the close, which may change errno.
      int e = errno;
      ::close(fd);
      return platform::fs::os_error(path, e);
    }
    if (n == 0) break;
    hash.update(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return platform::encoding::hex_encode(hash.finish());
}

std::optional<stdfs::path> record_file() { return record_file_for(app::get()); }

std::optional<stdfs::path> record_file_for(const app::App* app) {
  if (!app) return std::nullopt;
  auto data = platform::dirs::data_home();
  if (!data) return std::nullopt;
  return *data / "orvendel" / "updates" / (app->id + ".txt");
}

std::optional<std::string> last_failure() { return last_failure_for(app::get()); }

// Reads the record that install leaves: the version on the first line and, if the swap failed, the
// script's message on the second. The file is removed as soon as it is read, so a failure is told
// once.
std::optional<std::string> last_failure_for(const app::App* app) {
  auto path = record_file_for(app);
  if (!path) return std::nullopt;
  auto text = platform::fs::read(*path);
  if (!text.ok()) return std::nullopt;
  std::error_code ec;
  stdfs::remove(*path, ec);
  std::vector<std::string_view> lines;
  // The collected lines are views into text, which must outlive them.
  std::string_view rest = *text;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    auto line = platform::text::trim_ascii(rest.substr(0, nl));
    if (!line.empty()) lines.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  // A recorded version that is not newer than the running one means the swap worked. With "2.1"
  // recorded, a running 2.0 reports a failure and a running 2.1 reports none.
  if (lines.empty() || !update_check::is_newer(lines[0], app->version)) return std::nullopt;
  if (lines.size() > 1) return std::string(lines[1]);
  return std::string("the update didn't finish after the app quit");
}

// The wait lasts at most about 300 times 0.2 seconds, one minute, and then the swap goes ahead
// anyway. Within one folder mv is a rename, so the program's path holds either the old file or the
// new one. If it fails, the message is added to the record and the old program is started again.
// Paths come in as arguments and not as script text, so spaces and quotes in them have no meaning
// to the shell.
const std::string& handover_script() {
  static const std::string script =
      "pid=$1 staged=$2 program=$3 staging=$4 record=$5\n"
      "n=0\n"
      "while kill -0 \"$pid\" 2>/dev/null && [ \"$n\" -lt 300 ]; do sleep 0.2; n=$((n + 1)); done\n"
      "if ! mv -f -- \"$staged\" \"$program\"; then\n"
      "  rm -f -- \"$staged\"\n"
      "  echo \"the new version couldn't take the old one's place\" >> \"$record\"\n"
      "fi\n"
      "rm -rf -- \"$staging\"\n"
      "exec \"$program\"\n";
  return script;
}

Done install(const update_check::UpdateInfo& info, const Report& report) {
  return install(app::get(), info, report, Options{});
}

// Runs the whole update up to the handover and blocks meanwhile. On success the caller should end
// the process soon, because the script is waiting for it. On failure the guard removes the staging
// folder, but the staged copy lies outside it and is removed by hand.
Done install(const app::App* app, const update_check::UpdateInfo& info, const Report& report, const Options& options) {
  auto& runner = options.runner ? *options.runner : platform::process::system_runner();
  std::optional<stdfs::path> program;
  if (options.program) {
    program = target_for(info.download_url, *options.program);
  } else {
    program = target(info.download_url);
  }
  if (!program) return fail("this copy can't update itself");
  if (!app) return fail("the app isn't named");

  // A fresh private folder: nothing of the manifest goes into its name.
  std::string pattern = (platform::dirs::temp() / (app->id + "-update-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
  // null.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) {
    return fail("couldn't make " + pattern + ": " + errno_text(errno));
  }
  const stdfs::path staging(buffer.data());
  StagingGuard guard(staging);

  const stdfs::path archive = staging / "download.tar.gz";
  report(Stage::downloading(0));
  auto fetched = download(*app, info, archive, report, options, runner);
  if (!fetched.ok()) return std::move(fetched).error();

  report(Stage::checking());
  // The computed digest is lower case, so the published one is brought to the same form.
  const std::string published = platform::text::lower_ascii(platform::text::trim_ascii(info.sha256));
  // Compared before tar touches the archive. An empty digest cannot match 64 digits and fails
  // here.
  if (fetched->sha256 != published) return fail("the download doesn't match the published digest");

  const stdfs::path unpacked = staging / "unpacked";
  if (auto s = unpack(archive, unpacked, runner); !s.ok()) return s;
  std::error_code ec;
  stdfs::remove(archive, ec);

  // The archive must hold a file with the name the program has on disk now.
  const std::string name = program->filename().string();
  if (name.empty()) return fail("the program has no name");
  auto found = find_file(unpacked, name, 2);
  if (!found) return fail("the download holds no " + name);
  if (auto s = check_elf(*found); !s.ok()) return s;

  if (!program->has_parent_path()) return fail("the program has no folder");
  // The copy goes into the program's own folder so that the script's mv stays on one file system
  // and is a plain rename.
  const stdfs::path staged = program->parent_path() / ("." + name + ".update");
  stdfs::copy_file(*found, staged, stdfs::copy_options::overwrite_existing, ec);
  // The mode is set outright, so being executable does not depend on the mode stored in the
  // archive.
  if (!ec) stdfs::permissions(staged, static_cast<stdfs::perms>(0755), ec);
  if (ec) {
    std::error_code ignored;
    stdfs::remove(staged, ignored);
    return fail("couldn't copy the new version (" + ec.message() + ")");
  }
  report(Stage::installing());

  // Written before the script starts: if the swap never happens, the version alone tells
  // last_failure so. A record that cannot be written does not stop the update.
  std::optional<stdfs::path> record = record_file_for(app);
  if (record) {
    platform::fs::ReplaceOptions ro;
    ro.create_parents = true;
    if (!platform::fs::replace(*record, info.version + "\n", ro).ok()) record.reset();
  }
  // The script needs some path to append to; this one disappears with the staging folder.
  const stdfs::path record_arg = record ? *record : staging / "result";

  platform::process::Command sh;
  const pid_t pid = options.pid ? options.pid : ::getpid();
  // The "sh" after the script fills $0, so the process id arrives as $1.
  sh.argv = {"/bin/sh",           "-c",
             handover_script(),   "sh",
             std::to_string(pid), staged.string(),
             program->string(),   staging.string(),
             record_arg.string()};
  sh.out = platform::process::Stream::discard;
  sh.err = platform::process::Stream::discard;
  if (auto started = runner.start(sh); !started.ok()) {
    std::error_code ignored;
    stdfs::remove(staged, ignored);
    if (record) stdfs::remove(*record, ignored);
    return fail("couldn't start the install (" + started.error().full() + ")");
  }
  guard.release();
  return {};
}

// The arguments are taken by value because the coroutine outlives the call that starts it.
platform::rt::Task<void> install_task(update_check::UpdateInfo info, InstallSink sink, Installer installer) {
  if (!installer) {
    installer = [](const update_check::UpdateInfo& i, const Report& r) { return install(i, r); };
  }
  // The mutex guards all but done. Both sides hold the state through a shared_ptr, so it lasts
  // until the slower one has finished.
  struct Shared {
    std::mutex mu;
    Stage latest = Stage::downloading(0);
    std::optional<Done> result;
    std::optional<std::string> crash;
    std::atomic<bool> done{false};
  };
  auto shared = std::make_shared<Shared>();
  platform::rt::submit_blocking([shared, info, installer] {
    std::optional<Done> result;
    std::optional<std::string> crash;
    try {
      result = installer(info, [shared](const Stage& s) {
        std::lock_guard lock(shared->mu);
        // Only the newest stage is kept, so one that comes and goes between two polls is not
        // shown.
        shared->latest = s;
      });
    } catch (const std::exception& e) {
      crash = std::string("the install stopped: ") + e.what();
    } catch (...) {
      crash = "the install stopped unexpectedly";
    }
    {
      std::lock_guard lock(shared->mu);
      shared->result = std::move(result);
      shared->crash = std::move(crash);
    }
    shared->done.store(true, std::memory_order_release);
  });
  while (!shared->done.load(std::memory_order_acquire)) {
    Stage now;
    {
      std::lock_guard lock(shared->mu);
      // Copied out under the lock so that set_stage runs without it and cannot hold up the
      // installer.
      now = shared->latest;
    }
    if (sink.set_stage) sink.set_stage(now);
    co_await platform::rt::sleep(kTick);
  }
  std::optional<std::string> error;
  {
    std::lock_guard lock(shared->mu);
    if (shared->crash) {
      error = shared->crash;
    } else if (shared->result && !shared->result->ok()) {
      error = shared->result->error().full();
    }
  }
  // Success has to end the process, as the script waits for that before it swaps the files.
  // Without a quit callback the process exits right here.
  if (!error) {
    if (sink.quit) {
      sink.quit();
    } else {
      std::exit(0);
    }
    co_return;
  }
  // The error is set before the stage is cleared, so there is no moment with neither.
  if (sink.set_install_error) sink.set_install_error(error);
  if (sink.set_stage) sink.set_stage(std::nullopt);
}

}  // namespace kestrum::self_update
