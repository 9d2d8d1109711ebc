/*
 * Works the page in a real window the way a user would. Scripts run in the page find an element
 * and measure it, its centre is turned into a pointer position, and X input events do the
 * clicking, dragging and key presses. After each event the window's loop runs for a short while,
 * because the page can react only while it runs. Elements that aren't found give false, null or an
 * empty optional, while a page that doesn't start or a failed screenshot throws.
 */
#include "support/e2e.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <stdexcept>

#include "support/xinput.hpp"
#include "quillary/build_info.hpp"

namespace test_support {

using namespace std::chrono_literals;
using platform::ui::Json;

namespace {
// Quotes and escapes the text as a JSON string, which is also a script literal. A selector such as
// a[title="x"] can then be put into a script without ending its string early.
std::string js_string(std::string_view s) { return Json(std::string(s)).dump(); }
}  // namespace

// Runs the window's loop until the page is ready, for up to 30 seconds. A driver that was
// constructed therefore has a page to talk to.
WindowDriver::WindowDriver(platform::window::Window& w) : w_(w) {
  if (!w_.run_until([&] { return w_.ready(); }, 30s)) throw std::runtime_error("the page never reported in");
}

// The script is a function body and needs a return to give a value. A failure comes back as a
// string starting with "error: ", not as an exception, so callers check the type or value they
// get.
Json WindowDriver::eval(std::string js) {
  auto r = await(w_.evaluate(std::move(js)));
  return r.ok() ? *r : Json("error: " + r.error().full());
}

Json WindowDriver::eval_in_page(std::string js) {
  auto r = await(w_.evaluate(std::move(js), platform::window::Window::ScriptWorld::page));
  return r.ok() ? *r : Json("error: " + r.error().full());
}

bool WindowDriver::wait_until(const std::function<bool()>& done, ms timeout) { return w_.run_until(done, timeout); }

void WindowDriver::pump(ms d) {
  // The condition is never met, so this lasts the full time and handles events meanwhile. A plain
  // sleep would leave the window frozen.
  w_.run_until([] { return false; }, d);
}

bool WindowDriver::wait_for(std::string_view selector, ms timeout) {
  std::string js = "return !!document.querySelector(" + js_string(selector) + ")";
  // An error string isn't equal to true, so a script that fails counts as "not yet" and is tried
  // again until the timeout.
  return wait_until([&] { return eval(js) == true; }, timeout);
}

// An element without text gives an empty string; a missing element gives an empty optional.
std::optional<std::string> WindowDriver::text(std::string_view selector) {
  auto v = eval("const e = document.querySelector(" + js_string(selector) + "); return e ? e.textContent : null");
  if (!v.is_string() || v.get<std::string>().rfind("error: ", 0) == 0) return std::nullopt;
  return v.get<std::string>();
}

// The script passed in is a function body that returns an element or null. The element is scrolled
// into view before it is measured, or the centre could lie outside the window. Fractions are cut
// off: left 100 and width 41 give 120.5, which with a page origin of 10 becomes 130.
std::optional<std::pair<int, int>> WindowDriver::centre_where(const std::string& find_js) {
  auto v = eval("const e = (() => {" + find_js +
                "})(); if (!e) return null; e.scrollIntoView({block: 'center', inline: 'nearest'});"
                "const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]");
  if (!v.is_array()) return std::nullopt;
  auto [ox, oy] = w_.page_origin();
  return std::pair<int, int>{ox + static_cast<int>(v[0].get<double>()), oy + static_cast<int>(v[1].get<double>())};
}

std::optional<std::pair<int, int>> WindowDriver::centre(std::string_view selector) {
  return centre_where("return document.querySelector(" + js_string(selector) + ")");
}

// True means that the events were sent, not that the page did anything with them. The pauses let
// the page see the pointer arrive before the press, and the press before the release.
bool WindowDriver::click_at(std::optional<std::pair<int, int>> c) {
  if (!c || !xinput::available()) return false;
  xinput::move(c->first, c->second);
  pump(50ms);
  xinput::button(1, true);
  pump(30ms);
  xinput::button(1, false);
  pump(100ms);
  return true;
}

bool WindowDriver::click(std::string_view selector) { return click_at(centre(selector)); }

bool WindowDriver::click_where(const std::string& find_js) { return click_at(centre_where(find_js)); }

// Takes the first match in document order whose whole text is equal once trimmed, so "Save"
// doesn't match "Save as".
bool WindowDriver::click_text(std::string_view selector, std::string_view text) {
  return click_at(centre_where("for (const e of document.querySelectorAll(" + js_string(selector) +
                               ")) if (e.textContent.trim() === " + js_string(text) + ") return e; return null"));
}

// Picks the option with the keyboard, counting from the one selected now. Both positions are read
// before the list opens: going from 1 to 4 takes three Down keys, from 2 to 0 two Up keys. An
// unknown option returns false before anything is clicked.
bool WindowDriver::choose(std::string_view selector, std::string_view option) {
  auto at = eval("const s = document.querySelector(" + js_string(selector) +
                 "); if (!s) return null; const i = [...s.options].findIndex(o => o.textContent.trim() === " +
                 js_string(option) + "); return i < 0 ? null : [i, s.selectedIndex]");
  if (!at.is_array()) return false;
  if (!click(selector)) return false;
  pump(300ms);  // the list opens
  const int steps = at[0].get<int>() - at[1].get<int>();
  for (int i = 0; i < std::abs(steps); ++i) {
    xinput::keys(steps > 0 ? "Down" : "Up");
    pump(50ms);
  }
  xinput::keys("Return");
  pump(150ms);
  return true;
}

// Inserts at the caret of whatever has the focus, so a field must be focused first, for example by
// click. False means that the page refused the command or the script failed.
bool WindowDriver::type(std::string_view text) {
  auto v = eval("return document.execCommand('insertText', false, " + js_string(text) + ")");
  pump(50ms);
  return v == true;
}

void WindowDriver::press(std::string_view keys) {
  // A string_view need not end in a null character, so it is copied into a string that does.
  xinput::keys(std::string(keys).c_str());
  pump(100ms);
}

bool WindowDriver::drag(std::string_view from, std::string_view to, int steps) {
  return drag_where("return document.querySelector(" + js_string(from) + ")",
                    "return document.querySelector(" + js_string(to) + ")", steps);
}

bool WindowDriver::drag_where(const std::string& from_js, const std::string& to_js, int steps) {
  auto a = centre_where(from_js);
  auto b = centre_where(to_js);
  if (!a || !b || !xinput::available()) return false;
  xinput::move(a->first, a->second);
  pump(50ms);
  xinput::button(1, true);
  pump(50ms);
  // Multiplying before dividing keeps rounding from adding up, and the last step lands exactly on
  // the target: from 100 to 200 in 8 steps goes 112, 125, 137 and so on to 200.
  for (int i = 1; i <= steps; ++i) {
    xinput::move(a->first + (b->first - a->first) * i / steps, a->second + (b->second - a->second) * i / steps);
    pump(30ms);
  }
  xinput::button(1, false);
  pump(150ms);
  return true;
}

bool WindowDriver::drop_files(std::string_view selector, const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> uris;
  for (const auto& f : files) {
    // GLib makes URIs from absolute paths only, and the caller owns the returned string, hence the
    // free after the copy. One path that can't be converted ends the call before any drag starts.
    gchar* u = g_filename_to_uri(std::filesystem::absolute(f).c_str(), nullptr, nullptr);
    if (!u) return false;
    uris.emplace_back(u);
    g_free(u);
  }
  return drop(selector, uris, {});
}

bool WindowDriver::drop_text(std::string_view selector, std::string text) { return drop(selector, {}, text); }

namespace {
// What the drag hands over. The text is used only when there are no URIs.
struct DragSource {
  std::vector<std::string> uris;
  std::string text;
};
}  // namespace

// Drags from a separate GTK window, so the page receives the drop as one from outside and not as a
// drag of its own elements.
bool WindowDriver::drop(std::string_view selector, const std::vector<std::string>& uris, const std::string& text) {
  auto to = centre(selector);
  if (!to || !xinput::available()) return false;
  // The signal handler keeps a pointer to this local, so the window must be destroyed before the
  // function returns.
  DragSource data{uris, text};
  // A small window of our own, away from the app's, is where the drag starts.
  GtkWidget* win = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_default_size(GTK_WINDOW(win), 80, 40);
  // The size used when no monitor is found.
  GdkRectangle screen{0, 0, 1600, 1000};
  if (GdkMonitor* m = gdk_display_get_monitor(gdk_display_get_default(), 0)) gdk_monitor_get_geometry(m, &screen);
  // Near the bottom right corner. On a 1600 by 1000 screen the window is at 1500, 940, and the
  // drag starts at its middle, 1540, 960.
  int sx = screen.x + screen.width - 100, sy = screen.y + screen.height - 60;
  gtk_window_move(GTK_WINDOW(win), sx, sy);
  // A label has no window of its own to receive button presses, so the event box takes them.
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(win), box);
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag"));
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  if (!uris.empty()) gtk_target_list_add_uri_targets(targets, 0);
  else gtk_target_list_add_text_targets(targets, 0);
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
  gtk_drag_source_set_target_list(box, targets);
  // The widget holds its own reference to the list by now; this gives up ours.
  gtk_target_list_unref(targets);
  g_signal_connect(box, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* sel, guint, guint, gpointer p) {
                     auto* d = static_cast<DragSource*>(p);
                     if (!d->uris.empty()) {
                       std::vector<gchar*> list;
                       // GTK expects an array of pointers ended by a null. They point into the
                       // strings of the drag data, and GTK copies the text during the call.
                       for (auto& u : d->uris) list.push_back(u.data());
                       list.push_back(nullptr);
                       gtk_selection_data_set_uris(sel, list.data());
                     } else {
                       gtk_selection_data_set_text(sel, d->text.data(), static_cast<gint>(d->text.size()));
                     }
                   }),
                   &data);
  gtk_widget_show_all(win);
  // Until the window is on the screen, a press would go to whatever lies beneath it.
  wait_until([&] { return gtk_widget_get_mapped(win); }, 5s);
  pump(200ms);
  int from_x = sx + 40, from_y = sy + 20;
  xinput::move(from_x, from_y);
  pump(80ms);
  xinput::button(1, true);
  pump(80ms);
  const int steps = 20;
  // GTK begins a drag only once the pointer has moved some way with the button held, so the path
  // is made of many small moves.
  for (int i = 1; i <= steps; ++i) {
    xinput::move(from_x + (to->first - from_x) * i / steps, from_y + (to->second - from_y) * i / steps);
    pump(40ms);
  }
  // A few moves on the target itself, so it takes the drag.
  for (int i = 0; i < 4; ++i) {
    // Alternates between two neighbouring pixels, because a pointer that stays put sends no
    // motion.
    xinput::move(to->first + (i % 2), to->second);
    pump(60ms);
  }
  xinput::button(1, false);
  // The data is asked for through the event loop after the release, so the source window has to
  // live through this wait.
  pump(400ms);
  gtk_widget_destroy(win);
  pump(100ms);
  return true;
}

// Copies the element and its descendants into JSON, leaving out nodes such as comments. The value
// of a text field is read from the live property, because its attribute doesn't follow what was
// typed.
Json WindowDriver::dom(std::string_view selector) {
  return eval(
      "const ser = (n) => {"
      "  if (n.nodeType === 3) return {text: n.nodeValue};"
      "  if (n.nodeType !== 1) return null;"
      "  const o = {tag: n.tagName.toLowerCase(), attrs: {}, children: []};"
      "  for (const a of n.attributes) o.attrs[a.name] = a.value;"
      "  if (typeof n.value === 'string' && 'selectionStart' in n) o.value = n.value;"
      "  for (const c of n.childNodes) { const s = ser(c); if (s) o.children.push(s); }"
      "  return o;"
      "};"
      "const e = document.querySelector(" +
      js_string(selector) + "); return e ? ser(e) : null");
}

std::filesystem::path WindowDriver::screenshot(std::string_view name) {
  auto png = std::filesystem::path(quillary::build::kBuildDir) / (std::string(name) + ".png");
  // Removes the picture of an earlier run, so that a failed snapshot can't leave an old one to be
  // taken for new.
  std::filesystem::remove(png);
  auto st = await(w_.snapshot(png));
  if (!st.ok()) throw std::runtime_error(st.error().full());
  return png;
}

void WindowDriver::screenshots(std::string_view name) {
  // The names below contain this folder, and screenshot doesn't create it.
  std::filesystem::create_directories(std::filesystem::path(quillary::build::kBuildDir) / "screenshots");
  for (bool light : {false, true}) {
    // The second argument sets the class outright instead of flipping it, so the order is dark,
    // then light, whatever the page showed before. The page is left light.
    eval(std::string("document.body.classList.toggle('light', ") + (light ? "true" : "false") + "); return 1");
    pump(std::chrono::milliseconds(300));
    screenshot("screenshots/" + std::string(name) + (light ? "-light" : "-dark"));
  }
}

}  // namespace test_support
