// The headless backend: mounts components without a web view, for tests.
//
//   ui::Headless h;
//   h.mount(Counter, CounterProps{.count = c});
//   h.find("button.more").click();
//   h.settle();                                   // runs pending jobs and renders what is dirty
//   EXPECT_THAT(h.html(), HasSubstr("2"));
//   auto& ev = h.eval_matching("matchMedia");     // scripts the components ran in the "page"
//   h.send(ev.id, true);                          // ... answered by the test
//   h.advance(std::chrono::seconds(30));          // the fake clock
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/gate.hpp"
#include "platform/rt/loop.hpp"
#include "platform/rt/one_shot.hpp"
#include "platform/ui/component.hpp"

namespace platform::ui {

class Headless;
namespace detail {
struct Collect;
}

// An element found in the mounted tree. It remembers the handler slots and the render generation it was found
// in, as the page would: firing it after the tree has re-rendered goes through the same stale-event check.
class Found {
 public:
  bool exists() const { return headless_ != nullptr; }
  explicit operator bool() const { return exists(); }
  const std::string& tag() const { return tag_; }
  // The attribute's value, or nothing.
  std::optional<std::string> attr(std::string_view name) const;
  bool has_class(std::string_view c) const;
  // The element's text content (unescaped).
  const std::string& text() const { return text_; }
  // Its markup, without the framework's own marks.
  const std::string& html() const { return html_; }

  // Fire an event as the page would; `extra` adds members such as {"v": value} or {"key": "Escape"}.
  // Returns false when nobody handled it (no handler, or dropped as stale).
  bool fire(std::string_view event, Json extra = Json::object()) const;
  bool click() const { return fire("click"); }
  bool input(std::string value) const { return fire("input", {{"v", std::move(value)}}); }
  bool change(std::string value) const { return fire("change", {{"v", std::move(value)}}); }
  bool keydown(std::string key) const { return fire("keydown", {{"key", std::move(key)}}); }
  bool drop(std::vector<std::string> paths) const { return fire("drop", {{"files", std::move(paths)}}); }

 private:
  friend class Headless;
  friend struct detail::Collect;
  Headless* headless_ = nullptr;
  std::string tag_, text_, html_;
  std::vector<std::pair<std::string, std::string>> attrs_;
  std::vector<std::pair<std::string, uint64_t>> slots_;  // event -> slot
  uint64_t generation_ = 0;
};

// The window's services as a test sees them: dialogs answer what the test put in, every call is recorded.
class FakeServices final : public WindowServices {
 public:
  // What the next dialogs answer (nothing: the user cancelled).
  std::optional<std::filesystem::path> folder, open, save;
  // The clipboard write fails when set.
  bool clipboard_fails = false;

  // What was asked: "pick_folder: <title>", "open_file: <title>", "save_file: <title> (<suggested name>)",
  // "close_window", "quit: <status>", "clipboard: <text>".
  std::vector<std::string> calls;
  std::string clipboard;
  bool closed = false;
  std::optional<int> quit_status;

  rt::Task<std::optional<std::filesystem::path>> pick_folder(std::string title) override;
  rt::Task<std::optional<std::filesystem::path>> open_file(std::string title, std::vector<FileFilter> filters) override;
  rt::Task<std::optional<std::filesystem::path>> save_file(std::string title, std::string suggested_name,
                                                           std::vector<FileFilter> filters) override;
  void close_window() override;
  void quit(int status) override;
  Done write_clipboard(std::string text) override;

  // shown() answers at once unless the first frame is held; draw() then lets its waiters go.
  bool frame_held = false;
  void draw();
  rt::Task<void> shown() override;
  bool drawn() const override { return !frame_held; }

 private:
  rt::Gate frame_;
};

class Headless final : public Backend {
 public:
  struct Script {
    uint64_t id;
    std::string js;
    Json args;
    bool open = true;  // the program still listens to it
  };

  Headless();
  ~Headless() override;

  template <class P>
  void mount(Element (*fn)(Scope&, const P&), P props) {
    root_.mount(fn, std::move(props));
    settle();
  }
  void mount(Element (*fn)(Scope&)) {
    root_.mount(fn);
    settle();
  }
  void mount(Element tree) {
    root_.mount(std::move(tree));
    settle();
  }
  void unmount() {
    root_.unmount();
    settle();
  }

  // Runs queued jobs and renders until nothing is left to do.
  void settle();
  // Moves the fake clock (timers fire in order) and settles.
  void advance(std::chrono::nanoseconds by);
  // Settles, waiting in real time for pool work to come back, until `done()` or `timeout`.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The whole tree's markup, without the framework's wrappers and handler marks.
  std::string html() const;
  // The page as the patches built it, applied the way the window's page applies them (placeholders keep what the
  // page shows), without the framework's marks. Equals html() when every patch was right.
  std::string page_html() const;
  // The first element matching a simple selector: "tag", "#id", ".class", "[attr]", "[attr=value]" or a
  // compound of these ("button.kestrum-btn[title=Settings]"); descendants with a blank ("header .kestrum-right").
  Found find(std::string_view selector) const;
  std::vector<Found> find_all(std::string_view selector) const;
  // The first element matching `selector` whose text content is exactly `text`.
  Found find_text(std::string_view selector, std::string_view text) const;

  // Scripts run in the "page", in order.
  const std::vector<Script>& scripts() const { return scripts_; }
  // The last script whose text contains `needle`; throws when there is none.
  const Script& script_matching(std::string_view needle) const;
  // The page's side of a script: an answer (ends it), a channel value, a failure, the end of a channel.
  void answer(uint64_t id, Json value);
  void send(uint64_t id, Json value);
  void fail(uint64_t id, std::string message);
  void end(uint64_t id) { answer(id, Json()); }

  // Every patch batch the root sent: (generation, instance ids).
  const std::vector<std::pair<uint64_t, std::vector<uint64_t>>>& patches() const { return patches_; }
  Root& root() { return root_; }
  // The services components reach through Scope::services().
  FakeServices& services() { return services_; }
  rt::ManualExecutor& executor() { return ex_; }

  // Backend
  void apply(uint64_t generation, const std::vector<Patch>& patches) override;
  void eval(uint64_t id, const std::string& js, const Json& args) override;
  void close(uint64_t id) override;

 private:
  friend class Found;
  rt::ManualExecutor ex_;
  FakeServices services_;
  Root root_;
  std::map<uint64_t, std::string> page_;  // instance -> its markup as the page holds it, children as placeholders
  void absorb(uint64_t instance, const std::string& html);
  std::string page_of(uint64_t instance) const;
  std::vector<Script> scripts_;
  std::vector<std::pair<uint64_t, std::vector<uint64_t>>> patches_;
};

}  // namespace platform::ui
