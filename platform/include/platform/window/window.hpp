// The desktop window: a GTK 3 window whose whole content is a WebKitGTK web view showing the root component.
//
//   platform::window::Config cfg{.title = "App 1.0", .icon_png = bytes};
//   return platform::window::launch(cfg, RootComponent);   // returns when the window is closed
//
// The page and its assets come from the app:// scheme under a Content-Security-Policy that allows only the app's
// own scripts; the bridge script, injected at document start in the main frame of app:// pages only, carries
// events and script answers. Navigation away from app:// is blocked; outside links go to `on_external_link`.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "platform/rt/glib_executor.hpp"
#include "platform/rt/task.hpp"
#include "platform/ui/component.hpp"

namespace platform::window {

struct Config {
  std::string title;
  int width = 1280;  // inner size, logical pixels
  int height = 800;
  int min_width = 900;
  int min_height = 600;
  std::string icon_png;  // PNG bytes; none when empty or undecodable
  // Called with the address of a link the page tried to open outside the app (http, https, mailto).
  std::function<void(const std::string&)> on_external_link;
  // Extra files served from app://app/<path> (path without the leading "/"); nothing for a 404.
  std::function<std::optional<std::pair<std::string, std::string>>(const std::string& path)> asset;  // (mime, bytes)
  // Called when the page has gone (reloaded, or its process ended), before the tree is rendered again for the new
  // one: what was handed to the old page can be forgotten.
  std::function<void()> on_page_gone;
};

class Window {
 public:
  // Opens the window (GTK must be initialised). The page starts loading at once.
  static std::unique_ptr<Window> open(Config cfg);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Mounts the root component; it renders as soon as the page is ready.
  void mount(ui::Element root);
  template <class P>
  void mount(ui::Element (*fn)(ui::Scope&, const P&), P props) {
    mount(ui::component(fn, std::move(props)));
  }
  void mount(ui::Element (*fn)(ui::Scope&)) { mount(ui::component(fn)); }

  rt::MainContextExecutor& executor();
  ui::Root& root();
  // True once the page's bridge has reported in.
  bool ready() const;
  bool closed() const;
  void close();
  // Closes the window and makes `exit_status()` (and launch's result) `status`.
  void quit(int status);
  int exit_status() const;

  // What components reach through Scope::services(): this window's dialogs, close and quit, and clipboard.
  ui::WindowServices& services();
  // Where the page's top-left corner is on the screen, in pixels (tests move the real pointer there).
  std::pair<int, int> page_origin() const;

  // Runs the GTK main loop until the window is closed.
  void run();
  // Iterates the main context until `done()` or the timeout (tests).
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  // Runs `js` as the body of a function in the page and returns its value as JSON (tests drive the page so):
  // in the world of the app's own script, or in the page's world, where the page's content would run.
  enum class ScriptWorld { app, page };
  rt::Task<Result<ui::Json>> evaluate(std::string js, ScriptWorld world = ScriptWorld::app);
  // Writes a PNG snapshot of the page's visible area.
  rt::Task<Done> snapshot(std::filesystem::path png);

  // The native folder picker (the desktop portal's file chooser, or GTK's own when there is no portal).
  // Nothing when the user cancels.
  rt::Task<std::optional<std::filesystem::path>> pick_folder(std::string title);

  struct Impl;

 private:
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// gtk_init, open, mount, run. Returns the process exit status (0 once the window has been closed).
int launch(Config cfg, ui::Element root);
template <class P>
int launch(Config cfg, ui::Element (*fn)(ui::Scope&, const P&), P props) {
  return launch(std::move(cfg), ui::component(fn, std::move(props)));
}
inline int launch(Config cfg, ui::Element (*fn)(ui::Scope&)) { return launch(std::move(cfg), ui::component(fn)); }

// The exact Content-Security-Policy of the app's pages.
extern const char* const kContentSecurityPolicy;

}  // namespace platform::window
