/*
 * Builds the text that registers a program as an MCP server with assistants, and creates and opens
 * the desktop assistant's config file. Connect::at composes the JSON entry and the two shell
 * commands from an id and a path; Connect::running gives it the path of the current process.
 * Opening first finds the file, then creates it if it is absent, and only then starts xdg-open.
 * Functions that return an optional string give nothing on success and a message on failure.
 */
#include "platform/text.hpp"
#include "kestrum/mcp/connect.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "kestrum/mcp/text.hpp"
#include "platform/dirs.hpp"

namespace kestrum::mcp {

namespace stdfs = std::filesystem;

const char* const kEmptyDesktopConfig = "{\n  \"mcpServers\": {}\n}\n";

namespace {

std::string errno_text(int e) { return std::strerror(e); }

// The id and the path go through text::quoted, which supplies their quotation marks; the rest is
// fixed text.
std::string entry_json(std::string_view id, std::string_view executable) {
  std::string out = "{\n  \"mcpServers\": {\n    ";
  out += text::quoted(id);
  out += ": {\n      \"args\": [\n        \"mcp\"\n      ],\n      \"command\": ";
  out += text::quoted(executable);
  out += "\n    }\n  }\n}";
  return out;
}

// Makes each missing folder of `dir` with mode 0700; folders that exist are left as they are.
std::optional<std::string> make_folders(const stdfs::path& dir) {
  stdfs::path built;
  // Goes down from the root, as mkdir makes one level at a time: /home/a/.config tries /, /home,
  // /home/a and then the whole path.
  for (const auto& part : dir) {
    built /= part;
    if (::mkdir(built.c_str(), 0700) == 0) continue;
    const int e = errno;
    if (e == EEXIST) {
      struct stat st {};
      // stat follows links, so a link to a folder counts as a folder, while a plain file in the
      // way ends the walk.
      if (::stat(built.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      return "Couldn't make " + dir.string() + ": " + errno_text(ENOTDIR);
    }
    return "Couldn't make " + dir.string() + ": " + errno_text(e);
  }
  return std::nullopt;
}

}  // namespace

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

Connect Connect::at(std::string_view id, std::string_view executable) {
  Connect c;
  c.executable = platform::text::lossy_utf8(executable);
  c.desktop_entry = entry_json(id, c.executable);
  c.claude_command = "claude mcp add " + std::string(id) + " --scope user -- " + shell_quote(c.executable) + " mcp";
  c.codex_command = "codex mcp add " + std::string(id) + " -- " + shell_quote(c.executable) + " mcp";
  c.file_label = "~/.config/Claude/claude_desktop_config.json";
  return c;
}

Connect Connect::running(std::string_view id) {
  std::error_code ec;
  auto exe = stdfs::read_symlink("/proc/self/exe", ec);
  // Without a readable link the id stands in for the path, as a bare command name for the shell to
  // look up on PATH.
  if (ec || exe.empty()) return at(id, id);
  return at(id, exe.string());
}

std::optional<stdfs::path> desktop_config_file() {
  auto config = platform::dirs::config_home();
  if (!config) return std::nullopt;
  return *config / "Claude" / "claude_desktop_config.json";
}

std::optional<std::string> ensure_desktop_config(const stdfs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0) return std::nullopt;  // there already, whatever it holds
  // Unknown is not missing: a file that can't be looked at is never written over.
  if (const int e = errno; e != ENOENT && e != ENOTDIR) return "Couldn't make " + file.string() + ": " + errno_text(e);
  if (auto failed = make_folders(file.parent_path())) return failed;
  // O_EXCL makes the check and the creation one step, so a file that appears after the lstat is
  // not truncated.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int e = errno;
    if (e == EEXIST) return std::nullopt;  // made meanwhile, or a link: left as it is
    return "Couldn't make " + file.string() + ": " + errno_text(e);
  }
  const std::string_view content = kEmptyDesktopConfig;
  size_t written = 0;
  int err = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped, and an
  // interrupted call is tried again.
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    written += static_cast<size_t>(n);
  }
  // close can report a write error late; an earlier error is kept, as it is the cause.
  if (::close(fd) != 0 && err == 0) err = errno;
  // A half-written file is removed, because the next call would find it there and leave it as it
  // is.
  if (err != 0) {
    ::unlink(file.c_str());
    return "Couldn't make " + file.string() + ": " + errno_text(err);
  }
  return std::nullopt;
}

std::optional<std::string> open_desktop_config() { return open_desktop_config(platform::process::system_runner()); }

std::optional<std::string> open_desktop_config(platform::process::Runner& runner) {
  auto file = desktop_config_file();
  if (!file) return std::string("Couldn't find your home folder.");
  if (auto failed = ensure_desktop_config(*file)) return failed;
  platform::process::Command open;
  open.argv = {"xdg-open", file->string()};
  open.out = platform::process::Stream::discard;
  open.err = platform::process::Stream::discard;
  if (auto started = runner.start(open); !started.ok())
    return "Couldn't open " + file->string() + ": " + started.error().full();
  return std::nullopt;
}

}  // namespace kestrum::mcp
