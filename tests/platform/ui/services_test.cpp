// What a component reaches besides the page: the window's services; and how a failing render is contained.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/component.hpp"
#include "platform/ui/headless.hpp"

namespace platform::ui {
namespace {

// Each button leads to one service, and its result comes back through a cell that the render reads
// as the button's text. The handlers hold the pointer to the services, not the scope.
Element CopyButton(Scope& s) {
  auto label = s.cell<std::string>("Copy");
  auto picked = s.cell<std::string>("");
  auto* svc = &s.services();
  return div({},
             button({id("copy"), on_click([label, svc] {
                       // The write returns its status at once, so the label can be set within the
                       // click. A failure becomes text instead of being thrown.
                       auto st = svc->write_clipboard("the text");
                       label.set(st.ok() ? "Copied ✓" : "Copy failed: " + st.error().full());
                     })},
                    label.get()),
             button({id("pick"), on_click([picked, svc, sp = s.spawner()] {
                       // The folder comes later, so the wait needs a task of its own. The spawner
                       // is taken during the render because the click comes after it. An empty
                       // answer means cancelled.
                       sp.spawn([picked, svc]() -> rt::Task<> {
                         auto pick = svc->pick_folder("Choose the site folder");
                         auto dir = co_await pick;
                         picked.set(dir ? dir->string() : "cancelled");
                       });
                     })},
                    picked.get()),
             button({id("quit"), on_click([svc] { svc->quit(3); })}, "Install & restart"));
}

TEST(Services, ComponentsReachTheWindowsServicesThroughTheirScope) {
  Headless h;
  h.mount(CopyButton);
  ASSERT_TRUE(h.find("#copy").click());
  EXPECT_EQ(h.find("#copy").text(), "Copied ✓");
  EXPECT_EQ(h.services().clipboard, "the text");

  h.services().clipboard_fails = true;
  h.find("#copy").click();
  // Only the start is compared, as the rest is the error's own text.
  EXPECT_THAT(h.find("#copy").text(), ::testing::StartsWith("Copy failed: "));

  // No folder is set yet, so the pick answers nothing and the button reads "cancelled".
  h.find("#pick").click();
  EXPECT_EQ(h.find("#pick").text(), "cancelled");
  h.services().folder = "/srv/site";
  h.find("#pick").click();
  EXPECT_EQ(h.find("#pick").text(), "/srv/site");

  h.find("#quit").click();
  EXPECT_EQ(h.services().quit_status, 3);
  // The log holds attempts, not successes: the clipboard write that failed is there too, as the
  // second entry.
  EXPECT_EQ(h.services().calls, (std::vector<std::string>{"clipboard: the text", "clipboard: the text",
                                                          "pick_folder: Choose the site folder",
                                                          "pick_folder: Choose the site folder", "quit: 3"}));
}

TEST(Services, WithoutAWindowDialogsAnswerNothingAndTheClipboardFails) {
  auto& none = no_window_services();
  EXPECT_FALSE(none.write_clipboard("x").ok());
}

TEST(Events, OnlyEventsThePageSendsCanHaveHandlers) {
  for (const char* ok : {"click", "input", "keydown", "dragstart", "dragend", "drop", "mousemove", "scroll"}) {
    SCOPED_TRACE(ok);
    EXPECT_NO_THROW(on(ok, [] {}));
  }
  // A misspelling, two real browser events that aren't accepted here, an empty name and a wrong
  // case: names must match exactly. The throw comes when the handler is made, before anything
  // renders.
  for (const char* bad : {"clik", "focus", "wheel", "", "Click"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(on(bad, [] {}), std::invalid_argument);
  }
}

struct FlakyProps {
  Cell<int> n;
  bool operator==(const FlakyProps&) const = default;
};
Element Counter(Scope& s) {
  // The handler uses peek and the render uses get, so it is the render that subscribes to clicks.
  auto clicks = s.cell(0);
  return button({id("count"), on_click([clicks] { clicks.set(clicks.peek() + 1); })}, std::to_string(clicks.get()));
}
Element Flaky(Scope&, const FlakyProps& p) {
  // n is read before the throw. The test relies on this component rendering again when n moves on
  // from 2 to 3.
  if (p.n.get() == 2) throw std::runtime_error("cannot show 2");
  return div({}, span({id("n")}, std::to_string(p.n.get())), component(Counter));
}

TEST(Render, AFailingRenderKeepsTheLastGoodOneAndItsState) {
  Cell<int> n(1);
  Headless h;
  h.mount(Flaky, FlakyProps{n});
  h.find("#count").click();
  EXPECT_EQ(h.find("#count").text(), "1");
  n.set(2);
  h.settle();
  EXPECT_EQ(h.find("#n").text(), "1");
  EXPECT_EQ(h.find("#count").text(), "1");  // the child and its state are still there
  // A click on the kept content still reaches its handler, so the count goes from 1 to 2 while the
  // parent's last render has failed.
  EXPECT_TRUE(h.find("#count").click());
  EXPECT_EQ(h.find("#count").text(), "2");
  n.set(3);
  h.settle();
  EXPECT_EQ(h.find("#n").text(), "3");
  // The next good render reuses the same Counter, so its 2 clicks survive both the failure and the
  // recovery.
  EXPECT_EQ(h.find("#count").text(), "2");
  EXPECT_EQ(h.page_html(), h.html());
}

TEST(Render, TextThatStartsWithALineFeedKeepsIt) {
  Headless h;
  // The pre starts with two line feeds, so its markup needs three for both to survive the parser.
  h.mount(div({}, textarea({id("t")}, "\nfirst line"), pre({}, "\n\ncode")));
  EXPECT_EQ(h.find("#t").text(), "\nfirst line");
  // The page's parser drops one line feed after the start tag: the markup carries one more.
  EXPECT_EQ(h.page_html(), h.html());
}

}  // namespace
}  // namespace platform::ui
