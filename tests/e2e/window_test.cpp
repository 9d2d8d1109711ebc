// The real window under Xvfb: the page renders, clicks and keys come back through the bridge.
#include "platform/window/window.hpp"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "platform/rt/spawn.hpp"
#include "platform/ui/ui.hpp"

namespace platform::window {
namespace {

using namespace std::chrono_literals;

// Copies of a cell share one value: the test keeps its own `clicks` and `typed` and sees in them
// what the handlers below set.
struct CountProps {
  ui::Cell<int> clicks;
  ui::Cell<std::string> typed;
  bool operator==(const CountProps&) const = default;
};
// The label is built from `clicks` at render time, so a click has to bring a new render before the
// text changes. The last span passes markup as a plain string child, which has to arrive as text
// and not as an element.
ui::Element Count(ui::Scope&, const CountProps& p) {
  return ui::div({ui::id("box")},
                 ui::button({ui::id("more"), ui::on_click([c = p.clicks] { c.set(c.peek() + 1); })},
                            "clicked " + std::to_string(p.clicks.get())),
                 ui::input({ui::id("field"), ui::on_input([t = p.typed](const ui::Event& e) { t.set(e.value()); })}),
                 ui::a({ui::id("out"), ui::href("https://example.org/page"), ui::attr("target", "_blank")}, "out"),
                 ui::span({ui::id("hostile")}, "<img src=x onerror=\"document.title='owned'\">"));
}

class WindowTest : public ::testing::Test {
 protected:
  // gtk_init_check reports a missing display as false, where gtk_init would end the whole test
  // process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  // Spawns the task on the window's own executor and turns that window's loop until it is done,
  // for at most 20 seconds.
  template <class T>
  T await(std::unique_ptr<Window>& w, rt::Task<T> task) {
    auto h = rt::spawn(w->executor(), std::move(task));
    EXPECT_TRUE(w->run_until([&] { return h.done(); }, 20s));
    return h.take();
  }
  // `js` is a function body, so it needs a `return` to give a value. A failed script is recorded
  // as a test failure and yields an empty Json, so the caller can go on comparing.
  ui::Json eval(std::unique_ptr<Window>& w, std::string js, Window::ScriptWorld world = Window::ScriptWorld::app) {
    auto r = await(w, w->evaluate(std::move(js), world));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().full());
    return r.ok() ? *r : ui::Json();
  }
};

TEST_F(WindowTest, RendersHandlesEventsAndBlocksOutsideNavigation) {
  ui::Cell<int> clicks(0);
  ui::Cell<std::string> typed;
  std::vector<std::string> links;
  // The callback holds `links` by reference, so `links` is declared first and outlives the window.
  auto w = Window::open(
      Config{.title = "Test window", .on_external_link = [&](const std::string& u) { links.push_back(u); }});
  w->mount(Count, CountProps{clicks, typed});
  ASSERT_TRUE(w->run_until([&] { return w->ready(); }, 30s));
  // The condition itself calls eval, which runs the loop again inside this run_until; the same
  // nesting is used for the label below.
  ASSERT_TRUE(w->run_until([&] { return eval(w, "return !!document.getElementById('more')") == true; }, 10s));

  EXPECT_EQ(eval(w, "return document.getElementById('more').textContent"), "clicked 0");
  // The page's own stylesheet came from the app's scheme under its CSP; idiomorph runs in the app's world only.
  EXPECT_EQ(eval(w, "return getComputedStyle(document.body).marginTop"), "0px");
  EXPECT_EQ(eval(w, "return typeof Idiomorph"), "object");
  EXPECT_EQ(eval(w, "return typeof Idiomorph", Window::ScriptWorld::page), "undefined");
  // An inline script added by page content does not run under the CSP.
  EXPECT_EQ(eval(w,
                 "const s = document.createElement('script'); s.textContent = 'window.inlineRan = 1';"
                 "document.body.appendChild(s); return !!window.inlineRan",
                 Window::ScriptWorld::page),
            false);
  // The script's return only means the click was dispatched. The handler runs on the C++ side, so
  // the test waits first for the cell to go from 0 to 1, then for the label to follow.
  eval(w, "document.getElementById('more').click(); return 1");
  ASSERT_TRUE(w->run_until([&] { return clicks.peek() == 1; }, 10s));
  ASSERT_TRUE(
      w->run_until([&] { return eval(w, "return document.getElementById('more').textContent") == "clicked 1"; }, 10s));

  // Setting `value` from script fires no input event, so one is dispatched by hand.
  eval(w,
       "const f = document.getElementById('field'); f.value = 'typed text';"
       "f.dispatchEvent(new Event('input', {bubbles: true})); return 1");
  ASSERT_TRUE(w->run_until([&] { return typed.peek() == "typed text"; }, 10s));

  // Hostile text stayed text; the page's CSP and escaping kept the handler out.
  EXPECT_EQ(eval(w, "return document.querySelectorAll('#hostile img').length"), 0);
  EXPECT_NE(eval(w, "return document.title"), "owned");

  // The link asks for a new window with `_blank`; its address has to reach the callback while the
  // page stays where it was.
  eval(w, "document.getElementById('out').click(); return 1");
  ASSERT_TRUE(w->run_until([&] { return !links.empty(); }, 10s));
  EXPECT_EQ(links.front(), "https://example.org/page");
  EXPECT_EQ(eval(w, "return location.href"), "app://app/");
}

}  // namespace
}  // namespace platform::window
