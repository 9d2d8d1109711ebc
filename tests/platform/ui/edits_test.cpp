// A long field's inputs carry only what changed; the program applies each edit to the value it holds and asks
// for the whole value again when an edit does not fit it.
#include <gtest/gtest.h>

#include "platform/ui/component.hpp"
#include "platform/ui/headless.hpp"

namespace platform::ui {
namespace {

struct FieldProps {
  Cell<std::string> text;
  Cell<int> inputs;
  bool operator==(const FieldProps&) const = default;
};
Element Field(Scope&, const FieldProps& p) {
  return textarea({on_input([p](const Event& e) {
                    p.text.set(e.value());
                    p.inputs.set(p.inputs.peek() + 1);
                  })},
                  p.text.get());
}

Json edit(uint64_t base, size_t p, size_t r, std::string i, size_t length) {
  return {{"b", base}, {"p", p}, {"r", r}, {"i", std::move(i)}, {"l", length}};
}

size_t resyncs(const Headless& h) {
  size_t n = 0;
  for (const auto& s : h.scripts())
    if (s.js.find("__ui.resync(") != std::string::npos) ++n;
  return n;
}

// 5000 letters with a two-unit character (4 UTF-8 bytes, one surrogate pair in the page) and a
// one-unit, three-byte one inside.
const std::string kLong = std::string(2000, 'a') + "\xF0\x9F\x98\x80" + std::string(1000, 'b') + "\xE2\x82\xAC" +
                          std::string(1997, 'c');
constexpr size_t kUnits = 2000 + 2 + 1000 + 1 + 1997;

TEST(FieldEdits, ApplyToTheValueHeldOrAskForItWhole) {
  struct Case {
    const char* what;
    Json d;
    std::optional<std::string> value;  // what the handler sees; none: dropped, the whole value asked for
  };
  const Case cases[] = {
      {"typed at the end", edit(1, kUnits, 0, "xy", kUnits + 2), kLong + "xy"},
      {"typed at the start", edit(1, 0, 0, "x", kUnits + 1), "x" + kLong},
      {"typed after the pair", edit(1, 2002, 0, "x", kUnits + 1), kLong.substr(0, 2004) + "x" + kLong.substr(2004)},
      {"the pair deleted", edit(1, 2000, 2, "", kUnits - 2), kLong.substr(0, 2000) + kLong.substr(2004)},
      {"the euro replaced near the end", edit(1, 3002, 1, "\xC3\xA9", kUnits),
       kLong.substr(0, 3004) + "\xC3\xA9" + kLong.substr(3007)},
      {"nothing changed", edit(1, 10, 0, "", kUnits), kLong},
      {"between the pair's halves", edit(1, 2001, 0, "x", kUnits + 1), std::nullopt},
      {"from a value the program never had", edit(7, kUnits, 0, "x", kUnits + 1), std::nullopt},
      {"a length that does not add up", edit(1, kUnits, 0, "x", kUnits + 2), std::nullopt},
      {"past the end", edit(1, kUnits + 1, 0, "x", kUnits + 2), std::nullopt},
      {"removing more than there is", edit(1, kUnits - 1, 2, "", kUnits - 2), std::nullopt},
      {"no edit at all", Json::array({1, 2}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Cell<std::string> text;
    Cell<int> inputs(0);
    Headless h;
    h.mount(Field, FieldProps{text, inputs});
    ASSERT_TRUE(h.find("textarea").fire("input", {{"v", kLong}, {"n", 1u}}));
    ASSERT_EQ(inputs.peek(), 1);
    const bool handled = h.find("textarea").fire("input", {{"d", c.d}, {"n", 2u}});
    EXPECT_EQ(handled, c.value.has_value());
    EXPECT_EQ(text.peek(), c.value.value_or(kLong));
    EXPECT_EQ(resyncs(h), c.value ? 0u : 1u);
    if (c.value) {
      // The next edit applies to the value this one gave.
      const size_t units = c.d["l"].get<size_t>();
      EXPECT_TRUE(h.find("textarea").fire("input", {{"d", edit(2, units, 0, "!", units + 1)}, {"n", 3u}}));
      EXPECT_EQ(text.peek(), *c.value + "!");
    }
  }
}

TEST(FieldEdits, AfterAMisfitOnlyTheWholeValueCounts) {
  Cell<std::string> text;
  Cell<int> inputs(0);
  Headless h;
  h.mount(Field, FieldProps{text, inputs});
  auto field = [&] { return h.find("textarea"); };
  ASSERT_TRUE(field().fire("input", {{"v", kLong}, {"n", 1u}}));
  EXPECT_FALSE(field().fire("input", {{"d", edit(5, kUnits, 0, "x", kUnits + 1)}, {"n", 6u}}));
  // Edits already on their way are dropped without asking again: the whole value holds them.
  EXPECT_FALSE(field().fire("input", {{"d", edit(6, kUnits + 1, 0, "y", kUnits + 2)}, {"n", 7u}}));
  EXPECT_EQ(resyncs(h), 1u);
  EXPECT_TRUE(h.script_matching("__ui.resync(").args["slot"].is_number_unsigned());
  ASSERT_TRUE(field().fire("input", {{"v", kLong + "xyz"}, {"n", 8u}}));
  EXPECT_EQ(text.peek(), kLong + "xyz");
  EXPECT_TRUE(field().fire("input", {{"d", edit(8, kUnits + 3, 0, "!", kUnits + 4)}, {"n", 9u}}));
  EXPECT_EQ(text.peek(), kLong + "xyz!");
  EXPECT_EQ(inputs.peek(), 3);

  // A value the program then renders of its own is no base for the page's next edit.
  text.set("short");
  h.settle();
  EXPECT_FALSE(field().fire("input", {{"d", edit(9, kUnits + 4, 0, "?", kUnits + 5)}, {"n", 10u}}));
  EXPECT_EQ(resyncs(h), 2u);
}

}  // namespace
}  // namespace platform::ui
