// The native folder picker: the desktop portal's FileChooser over D-Bus, naming the parent window, and GTK's own
// chooser when no portal answers.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/owned.hpp"
#include "platform/rt/one_shot.hpp"
#include "platform/rt/task.hpp"

namespace platform::window {

namespace {

// State of one folder request, from start to the first answer. The C callbacks get only a raw
// pointer to it, so it keeps itself alive through self, and finish is the single way out that
// breaks this cycle. A path that neither waits for a callback nor calls finish would leak it and
// leave the coroutine waiting.
struct Pick : std::enable_shared_from_this<Pick> {
  // Borrowed, with no reference taken, so the window has to stay valid while the dialog is being
  // set up. Null means a dialog without a parent.
  GtkWindow* parent = nullptr;
  std::string title;
  GObjectPtr<GDBusConnection> bus;
  // 0 means not subscribed; GDBus never hands out 0 as an id.
  guint subscription = 0;
  // Empty covers both cancelling and failing; the caller cannot tell them apart.
  rt::OneShot<std::optional<std::filesystem::path>> result;
  std::shared_ptr<Pick> self;  // alive while a callback is outstanding

  // The subscription holds a raw pointer to this object, so it must end with it. The body runs
  // before the members are destroyed, so bus is still valid here.
  ~Pick() {
    if (bus && subscription) g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
  }
  bool done() const { return result.done(); }
  // The first answer wins and later ones are ignored. self is dropped last: it keeps the object
  // alive through complete even if the waiting coroutine lets go of its own pointer there. After
  // the reset the object may be gone, so callers must not touch it once finish returns.
  void finish(std::optional<std::filesystem::path> r) {
    if (done()) return;
    result.complete(std::move(r));
    self.reset();
  }
};

// Shows GTK's chooser without blocking; the answer arrives in the response handler. It is reached
// when there is no session bus or when the portal call fails, and p must still hold its self
// pointer so that it outlives the dialog.
void gtk_fallback(Pick* p) {
  // A native dialog is a plain object, not a widget owned by a window, so the reference returned
  // here is ours until the response handler releases it.
  GtkFileChooserNative* dlg = gtk_file_chooser_native_new(p->title.c_str(), p->parent,
                                                          GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Open", "_Cancel");
  g_signal_connect(dlg, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     auto* pick = static_cast<Pick*>(data);
                     GObjectPtr<GtkNativeDialog> dialog(d);  // the reference made with it
                     std::optional<std::filesystem::path> r;
                     // Cancelling or closing the dialog gives another response code, which leaves
                     // r empty.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       // The name is null for a folder with no local path, and that also counts as
                       // nothing chosen.
                       if (GCharsPtr f{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))})
                         r = std::filesystem::path(f.get());
                     }
                     // Released before finish, so the code waiting for the answer does not go on
                     // while the dialog is still held.
                     dialog.reset();
                     pick->finish(std::move(r));
                   }),
                   p);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dlg));
}

// Handles the portal's Response signal, whose arguments are a status code and a dictionary of
// results. Every outcome, success or not, ends in finish.
void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                 gpointer data) {
  auto* p = static_cast<Pick*>(data);
  // Starts as a non-zero value because 0 is the portal's code for success.
  guint32 code = 2;
  GVariant* got = nullptr;
  // The @ asks for the dictionary as a variant of its own, with a new reference that results then
  // releases.
  g_variant_get(params, "(u@a{sv})", &code, &got);
  GVariantPtr results(got);
  std::optional<std::filesystem::path> r;
  if (code == 0 && results) {
    // The ^a&s format allocates the array but borrows the strings in it, so only the array is
    // freed and results has to stay until the path has been copied.
    const gchar** uris = nullptr;
    bool found = g_variant_lookup(results.get(), "uris", "^a&s", &uris);
    std::unique_ptr<const gchar*, GFree> uri_list(uris);  // the strings belong to the variant
    // The array ends with a null entry, so an empty one has a null first element. Only the first
    // address is used, as one folder is asked for.
    if (found && uris && uris[0]) {
      if (GCharsPtr f{g_filename_from_uri(uris[0], nullptr, nullptr)}) r = std::filesystem::path(f.get());
    }
  }
  results.reset();
  // May free p, so it has to stay the last use of it.
  p->finish(std::move(r));
}

// Works out the object path of the request before making it, so that the answer can be subscribed
// to in advance. The portal builds that path from the caller's bus name and token: with the bus
// name :1.42 and the token pick1 it ends in request/1_42/pick1.
void call_portal(Pick* p, const std::string& parent_handle) {
  // Shared by all picks in the process, so two open pickers have different tokens and neither
  // receives the other's answer.
  static std::atomic<unsigned> counter{0};
  std::string token = "pick" + std::to_string(++counter);
  std::string sender = g_dbus_connection_get_unique_name(p->bus.get()) ? g_dbus_connection_get_unique_name(p->bus.get())
                                                                       : "";
  // Bus names contain a leading colon and dots, which an object path does not allow; the portal
  // drops the first and turns the others into underscores, and this has to match it exactly.
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
  // Subscribe before calling, so the answer cannot slip past.
  p->subscription = g_dbus_connection_signal_subscribe(
      p->bus.get(), "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response", path.c_str(),
      nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, on_response, p, nullptr);
  GVariantBuilder opts;
  g_variant_builder_init(&opts, G_VARIANT_TYPE_VARDICT);
  // Makes the portal use the token that path was built from; without it the portal would choose
  // its own and the subscription would hear nothing.
  g_variant_builder_add(&opts, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&opts, "{sv}", "directory", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&opts, "{sv}", "modal", g_variant_new_boolean(TRUE));
  // The reply carries only the handle of the request and comes without waiting for the user, so
  // the default timeout, -1, does not limit how long the dialog may stay open. The call consumes
  // the floating variant, and with it the options builder.
  g_dbus_connection_call(
      p->bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.FileChooser", "OpenFile",
      g_variant_new("(ssa{sv})", parent_handle.c_str(), p->title.c_str(), &opts), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      +[](GObject* src, GAsyncResult* res, gpointer data) {
        auto* pick = static_cast<Pick*>(data);
        GErrorOut err;
        GVariantPtr v(g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, err.out()));
        if (v) return;                          // the Response signal brings the answer
        if (!pick->done()) gtk_fallback(pick);  // no portal on this desktop
      },
      p);
}

// Finds out how to name the parent window to the portal, then calls it. Exactly one of
// gtk_fallback and call_portal is started, directly or from the Wayland callback.
void start(Pick* p) {
  GErrorOut err;
  // Blocks until the session bus is connected; the connection is shared within the process and bus
  // holds one reference to it.
  p->bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, err.out()));
  if (!p->bus) {
    gtk_fallback(p);
    return;
  }
  // Null for a window not yet realised, which then goes to the portal without a parent, like no
  // window at all.
  GdkWindow* gw = p->parent ? gtk_widget_get_window(GTK_WIDGET(p->parent)) : nullptr;
#ifdef GDK_WINDOWING_X11
  if (gw && GDK_IS_X11_WINDOW(gw)) {
    char buf[32];
    // The portal expects the window id in hexadecimal: id 62914563 is sent as x11:3c00003. Four
    // characters of prefix, at most 16 digits and the final NUL make 21 bytes, so the buffer is
    // large enough.
    g_snprintf(buf, sizeof buf, "x11:%lx", static_cast<unsigned long>(gdk_x11_window_get_xid(gw)));
    call_portal(p, buf);
    return;
  }
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (gw && GDK_IS_WAYLAND_WINDOW(gw)) {
    // Wayland has no global window ids, so the compositor is asked for a handle. It arrives later
    // in the callback, which makes the portal call from there.
    bool exported = gdk_wayland_window_export_handle(
        gw,
        +[](GdkWindow*, const char* handle, gpointer data) {
          call_portal(static_cast<Pick*>(data), std::string("wayland:") + (handle ? handle : ""));
        },
        p, nullptr);
    // The portal call is now left to the callback; going on would open a second dialog.
    if (exported) return;
  }
#endif
  // An empty handle tells the portal that there is no parent, so the dialog still opens but is not
  // tied to a window.
  call_portal(p, "");
}

}  // namespace

// Waits without blocking the main loop, which has to keep running because every answer arrives
// through it. The local p keeps the result readable after finish has dropped self.
rt::Task<std::optional<std::filesystem::path>> pick_folder_for(GtkWindow* parent, std::string title) {
  auto p = std::make_shared<Pick>();
  p->parent = parent;
  p->title = std::move(title);
  // Set before start, since from there on only raw pointers are passed around.
  p->self = p;
  start(p.get());
  co_await p->result.wait();
  co_return p->result.value();
}

}  // namespace platform::window
