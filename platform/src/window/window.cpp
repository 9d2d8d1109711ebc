#include "platform/window/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "compat.hpp"
#include "page.hpp"
#include "platform/owned.hpp"
#include "platform/rt/gate.hpp"
#include "platform/rt/one_shot.hpp"

extern const unsigned char idiomorph_js[];
extern const std::size_t idiomorph_js_size;
extern const unsigned char dompurify_js[];
extern const std::size_t dompurify_js_size;

namespace platform::window {

const char* const kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "media-src 'self' blob:; font-src 'self' data:; connect-src 'none'; object-src 'none'; frame-src 'none'; "
    "base-uri 'none'; form-action 'none'";

namespace {

constexpr const char* kScheme = "app";
constexpr const char* kStartUri = "app://app/";
// The page's own script (bridge, sanitiser, morph) runs in this world and only it reaches the message handler;
// the DOM is shared, and nothing in the page's world can post to the program.
constexpr const char* kAppWorld = "app";

// Folder picker, in folder_picker.cpp.
}  // namespace

rt::Task<std::optional<std::filesystem::path>> pick_folder_for(GtkWindow* parent, std::string title);
void send_chord(const char* chord);

// Sends renders and scripts to the page, holding them until the bridge has reported in.
class WebBackend final : public ui::Backend {
 public:
  explicit WebBackend(Window::Impl& w) : w_(w) {}
  void apply(uint64_t generation, const std::vector<ui::Patch>& patches) override;
  void eval(uint64_t id, const std::string& js, const ui::Json& args) override;
  void close(uint64_t id) override;
  void run(std::string js);
  void page_ready();
  // The page is going (reload, crash): what waits for it fails, and the next ready sends everything again.
  void page_gone(const std::string& why);

 private:
  Window::Impl& w_;
  std::deque<std::string> queued_;
  bool resend_ = false;
};

// The services components reach, for this window.
class Services final : public ui::WindowServices {
 public:
  explicit Services(Window::Impl& w) : w_(w) {}
  rt::Task<std::optional<std::filesystem::path>> pick_folder(std::string title) override;
  rt::Task<std::optional<std::filesystem::path>> open_file(std::string title,
                                                           std::vector<ui::FileFilter> filters) override;
  rt::Task<std::optional<std::filesystem::path>> save_file(std::string title, std::string suggested_name,
                                                           std::vector<ui::FileFilter> filters) override;
  void close_window() override;
  void quit(int status) override;
  Done write_clipboard(std::string text) override;
  rt::Task<void> shown() override;
  bool drawn() const override;

 private:
  Window::Impl& w_;
};

struct Window::Impl {
  Config cfg;
  rt::MainContextExecutor ex;
  WebBackend backend{*this};
  Services services{*this};
  ui::Root root{ex, backend};
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool ready = false;
  rt::Gate drawn;  // open once the page has drawn a frame of what was sent to it
  bool closed = false;
  bool loaded = false;     // the first load has started: later ones are reloads
  bool reloading = false;  // the program itself reloads the page
  int exit_status = 0;
  std::shared_ptr<Impl*> self = std::make_shared<Impl*>(this);  // for callbacks that may come after the window
  std::vector<std::string> dropped;                             // full paths of the files being dragged over the page
  std::vector<std::string> chosen;                              // full paths last chosen in a file input's dialog

  // WebKit sends key presses and releases to the page one at a time but pointer buttons at once, so a click can
  // overtake keys typed just before it. Button events wait here until the page has seen every key event sent to it.
  struct KeyId {
    guint32 time;
    guint16 code;
    bool press;
    bool operator==(const KeyId&) const = default;
  };
  uint64_t keys_sent = 0;
  uint64_t keys_seen = 0;
  std::deque<KeyId> recent_keys;  // the key events counted last
  std::deque<GdkEvent*> held;
  // A second after the page's last report the program asks the page whether it is still taking keys: a busy page
  // answers late, and one that answers twice with no key reported in between has none left to report.
  guint held_limit = 0;
  int quiet_answers = 0;
  bool asking = false;
  bool replaying = false;

  void on_message(const std::string& text);
  void page_drawn();
  void release_held();
  void hold_on();
  void ask_page();
  void forget_keys();
};

Window::Impl* current_window = nullptr;  // the scheme handler serves the one open window

void WebBackend::run(std::string js) {
  if (!w_.ready || !w_.view) {
    queued_.push_back(std::move(js));
    return;
  }
  compat::run_script(w_.view, js, kAppWorld);
}

void WebBackend::page_ready() {
  auto q = std::move(queued_);
  queued_.clear();
  if (std::exchange(resend_, false)) w_.root.resend();
  // What waited for the page goes in as few scripts as their order allows: the page may lay out and draw after
  // each script, frames nobody needs to see.
  std::string batch;
  auto run_batch = [&] {
    if (!batch.empty()) compat::run_script(w_.view, std::exchange(batch, std::string()), kAppWorld);
  };
  for (auto& js : q) {
    // Queued evaluations answer their failures too.
    uint64_t id = 0;
    if (js.rfind("__ui.start(", 0) == 0) id = std::stoull(js.substr(11));
    if (!id) {
      // One that throws leaves the rest to run, as when each ran apart.
      batch += "try {\n" + js + "\n} catch (e) { console.error(e); }\n";
      continue;
    }
    run_batch();
    compat::eval_script(w_.view, js, kAppWorld,
                        [w = std::weak_ptr<Window::Impl*>(w_.self), id](bool ok, std::string err) {
                          if (auto p = w.lock(); p && !ok) (*p)->root.deliver({{"t", "r"}, {"id", id}, {"err", err}});
                        });
  }
  run_batch();
  // Two frames on, the first one showing what was sent has been drawn. A hidden page draws nothing.
  if (!w_.drawn.is_open())
    compat::run_script(w_.view, R"JS((() => {
  const drawn = () => window.webkit.messageHandlers.ui.postMessage('{"t":"drawn"}');
  if (document.visibilityState === 'hidden') setTimeout(drawn, 0);
  else requestAnimationFrame(() => requestAnimationFrame(drawn));
})())JS",
                       kAppWorld);
}

void WebBackend::page_gone(const std::string& why) {
  w_.ready = false;
  // Patches are superseded by the whole tree sent once the page is back; queued scripts belong to the
  // evaluations failed here.
  queued_.clear();
  resend_ = true;
  if (w_.cfg.on_page_gone) w_.cfg.on_page_gone();
  w_.root.page_lost(why);
}

static std::string to_js(const ui::Json& j) {
  // Invalid UTF-8 in a text must not stop the page from showing it.
  std::string s = j.dump(-1, ' ', false, ui::Json::error_handler_t::replace);
  // U+2028 and U+2029 are fine in JSON but older engines refuse them in script text.
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 3, "\xE2\x80\xA8") == 0) {
      out += "\\u2028";
      i += 2;
    } else if (s.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += "\\u2029";
      i += 2;
    } else out += s[i];
  }
  return out;
}

void WebBackend::apply(uint64_t generation, const std::vector<ui::Patch>& patches) {
  ui::Json list = ui::Json::array();
  for (const auto& p : patches) list.push_back(ui::Json::array({p.instance, p.html, p.raw}));
  run("__ui.apply(" + std::to_string(generation) + "," + to_js(list) + ")");
}

void WebBackend::eval(uint64_t id, const std::string& js, const ui::Json& args) {
  std::string text = "__ui.start(" + std::to_string(id) + ", async (args, send, onclose) => {\n" + js + "\n}, " +
                     to_js(args) + ")";
  if (!w_.ready || !w_.view) {
    queued_.push_back(std::move(text));
    return;
  }
  // A script that does not even parse fails here, not in the page: its error is the evaluation's answer.
  compat::eval_script(w_.view, text, kAppWorld,
                      [w = std::weak_ptr<Window::Impl*>(w_.self), id](bool ok, std::string err) {
                        if (auto p = w.lock(); p && !ok) (*p)->root.deliver({{"t", "r"}, {"id", id}, {"err", err}});
                      });
}

void WebBackend::close(uint64_t id) { run("__ui.close(" + std::to_string(id) + ")"); }

void Window::Impl::release_held() {
  if (held_limit) g_source_remove(std::exchange(held_limit, 0));
  quiet_answers = 0;
  auto events = std::move(held);
  held.clear();
  replaying = true;
  for (GdkEvent* ev : events) {
    if (view) gtk_main_do_event(ev);
    gdk_event_free(ev);
  }
  replaying = false;
}

void Window::Impl::hold_on() {
  if (held_limit) g_source_remove(held_limit);
  held_limit = g_timeout_add(
      1000,
      +[](gpointer q) -> gboolean {
        auto* win = static_cast<Window::Impl*>(q);
        win->held_limit = 0;
        win->ask_page();
        return G_SOURCE_REMOVE;
      },
      this);
}

// Scripts reach the page at once and key events one after another, each once the page is done with the one before,
// and the page reports each one it takes. An answer comes after every key event sent before the question; the
// next one may have left only as the page finished the last, just behind the question, so a second question
// finds it reported.
void Window::Impl::ask_page() {
  if (!view || held.empty()) return;
  asking = true;
  compat::eval_script(view, "0", kAppWorld, [w = std::weak_ptr<Impl*>(self), seen = keys_seen](bool ok, std::string) {
    auto p = w.lock();
    if (!p) return;
    Impl* win = *p;
    win->asking = false;
    if (win->held.empty()) return;  // let go meanwhile
    if (ok && win->keys_seen == seen && ++win->quiet_answers < 2) return win->ask_page();
    if (ok && win->keys_seen != seen) return win->hold_on();
    win->forget_keys();
  });
}

void Window::Impl::page_drawn() { drawn.open(); }

void Window::Impl::forget_keys() {
  keys_seen = keys_sent;
  release_held();
}

void Window::Impl::on_message(const std::string& text) {
  // Only pages of the app's own scheme talk to the program.
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!uri || !std::string_view(uri).starts_with("app://")) return;
  if (text == R"({"t":"k"})") {
    if (++keys_seen >= keys_sent) {
      forget_keys();
    } else if (!held.empty()) {
      quiet_answers = 0;
      if (!asking) hold_on();  // the page is still taking keys: the wait starts again
    }
    return;
  }
  ui::Json msg = ui::Json::parse(text, nullptr, false);
  if (!msg.is_object()) return;
  auto t = msg.value("t", std::string());
  if (t == "scheme") {
    // Set only when it changes: each setting loads GTK's theme again, tens of milliseconds the page's first frame
    // would wait behind.
    if (GtkSettings* settings = window ? gtk_widget_get_settings(window) : nullptr) {
      const gboolean dark = msg.value("dark", false) ? TRUE : FALSE;
      gboolean was = FALSE;
      g_object_get(settings, "gtk-application-prefer-dark-theme", &was, nullptr);
      if (was != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
    }
    return;
  }
  if (t == "drawn") {
    page_drawn();
    return;
  }
  if (t == "ready") {
    forget_keys();
    ready = true;
    backend.page_ready();
    return;
  }
  if (auto nf = msg.find("nf"); nf != msg.end() && nf->is_string()) {
    msg["files"] = *nf == "drop" ? dropped : chosen;
    msg.erase("nf");
  }
  root.deliver(msg);
}

namespace {

void on_script_message(WebKitUserContentManager*, gpointer value, gpointer data) {
  try {
    static_cast<Window::Impl*>(data)->on_message(compat::message_text(value));
  } catch (const std::exception& e) {
    g_warning("page message failed: %s", e.what());
  } catch (...) {
    g_warning("page message failed");
  }
}

gboolean on_key_event(GtkWidget*, GdkEvent* ev, gpointer p) {
  auto* w = static_cast<Window::Impl*>(p);
  // A key event the page did not take comes back through the view on its way to the window: it was counted once.
  guint16 code = 0;
  gdk_event_get_keycode(ev, &code);
  const Window::Impl::KeyId id{gdk_event_get_time(ev), code, ev->type == GDK_KEY_PRESS};
  if (!w->ready) return FALSE;
  if (id.time != GDK_CURRENT_TIME &&
      std::find(w->recent_keys.begin(), w->recent_keys.end(), id) != w->recent_keys.end())
    return FALSE;
  ++w->keys_sent;
  w->recent_keys.push_back(id);
  if (w->recent_keys.size() > 64) w->recent_keys.pop_front();
  return FALSE;
}

gboolean on_pointer_button(GtkWidget*, GdkEvent* ev, gpointer p) {
  auto* w = static_cast<Window::Impl*>(p);
  if (w->replaying || (w->keys_seen >= w->keys_sent && w->held.empty())) return FALSE;
  // Pointer moves wait too while a button does, so a drag keeps its order.
  if (ev->type == GDK_MOTION_NOTIFY && w->held.empty()) return FALSE;
  w->held.push_back(gdk_event_copy(ev));
  if (!w->held_limit && !w->asking) w->hold_on();
  return TRUE;
}

void serve(WebKitURISchemeRequest* req, gpointer) {
  try {
    std::string path = webkit_uri_scheme_request_get_path(req) ? webkit_uri_scheme_request_get_path(req) : "/";
    if (path == "/" || path == "/index.html") {
      compat::answer_scheme(req, page::kIndexHtml, "text/html", kContentSecurityPolicy);
    } else if (path == "/base.css") {
      compat::answer_scheme(req, page::kBaseCss, "text/css", kContentSecurityPolicy);
    } else if (current_window && current_window->cfg.asset) {
      auto a = current_window->cfg.asset(path.substr(1));
      if (a) {
        compat::answer_scheme(req, a->second, a->first.c_str(), kContentSecurityPolicy);
      } else {
        compat::refuse_scheme(req, "not found: " + path);
      }
    } else {
      compat::refuse_scheme(req, "not found: " + path);
    }
  } catch (...) {
    compat::refuse_scheme(req, "failed");
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  try {
    auto* w = static_cast<Window::Impl*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string u = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && u.starts_with("app://")) {
      // The app's page loads once, and again only as a reload of itself; a link within it stays in the page.
      bool same_page = u == kStartUri || u.starts_with(std::string(kStartUri) + "#");
      bool reload = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD;
      if (same_page && (!w->loaded || reload || w->reloading || u.starts_with(std::string(kStartUri) + "#"))) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if ((u.starts_with("https://") || u.starts_with("http://") || u.starts_with("mailto:")) && w->cfg.on_external_link)
      w->cfg.on_external_link(u);
  } catch (...) {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* req, gpointer data) {
  auto* w = static_cast<Window::Impl*>(data);
  GtkFileChooserNative* dlg = gtk_file_chooser_native_new(
      webkit_file_chooser_request_get_select_multiple(req) ? "Choose files" : "Choose a file", GTK_WINDOW(w->window),
      GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dlg), webkit_file_chooser_request_get_select_multiple(req));
  if (GtkFileFilter* f = webkit_file_chooser_request_get_mime_types_filter(req))
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dlg), f);
  struct Ctx {
    Window::Impl* w;
    GObjectPtr<WebKitFileChooserRequest> req;
  };
  auto* ctx = new Ctx{w, GObjectPtr<WebKitFileChooserRequest>(WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(req)))};
  g_signal_connect(dlg, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer p) {
                     std::unique_ptr<Ctx> c(static_cast<Ctx*>(p));
                     GObjectPtr<GtkNativeDialog> dialog(d);  // the reference made with it
                     if (response == GTK_RESPONSE_ACCEPT) {
                       std::vector<std::string> paths;
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                       for (GSList* l = files; l; l = l->next) paths.emplace_back(static_cast<char*>(l->data));
                       g_slist_free_full(files, g_free);
                       std::vector<const char*> argv;
                       for (auto& s : paths) argv.push_back(s.c_str());
                       argv.push_back(nullptr);
                       webkit_file_chooser_request_select_files(c->req.get(), argv.data());
                       c->w->chosen = std::move(paths);
                     } else {
                       webkit_file_chooser_request_cancel(c->req.get());
                     }
                   }),
                   ctx);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dlg));
  return TRUE;
}

void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer p) {
  auto* w = static_cast<Window::Impl*>(p);
  w->dropped.clear();  // a drag without files drops none
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::string> paths;
  for (gchar** u = uris; *u; ++u) {
    if (GCharsPtr f{g_filename_from_uri(*u, nullptr, nullptr)}) paths.emplace_back(f.get());
  }
  g_strfreev(uris);
  w->dropped = std::move(paths);
}

// The standard Edit items send their key chords to the focused page, as if typed.
GtkWidget* edit_menu(Window::Impl* w) {
  struct Item {
    const char* label;
    const char* chord;
    guint key;
    GdkModifierType mods;
  };
  static const Item kItems[] = {
      {"_Undo", "ctrl+z", GDK_KEY_z, GDK_CONTROL_MASK},
      {"_Redo", "ctrl+shift+z", GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
      {nullptr, nullptr, 0, GdkModifierType(0)},
      {"Cu_t", "ctrl+x", GDK_KEY_x, GDK_CONTROL_MASK},
      {"_Copy", "ctrl+c", GDK_KEY_c, GDK_CONTROL_MASK},
      {"_Paste", "ctrl+v", GDK_KEY_v, GDK_CONTROL_MASK},
      {nullptr, nullptr, 0, GdkModifierType(0)},
      {"Select _All", "ctrl+a", GDK_KEY_a, GDK_CONTROL_MASK},
  };
  GtkWidget* menu = gtk_menu_new();
  for (const auto& it : kItems) {
    if (!it.label) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* mi = gtk_menu_item_new_with_mnemonic(it.label);
    // The shortcut is shown but not bound: the page receives the keys itself.
    GtkWidget* lbl = gtk_bin_get_child(GTK_BIN(mi));
    if (GTK_IS_ACCEL_LABEL(lbl)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(lbl), it.key, it.mods);
    g_object_set_data(G_OBJECT(mi), "chord", const_cast<char*>(it.chord));
    g_signal_connect(mi, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer p) {
                       (void)p;
                       send_chord(static_cast<const char*>(g_object_get_data(G_OBJECT(item), "chord")));
                     }),
                     w);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
  }
  GtkWidget* top = gtk_menu_item_new_with_mnemonic("_Edit");
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  return top;
}

GtkWidget* file_menu(Window::Impl* w) {
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* quit = gtk_menu_item_new_with_mnemonic("_Close Window");
  g_signal_connect(quit, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
                     auto* win = static_cast<Window::Impl*>(p);
                     if (win->window) gtk_window_close(GTK_WINDOW(win->window));
                   }),
                   w);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), quit);
  GtkWidget* top = gtk_menu_item_new_with_mnemonic("_File");
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  return top;
}

void set_icon(GtkWindow* win, const std::string& png) {
  if (png.empty()) return;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return;
  bool ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  ok = gdk_pixbuf_loader_close(loader.get(), nullptr) && ok;
  if (GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr) gtk_window_set_icon(win, pb);
}

}  // namespace

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Window> Window::open(Config cfg) {
  auto impl = std::make_unique<Impl>();
  impl->cfg = std::move(cfg);
  impl->root.set_services(&impl->services);
  Impl* w = impl.get();
  current_window = w;

  static bool scheme_registered = false;
  WebKitWebContext* ctx = webkit_web_context_get_default();
  if (!scheme_registered) {
    webkit_web_context_register_uri_scheme(ctx, kScheme, serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(ctx), kScheme);
    scheme_registered = true;
  }

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w->window), w->cfg.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->window), w->cfg.width, w->cfg.height);
  GdkGeometry geo{};
  geo.min_width = w->cfg.min_width;
  geo.min_height = w->cfg.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &geo, GDK_HINT_MIN_SIZE);
  set_icon(GTK_WINDOW(w->window), w->cfg.icon_png);
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                     auto* win = static_cast<Impl*>(p);
                     win->closed = true;
                     win->window = nullptr;
                     win->view = nullptr;
                     win->release_held();  // with no view, only let go
                     win->page_drawn();    // nothing will be drawn: who waits for it goes on
                     win->root.page_lost("the window was closed");
                   }),
                   w);

  GObjectPtr<WebKitUserContentManager> ucm(webkit_user_content_manager_new());
  g_signal_connect(ucm.get(), "script-message-received::ui", G_CALLBACK(on_script_message), w);
  compat::register_handler(ucm.get(), "ui", kAppWorld);
  compat::add_script(ucm.get(), std::string(reinterpret_cast<const char*>(dompurify_js), dompurify_js_size).c_str(),
                     kAppWorld);
  compat::add_script(ucm.get(), std::string(reinterpret_cast<const char*>(idiomorph_js), idiomorph_js_size).c_str(),
                     kAppWorld);
  compat::add_script(ucm.get(), page::kBridgeJs, kAppWorld);

  w->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm.get(), "web-context", ctx, nullptr));
  ucm.reset();
  // Boxes that scroll inside the page scroll on the page's own thread. Scrolled on the compositor, each one becomes a
  // layer of its own, and a screen of many (a month of crowded days, a long list beside the editor) costs a
  // composited frame on every change.
  compat::turn_off_feature(w->view, "AsyncOverflowScrolling");
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w);
  g_signal_connect(w->view, "run-file-chooser", G_CALLBACK(on_file_chooser), w);
  g_signal_connect(w->view, "drag-data-received", G_CALLBACK(on_drag_data), w);
  g_signal_connect(w->view, "key-press-event", G_CALLBACK(on_key_event), w);
  g_signal_connect(w->view, "key-release-event", G_CALLBACK(on_key_event), w);
  g_signal_connect(w->view, "button-press-event", G_CALLBACK(on_pointer_button), w);
  g_signal_connect(w->view, "button-release-event", G_CALLBACK(on_pointer_button), w);
  g_signal_connect(w->view, "motion-notify-event", G_CALLBACK(on_pointer_button), w);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer p) {
                     auto* win = static_cast<Impl*>(p);
                     if (ev != WEBKIT_LOAD_STARTED) return;
                     win->reloading = false;
                     if (std::exchange(win->loaded, true)) win->backend.page_gone("the page was reloaded");
                   }),
                   w);
  g_signal_connect(w->view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer p) {
                     auto* win = static_cast<Impl*>(p);
                     g_warning("the page's web process ended; loading the page again");
                     win->backend.page_gone("the page's process ended");
                     win->reloading = true;
                     webkit_web_view_load_uri(view, kStartUri);
                   }),
                   w);
  // A click or a key hides the tooltip until the pointer reaches another element with one, as GTK's widgets do:
  // what the page shows next (a dialog) may cover the element the tooltip belongs to.
  auto hide_tooltip = +[](GtkWidget* view, GdkEvent*, gpointer) -> gboolean {
    gtk_widget_set_has_tooltip(view, FALSE);
    return FALSE;
  };
  g_signal_connect(w->view, "button-press-event", G_CALLBACK(hide_tooltip), nullptr);
  g_signal_connect(w->view, "key-press-event", G_CALLBACK(hide_tooltip), nullptr);
  // A tooltip never takes the pointer: a click where it shows goes to the element under it. GTK shows tooltips in
  // windows of its own; each one as it is mapped gets an empty input shape.
  static const bool hooked = [] {
    auto pass_through = +[](GSignalInvocationHint*, guint n, const GValue* params, gpointer) -> gboolean {
      if (n < 1) return TRUE;
      auto* win = static_cast<GtkWidget*>(g_value_get_object(&params[0]));
      if (!win || g_strcmp0(G_OBJECT_TYPE_NAME(win), "GtkTooltipWindow") != 0) return TRUE;
      cairo_region_t* none = cairo_region_create();
      gtk_widget_input_shape_combine_region(win, none);
      if (GdkWindow* gdk = gtk_widget_get_window(win)) gdk_window_input_shape_combine_region(gdk, none, 0, 0);
      cairo_region_destroy(none);
      return TRUE;  // stays for every later tooltip
    };
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, pass_through, nullptr, nullptr);
    return true;
  }();
  (void)hooked;

  GtkWidget* bar = gtk_menu_bar_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), file_menu(w));
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), edit_menu(w));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(w->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(w->window), box);

  webkit_web_view_load_uri(w->view, kStartUri);
  gtk_widget_show_all(w->window);
  gtk_widget_grab_focus(GTK_WIDGET(w->view));
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::~Window() {
  impl_->self.reset();
  impl_->root.unmount();
  if (impl_->window) gtk_widget_destroy(impl_->window);
  // Let WebKit finish tearing the view down before the executor goes.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  if (current_window == impl_.get()) current_window = nullptr;
}

void Window::mount(ui::Element root) { impl_->root.mount(std::move(root)); }
rt::MainContextExecutor& Window::executor() { return impl_->ex; }
ui::Root& Window::root() { return impl_->root; }
bool Window::ready() const { return impl_->ready; }
bool Window::closed() const { return impl_->closed; }

void Window::close() {
  if (impl_->window) gtk_window_close(GTK_WINDOW(impl_->window));
}

void Window::quit(int status) { impl_->services.quit(status); }
int Window::exit_status() const { return impl_->exit_status; }
ui::WindowServices& Window::services() { return impl_->services; }

std::pair<int, int> Window::page_origin() const {
  if (!impl_->view) return {0, 0};
  GtkWidget* v = GTK_WIDGET(impl_->view);
  GdkWindow* gw = gtk_widget_get_window(v);
  if (!gw) return {0, 0};
  int x = 0, y = 0;
  gdk_window_get_origin(gw, &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(v, &a);
  // The view may share its GDK window with its parents: its allocation is relative to that window.
  if (!gtk_widget_get_has_window(v)) {
    x += a.x;
    y += a.y;
  }
  return {x, y};
}

void Window::run() {
  while (!impl_->closed) g_main_context_iteration(nullptr, TRUE);
}

bool Window::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return impl_->ex.run_until(done, timeout);
}

namespace {
// A script's or a snapshot's outcome: whether it worked, and its answer or what went wrong.
struct Answer {
  bool ok = false;
  std::string text;
};
struct Pending : rt::OneShot<Answer> {
  void finish(bool ok, std::string text) { complete(Answer{ok, std::move(text)}); }
};
}  // namespace

rt::Task<Result<ui::Json>> Window::evaluate(std::string js, ScriptWorld world) {
  auto p = std::make_shared<Pending>();
  if (!impl_->view) co_return fail("the window is closed");
  compat::eval_script(impl_->view, "(() => {\n" + js + "\n})()", world == ScriptWorld::app ? kAppWorld : nullptr,
                      [p](bool ok, std::string text) { p->finish(ok, std::move(text)); });
  co_await p->wait();
  if (!p->value().ok) co_return fail(p->value().text);
  ui::Json v = ui::Json::parse(p->value().text, nullptr, false);
  co_return v;
}

rt::Task<Done> Window::snapshot(std::filesystem::path png) {
  auto p = std::make_shared<Pending>();
  if (!impl_->view) co_return fail("the window is closed");
  struct Ctx {
    std::shared_ptr<Pending> p;
    std::string path;
  };
  webkit_web_view_get_snapshot(
      impl_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* src, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Ctx> c(static_cast<Ctx*>(data));
        GErrorOut err;
        cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, err.out());
        if (!s) {
          c->p->finish(false, err ? err.get()->message : "no snapshot");
          return;
        }
        auto st = cairo_surface_write_to_png(s, c->path.c_str());
        cairo_surface_destroy(s);
        c->p->finish(st == CAIRO_STATUS_SUCCESS, cairo_status_to_string(st));
      },
      new Ctx{p, png.string()});
  co_await p->wait();
  if (!p->value().ok) co_return fail("could not write " + png.string() + ": " + p->value().text);
  co_return Done();
}

rt::Task<std::optional<std::filesystem::path>> Window::pick_folder(std::string title) {
  return pick_folder_for(impl_->window ? GTK_WINDOW(impl_->window) : nullptr, std::move(title));
}

int launch(Config cfg, ui::Element root) {
  gtk_init(nullptr, nullptr);
  auto w = Window::open(std::move(cfg));
  w->mount(std::move(root));
  w->run();
  return w->exit_status();
}

// ---- services ----

namespace {
using DialogState = rt::OneShot<std::optional<std::filesystem::path>>;

rt::Task<std::optional<std::filesystem::path>> file_dialog(GtkWindow* parent, GtkFileChooserAction action,
                                                           std::string title, std::string suggested,
                                                           std::vector<ui::FileFilter> filters) {
  auto st = std::make_shared<DialogState>();
  bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* dlg = gtk_file_chooser_native_new(title.c_str(), parent, action, save ? "_Save" : "_Open",
                                                          "_Cancel");
  GtkFileChooser* fc = GTK_FILE_CHOOSER(dlg);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (!suggested.empty()) gtk_file_chooser_set_current_name(fc, suggested.c_str());
  }
  for (const auto& f : filters) {
    GtkFileFilter* ff = gtk_file_filter_new();
    gtk_file_filter_set_name(ff, f.name.c_str());
    for (const auto& pat : f.patterns) gtk_file_filter_add_pattern(ff, pat.c_str());
    gtk_file_chooser_add_filter(fc, ff);
  }
  g_signal_connect(
      dlg, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
        std::unique_ptr<std::shared_ptr<DialogState>> holder(static_cast<std::shared_ptr<DialogState>*>(data));
        auto& s = **holder;
        GObjectPtr<GtkNativeDialog> dialog(d);  // the reference made with it
        std::optional<std::filesystem::path> result;
        if (response == GTK_RESPONSE_ACCEPT) {
          if (GCharsPtr f{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))}) result = std::filesystem::path(f.get());
        }
        s.complete(std::move(result));
        dialog.reset();
      }),
      new std::shared_ptr<DialogState>(st));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dlg));
  co_await st->wait();
  co_return st->value();
}
}  // namespace

rt::Task<std::optional<std::filesystem::path>> Services::pick_folder(std::string title) {
  return pick_folder_for(w_.window ? GTK_WINDOW(w_.window) : nullptr, std::move(title));
}

rt::Task<std::optional<std::filesystem::path>> Services::open_file(std::string title,
                                                                   std::vector<ui::FileFilter> filters) {
  return file_dialog(w_.window ? GTK_WINDOW(w_.window) : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, std::move(title), {},
                     std::move(filters));
}

rt::Task<std::optional<std::filesystem::path>> Services::save_file(std::string title, std::string suggested_name,
                                                                   std::vector<ui::FileFilter> filters) {
  return file_dialog(w_.window ? GTK_WINDOW(w_.window) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, std::move(title),
                     std::move(suggested_name), std::move(filters));
}

void Services::close_window() {
  if (w_.window) gtk_window_close(GTK_WINDOW(w_.window));
}

void Services::quit(int status) {
  w_.exit_status = status;
  // Not at once: the handler that asked is still running on the page's behalf.
  w_.ex.post([&w = w_] {
    if (w.window) gtk_widget_destroy(w.window);
  });
}

rt::Task<void> Services::shown() { co_await w_.drawn.wait(); }  // a closed window counts as drawn

bool Services::drawn() const { return w_.drawn.is_open(); }

Done Services::write_clipboard(std::string text) {
  GtkClipboard* cb = w_.window ? gtk_widget_get_clipboard(w_.window, GDK_SELECTION_CLIPBOARD)
                               : gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!cb) return fail("there is no clipboard");
  static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>("UTF8_STRING"), 0, 0},
                                            {const_cast<gchar*>("text/plain;charset=utf-8"), 0, 0},
                                            {const_cast<gchar*>("TEXT"), 0, 0},
                                            {const_cast<gchar*>("STRING"), 0, 0}};
  auto* owned = new std::string(std::move(text));
  gboolean ok = gtk_clipboard_set_with_data(
      cb, kTargets, G_N_ELEMENTS(kTargets),
      +[](GtkClipboard*, GtkSelectionData* sel, guint, gpointer data) {
        auto* s = static_cast<std::string*>(data);
        gtk_selection_data_set_text(sel, s->data(), static_cast<gint>(s->size()));
      },
      +[](GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }, owned);
  if (!ok) {
    delete owned;
    return fail("the clipboard could not be taken");
  }
  gtk_clipboard_set_can_store(cb, nullptr, 0);
  return {};
}

}  // namespace platform::window
