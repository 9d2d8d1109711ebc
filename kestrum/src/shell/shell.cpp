/*
 * Asks the user's login shell for environment variables that this process may not have inherited.
 * login_vars builds a small script with vars_script, lets run execute it and capture what the
 * shell prints, and turns that text into a map with parse_vars. A failed run and a shell with none
 * of the names set both end in an empty map.
 */
#include "kestrum/shell.hpp"

#include <algorithm>
#include <cstdlib>

#include "platform/fs.hpp"
#include "platform/text.hpp"

namespace kestrum::shell {

namespace {

using platform::text::trim_unicode;

}  // namespace

std::string login_shell() {
  const char* shell = std::getenv("SHELL");
  if (!shell || !*shell || !platform::fs::is_utf8(shell)) return "/bin/zsh";
  return shell;
}

std::optional<std::string> run(platform::process::Runner& runner, const std::string& script) {
  platform::process::Command command;
  command.argv = {login_shell(), "-lc", script};
  command.out = platform::process::Stream::capture;
  command.err = platform::process::Stream::discard;
  command.timeout = limit;
  // A background process left by the start-up files may hold the pipe; what
  // the shell itself printed is in the pipe by the time it ends.
  command.linger = std::chrono::milliseconds(100);
  auto outcome = runner.run(command);
  // No value means the run failed; output that is not UTF-8 gives an empty string instead, which
  // parse_vars reads as no variables.
  if (!outcome.ok() || !outcome->ok()) return std::nullopt;
  if (!platform::fs::is_utf8(outcome->out)) return std::string();
  return std::move(outcome->out);
}

std::optional<std::string> run(const std::string& script) { return run(platform::process::system_runner(), script); }

// Names are pasted into shell text without quoting, so anything but ASCII letters, digits and
// underscores, or a leading digit, is refused.
bool is_var_name(std::string_view name) {
  if (name.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(name.front())) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

std::string vars_script(const std::vector<std::string>& names) {
  std::string script;
  for (const auto& name : names) {
    if (!is_var_name(name)) continue;
    if (!script.empty()) script += "; ";
    // HOME becomes printf 'HOME=%s\n' "$HOME". An unset variable prints "HOME=", which parse_vars
    // drops.
    script += "printf '" + name + "=%s\\n' \"$" + name + "\"";
  }
  return script;
}

std::map<std::string, std::string> login_vars(const std::vector<std::string>& names) {
  std::string script = vars_script(names);
  if (script.empty()) return {};
  auto out = run(script);
  if (!out) return {};
  return parse_vars(*out, names);
}

std::map<std::string, std::string> parse_vars(std::string_view text, const std::vector<std::string>& names) {
  std::map<std::string, std::string> vars;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim_unicode(line.substr(0, eq));
    std::string_view value = trim_unicode(line.substr(eq + 1));
    if (value.empty()) continue;
    // Start-up files may print lines of their own, so keys that were not asked for are skipped.
    // The split is at the first equals sign, so "A=b=c" gives A the value "b=c"; a repeated key
    // keeps its last non-empty value.
    if (std::find(names.begin(), names.end(), key) == names.end()) continue;
    vars[std::string(key)] = std::string(value);
  }
  return vars;
}

}  // namespace kestrum::shell
