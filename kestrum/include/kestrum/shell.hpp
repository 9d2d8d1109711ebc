// A small, bounded way to ask the user's login shell for something.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"

namespace kestrum::shell {

// How long the login shell may take, output included.
inline constexpr std::chrono::milliseconds limit{3000};

// SHELL, or "/bin/zsh" when it is unset, empty or not valid UTF-8.
std::string login_shell();

// Runs `script` with "{shell} -lc script" (stdin and stderr on /dev/null, in
// a process group of its own) and gives its standard output when it exits
// with 0 within the limit; output that is not UTF-8 gives "". At the limit
// the whole group is killed.
std::optional<std::string> run(const std::string& script);
std::optional<std::string> run(platform::process::Runner& runner, const std::string& script);

// Whether `name` can be pasted into a script as a variable name.
bool is_var_name(std::string_view name);

// The printf commands that print NAME=value lines for the plain names;
// other names are left out.
std::string vars_script(const std::vector<std::string>& names);

// The values the login shell gives these variables; unset and empty ones are
// absent, and the map is empty when the shell cannot be asked.
std::map<std::string, std::string> login_vars(const std::vector<std::string>& names);

// NAME=value lines of `text`, for the given names only; the last line wins.
std::map<std::string, std::string> parse_vars(std::string_view text, const std::vector<std::string>& names);

}  // namespace kestrum::shell
