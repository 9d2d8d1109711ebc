// The library screen and the file picker in the real window: changes other processes make, files dropped from a
// real drag source, typing while the list changes, and screenshots of both looks.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "kestrum/library/store.hpp"
#include "kestrum/library/library_env.hpp"
#include "kestrum/ui/library/view.hpp"
#include "kestrum/ui/picker/picker.hpp"
#include "platform/window/window.hpp"
#include "screens/app.hpp"
#include "support/e2e.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace window = platform::window;
namespace lib = kestrum::library;
namespace stdfs = std::filesystem;
using test_support::WindowDriver;

struct HostProps {
  ui::Cell<bool> picking;
  ui::Cell<std::vector<kestrum::ui::picker::Paths>> picks;
  ui::Cell<std::vector<std::string>> opened;  // what the rows handed to the app to open
  bool operator==(const HostProps&) const = default;
};
ui::Element Host(ui::Scope& s, const HostProps& p) {
  auto items = kestrum::ui::library::use_library(s);
  auto open = s.callback<std::string>([opened = p.opened](const std::string& v) {
    auto all = opened.peek();
    all.push_back(v);
    opened.set(all);
  });
  auto on_pick = s.callback<kestrum::ui::picker::Paths>([p](const kestrum::ui::picker::Paths& paths) {
    auto all = p.picks.peek();
    all.push_back(paths);
    p.picks.set(all);
    p.picking.set(false);
  });
  auto on_close = s.callback<>([picking = p.picking] { picking.set(false); });
  auto want = lib::pick::Want::make("quillary", "Add images").with_roles({lib::Role::Image}).about("studio tour");
  want.many = true;
  return ui::fragment(
      {ui::style_sheet(quillary::screens::font_sheet()), ui::style_sheet(quillary::screens::kStylesheet),
       ui::div(
           {ui::cls("library-pane"), ui::style("height: 100vh")},
           ui::component(kestrum::ui::library::LibraryView,
                         kestrum::ui::library::LibraryViewProps{.app = "quillary", .items = items, .on_open = open})),
       p.picking.get()
           ? ui::component(kestrum::ui::picker::FilePicker,
                           kestrum::ui::picker::FilePickerProps{.want = want, .on_pick = on_pick, .on_close = on_close})
           : ui::Element()});
}

class LibraryWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  WindowDriver& open() {
    w_ = window::Window::open(window::Config{.title = "Library", .width = 1280, .height = 800});
    w_->mount(Host, props_);
    d_ = std::make_unique<WindowDriver>(*w_);
    return *d_;
  }
  void TearDown() override {
    d_.reset();
    w_.reset();
  }
  lib::Item item(std::string id, std::string title, std::string date, lib::Kind kind = lib::Kind::Video,
                 lib::Status status = lib::Status::Ready) {
    auto i = test_support::sample_item(std::move(id), kind, status);
    i.title = std::move(title);
    i.date = std::move(date);
    return i;
  }
  // Writes the item file from another process, as a sibling app would.
  void write_elsewhere(const lib::Item& i) {
    auto text = i.to_file();
    ASSERT_TRUE(text.ok());
    auto staged = env_.touch("staged-" + i.id + ".json", *text);
    stdfs::create_directories(env_.folder());
    auto dest = lib::item_file(env_.folder(), i.id);
    ASSERT_EQ(std::system(("cp '" + staged.string() + "' '" + dest.string() + "'").c_str()), 0);
  }
  void screenshots(const std::string& name) {
    for (bool light : {false, true}) {
      d_->eval(std::string("document.body.classList.toggle('light', ") + (light ? "true" : "false") + "); return 1");
      d_->pump(std::chrono::milliseconds(200));
      d_->screenshot(name + (light ? "-light" : "-dark"));
    }
  }
  bool has_title(const std::string& title) {
    return d_->eval("return [...document.querySelectorAll('.kestrum-lib-name')].some(b => b.textContent === " +
                    ui::Json(title).dump() + ")") == true;
  }

  test_support::LibraryEnv env_;
  HostProps props_{ui::Cell<bool>(false),
                   ui::Cell<std::vector<kestrum::ui::picker::Paths>>(std::vector<kestrum::ui::picker::Paths>{}),
                   ui::Cell<std::vector<std::string>>(std::vector<std::string>{})};
  std::unique_ptr<window::Window> w_;
  std::unique_ptr<WindowDriver> d_;
};

TEST_F(LibraryWindow, ChangesFromElsewhereAndDroppedFilesShow) {
  auto& d = open();
  ASSERT_TRUE(d.wait_for(".kestrum-lib-empty"));
  write_elsewhere(item("elsewhere", "Written elsewhere", "2026-11-05"));
  ASSERT_TRUE(d.wait_until([&] { return has_title("Written elsewhere"); }, 3s));

  auto dropped = env_.touch("desktop/Studio tour.mp4");
  ASSERT_TRUE(d.drop_files(".kestrum-library", {dropped}));
  ASSERT_TRUE(d.wait_until([&] { return has_title("Studio tour"); }, 5s));
  auto stored = lib::load_all();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(d.text(".kestrum-lib-count"), "2 of 2");

  // A fuller list for the look.
  auto idea = item("idea", "Behind the scenes", "2026-11-20", lib::Kind::Blog, lib::Status::Planned);
  idea.app = "library";
  idea.notes = "Outline: the desk, the lights,\nthe first take.";
  write_elsewhere(idea);
  auto cut = item("cut", "Interview cut", "2026-11-03", lib::Kind::Video, lib::Status::Polishing);
  cut.files = {{env_.touch("media/interview.mp4"), lib::Role::Video}, {"/gone/interview.srt", lib::Role::Captions}};
  cut.tags = {"interview", "studio"};
  cut.links = {{"quillary", "Studio tour post", "/site/posts/tour.md"}};
  cut.url = "https://example.org/interview";
  write_elsewhere(cut);
  ASSERT_TRUE(d.wait_until([&] { return has_title("Interview cut") && has_title("Behind the scenes"); }, 3s));
  d.pump(std::chrono::milliseconds(300));
  screenshots("library-view");
}

TEST_F(LibraryWindow, TypingInARowSurvivesARowRemovedAboveIt) {
  write_elsewhere(item("above", "Above", "2026-11-09"));
  write_elsewhere(item("below", "Below", "2026-11-01"));
  auto& d = open();
  ASSERT_TRUE(d.wait_until([&] { return has_title("Above") && has_title("Below"); }));
  ASSERT_TRUE(d.click(".kestrum-lib-list > :nth-child(2) .kestrum-lib-tags"));
  ASSERT_TRUE(d.type("kept, typed"));
  stdfs::remove(lib::item_file(env_.folder(), "above"));
  ASSERT_TRUE(d.wait_until([&] { return !has_title("Above"); }, 3s));
  EXPECT_EQ(d.eval("return document.activeElement.value"), "kept, typed");
  d.press("Tab");
  ASSERT_TRUE(d.wait_until(
      [&] {
        auto b = lib::get("below");
        return b && b->tags == std::vector<std::string>{"kept", "typed"};
      },
      5s));
  ASSERT_TRUE(d.wait_until(
      [&] { return d.eval("return document.querySelector('.kestrum-lib-tags').value") == "kept, typed"; }));
}

// Every sample point down the visible part of the list, below the filter bar that stays over it, lands on a row:
// no blank gap where rows should be.
constexpr const char* kRowsCoverTheList = R"JS(const pane = document.querySelector('.library-pane');
const list = document.querySelector('.kestrum-lib-list');
const p = pane.getBoundingClientRect(), l = list.getBoundingClientRect();
const bar = document.querySelector('.kestrum-lib-bar').getBoundingClientRect();
const top = Math.max(p.top, l.top, bar.bottom) + 2, bottom = Math.min(p.bottom, l.bottom) - 2;
for (let y = top; y < bottom; y += 40) {
  const at = document.elementFromPoint(l.left + 30, y);
  if (!at || !at.closest('.kestrum-lib-row')) return 'gap at ' + Math.round(y - l.top);
}
return 'covered';)JS";

TEST_F(LibraryWindow, ALongListScrollsWithoutGapsAndKeepsTheFocusedRow) {
  std::vector<lib::Item> items;
  for (int i = 0; i < 3000; ++i) {
    char title[32];
    std::snprintf(title, sizeof title, "Take %04d", i);
    auto take = item("take-" + std::to_string(i), title, "2026-11-05");
    take.updated = 100000 - i;  // the list's order is the takes' order
    if (i % 7 == 0) take.notes = "Notes for this take,\nover two lines.";
    if (i % 11 == 0) take.links = {{"quillary", "The post", "/site/posts/p.md"}};
    ASSERT_TRUE(lib::write(env_.folder(), take).ok());
  }
  auto& d = open();
  ASSERT_TRUE(d.wait_until([&] { return d.text(".kestrum-lib-count") == "3000 of 3000"; }, 20s));
  ASSERT_TRUE(d.wait_until([&] { return has_title("Take 0000"); }));
  EXPECT_LT(d.eval("return document.querySelectorAll('.kestrum-lib-row').length").get<int>(), 100);
  auto scroll_to = [&](const std::string& where) {
    d.eval("const p = document.querySelector('.library-pane'); p.scrollTop = " + where + "; return 1");
  };
  auto covered = [&] { return d.wait_until([&] { return d.eval(kRowsCoverTheList) == "covered"; }, 3s); };

  ASSERT_TRUE(covered()) << d.eval(kRowsCoverTheList);
  for (const char* where :
       {"p.scrollHeight * 0.25", "p.scrollTop + 700", "p.scrollHeight * 0.6", "p.scrollTop - 900"}) {
    scroll_to(where);
    EXPECT_TRUE(covered()) << where << ": " << d.eval(kRowsCoverTheList);
  }
  d.pump(std::chrono::milliseconds(300));
  d.screenshots("library-view-scrolled");

  // The end of the list shows the last take, and the hint below it.
  scroll_to("p.scrollHeight");
  ASSERT_TRUE(d.wait_until([&] { return has_title("Take 2999"); }, 3s));
  // Rows measured as they come into view change the list's height: keep going to the end, as a person would.
  EXPECT_TRUE(d.wait_until(
      [&] {
        return d.eval(
                   "const pane = document.querySelector('.library-pane'); pane.scrollTop = pane.scrollHeight;"
                   "const p = pane.getBoundingClientRect();"
                   "const h = document.querySelector('.kestrum-lib-hint').getBoundingClientRect();"
                   "return h.bottom <= p.bottom + 1 && h.top >= p.top") == true;
      },
      20s));

  // A search from down there shows its matches from the top, and scrolls through them to their end.
  ASSERT_TRUE(d.click(".kestrum-lib-search"));
  ASSERT_TRUE(d.type("take 29"));
  ASSERT_TRUE(d.wait_until([&] { return d.text(".kestrum-lib-count") == "159 of 3000"; }, 3s));
  scroll_to("0");
  ASSERT_TRUE(d.wait_until([&] { return has_title("Take 0029"); }, 3s));
  EXPECT_TRUE(covered()) << d.eval(kRowsCoverTheList);
  scroll_to("p.scrollHeight");
  ASSERT_TRUE(d.wait_until([&] { return has_title("Take 2999") && !has_title("Take 0029"); }, 3s));
  EXPECT_TRUE(covered()) << d.eval(kRowsCoverTheList);

  // A half-typed tags box stays with its row while the list scrolls far away and back.
  d.press("ctrl+a");
  d.press("BackSpace");
  ASSERT_TRUE(d.wait_until([&] { return d.text(".kestrum-lib-count") == "3000 of 3000"; }, 3s));
  scroll_to("0");
  ASSERT_TRUE(d.wait_until([&] { return has_title("Take 0000"); }, 3s));
  ASSERT_TRUE(d.click(".kestrum-lib-list > :nth-child(3) .kestrum-lib-tags"));
  ASSERT_TRUE(d.type("half, typed"));
  scroll_to("p.scrollHeight * 0.5");
  ASSERT_TRUE(d.wait_until([&] { return !has_title("Take 0001") && has_title("Take 0002"); }, 3s));
  EXPECT_TRUE(covered()) << d.eval(kRowsCoverTheList);
  scroll_to("0");
  ASSERT_TRUE(d.wait_until([&] { return has_title("Take 0001"); }, 3s));
  EXPECT_EQ(d.eval("return document.activeElement.value"), "half, typed");
  d.press("Tab");
  ASSERT_TRUE(d.wait_until(
      [&] {
        auto t = lib::get("take-2");
        return t && t->tags == std::vector<std::string>{"half", "typed"};
      },
      5s));
}

TEST_F(LibraryWindow, RowsAreCompactAndTheFilterBarStaysAtTheTopWhileTheListScrolls) {
  for (int i = 0; i < 80; ++i) {
    char title[32];
    std::snprintf(title, sizeof title, "Take %04d", i);
    auto take = item("take-" + std::to_string(i), title, "2026-11-05", lib::Kind::Video,
                     i % 2 ? lib::Status::Planned : lib::Status::Ready);
    take.updated = 100000 - i;
    take.tags = {"studio", "long form"};
    if (i % 3 == 0) take.notes = "Notes for this take,\nover two lines that run on well past the width of the row.";
    if (i % 4 == 0) take.links = {{"quillary", "The post", "/site/posts/p.md"}};
    ASSERT_TRUE(lib::write(env_.folder(), take).ok());
  }
  auto& d = open();
  ASSERT_TRUE(d.wait_until([&] { return d.text(".kestrum-lib-count") == "80 of 80"; }, 20s));
  ASSERT_TRUE(d.wait_until([&] { return has_title("Take 0000"); }));

  // The status, tags and actions sit beside the title and meta line: a row with notes and a link stays about half
  // the 128 px a row used to take.
  const auto tallest = d.eval(
      "return Math.max(...[...document.querySelectorAll('.kestrum-lib-row')].map(r => r.offsetHeight))");
  ASSERT_TRUE(tallest.is_number()) << tallest;
  EXPECT_LE(tallest.get<double>(), 72) << tallest;
  // "Plan…" stays on the search field's line.
  EXPECT_EQ(d.eval("const b = [...document.querySelectorAll('.kestrum-lib-bar > .kestrum-chip')]"
                   ".find(e => e.textContent === 'Plan…').getBoundingClientRect();"
                   "const s = document.querySelector('.kestrum-lib-search').getBoundingClientRect();"
                   "return b.top < s.bottom && b.bottom > s.top"),
            true);

  // Scrolled down, the bar's top stays at the pane's top with rows passing under it, and the search still works.
  const std::string bar_at_top =
      "const p = document.querySelector('.library-pane'); const b = document.querySelector('.kestrum-lib-bar');"
      "const under = document.elementFromPoint(b.getBoundingClientRect().left + 30, b.getBoundingClientRect().bottom"
      " + 8);"
      "return p.scrollTop > 1000 && Math.abs(b.getBoundingClientRect().top - p.getBoundingClientRect().top) <= 1"
      " && !!under && !!under.closest('.kestrum-lib-row')";
  d.eval("document.querySelector('.library-pane').scrollTop = 2000; return 1");
  EXPECT_TRUE(d.wait_until([&] { return d.eval(bar_at_top) == true; }, 3s)) << d.eval(bar_at_top);
  d.pump(std::chrono::milliseconds(300));
  d.screenshots("library-compact-scrolled");
  ASSERT_TRUE(d.click(".kestrum-lib-search"));
  ASSERT_TRUE(d.type("Take 0042"));
  EXPECT_TRUE(d.wait_until([&] { return d.text(".kestrum-lib-count") == "1 of 80"; }, 3s));
}

TEST_F(LibraryWindow, ThePickerSearchesTicksAndCloses) {
  for (int i = 0; i < 9; ++i) {
    auto shot = item(
        "shot-" + std::to_string(i), i % 3 ? "Studio shot " + std::to_string(i) : "Tour still " + std::to_string(i),
        "2026-11-0" + std::to_string(i + 1), lib::Kind::Image, i == 4 ? lib::Status::Planned : lib::Status::Ready);
    shot.app = i % 2 ? "glazereel" : "library";
    shot.files = {{env_.touch("shots/shot" + std::to_string(i) + ".png"), lib::Role::Image}};
    if (i == 2) shot.links = {{"quillary", "Tour post", "/site/tour.md"}};
    ASSERT_TRUE(lib::write(env_.folder(), shot).ok());
  }
  props_.picking.set(true);
  auto& d = open();
  ASSERT_TRUE(d.wait_for(".kestrum-pick-row"));
  d.pump(std::chrono::milliseconds(300));
  screenshots("library-picker");

  // The search box has the focus: typing filters, Escape closes.
  ASSERT_TRUE(d.type("still"));
  ASSERT_TRUE(
      d.wait_until([&] { return d.eval("return document.querySelectorAll('.kestrum-pick-row').length") == 3; }));
  ASSERT_TRUE(d.click(".kestrum-pick-list > ui-c:nth-of-type(2) .kestrum-pick-row"));
  ASSERT_TRUE(d.wait_until([&] { return d.text(".kestrum-pick-foot .kestrum-chip") == "Add 1 file"; }));
  ASSERT_TRUE(d.click(".kestrum-pick-foot .kestrum-chip"));
  ASSERT_TRUE(d.wait_until([&] { return props_.picks.peek().size() == 1; }));
  EXPECT_EQ(props_.picks.peek()[0].size(), 1u);

  props_.picking.set(true);
  ASSERT_TRUE(d.wait_for(".kestrum-pick-row"));
  d.pump();
  d.press("Escape");
  ASSERT_TRUE(d.wait_until([&] { return d.eval("return !document.querySelector('.kestrum-pick-window')") == true; }));
  EXPECT_EQ(props_.picks.peek().size(), 1u);
}

TEST_F(LibraryWindow, RowsOpenFromTheKeyboardAndTheSearchKeepsItsWidth) {
  for (int i = 0; i < 60; ++i) {
    char title[32];
    std::snprintf(title, sizeof title, "Take %04d", i);
    auto take = item("take-" + std::to_string(i), title, "2026-11-05");
    take.updated = 100000 - i;
    take.app = "quillary";
    take.open = "/site/posts/take-" + std::to_string(i) + ".md";
    take.tags = {"studio"};
    ASSERT_TRUE(lib::write(env_.folder(), take).ok());
  }
  auto& d = open();
  ASSERT_TRUE(d.wait_until([&] { return d.text(".kestrum-lib-count") == "60 of 60"; }, 20s));
  ASSERT_TRUE(d.wait_until([&] { return has_title("Take 0000"); }));
  // The search field keeps its width as the count changes.
  const std::string width = "return document.querySelector('.kestrum-lib-search').getBoundingClientRect().width";
  const auto before = d.eval(width);
  ASSERT_TRUE(d.click(".kestrum-lib-search"));
  ASSERT_TRUE(d.type("Take 0007"));
  ASSERT_TRUE(d.wait_until([&] { return d.text(".kestrum-lib-count") == "1 of 60"; }));
  EXPECT_EQ(d.eval(width), before);
  // Nothing found: the note shows and the list's empty frame does not; found again, the frame is back.
  const std::string list_shown = "return getComputedStyle(document.querySelector('.kestrum-lib-list')).display";
  ASSERT_TRUE(d.type("x"));
  ASSERT_TRUE(d.wait_until([&] { return d.text(".kestrum-lib-count") == "0 of 60"; }));
  EXPECT_EQ(d.text(".kestrum-lib-empty"), "Nothing matches.");
  EXPECT_EQ(d.eval(list_shown), "none");
  d.press("ctrl+a");
  d.press("BackSpace");
  ASSERT_TRUE(d.wait_until([&] { return d.text(".kestrum-lib-count") == "60 of 60"; }));
  EXPECT_EQ(d.eval(list_shown), "flex");

  // From the search field, Tab reaches the first row's title, then the next row's after its own controls; Enter
  // opens it.
  d.eval("document.querySelector('.library-pane').scrollTop = 0; return 1");
  ASSERT_TRUE(d.click(".kestrum-lib-search"));
  auto focused_title = [&] {
    auto v = d.eval(
        "const el = document.activeElement; return el && el.classList.contains('kestrum-lib-name') ? "
        "el.textContent : ''");
    return v.is_string() ? v.get<std::string>() : std::string();
  };
  std::vector<std::string> titles;
  for (int i = 0; i < 40 && titles.size() < 2; ++i) {
    d.eval("window.__was = document.activeElement; return 1");
    d.press("Tab");
    ASSERT_TRUE(d.wait_until([&] { return d.eval("return document.activeElement !== window.__was") == true; }));
    if (auto t = focused_title(); !t.empty()) titles.push_back(t);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Take 0000", "Take 0001"}));
  EXPECT_NE(d.eval("return getComputedStyle(document.activeElement).outlineStyle"), "none");
  d.press("Return");
  ASSERT_TRUE(d.wait_until([&] { return !props_.opened.peek().empty(); }));
  EXPECT_EQ(props_.opened.peek(), std::vector<std::string>{"/site/posts/take-1.md"});
}

}  // namespace
