// The UI platform in the real window, driven with real pointer and key events under Xvfb.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "platform/ui/ui.hpp"
#include "platform/window/window.hpp"
#include "support/e2e.hpp"
#include "support/temp_dir.hpp"
#include "support/xinput.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace window = platform::window;
using test_support::WindowDriver;

// Each test keeps its state in cells, passes copies of them as props to open(), and drives the
// page through the driver. Input reaches a handler, the handler sets a cell, and the component
// that read the cell with get() renders again. Tests and handlers look at a cell with peek(). A
// cell and the page change at different moments, so they are waited for separately.
class UiPlatform : public ::testing::Test {
 protected:
  // Runs once before the first test, as GTK must be initialised before any window is made.
  // gtk_init_check reports a missing display by returning false, where gtk_init would end the
  // process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  // P is deduced from both the component function and the props, so a mismatch fails to compile.
  // The returned driver belongs to the fixture and is gone after TearDown; a second open() in one
  // test would replace it.
  template <class P>
  WindowDriver& open(ui::Element (*fn)(ui::Scope&, const P&), P props) {
    w_ = window::Window::open(window::Config{.title = "UI test"});
    w_->mount(fn, std::move(props));
    d_ = std::make_unique<WindowDriver>(*w_);
    return *d_;
  }
  void TearDown() override {
    // The driver was built on *w_, so it goes before the window.
    d_.reset();
    w_.reset();
  }

  // Declared before the driver, so that members destroyed in reverse order also end the driver
  // first if TearDown hasn't run.
  std::unique_ptr<window::Window> w_;
  std::unique_ptr<WindowDriver> d_;
};

// ---- a button's label, the pointer's position ----

struct SaveProps {
  // Copies of a cell share one value: what a handler sets through the props is seen by the test
  // through its own variable.
  ui::Cell<std::string> label;
  ui::Cell<double> offset;
  bool operator==(const SaveProps&) const = default;
};
// The handlers run long after this call has returned, so they capture the cells by value and not
// the props by reference. The fixed width of 200px is what makes the expected pointer offset
// known.
ui::Element SaveButton(ui::Scope&, const SaveProps& p) {
  return ui::div({}, ui::button({ui::id("save"), ui::style("width: 200px; height: 40px"),
                                 ui::on_click([l = p.label] { l.set("Saved ✓"); }),
                                 ui::on_mousedown([o = p.offset](const ui::Event& e) { o.set(e.offset_x()); })},
                                p.label.get()));
}

TEST_F(UiPlatform, ARealClickChangesTheFocusedButtonsLabel) {
  ui::Cell<std::string> label(std::string("Save"));
  // Starts at -1, which can't be taken for a position inside the button, so a mousedown that never
  // arrived would show.
  ui::Cell<double> offset(-1.0);
  auto& d = open(SaveButton, SaveProps{label, offset});
  ASSERT_TRUE(d.wait_for("#save"));
  ASSERT_TRUE(d.click("#save"));
  // First the cell, which shows that the handler ran, then the page's text, which shows that the
  // new render arrived.
  ASSERT_TRUE(d.wait_until([&] { return label.peek() == "Saved ✓"; }));
  EXPECT_TRUE(d.wait_until([&] { return d.text("#save") == "Saved ✓"; }));
  EXPECT_EQ(d.eval("return document.activeElement.id"), "save");  // the click moved focus, as for a person
  // The pointer's position inside the button: its middle.
  EXPECT_NEAR(offset.peek(), 100.0, 2.0);
  d.screenshot("ui-saved-button");
}

// ---- the page stays up ----

TEST_F(UiPlatform, AnIdleWindowStaysUp) {
  ui::Cell<std::string> label(std::string("Save"));
  ui::Cell<double> offset(0.0);
  auto& d = open(SaveButton, SaveProps{label, offset});
  ASSERT_TRUE(d.wait_for("#save"));
  // Keeps the window running for 31 seconds without any input. Afterwards the page must still be
  // open and answer a question about its text.
  d.pump(31s);
  EXPECT_FALSE(w_->closed());
  EXPECT_EQ(d.text("#save"), "Save");
}

// ---- typing ----

struct FieldProps {
  ui::Cell<std::string> typed;
  bool operator==(const FieldProps&) const = default;
};
// A full circle: the input event sets the cell, the cell renders the component, and the render
// hands the same value back to the field being typed in. The count is of bytes, which equals
// characters for the ASCII text used here.
ui::Element Field(ui::Scope&, const FieldProps& p) {
  const std::string& v = p.typed.get();
  return ui::div({}, ui::span({ui::id("count")}, std::to_string(v.size()) + " characters"),
                 ui::input({ui::id("field"), ui::value(v), ui::autofocus(),
                            ui::on_input([t = p.typed](const ui::Event& e) { t.set(e.value()); })}));
}

TEST_F(UiPlatform, TypingKeepsFocusAndCaretWhileTheComponentRendersAgain) {
  ui::Cell<std::string> typed;
  auto& d = open(Field, FieldProps{typed});
  ASSERT_TRUE(d.wait_for("#field"));
  // The field took focus when it was first shown.
  EXPECT_TRUE(d.wait_until([&] { return d.eval("return document.activeElement.id") == "field"; }));
  ASSERT_TRUE(d.click("#field"));
  // Sent in three parts so that renders can fall between them. A render that replaced the input or
  // wrote its value carelessly would lose the focus or move the caret before the next part.
  for (const char* part : {"hel", "lo", " world"}) ASSERT_TRUE(d.type(part));
  ASSERT_TRUE(d.wait_until([&] { return typed.peek() == "hello world"; }));
  EXPECT_TRUE(d.wait_until([&] { return d.text("#count") == "11 characters"; }));
  // The caret is expected at 11, just behind the last of the eleven characters.
  EXPECT_EQ(d.eval("const f = document.activeElement; return [f.id, f.value, f.selectionStart]"),
            (ui::Json{"field", "hello world", 11}));
  // Keys too: the caret moves home, and typing goes there.
  d.press("Home");
  ASSERT_TRUE(d.type(">"));
  EXPECT_TRUE(d.wait_until([&] { return typed.peek() == ">hello world"; }));
  // One character typed at position 0 leaves the caret at 1. Had the echoed value been written
  // over the field, the caret would have jumped to the end, at 12.
  EXPECT_EQ(d.eval("return document.activeElement.selectionStart"), 1);
  d.screenshot("ui-typed-field");
}

// ---- scripts ----

TEST_F(UiPlatform, EveryScriptAnswersEvenWhenItFails) {
  ui::Cell<std::string> typed;
  auto& d = open(Field, FieldProps{typed});
  auto page = w_->root().page();
  // Three ways to fail follow: a script that throws, one that doesn't parse, and one whose result
  // refers to itself and can't be turned into JSON. Each must come back as an error, as a caller
  // awaiting it would otherwise hang.
  auto thrown = d.await(page.eval("throw new Error('boom')"));
  ASSERT_FALSE(thrown.ok());
  // The message of the thrown error has to survive the way back, so that a failure can be
  // understood in the program.
  EXPECT_NE(thrown.error().full().find("boom"), std::string::npos);
  auto broken = d.await(page.eval("this is ( not a script"));
  EXPECT_FALSE(broken.ok());
  auto unserialisable = d.await(page.eval("const o = {}; o.self = o; return o"));
  EXPECT_FALSE(unserialisable.ok());
  // The second argument reaches the script as args: 41 + 1 gives 42. It also shows that the page
  // still answers after three failures.
  auto fine = d.await(page.eval("return args.a + 1", {{"a", 41}}));
  ASSERT_TRUE(fine.ok());
  EXPECT_EQ(*fine, 42);
}

struct WriteProps {
  std::filesystem::path file;
  ui::Cell<std::string> label;
  bool operator==(const WriteProps&) const = default;
};
// The first handler leaves its trace on disk, so whether it ran can be told without asking the
// page. The second one serves as a marker for events that arrived later.
ui::Element WriteButtons(ui::Scope&, const WriteProps& p) {
  return ui::div(
      {}, ui::button({ui::id("write"), ui::on_click([f = p.file] { std::ofstream(f) << "written"; })}, "Write"),
      ui::button(
          {ui::id("save"), ui::style("width: 200px; height: 40px"), ui::on_click([l = p.label] { l.set("Saved ✓"); })},
          p.label.get()));
}

TEST_F(UiPlatform, AScriptOfThePagesOwnWorldCannotPostToTheProgram) {
  test_support::TempDir dir;
  const auto file = dir.path() / "written.txt";
  ui::Cell<std::string> label(std::string("Save"));
  auto& d = open(WriteButtons, WriteProps{file, label});
  ASSERT_TRUE(d.wait_for("#write"));
  // The attribute holds the number of the button's handler as text. The forged message needs it as
  // a number, hence the conversion below.
  const auto slot = d.eval("return document.getElementById('write').getAttribute('data-on-click')");
  ASSERT_TRUE(slot.is_string()) << slot;
  // A click on "Write", as the bridge would describe it, posted from the page's world.
  const std::string forged =
      ui::Json{{"t", "e"}, {"ty", "click"}, {"g", w_->root().generation()}, {"s", std::stoull(slot.get<std::string>())}}
          .dump();
  // The message is already a JSON string; dumping it once more quotes and escapes it, so it stands
  // as a string literal inside the script. With no handler object in this world, h is undefined,
  // the call throws, and posted stays false.
  const auto tried = d.eval_in_page(
      "const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ui;"
      "let posted = false;"
      "try { h.postMessage(" +
      ui::Json(forged).dump() +
      "); posted = true; } catch (e) {}"
      "return [typeof h, posted, typeof window.__ui]");
  EXPECT_EQ(tried, (ui::Json{"undefined", false, "undefined"}));

  // A real click after it still works; the forged one, had it arrived, would have come first.
  ASSERT_TRUE(d.click("#save"));
  ASSERT_TRUE(d.wait_until([&] { return label.peek() == "Saved ✓"; }));
  EXPECT_FALSE(std::filesystem::exists(file));
  // Shows that the handler does write the file when really clicked, so its absence above wasn't
  // due to a dead button.
  ASSERT_TRUE(d.click("#write"));
  EXPECT_TRUE(d.wait_until([&] { return std::filesystem::exists(file); }));
}

TEST_F(UiPlatform, AReloadBringsBackALivePageAndFailsWhatWasWaiting) {
  ui::Cell<std::string> label(std::string("Save"));
  ui::Cell<double> offset(0.0);
  auto& d = open(SaveButton, SaveProps{label, offset});
  ASSERT_TRUE(d.wait_for("#save"));
  auto page = w_->root().page();
  // The promise never settles, so the one way for this task to end is the failure that the reload
  // brings.
  auto waiting = platform::rt::spawn(w_->executor(), page.eval("return await new Promise(() => {})"));
  auto channel = page.channel("send(1); await new Promise(() => {})");
  // Gives both scripts time to start, so that they are waiting in the page when it goes away.
  d.pump(200ms);
  // The reload is put off with setTimeout so that this script can still return its own answer
  // first.
  d.eval("setTimeout(() => location.reload(), 0); return 1");
  ASSERT_TRUE(d.wait_until([&] { return waiting.done(); }));
  auto r = waiting.take();
  EXPECT_FALSE(r.ok());
  // The value 1 may have been received before the reload or lost with it. In the first case the
  // second read fails, in the other the first one does; the check accepts both, but not two good
  // reads.
  auto first = d.await(channel.next());
  auto second = d.await(channel.next());
  EXPECT_TRUE(!first.ok() || !second.ok());

  // The new page has to be ready before it is clicked. The cells live in the program, so the
  // component comes back with its state and its handlers work again.
  ASSERT_TRUE(d.wait_until([&] { return w_->ready(); }, 30s));
  ASSERT_TRUE(d.wait_for("#save"));
  ASSERT_TRUE(d.click("#save"));
  EXPECT_TRUE(d.wait_until([&] { return label.peek() == "Saved ✓"; }));
  EXPECT_TRUE(d.wait_until([&] { return d.text("#save") == "Saved ✓"; }));
  // Another page of the app's scheme is never loaded in its place.
  d.eval("location.href = 'app://app/base.css'; return 1");
  // No change is expected, so there is no event to wait for: the navigation gets half a second in
  // which it could have happened.
  d.pump(500ms);
  EXPECT_EQ(d.eval("return location.href"), "app://app/");
}

// ---- drops ----

struct DropProps {
  ui::Cell<std::vector<std::vector<std::string>>> drops;
  bool operator==(const DropProps&) const = default;
};
// In the browser's drag model an element gets a drop if its dragover is taken, hence the empty
// handler. Each drop appends its file list, even an empty one, so the count grows with every drop.
ui::Element DropZone(ui::Scope&, const DropProps& p) {
  return ui::div(
      {ui::id("zone"), ui::style("width: 400px; height: 300px; background: #ddd"), ui::on_dragover([] {}),
       ui::on_drop([d = p.drops](const ui::Event& e) { d.update([&](auto& v) { v.push_back(e.files()); }); })},
      std::to_string(p.drops.get().size()) + " drops");
}

TEST_F(UiPlatform, ATextDropAfterAFileDropCarriesNoFile) {
  test_support::TempDir dir;
  auto file = dir.path() / "photo.jpg";
  std::ofstream(file) << "jpeg";
  ui::Cell<std::vector<std::vector<std::string>>> drops;
  auto& d = open(DropZone, DropProps{drops});
  ASSERT_TRUE(d.wait_for("#zone"));
  ASSERT_TRUE(d.drop_files("#zone", {file}));
  ASSERT_TRUE(d.wait_until([&] { return drops.peek().size() == 1; }));
  EXPECT_EQ(drops.peek()[0], std::vector<std::string>{file.string()});
  // If the paths of the first drop were kept somewhere and not cleared, they would turn up in this
  // second list.
  ASSERT_TRUE(d.drop_text("#zone", "just text"));
  ASSERT_TRUE(d.wait_until([&] { return drops.peek().size() == 2; }));
  EXPECT_TRUE(drops.peek()[1].empty());
}

// ---- raw markup ----

struct HostileProps {
  ui::Cell<int> clicks;
  ui::Cell<int> version;
  bool operator==(const HostileProps&) const = default;
};
// The raw markup tries several ways out: a script, an image error handler, a button with a forged
// handler number that covers the window, a fake component element, and a style sheet that hides
// the real button. The version number beside it lets the test ask for a patch of this same
// component.
ui::Element Body(ui::Scope&, const HostileProps& p) {
  return ui::div({ui::cls("body")}, ui::span({ui::id("version")}, std::to_string(p.version.get())),
                 ui::raw_html("<p id=\"intro\">Hello</p><script>window.ran = 1</script>"
                              "<img src=\"x\" onerror=\"window.ran = 2\">"
                              "<button id=\"evil\" data-on-click=\"1\" style=\"position: fixed; inset: 0\">x</button>"
                              "<ui-c data-c=\"2\"><b id=\"fake\">fake</b></ui-c>"
                              "<style>body { background: rgb(255, 0, 0) !important } #real { display: none }</style>"));
}
ui::Element Hostile(ui::Scope&, const HostileProps& p) {
  return ui::div({}, ui::button({ui::id("real"), ui::on_click([c = p.clicks] { c.set(c.peek() + 1); })}, "real"),
                 ui::component(Body, p));
}

TEST_F(UiPlatform, HostileRawMarkupFiresNothingAndRestylesNothing) {
  ui::Cell<int> clicks(0), version(0);
  auto& d = open(Hostile, HostileProps{clicks, version});
  // Ids in raw markup come out with the prefix user-content-, so intro becomes user-content-intro
  // and can't be confused with an id of the app.
  ASSERT_TRUE(d.wait_for("#user-content-intro"));
  // In order: no script, style or component element is left inside the body; the one data-on-click
  // is the real button's; neither script ran; the background is still transparent; the real button
  // is still shown.
  EXPECT_EQ(d.eval("return [document.querySelectorAll('.body script, .body style, .body ui-c').length,"
                   " document.querySelectorAll('[data-on-click]').length, window.ran === undefined,"
                   " getComputedStyle(document.body).backgroundColor,"
                   " getComputedStyle(document.getElementById('real')).display]"),
            (ui::Json{0, 1, true, "rgba(0, 0, 0, 0)", "inline-block"}));
  ASSERT_TRUE(d.click("#user-content-evil"));
  // A handler that isn't meant to fire gives nothing to wait for, so a late click event gets 300ms
  // to arrive.
  d.pump(300ms);
  EXPECT_EQ(clicks.peek(), 0);
  // Patches still find the real component.
  version.set(1);
  EXPECT_TRUE(d.wait_until([&] { return d.text("#version") == "1"; }));
  // This click also shows that the raw button doesn't cover the window: it would have taken the
  // click if its fixed position had been kept.
  ASSERT_TRUE(d.click("#real"));
  EXPECT_TRUE(d.wait_until([&] { return clicks.peek() == 1; }));
  d.screenshot("ui-hostile-raw");
}

// ---- keyed rows ----

struct RowsProps {
  ui::Cell<std::vector<std::string>> rows;
  ui::Cell<std::map<std::string, std::string>> typed;
  bool operator==(const RowsProps&) const = default;
};
// Each row is keyed by its own text, so the names must differ. The inputs get no value from the
// program: what was typed lives in the page's element, and a row that was rebuilt instead of kept
// would come back empty.
ui::Element Rows(ui::Scope&, const RowsProps& p) {
  return ui::ul({}, ui::each(
                        p.rows.get(), [](const std::string& r) { return r; },
                        [&](const std::string& r) {
                          return ui::li(
                              {}, ui::label({}, r),
                              ui::input({ui::cls("row-" + r), ui::on_input([t = p.typed, r](const ui::Event& e) {
                                           t.update([&](auto& m) { m[r] = e.value(); });
                                         })}));
                        }));
}

TEST_F(UiPlatform, ARowRemovedAboveTheFocusedRowKeepsTypingInItsOwnRow) {
  ui::Cell<std::vector<std::string>> rows(std::vector<std::string>{"a", "b", "c"});
  ui::Cell<std::map<std::string, std::string>> typed;
  auto& d = open(Rows, RowsProps{rows, typed});
  ASSERT_TRUE(d.wait_for(".row-c"));
  ASSERT_TRUE(d.click(".row-c"));
  ASSERT_TRUE(d.type("one"));
  ASSERT_TRUE(d.wait_until([&] { return typed.peek().count("c"); }));
  // Row c moves from third to second place. Matching rows by position would keep the first two
  // elements and drop the third, the one with the focus and the text.
  rows.set({"b", "c"});
  ASSERT_TRUE(d.wait_until([&] { return d.eval("return document.querySelectorAll('li').length") == 2; }));
  ASSERT_TRUE(d.type(" two"));
  // "one two" in one value means that the same input element lived on: a fresh one would hold just
  // " two".
  EXPECT_TRUE(d.wait_until([&] { return typed.peek().at("c") == "one two"; }));
  EXPECT_EQ(typed.peek().count("b"), 0u);
  EXPECT_EQ(d.eval("return [document.activeElement.className, document.querySelector('.row-b').value]"),
            (ui::Json{"row-c", ""}));
}

// ---- text areas ----

struct AreaProps {
  ui::Cell<std::string> text;
  bool operator==(const AreaProps&) const = default;
};
// The text is given as the element's content, where HTML parsing drops a line feed directly after
// the opening tag. Written out as it is, "\nbody" would be read back as "body".
ui::Element Area(ui::Scope&, const AreaProps& p) {
  return ui::textarea({ui::id("area"), ui::on_input([t = p.text](const ui::Event& e) { t.set(e.value()); })},
                      p.text.get());
}

TEST_F(UiPlatform, ATextAreaStartingWithALineFeedIsSavedBackUnchanged) {
  ui::Cell<std::string> text(std::string("\nbody"));
  auto& d = open(Area, AreaProps{text});
  ASSERT_TRUE(d.wait_for("#area"));
  EXPECT_EQ(d.eval("return document.getElementById('area').value"), "\nbody");
  ASSERT_TRUE(d.click("#area"));
  d.press("ctrl+End");
  ASSERT_TRUE(d.type("!"));
  // The first edit sends the whole value back, so a line feed lost on the way in would be missing
  // from the saved text here.
  EXPECT_TRUE(d.wait_until([&] { return text.peek() == "\nbody!"; }));
}

// A script types into the text area (as the editor's image insertion does) and a render that left its value as it
// was lands before the program has read that input: the typed text stays, and the program's value comes to match.
struct NoteProps {
  ui::Cell<std::string> text;
  ui::Cell<int> renders;
  bool operator==(const NoteProps&) const = default;
};
// The counter lets a test force a render while the text stays as it is.
ui::Element Note(ui::Scope&, const NoteProps& p) {
  return ui::div({}, ui::span({ui::id("renders")}, std::to_string(p.renders.get())),
                 ui::textarea({ui::id("note"), ui::on_input([t = p.text](const ui::Event& e) { t.set(e.value()); })},
                              p.text.get()));
}

TEST_F(UiPlatform, AScriptsInputOutlivesARenderBehindIt) {
  ui::Cell<std::string> text(std::string("body"));
  ui::Cell<int> renders(0);
  auto& d = open(Note, NoteProps{text, renders});
  ASSERT_TRUE(d.wait_for("#note"));
  // The script inserts at offset 4, the end of "body", and puts the caret behind the insertion. It
  // is started without being awaited, so the test can go on before its input event has come back.
  w_->root().page().run(
      "const el = document.getElementById('note'); el.focus(); el.setRangeText(' more', 4, 4, 'end'); "
      "el.dispatchEvent(new Event('input', {bubbles: true}));");
  renders.set(1);  // rendered with "body" still: the input is on its way
  ASSERT_TRUE(d.wait_until([&] { return text.peek() == "body more"; }));
  ASSERT_TRUE(d.wait_until([&] { return d.text("#renders") == "1"; }));
  // Lets renders still under way land before the field is read; one of them carries the old text.
  d.pump();
  EXPECT_EQ(d.eval("const f = document.activeElement; return [f.id, f.value]"), (ui::Json{"note", "body more"}));

  // A value the program sets itself still reaches the focused field.
  text.set("replaced");
  EXPECT_TRUE(d.wait_until([&] { return d.eval("return document.getElementById('note').value") == "replaced"; }));
}

// A click elsewhere right after a key: the field loses focus before its input went, and an unfocused field takes
// what a render brings, here an echo from before the key. The key has reached the program all the same.
TEST_F(UiPlatform, AFieldsLastInputGoesAsItLosesFocus) {
  ui::Cell<std::string> text(std::string("body"));
  ui::Cell<int> renders(0);
  auto& d = open(Note, NoteProps{text, renders});
  ASSERT_TRUE(d.wait_for("#note"));
  // Does in one go what a quick user and a late render would: inserts a full stop, reports it,
  // leaves the field, and writes the old "body" over the value. The report must carry "body.", the
  // value at the time of the input.
  w_->root().page().run(
      "const el = document.getElementById('note'); el.focus(); el.setRangeText('.', 4, 4, 'end'); "
      "el.dispatchEvent(new Event('input', {bubbles: true})); el.blur(); el.value = 'body';");
  ASSERT_TRUE(d.wait_until([&] { return text.peek() == "body."; })) << text.peek();
  // The program's value wins in the end: a render brings "body." back into the field that had been
  // set to the old text.
  EXPECT_TRUE(d.wait_until([&] { return d.eval("return document.getElementById('note').value") == "body."; }));
}

// ---- the page's first frame ----

struct DrawnProps {
  ui::Cell<std::vector<std::string>> log;
  bool operator==(const DrawnProps&) const = default;
};
// The task starts during the render and outlives it, so it captures a copy of the cell and a
// pointer to the services. The log is read with peek() here and not with get(), so writing it
// doesn't ask for another render, which would spawn the task a second time.
ui::Element Drawn(ui::Scope& s, const DrawnProps& p) {
  s.spawn([log = p.log, svc = &s.services(), page = s.page()]() -> platform::rt::Task<> {
    // Awaited by name: g++ 12 destroys temporaries of a co_await twice.
    auto shown = svc->shown();
    co_await std::move(shown);
    // Two conditions: the element is in the page, and the browser has recorded a first paint with
    // content. The first alone would hold before anything was visible.
    auto ask = page.eval(
        "return !!document.getElementById('first') && "
        "performance.getEntriesByType('paint').some((e) => e.name === 'first-contentful-paint')");
    auto there = co_await std::move(ask);
    auto seen = log.peek();
    // A failed script counts as not drawn, since the result is tested before it is read.
    seen.push_back(there && *there == true ? "drawn with the page" : "drawn before the page");
    log.set(seen);
    auto again = svc->shown();  // drawn already: at once
    co_await std::move(again);
    seen.push_back("again");
    log.set(seen);
  });
  return ui::div({ui::id("first")}, "First");
}

TEST_F(UiPlatform, ShownWaitsForThePagesFirstFrameThenAnswersAtOnce) {
  ui::Cell<std::vector<std::string>> log(std::vector<std::string>{});
  auto& d = open(Drawn, DrawnProps{log});
  // Two entries mean that both waits ended. Had the second one waited for a further first frame,
  // the log would have stopped at one.
  ASSERT_TRUE(d.wait_until([&] { return log.peek().size() == 2; }));
  EXPECT_EQ(log.peek(), (std::vector<std::string>{"drawn with the page", "again"}));
}

// ---- keys and the click right after them ----

struct GoProps {
  ui::Cell<std::string> text;
  ui::Cell<std::string> clicked;  // the field's value as the click found it
  bool operator==(const GoProps&) const = default;
};
// The click handler wraps the text in brackets, so a click on an empty field records "[]". That
// differs from the empty string, which still means that no click has come.
ui::Element FieldAndGo(ui::Scope&, const GoProps& p) {
  return ui::div(
      {}, ui::input({ui::id("field"), ui::on_input([t = p.text](const ui::Event& e) { t.set(e.value()); })}),
      ui::button({ui::id("go"), ui::on_click([t = p.text, c = p.clicked] { c.set("[" + t.peek() + "]"); })}, "Go"));
}

class KeysThenClick : public UiPlatform {
 protected:
  // A skip in SetUp leaves out the test body, but TearDown still runs; resetting its empty
  // pointers does nothing.
  void SetUp() override {
    if (!test_support::xinput::available()) GTEST_SKIP() << "no XTest";
  }
  // Real keys into the field and a real click on the button, sent at once as a quick hand does.
  std::string type_and_click(const std::string& keydown_script, std::initializer_list<const char*> keys) {
    // The results "no field" and "no click" have no brackets, so they can't match an expected
    // value, and they name the step that failed.
    ui::Cell<std::string> text{std::string()}, clicked{std::string()};
    auto& d = open(FieldAndGo, GoProps{text, clicked});
    if (!d.wait_for("#go") || !d.click("#field")) return "no field";
    d.eval(keydown_script);
    // Found before any key is sent: the answer comes from the page, which the keydown script may
    // keep busy for seconds afterwards.
    const auto go = d.centre_where("return document.getElementById('go')");
    for (const char* k : keys) test_support::xinput::keys(k);
    // Pointer and button follow the keys without waiting for the page, so the click is on its way
    // while the keys are still being worked on.
    test_support::xinput::move(go->first, go->second);
    test_support::xinput::button(1, true);
    test_support::xinput::button(1, false);
    if (!d.wait_until([&] { return !clicked.peek().empty(); }, 60s)) return "no click";
    return clicked.peek();
  }
};

// Each key takes the page longer than the program waits for a report before it asks: the click still comes last.
TEST_F(KeysThenClick, ASlowPageTakesEveryKeyBeforeTheClick) {
  // Each keydown blocks the page for 1.5 seconds, about 4.5 for the three. A click let through
  // early would find fewer letters, for example "[a]".
  EXPECT_EQ(type_and_click("document.addEventListener('keydown', () => { const t = Date.now(); "
                           "while (Date.now() - t < 1500) {} }); return true",
                           {"a", "b", "c"}),
            "[abc]");
}

// A key the page never hears of holds the click only for a moment.
TEST_F(KeysThenClick, AKeyThePageNeverReportsLetsTheClickGo) {
  // The listener sits on the window in the capture phase, so it runs before those further in and
  // stops the event there. Shift types nothing, so the click is expected to find an empty field
  // and record "[]".
  EXPECT_EQ(type_and_click("window.addEventListener('keydown', (e) => e.stopImmediatePropagation(), true); "
                           "return true",
                           {"Shift_L"}),
            "[]");
}

// A long text whose every render echoes what the page sent: the text area's own value stays, its attributes
// follow, and a value the program sets itself, the first one again included, still reaches it.
ui::Element LongNote(ui::Scope&, const NoteProps& p) {
  const std::string& text = p.text.get();
  // The length attribute changes with each edit, so it shows that a render arrived even when the
  // text area's own value is left alone.
  return ui::textarea({ui::id("note"), ui::attr("data-length", std::to_string(text.size())),
                       ui::on_input([t = p.text](const ui::Event& e) { t.set(e.value()); })},
                      text);
}

TEST_F(UiPlatform, ALongTextAreaKeepsItsKeysAndFollowsItsAttributesWhileItsEchoesRender) {
  const std::string start(20000, 'x');
  ui::Cell<std::string> text(start);
  ui::Cell<int> renders(0);
  auto& d = open(LongNote, NoteProps{text, renders});
  ASSERT_TRUE(d.wait_for("#note"));
  ASSERT_TRUE(d.click("#note"));
  d.press("ctrl+End");
  for (const char* part : {"ab", "cd", "ef"}) ASSERT_TRUE(d.type(part));
  ASSERT_TRUE(d.wait_until([&] { return text.peek() == start + "abcdef"; }));
  // 20000 characters at the start and six typed ones make 20006.
  const std::string length = std::to_string(start.size() + 6);
  EXPECT_TRUE(d.wait_until([&] {
    return d.eval("const f = document.getElementById('note'); return f.getAttribute('data-length')") == length;
  }));
  // The last six characters and the caret at 20006 show that no echo of a shorter text was written
  // over later keys.
  EXPECT_EQ(d.eval("const f = document.activeElement; return [f.id, f.value.length, f.value.slice(-6), "
                   "f.selectionStart]"),
            (ui::Json{"note", start.size() + 6, "abcdef", start.size() + 6}));

  // Equal to the first value ever rendered. A comparison with that one, instead of with what the
  // field holds now, would take it for no change and leave the six letters in place.
  text.set(start);
  EXPECT_TRUE(
      d.wait_until([&] { return d.eval("return document.getElementById('note').value.length") == start.size(); }));
  // Setting a value in the page leaves the field focused with the caret at its end, so the next
  // key adds to the new text.
  ASSERT_TRUE(d.type("g"));
  EXPECT_TRUE(d.wait_until([&] { return text.peek() == start + "g"; }));
}

// ---- a dialog closing ----

struct PanelProps {
  ui::Cell<bool> dialog;
  bool operator==(const PanelProps&) const = default;
};
// Forty rows overflow the 300px, so the panel has somewhere to scroll to. The dialog sits inside
// the panel in the page's tree, though drawn over the window, so a caret left over from its field
// would belong to the panel.
ui::Element Panel(ui::Scope&, const PanelProps& p) {
  std::vector<ui::Element> rows;
  for (int i = 0; i < 40; ++i) rows.push_back(ui::p({}, "Row " + std::to_string(i)));
  return ui::div({ui::id("panel"), ui::style("height: 300px; overflow-y: auto")}, ui::div({}, std::move(rows)),
                 p.dialog.get() ? ui::div({ui::id("dialog"), ui::style("position: fixed; inset: 40px")},
                                          ui::input({ui::type("search"), ui::autofocus()}))
                                : ui::Element());
}

TEST_F(UiPlatform, ADialogClosingFromItsFocusedFieldLeavesThePanelBehindWhereItWas) {
  ui::Cell<bool> dialog(true);
  auto& d = open(Panel, PanelProps{dialog});
  ASSERT_TRUE(d.wait_until([&] { return d.eval("return document.activeElement.type") == "search"; }));
  // Removes the field while it has the focus, the moment at which the browser has to find a new
  // place for the selection.
  dialog.set(false);
  ASSERT_TRUE(d.wait_until([&] { return d.eval("return !document.getElementById('dialog')") == true; }));
  d.pump(600ms);  // the engine scrolls to a stray caret on its next frames
  // Two signs of a stray caret are ruled out: the panel hasn't scrolled from the top, and the page
  // has no selection at all.
  EXPECT_EQ(d.eval("return [document.getElementById('panel').scrollTop, getSelection().type]"), (ui::Json{0, "None"}));
}

}  // namespace

namespace {

// Both rows share the one cell and differ by name, which also goes into the row's class so that a
// test can pick one of them.
struct TRowProps {
  platform::ui::Cell<int> n;
  std::string name;
  bool operator==(const TRowProps&) const = default;
};
platform::ui::Element TRow(platform::ui::Scope&, const TRowProps& p) {
  namespace ui = platform::ui;
  return ui::tr({ui::cls("row-" + p.name)}, ui::td({}, p.name), ui::td({}, std::to_string(p.n.get())));
}
struct TableProps {
  platform::ui::Cell<int> n;
  bool operator==(const TableProps&) const = default;
};
// HTML parsing moves unknown elements out of a table, so a component's wrapper element can't
// simply be written between tbody and tr.
platform::ui::Element Table(platform::ui::Scope&, const TableProps& p) {
  namespace ui = platform::ui;
  return ui::table({},
                   ui::tbody({}, ui::component(TRow, TRowProps{p.n, "a"}), ui::component(TRow, TRowProps{p.n, "b"})));
}

TEST_F(UiPlatform, AComponentInsideATableBodyStaysThereAndUpdates) {
  platform::ui::Cell<int> n(0);
  auto& d = open(Table, TableProps{n});
  ASSERT_TRUE(d.wait_for("tbody > tr.row-b"));
  n.set(7);
  EXPECT_TRUE(d.wait_until([&] { return d.text("tbody > tr.row-a > td:nth-child(2)") == "7"; }));
  // Two rows directly below tbody and a single table show that nothing was moved out or doubled by
  // the update. The table's own parent is the wrapper element of the component that renders it.
  EXPECT_EQ(d.eval("return [document.querySelectorAll('tbody > tr').length, document.querySelectorAll('table').length,"
                   " document.querySelector('table').parentElement.tagName]"),
            (platform::ui::Json{2, 1, "UI-C"}));
}

// ---- tooltips ----

struct TipProps {
  ui::Cell<int> clicks;
  bool operator==(const TipProps&) const = default;
};
// A small button with a tooltip above a large one without: the tooltip shows over the large button.
ui::Element TipAbove(ui::Scope&, const TipProps& p) {
  // The sizes set the scene: the upper button is 24px high and its tooltip long, so the tooltip
  // falls over the 640 by 300 button below it.
  return ui::div({ui::style("padding: 20px")},
                 ui::button({ui::id("tip"), ui::title("A tooltip wide enough to lie over the button below it"),
                             ui::style("display: block; width: 120px; height: 24px")},
                            "Hover"),
                 ui::button({ui::id("below"), ui::style("display: block; width: 640px; height: 300px"),
                             ui::on_click([c = p.clicks] { c.set(c.peek() + 1); })},
                            "Below"));
}

// The tooltip window GTK shows for the page, with its place on the screen; nullopt while none shows.
struct Shown {
  int x, y, width, height;
};
// The tooltip is a window of GTK's own and not part of the page, so it is looked for among the
// toplevel windows by type name. One that is hidden may still exist, hence the check that it is
// mapped, which also comes before its GDK window is used.
std::optional<Shown> shown_tooltip() {
  std::optional<Shown> out;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    auto* win = GTK_WIDGET(l->data);
    if (g_strcmp0(G_OBJECT_TYPE_NAME(win), "GtkTooltipWindow") != 0 || !gtk_widget_get_mapped(win)) continue;
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(win), &x, &y);
    out = Shown{x, y, gtk_widget_get_allocated_width(win), gtk_widget_get_allocated_height(win)};
  }
  // The caller owns the list but not the widgets in it, so the list alone is freed.
  g_list_free(all);
  return out;
}

TEST_F(UiPlatform, ATooltipLetsAClickThroughAndGoesWhenThePointerLeaves) {
  if (!test_support::xinput::available()) GTEST_SKIP() << "no XTest";
  ui::Cell<int> clicks(0);
  auto& d = open(TipAbove, TipProps{clicks});
  ASSERT_TRUE(d.wait_for("#below"));
  // The page reports positions from its own corner while XTest moves the pointer on the screen, so
  // this origin is added in one direction and taken off in the other.
  const auto [ox, oy] = w_->page_origin();
  auto r = d.eval("const r = document.getElementById('tip').getBoundingClientRect(); return [r.left, r.bottom]");
  ASSERT_TRUE(r.is_array()) << r;
  // A point near the lower left of the small button: with left 20 and bottom 44 it is 40, 40 in
  // the page, 20px in from the side and 4px above the lower edge.
  const int x = ox + static_cast<int>(r[0].get<double>()) + 20, y = oy + static_cast<int>(r[1].get<double>()) - 4;
  test_support::xinput::move(x - 1, y);
  // A second move by one pixel makes sure there is motion inside the button, even if the pointer
  // was already resting at the first point.
  test_support::xinput::move(x, y);
  ASSERT_TRUE(d.wait_until([] { return shown_tooltip().has_value(); }));
  // Copied now, because the place is needed after the pointer has moved on and the tooltip may be
  // gone.
  const Shown tip = *shown_tooltip();

  // The middle of the tooltip lies over the large button; a click there reaches it.
  const int cx = tip.x + tip.width / 2, cy = tip.y + tip.height / 2;
  // Checks the set-up before the click: if the tooltip's middle weren't over the large button, a
  // click there would prove nothing about passing through.
  ASSERT_EQ(
      d.eval("return document.elementFromPoint(" + std::to_string(cx - ox) + ", " + std::to_string(cy - oy) + ").id"),
      "below");
  test_support::xinput::move(cx, cy);
  test_support::xinput::button(1, true);
  test_support::xinput::button(1, false);
  EXPECT_TRUE(d.wait_until([&] { return clicks.peek() == 1; }));

  // Back over the small button the tooltip shows again, and it goes once the pointer is elsewhere.
  test_support::xinput::move(x + 30, y - 8);
  test_support::xinput::move(x + 31, y - 8);
  ASSERT_TRUE(d.wait_until([] { return shown_tooltip().has_value(); }));
  // A point over the large button, which has no title, so no new tooltip takes the place of the
  // old one.
  test_support::xinput::move(ox + 600, oy + 300);
  EXPECT_TRUE(d.wait_until([] { return !shown_tooltip().has_value(); }));
}

}  // namespace
