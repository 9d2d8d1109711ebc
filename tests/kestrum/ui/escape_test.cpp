/*
 * Checks that two open dialogs each listen for Escape under a window name of their own, and that a
 * listener goes away with its dialog. Two shows one or two Dialogs depending on a cell, and each
 * Dialog counts its presses through use_escape. The test sends a press to both listeners, clears
 * the cell, and sends to both again.
 */
#include "kestrum/ui/escape.hpp"

#include <gtest/gtest.h>

#include "platform/ui/headless.hpp"

namespace kestrum::ui::escape {
namespace {

namespace ui = platform::ui;

struct DialogProps {
  int* presses;
  bool operator==(const DialogProps&) const = default;
};
ui::Element Dialog(ui::Scope& s, const DialogProps& p) {
  // Copies the pointer out of `p`, because the callback runs after this render has returned.
  use_escape(s, [n = p.presses] { ++*n; });
  return ui::div({}, "dialog");
}

struct TwoProps {
  ui::Cell<bool> second;
  int* a;
  int* b;
  bool operator==(const TwoProps&) const = default;
};
ui::Element Two(ui::Scope&, const TwoProps& p) {
  return ui::div({}, ui::component(Dialog, DialogProps{p.a}),
                 p.second.get() ? ui::component(Dialog, DialogProps{p.b}) : ui::Element());
}

TEST(UseEscape, EachUseOwnsItsListenerAndRemovesItWhenItGoes) {
  int a = 0, b = 0;
  ui::Cell<bool> second(true);
  ui::Headless h;
  h.mount(Two, TwoProps{second, &a, &b});
  // Holds copies, so the ids and names can still be used after the second dialog has gone and the
  // page's scripts have changed.
  std::vector<ui::Headless::Script> listens;
  for (const auto& s : h.scripts())
    if (s.js.find("addEventListener('keydown'") != std::string::npos) listens.push_back(s);
  ASSERT_EQ(listens.size(), 2u);
  std::string n1 = listens[0].args["name"], n2 = listens[1].args["name"];
  EXPECT_NE(n1, n2);
  EXPECT_EQ(n1.rfind("_kestrumEscape", 0), 0u);

  // One press reaches both live listeners.
  h.send(listens[0].id, true);
  h.send(listens[1].id, true);
  EXPECT_EQ((std::pair{a, b}), (std::pair{1, 1}));

  second.set(false);
  h.settle();
  const auto& removal = h.script_matching("delete window[name]");
  EXPECT_EQ(removal.args["name"], n2);
  h.send(listens[0].id, true);
  h.send(listens[1].id, true);  // gone with its dialog
  EXPECT_EQ((std::pair{a, b}), (std::pair{2, 1}));
}

}  // namespace
}  // namespace kestrum::ui::escape
