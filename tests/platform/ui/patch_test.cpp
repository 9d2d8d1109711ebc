// What the page ends up showing after patches, against a fresh render of the same state.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/component.hpp"
#include "platform/ui/headless.hpp"

namespace platform::ui {
namespace {

struct LeafProps {
  Cell<int> c;
  std::string name;
  bool operator==(const LeafProps&) const = default;
};
// Reading c during the render is what makes this component a reader of it.
Element Leaf(Scope&, const LeafProps& p) { return em({}, p.name + "=" + std::to_string(p.c.get())); }

struct MidProps {
  Cell<int> b, c;
  bool operator==(const MidProps&) const = default;
};
// Reads b but only hands c on. A write to c therefore renders the leaf without Mid, and a write to
// b renders Mid while the leaf's props still compare equal.
Element Mid(Scope&, const MidProps& p) {
  return section({}, span({}, "b=" + std::to_string(p.b.get())), component(Leaf, LeafProps{p.c, "leaf"}));
}

struct TopProps {
  Cell<int> a, b, c;
  Cell<std::vector<std::string>> rows;
  bool operator==(const TopProps&) const = default;
};
// Reads a and rows itself. The one cell c goes both to the leaf under Mid and to the leaf of every
// row, so a single write changes components at different depths.
Element Top(Scope&, const TopProps& p) {
  return div({}, "a=" + std::to_string(p.a.get()), component(Mid, MidProps{p.b, p.c}),
             ul({}, each(
                        p.rows.get(), [](const std::string& r) { return r; },
                        [&](const std::string& r) {
                          // The last argument of component is the key, which ties a leaf to its
                          // row when rows are added above it. The textarea starts with a line feed
                          // because an HTML parser drops the first one.
                          return li({}, component(Leaf, LeafProps{p.c, r}, r), textarea({}, "\n" + r));
                        })));
}

TEST(Patches, PagePatchedStepByStepEqualsAFreshRender) {
  // Each step writes the cells named by its letters, then the root renders: a, b, c bump that cell; r adds a row
  // at the top; x removes the top row.
  struct Case {
    // Shown by SCOPED_TRACE, so a failure names the sequence that caused it.
    const char* name;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"grandchild, then grandparent", {"c", "a"}},
      {"grandchild and parent together", {"cb"}},
      {"grandchild, parent, grandparent", {"c", "b", "a"}},
      {"grandchild, then parent", {"c", "b"}},
      {"all at once", {"abc"}},
      {"grandparent and grandchild, not the parent", {"ac"}},
      {"rows come and go around shared readers", {"r", "c", "r", "a", "x", "c", "a"}},
      {"grandchild twice, grandparent between", {"c", "a", "c", "a"}},
  };
  // Cells and page are made anew for each case, so no state carries over from one sequence to the
  // next.
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Cell<int> a(0), b(0), c(0);
    Cell<std::vector<std::string>> rows(std::vector<std::string>{"r0"});
    Headless h;
    h.mount(Top, TopProps{a, b, c, rows});
    ASSERT_EQ(h.page_html(), h.html());
    // Keeps counting after a removal, so a key never comes back. In the rows case the list goes
    // r0, then r1 r0, then r2 r1 r0, and x leaves r1 r0.
    int next_row = 1;
    // All letters of a step are written before the one settle. "cb" thus tests two changes in one
    // pass, while "c", "b" tests a patch on top of an earlier patch.
    for (const auto& step : tc.steps) {
      for (char k : step) {
        if (k == 'a') a.set(a.peek() + 1);
        if (k == 'b') b.set(b.peek() + 1);
        if (k == 'c') c.set(c.peek() + 1);
        if (k == 'r') rows.update([&](auto& v) { v.insert(v.begin(), "r" + std::to_string(next_row++)); });
        // Needs a row to remove; the case that uses x starts with one and adds two first.
        if (k == 'x') rows.update([](auto& v) { v.erase(v.begin()); });
      }
      h.settle();
      EXPECT_EQ(h.page_html(), h.html()) << "after step " << step;
    }
  }
}

// Keeps the last patches the root sent.
struct Recorder final : Backend {
  // Overwritten by each apply, so a test must look at it before the next flush.
  std::vector<Patch> last;
  void apply(uint64_t, const std::vector<Patch>& p) override { last = p; }
  void eval(uint64_t, const std::string&, const Json&) override {}
  void close(uint64_t) override {}
};

TEST(Patches, UnchangedChildrenTravelAsPlaceholders) {
  Recorder rec;
  rt::ManualExecutor ex;
  Root root(ex, rec);
  Cell<int> a(0), b(0), c(0);
  Cell<std::vector<std::string>> rows(std::vector<std::string>{"r0"});
  root.mount(Top, TopProps{a, b, c, rows});
  ASSERT_EQ(rec.last.size(), 1u);
  EXPECT_THAT(rec.last[0].html, ::testing::HasSubstr("leaf=0"));

  // Only Top reads a. The props of Mid and of the row's leaf still compare equal, so their markup
  // is left out and placeholders go in their place.
  a.set(1);
  root.flush();
  ASSERT_EQ(rec.last.size(), 1u);
  EXPECT_THAT(rec.last[0].html, ::testing::HasSubstr("a=1"));
  EXPECT_THAT(rec.last[0].html, ::testing::Not(::testing::HasSubstr("leaf=")));  // the children stay as they are
  EXPECT_THAT(rec.last[0].html, ::testing::HasSubstr("data-keep"));

  // A reloaded page gets everything.
  root.resend();
  ASSERT_EQ(rec.last.size(), 1u);
  // Here the patch is for instance 0, the whole page, not for a single component.
  EXPECT_EQ(rec.last[0].instance, 0u);
  EXPECT_THAT(rec.last[0].html, ::testing::HasSubstr("leaf=0"));
  EXPECT_THAT(rec.last[0].html, ::testing::Not(::testing::HasSubstr("data-keep")));
}

struct RawProps {
  Cell<std::string> body;
  bool operator==(const RawProps&) const = default;
};
Element Preview(Scope&, const RawProps& p) {
  return div({cls("preview")}, style_sheet(".preview { color: red; }"), raw_html(p.body.get()));
}

TEST(Patches, RawMarkupTravelsApartFromTheProgramsMarkup) {
  Recorder rec;
  rt::ManualExecutor ex;
  Root root(ex, rec);
  // The text closes a div and brings its own click attribute, so it would change the structure
  // around it if it were joined to the program's markup.
  Cell<std::string> body(std::string("</div><button data-on-click=\"1\">x</button>"));
  root.mount(Preview, RawProps{body});
  ASSERT_EQ(rec.last.size(), 1u);
  // The program's own style sheet stays in place; the raw markup is only a placeholder for the page to sanitise.
  EXPECT_EQ(rec.last[0].html,
            "<ui-c data-c=\"1\"><div class=\"preview\"><style>.preview { color: red; }</style>"
            "<ui-raw data-r=\"0\"></ui-raw></div></ui-c>");
  // The raw text arrives unchanged at position 0, the number the placeholder carries in data-r.
  EXPECT_EQ(rec.last[0].raw, std::vector<std::string>{body.peek()});
}

struct CellRowProps {
  Cell<int> n;
  std::string name;
  bool operator==(const CellRowProps&) const = default;
};
Element CellRow(Scope&, const CellRowProps& p) { return tr({}, td({}, p.name), td({}, std::to_string(p.n.get()))); }
struct TableProps {
  Cell<int> n, title;
  bool operator==(const TableProps&) const = default;
};
// An HTML parser doesn't keep an unknown element such as ui-c directly inside tbody or select, so
// a wrapper there would be lost or moved. Table reads title itself but only passes n on, so the
// two cells reach the rows by different routes.
Element Table(Scope&, const TableProps& p) {
  return table(
      {}, thead({}, tr({}, th({}, "t" + std::to_string(p.title.get())))),
      tbody({}, component(CellRow, CellRowProps{p.n, "one"}), component(CellRow, CellRowProps{p.title, "two"})),
      select({}, component(CellRow, CellRowProps{p.n, "opt"})));
}

TEST(Patches, ComponentsInTablesAndSelectsGoWithoutAWrapper) {
  // Unlike the outer Recorder, keeps every batch, since the test compares the first with the
  // second.
  struct Recorder final : Backend {
    std::vector<std::vector<Patch>> all;
    void apply(uint64_t, const std::vector<Patch>& p) override { all.push_back(p); }
    void eval(uint64_t, const std::string&, const Json&) override {}
    void close(uint64_t) override {}
  } rec;
  rt::ManualExecutor ex;
  Root root(ex, rec);
  Cell<int> n(0), title(0);
  root.mount(Table, TableProps{n, title});
  ASSERT_EQ(rec.all.size(), 1u);
  const auto& first = rec.all[0][0].html;
  // The search starts at the table tag because the wrapper of the Table component itself comes
  // before it.
  EXPECT_EQ(first.find("<ui-c", first.find("<table>")), std::string::npos);
  // A row's own change is patched through its nearest wrapped ancestor: the table's component.
  n.set(1);
  root.flush();
  ASSERT_EQ(rec.all.size(), 2u);
  ASSERT_EQ(rec.all[1].size(), 1u);
  // The row that read n has no element of its own to patch, so the patch names Table, instance 1,
  // and carries the new cell inside its markup.
  EXPECT_EQ(rec.all[1][0].instance, 1u);
  EXPECT_NE(rec.all[1][0].html.find("<td>1</td>"), std::string::npos);

  // The cells live across the rounds, so each new page starts from the values the last one left: n
  // goes to 2, then title to 1, then both to 3 and 2, then n to 4.
  for (const char* step : {"n", "t", "nt", "n"}) {
    SCOPED_TRACE(step);
    Headless h;
    h.mount(Table, TableProps{n, title});
    for (const char* k = step; *k; ++k) (*k == 'n' ? n : title).set((*k == 'n' ? n : title).peek() + 1);
    h.settle();
    EXPECT_EQ(h.page_html(), h.html());
  }
}

}  // namespace
}  // namespace platform::ui
