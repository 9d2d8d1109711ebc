/*
 * Starts a private dbus-daemon, points the session bus address at it and claims
 * org.freedesktop.secrets on a connection whose filter drops each call it receives. A client that
 * looks up the Secret Service there finds an owner, then waits for a reply that does not come. The
 * constructor gives up at the first step that fails and leaves owned() false, so a test checks
 * that before it relies on the silence.
 */
#include "support/silent_keyring.hpp"

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace test_support {

namespace {

// Runs on GDBus's worker thread, hence the atomic counter. Outgoing messages and replies pass
// through, or the RequestName call below would get no result. Returning null drops the message,
// which the filter owns and so must release.
GDBusMessage* swallow(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  ++*static_cast<std::atomic<int>*>(data);
  g_object_unref(message);
  return nullptr;
}

}  // namespace

SilentKeyring::SilentKeyring() {
  // A bus daemon of its own (fork and exec), which prints its address on standard output.
  const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1", nullptr};
  int out = -1;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                                &daemon_, nullptr, &out, nullptr, nullptr))
    return;
  std::string address;
  char c = 0;
  while (::read(out, &c, 1) == 1 && c != '\n') address += c;
  ::close(out);
  if (address.empty()) return;
  previous_ = std::getenv("DBUS_SESSION_BUS_ADDRESS")
                  ? std::optional<std::string>(std::getenv("DBUS_SESSION_BUS_ADDRESS"))
                  : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  owner_ = g_dbus_connection_new_for_address_sync(address.c_str(),
                                                  GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                  nullptr, nullptr, nullptr);
  if (!owner_) return;
  // Installed before the name is requested, so no call can arrive unfiltered once the name is
  // held.
  g_dbus_connection_add_filter(owner_, swallow, &calls_, nullptr);
  GVariant* got = g_dbus_connection_call_sync(owner_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "RequestName",
                                              g_variant_new("(su)", "org.freedesktop.secrets", 4u /* do not queue */),
                                              G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (got) {
    guint32 reply = 0;
    g_variant_get(got, "(u)", &reply);
    owned_ = reply == 1;  // primary owner
    g_variant_unref(got);
  }
}

SilentKeyring::~SilentKeyring() {
  if (owner_) {
    g_dbus_connection_close_sync(owner_, nullptr, nullptr);
    g_object_unref(owner_);
  }
  // A failed spawn leaves -1 here, which kill() would take as every process it may signal.
  if (daemon_ > 0) {
    ::kill(daemon_, SIGTERM);
    ::waitpid(daemon_, nullptr, 0);
    g_spawn_close_pid(daemon_);
  }
  if (previous_) ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace test_support
