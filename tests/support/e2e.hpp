// Drives the real window as a person would, for end-to-end tests under Xvfb: real pointer and key events through
// XTest (focus moves as for a person), typing through the editor's insertText, drags with real pointer moves, file
// drops from a real drag source, the DOM as JSON and screenshots into the build folder.
//
//   auto w = platform::window::Window::open({.title = "Test"});
//   w->mount(Screen, props);
//   test_support::WindowDriver d(*w);
//   ASSERT_TRUE(d.wait_for("#save"));
//   d.click("#title");  d.type("Hello");  d.press("Return");
//   d.screenshot("screen-saved");              // <build>/screen-saved.png
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rt/spawn.hpp"
#include "platform/window/window.hpp"

namespace test_support {

class WindowDriver {
 public:
  using ms = std::chrono::milliseconds;

  // Waits (up to 30 s) for the page's bridge to report in.
  explicit WindowDriver(platform::window::Window& w);

  // Runs `task` on the window's executor, iterating the loop until it is done (or `timeout`: then it fails).
  template <class T>
  T await(platform::rt::Task<T> task, ms timeout = std::chrono::seconds(20)) {
    auto h = platform::rt::spawn(w_.executor(), std::move(task));
    if (!w_.run_until([&] { return h.done(); }, timeout)) throw std::runtime_error("timed out awaiting a task");
    return h.take();
  }
  // Runs `js` (a function body; `return` gives the value) in the page. A failure comes back as the string
  // "error: <message>".
  platform::ui::Json eval(std::string js);
  // The same in the page's own world, where the page's content would run (the app's script and its globals are
  // out of sight there; the DOM is the same).
  platform::ui::Json eval_in_page(std::string js);
  // Iterates the loop until `done()` or `timeout`.
  bool wait_until(const std::function<bool()>& done, ms timeout = std::chrono::seconds(10));
  // Lets the loop run for `d` (events on their way in and out settle).
  void pump(ms d = ms(100));
  // Waits until an element matches `selector` (CSS).
  bool wait_for(std::string_view selector, ms timeout = std::chrono::seconds(10));
  // The text of the first element matching `selector`, or nothing.
  std::optional<std::string> text(std::string_view selector);

  // The centre of the first element matching `selector` (scrolled into view first), in screen pixels.
  std::optional<std::pair<int, int>> centre(std::string_view selector);
  // The same for the element that `find_js` (a function body) returns, found and measured in one step, so a render
  // in between cannot lose it.
  std::optional<std::pair<int, int>> centre_where(const std::string& find_js);
  // A real left click at the element's centre: press and release through XTest. False when it is not there.
  bool click(std::string_view selector);
  // The same on the element that `find_js` (a function body) returns.
  bool click_where(const std::string& find_js);
  // The same on the first element matching `selector` whose text content, trimmed, is `text`.
  bool click_text(std::string_view selector, std::string_view text);
  // Chooses the option whose text is `option` in the native <select> matching `selector` as a person does: a real
  // click opens its list, arrow keys move to the option and Return takes it. False when either is not there.
  bool choose(std::string_view selector, std::string_view option);
  // Types `text` into the focused field as the keyboard's input method would (insertText: trusted input events).
  bool type(std::string_view text);
  // Presses keys through XTest, spelled as xdotool does: "Return", "ctrl+a", "shift+Tab", "Escape".
  void press(std::string_view keys);
  // Presses the left button on `from`, moves the pointer in `steps` real moves to `to` and releases there.
  bool drag(std::string_view from, std::string_view to, int steps = 12);
  // The same between the elements that the function bodies `from_js` and `to_js` return.
  bool drag_where(const std::string& from_js, const std::string& to_js, int steps = 12);
  // Drags `files` from a real drag source (a small window of the test's) and drops them on the element.
  bool drop_files(std::string_view selector, const std::vector<std::filesystem::path>& files);
  // The same with plain text and no files.
  bool drop_text(std::string_view selector, std::string text);

  // The element and its subtree as JSON: {"tag", "attrs": {...}, "value" (fields), "children": [...]}, texts as
  // {"text": "..."}; null when nothing matches.
  platform::ui::Json dom(std::string_view selector = "#ui-root");
  // Saves the page's visible area to <build folder>/<name>.png and returns the path; throws when it fails.
  std::filesystem::path screenshot(std::string_view name);
  // Both looks, as the theme sets them: <build>/screenshots/<name>-dark.png and -light.png.
  void screenshots(std::string_view name);

 private:
  bool click_at(std::optional<std::pair<int, int>> at);
  bool drop(std::string_view selector, const std::vector<std::string>& uris, const std::string& text);
  platform::window::Window& w_;
};

}  // namespace test_support
