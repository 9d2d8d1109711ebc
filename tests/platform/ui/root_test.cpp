/*
 * Drives component trees through Headless and checks what a cell write, a click, a clock step or a
 * script answer leads to. Components subscribe to the cells they read while rendering, and effects
 * to those they read while running; a write then takes hold at the next settle. Tasks spawned on a
 * scope end with their component. The render and tick counters are globals, so the tests that use
 * them reset them before mounting.
 */
#include "platform/ui/component.hpp"

#include <gtest/gtest.h>

#include "platform/rt/timer.hpp"
#include "platform/ui/headless.hpp"

namespace platform::ui {
namespace {

using namespace std::chrono_literals;

int a_renders = 0, b_renders = 0, parent_renders = 0;

struct ReaderProps {
  Cell<int> c;
  // Compared as an address: as long as both point to the same counter, a changed count doesn't
  // make the props differ.
  int* renders;
  bool operator==(const ReaderProps&) const = default;
};
Element Reader(Scope&, const ReaderProps& p) {
  ++*p.renders;
  return span({}, std::to_string(p.c.get()));
}

struct PairProps {
  Cell<int> a, b;
  bool operator==(const PairProps&) const = default;
};
// Passes both cells on without reading either, so a write to them leaves parent_renders at 1.
Element Pair(Scope&, const PairProps& p) {
  ++parent_renders;
  return div({}, component(Reader, ReaderProps{p.a, &a_renders}), component(Reader, ReaderProps{p.b, &b_renders}));
}

TEST(Root, CellWriteRendersOnlyItsReaders) {
  a_renders = b_renders = parent_renders = 0;
  Cell<int> a(1), b(2);
  Headless h;
  h.mount(Pair, PairProps{a, b});
  EXPECT_EQ(h.html(), "<div><span>1</span><span>2</span></div>");
  ASSERT_EQ((std::tuple{parent_renders, a_renders, b_renders}), (std::tuple{1, 1, 1}));

  a.set(5);
  a.set(6);  // coalesced into one pass
  h.settle();
  EXPECT_EQ(h.html(), "<div><span>6</span><span>2</span></div>");
  // Two writes to a give one more render of its reader, from 1 to 2, and none of the parent or the
  // reader of b.
  EXPECT_EQ((std::tuple{parent_renders, a_renders, b_renders}), (std::tuple{1, 2, 1}));
  ASSERT_FALSE(h.patches().empty());
  EXPECT_EQ(h.patches().back().second.size(), 1u);  // one patch: the reader of a alone

  b.set(2);  // equal value: nothing
  h.settle();
  EXPECT_EQ(b_renders, 1);
}

struct Row {
  std::string key, label;
  bool operator==(const Row&) const = default;
};

struct ListProps {
  Cell<std::vector<Row>> rows;
  Cell<std::vector<std::string>> removed;
  bool operator==(const ListProps&) const = default;
};
Element List(Scope&, const ListProps& p) {
  return ul({}, each(
                    p.rows.get(), [](const Row& r) { return r.key; },
                    [&](const Row& r) {
                      // The handler copies the key and the cell because it runs later, when the
                      // row that r refers to may have been replaced.
                      return li({}, button({cls("del"), on_click([removed = p.removed, k = r.key] {
                                              removed.update([&](auto& v) { v.push_back(k); });
                                            })},
                                           r.label));
                    }));
}

TEST(Root, StaleEventFromAReRenderedListIsIgnored) {
  Cell<std::vector<Row>> rows(std::vector<Row>{{"a", "A"}, {"b", "B"}, {"c", "C"}});
  Cell<std::vector<std::string>> removed;
  Headless h;
  h.mount(List, ListProps{rows, removed});
  // Both handles are taken before the list changes, so they stand for clicks the page sent from
  // its older content.
  auto b_button = h.find_text("button.del", "B");
  auto c_button = h.find_text("button.del", "C");
  ASSERT_TRUE(b_button && c_button);

  // B goes and a new row takes its place before the click on B arrives.
  rows.set({{"a", "A"}, {"x", "X"}, {"c", "C"}});
  h.settle();
  EXPECT_FALSE(b_button.click());
  EXPECT_TRUE(removed.peek().empty());
  // The ignored click is counted, which tells it apart from one whose handler ran and did nothing.
  EXPECT_EQ(h.root().dropped(), 1u);

  // C is still the same keyed row: its click still means C.
  EXPECT_TRUE(c_button.click());
  EXPECT_EQ(removed.peek(), std::vector<std::string>{"c"});
}

int ticks = 0;
Element Ticker(Scope& s) {
  // The loop has no exit of its own; only the removal of the component ends it.
  s.spawn([]() -> rt::Task<> {
    auto every = rt::every(1s);
    for (;;) {
      co_await every.next();
      ++ticks;
    }
  });
  return span({}, "ticking");
}

struct MaybeProps {
  Cell<bool> shown;
  bool operator==(const MaybeProps&) const = default;
};
Element Maybe(Scope&, const MaybeProps& p) {
  // An empty element takes Ticker out of the tree, and its task goes with it.
  if (!p.shown.get()) return Element();
  return component(Ticker);
}

TEST(Root, TimerEndsWithItsComponent) {
  ticks = 0;
  Cell<bool> shown(true);
  Headless h;
  h.mount(Maybe, MaybeProps{shown});
  // The timer fires after 1s, 2s and 3s, giving 3 ticks. The 10s after the removal add none.
  h.advance(3s);
  EXPECT_EQ(ticks, 3);
  shown.set(false);
  h.settle();
  h.advance(10s);
  EXPECT_EQ(ticks, 3);
}

struct EffectProps {
  Cell<bool> light;
  Cell<int> other;
  std::vector<std::string>* log;
  bool operator==(const EffectProps&) const = default;
};
// The bare read of other makes the component render again on its change without altering the
// markup, so the test can tell a render from a rerun of the effect.
Element WithEffect(Scope& s, const EffectProps& p) {
  (void)p.other.get();
  s.effect([light = p.light, log = p.log] {
    bool on = light.get();
    log->push_back(on ? "light" : "dark");
    // The returned function undoes this run: it is called before the next run and on unmount. It
    // holds the value of on from its own run, so going from dark to light logs "undo dark", not
    // "undo light".
    return [log, on] { log->push_back(on ? "undo light" : "undo dark"); };
  });
  return span({}, "x");
}

TEST(Root, EffectRunsAfterRenderAndAgainOnlyWhenItsCellsChange) {
  // Declared before h because the effect keeps a pointer to it and may still log while the
  // component goes away.
  std::vector<std::string> log;
  Cell<bool> light(false);
  Cell<int> other(0);
  Headless h;
  h.mount(WithEffect, EffectProps{light, other, &log});
  EXPECT_EQ(log, (std::vector<std::string>{"dark"}));
  other.set(1);  // renders again, the effect read nothing of it
  h.settle();
  EXPECT_EQ(log.size(), 1u);
  light.set(true);
  h.settle();
  EXPECT_EQ(log, (std::vector<std::string>{"dark", "undo dark", "light"}));
  h.unmount();
  EXPECT_EQ(log.back(), "undo light");
}

struct ChannelProps {
  Cell<std::vector<int>> got;
  bool operator==(const ChannelProps&) const = default;
};
Element Listener(Scope& s, const ChannelProps& p) {
  s.spawn([page = s.page(), got = p.got]() -> rt::Task<> {
    auto ch = page.channel("listen(args.name, send)", {{"name", "x"}});
    for (;;) {
      auto v = co_await ch.next();
      // The order matters: each check makes the next one valid to evaluate. A failure, the end of
      // the channel or a value that is no number ends the task.
      if (!v.ok() || !v->has_value() || !(*v)->is_number()) co_return;
      got.update([&](auto& g) { g.push_back((*v)->get<int>()); });
    }
  });
  auto answer = s.cell<std::string>("");
  s.spawn([page = s.page(), answer]() -> rt::Task<> {
    auto r = co_await page.eval("return 6 * 7");
    // dump gives JSON text, so the number 42 shows as 42, while a string would show with its
    // quotes.
    answer.set(r.ok() ? r->dump() : "error: " + r.error().full());
  });
  return span({}, answer.get());
}

TEST(Root, ScriptsAnswerAndChannelsDeliverInOrderUntilDropped) {
  Cell<std::vector<int>> got;
  Headless h;
  h.mount(Listener, ChannelProps{got});
  // A copy, so its id is still usable after the unmount below.
  const auto ch = h.script_matching("listen");
  EXPECT_EQ(ch.args, (Json{{"name", "x"}}));  // arguments travel as JSON, not in the script text
  h.send(ch.id, 1);
  h.send(ch.id, 2);
  EXPECT_EQ(got.peek(), (std::vector<int>{1, 2}));

  // The answer resumes the waiting task, which writes the cell; the new markup is there without a
  // settle in the test.
  h.answer(h.script_matching("6 * 7").id, 42);
  EXPECT_EQ(h.html(), "<span>42</span>");

  uint64_t id = ch.id;
  h.unmount();
  for (const auto& s : h.scripts()) {
    if (s.id == id) {
      EXPECT_FALSE(s.open);  // dropping the task closed its channel in the page
    }
  }
}

}  // namespace
}  // namespace platform::ui
