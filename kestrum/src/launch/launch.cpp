#include "kestrum/launch.hpp"

#include <sys/stat.h>

#include <array>
#include <utility>

#include "kestrum/endpoints.hpp"

namespace kestrum::launch {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kApps{{
    {"glazereel", "Glazereel"},
    {"splicewick", "Splicewick"},
    {"quillary", "Quillary"},
}};

// The last cause of a start failure: the system's own text.
std::string reason(const platform::Error& e) { return e.chain().back(); }

platform::Done missing_or(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return platform::Error(path.string() + " isn't there any more.");
  return {};
}

// A relative path starting with "-" would read as an option to the opener.
std::string as_argument(const std::filesystem::path& p) {
  std::string s = p.string();
  if (!s.empty() && s.front() == '-') return "./" + s;
  return s;
}

platform::Done opener(platform::process::Runner& runner, const std::filesystem::path& target,
                      const std::filesystem::path& path, std::string_view verb) {
  platform::process::Command c;
  c.argv = {"xdg-open", as_argument(target)};
  c.out = platform::process::Stream::discard;
  c.err = platform::process::Stream::discard;
  auto started = runner.start(c);
  if (!started.ok())
    return platform::Error("Couldn't " + std::string(verb) + " " + path.string() + ": " + reason(started.error()));
  return {};
}

}  // namespace

std::string name(std::string_view id) {
  for (const auto& [app, display] : kApps)
    if (app == id) return std::string(display);
  return std::string(id);
}

bool is_known_app(std::string_view id) {
  for (const auto& [app, display] : kApps)
    if (app == id) return true;
  return false;
}

platform::Done reveal(platform::process::Runner& runner, const std::filesystem::path& path) {
  if (auto gone = missing_or(path); !gone.ok()) return gone;
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  return opener(runner, folder, path, "show");
}

platform::Done open_file(platform::process::Runner& runner, const std::filesystem::path& path) {
  if (auto gone = missing_or(path); !gone.ok()) return gone;
  return opener(runner, path, path, "open");
}

platform::Done open_app(platform::process::Runner& runner, std::string_view id) {
  const std::string not_installed = name(id) + " isn't installed: get it at " + endpoints::website() + "/en/apps/" +
                                    std::string(id) + ".";
  // Ids come from files other apps wrote: only the known siblings may start.
  if (!is_known_app(id)) return platform::Error(std::string(id) + " isn't a known app.");
  platform::process::Command c;
  c.argv = {std::string(id)};
  c.out = platform::process::Stream::discard;
  c.err = platform::process::Stream::discard;
  if (!runner.start(c).ok()) return platform::Error(not_installed);
  return {};
}

platform::Done reveal(const std::filesystem::path& path) { return reveal(platform::process::system_runner(), path); }
platform::Done open_file(const std::filesystem::path& path) {
  return open_file(platform::process::system_runner(), path);
}
platform::Done open_app(std::string_view id) { return open_app(platform::process::system_runner(), id); }

}  // namespace kestrum::launch
