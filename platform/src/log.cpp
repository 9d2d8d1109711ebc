/*
 * Sends GLib's structured log messages to stdout as single lines, filtered by a level taken from
 * the environment. install reads the settings into two globals and then registers write, which
 * GLib calls for each message. write maps the GLib flags to a level, drops what is too detailed,
 * and has format_line build the text.
 */
#include "platform/log.hpp"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace platform::log {

// The outer optional is empty when the text isn't a level; the inner one is empty for "off". Case
// and surrounding blanks don't matter, so " Warn " gives Level::Warn.
std::optional<std::optional<Level>> parse_level(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string t(text);
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  if (t == "off") return std::optional<Level>();
  if (t == "error") return std::optional<Level>(Level::Error);
  if (t == "warn" || t == "warning") return std::optional<Level>(Level::Warn);
  if (t == "info") return std::optional<Level>(Level::Info);
  if (t == "debug") return std::optional<Level>(Level::Debug);
  if (t == "trace") return std::optional<Level>(Level::Trace);
  return std::nullopt;
}

std::string format_line(std::string_view time, Level level, std::string_view domain, std::string_view message,
                        bool colour) {
  // Both tables are indexed by the numeric value of Level, so their order must follow the enum's.
  static constexpr const char* kName[] = {"ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
  static constexpr const char* kColour[] = {"\x1b[31m", "\x1b[33m", "\x1b[32m", "\x1b[34m", "\x1b[35m"};
  auto i = static_cast<size_t>(level);
  std::string out(time);
  out += ' ';
  if (colour) out += kColour[i];
  out += kName[i];
  if (colour) out += "\x1b[0m";
  out += ' ';
  out += domain.empty() ? std::string_view("app") : domain;
  out += ": ";
  out += message;
  out += '\n';
  return out;
}

namespace {

std::optional<Level> g_max = Level::Error;
bool g_colour = false;

// Tests the most severe flags first and falls back to Debug. Nothing maps to Trace, so a "trace"
// filter shows the same GLib messages as "debug".
Level level_of(GLogLevelFlags flags) {
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return Level::Error;
  if (flags & G_LOG_LEVEL_WARNING) return Level::Warn;
  if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return Level::Info;
  return Level::Debug;
}

GLogWriterOutput write(GLogLevelFlags flags, const GLogField* fields, gsize n, gpointer) {
  Level level = level_of(flags);
  // A larger level is more detailed; an empty g_max silences everything. Dropped messages still
  // count as handled.
  if (!g_max || level > *g_max) return G_LOG_WRITER_HANDLED;
  std::string_view domain, message;
  for (gsize i = 0; i < n; ++i) {
    std::string_view key = fields[i].key;
    if (!fields[i].value) continue;
    // GLib marks a nul-terminated value with a negative length; otherwise the length is exact and
    // there may be no terminator.
    std::string_view value = fields[i].length < 0 ? std::string_view(static_cast<const char*>(fields[i].value))
                                                  : std::string_view(static_cast<const char*>(fields[i].value),
                                                                     static_cast<size_t>(fields[i].length));
    if (key == "GLIB_DOMAIN") domain = value;
    if (key == "MESSAGE") message = value;
  }
  GDateTime* now = g_date_time_new_now_utc();
  gchar* time = g_date_time_format(now, "%Y-%m-%dT%H:%M:%S");
  std::string line = format_line(std::string(time) + "Z", level, domain, message, g_colour);
  g_free(time);
  g_date_time_unref(now);
  // One write for the whole line keeps lines from different threads from mixing; the flush shows
  // it at once even when stdout is a pipe.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void install(const char* filter_var) {
  const char* f = std::getenv(filter_var);
  auto parsed = f ? parse_level(f) : std::nullopt;
  // An unset or unknown filter falls back to Error, whereas "off" arrives as an empty inner
  // optional and stays empty.
  g_max = parsed ? *parsed : std::optional<Level>(Level::Error);
  const char* nc = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as unset; colour also needs stdout to be a terminal.
  g_colour = !(nc && *nc) && isatty(STDOUT_FILENO);
  // Registered last, so write finds both globals set. GLib accepts a writer function only once per
  // process, so install must not run twice.
  g_log_set_writer_func(write, nullptr, nullptr);
}

}  // namespace platform::log
