// The log subscriber of the window mode: GLib's log messages (the window and web-view layers' diagnostics) as
// formatted lines on standard output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::log {

enum class Level { Error = 0, Warn, Info, Debug, Trace };

// "error", "warn", "info", "debug", "trace" (any case, trimmed); "off" gives nothing; anything else is not a level.
std::optional<std::optional<Level>> parse_level(std::string_view text);

// One line: "{time} {LEVEL} {domain}: {message}\n"; the level in colour when `colour`.
std::string format_line(std::string_view time, Level level, std::string_view domain, std::string_view message,
                        bool colour);

// Installs the subscriber: the level filter from the environment variable `filter_var` (only errors when it is
// unset or not a level), colours unless NO_COLOR is set to a non-empty value or standard output is no terminal.
void install(const char* filter_var);

}  // namespace platform::log
