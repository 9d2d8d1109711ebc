#include "kestrum/launch.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <utility>

#include "kestrum/endpoints.hpp"
#include "platform/owned.hpp"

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

// A file is handed to the desktop only as something to show: a program, a script that may run or a desktop
// entry would be started by it.
platform::Done openable(const std::filesystem::path& path, const platform::Fd& fd) {
  const platform::Error refused(path.string() + " isn't a media file: it won't be opened");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return refused;
  char head[4096];
  ssize_t n = ::pread(fd.get(), head, sizeof head, 0);
  if (n < 0) n = 0;
  platform::GCharsPtr type(g_content_type_guess(path.filename().c_str(), reinterpret_cast<const guchar*>(head),
                                                static_cast<gsize>(n), nullptr));
  if (!type) return refused;
  if (g_content_type_is_a(type.get(), "application/x-desktop")) return refused;
  // A program or script keeps its first bytes whatever its name says.
  const std::string_view start(head, static_cast<size_t>(n));
  const bool program = start.starts_with("#!") || start.starts_with("\177ELF");
  if ((st.st_mode & 0111) != 0 && (program || g_content_type_can_be_executable(type.get()))) return refused;
  return {};
}

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";

// The session bus when the desktop portal runs on it (asked without starting it); none otherwise.
platform::GObjectPtr<GDBusConnection> portal_bus() {
  // Without an address or the runtime folder's socket GLib would start a bus of its own (autolaunch).
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  const bool socket = runtime && ::stat((std::filesystem::path(runtime) / "bus").c_str(), &st) == 0;
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS") && !socket) return {};
  platform::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return {};
  platform::GVariantPtr owned(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kPortal), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
  if (!owned) return {};
  gboolean has = FALSE;
  g_variant_get(owned.get(), "(b)", &has);
  if (!has) return {};
  return bus;
}

// Hands the opened file itself to the portal's OpenURI (OpenFile, or OpenDirectory for the folder holding it),
// as GTK does; false when no portal takes it.
bool open_through_portal(const platform::Fd& fd, bool folder) {
  auto bus = portal_bus();
  if (!bus) return false;
  platform::GObjectPtr<GUnixFDList> fds(g_unix_fd_list_new());
  const int index = g_unix_fd_list_append(fds.get(), fd.get(), nullptr);
  if (index < 0) return false;
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  platform::GVariantPtr answer(g_dbus_connection_call_with_unix_fd_list_sync(
      bus.get(), kPortal, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.OpenURI",
      folder ? "OpenDirectory" : "OpenFile", g_variant_new("(sh@a{sv})", "", index, g_variant_builder_end(&options)),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 10'000, fds.get(), nullptr, nullptr, nullptr));
  return answer != nullptr;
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
  platform::Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd && open_through_portal(fd, true)) return {};
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  return opener(runner, folder, path, "show");
}

platform::Done open_file(platform::process::Runner& runner, const std::filesystem::path& path) {
  if (auto gone = missing_or(path); !gone.ok()) return gone;
  // Judged on the file opened, which is also what the portal gets; a named pipe does not block the open.
  platform::Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return platform::Error(path.string() + " isn't a media file: it won't be opened");
  if (auto ok = openable(path, fd); !ok) return ok;
  if (open_through_portal(fd, false)) return {};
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
