// The board and the calendar in the real window, driven with real pointer and key events: the files checked on
// disk, screenshots in both looks into the build folder.
#include <gtest/gtest.h>

#include "quillary/build_info.hpp"
#include "plan/plan.hpp"
#include "platform/dates.hpp"
#include "platform/rt/spawn.hpp"
#include "support/app_window.hpp"
#include "support/e2e.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/xinput.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace stdfs = std::filesystem;
namespace plan = quillary::plan;

// Finders in the page: a day of the shown month by its number, a chip by its text.
constexpr const char* kFind = R"JS(
const day = (n) => [...document.querySelectorAll('.calendar-day:not(.outside)')]
  .find(d => d.querySelector('.calendar-day-number').textContent === String(n));
const chip = (text) => [...document.querySelectorAll('.calendar-item:not(.calendar-ghost)')]
  .find(c => c.textContent.includes(text));
)JS";

class ViewsWindow : public test_support::AppWindowTest {
 protected:
  void SetUp() override {
    month_ = platform::dates::format(platform::dates::now_local().date, "%Y-%m");
    test_support::write_tree(
        site(),
        {
            {"quillary.yaml",
             "site_name: Site\npreset: quillary\ncontent_paths:\n  langs:\n    en:\n      queue: "
             "content/en/queue\n      blog: content/en/blog\n"},
            {"content/en/blog/out.md", "---\ntitle: Published post\ndate: " + month_ + "-10T07:15:00+00:00\n---\n"},
            {"content/en/blog/older.md", "---\ntitle: An older post\ndate: " + month_ + "-03\n---\n"},
            {"content/en/queue/idea.md", "---\ntitle: Something to write\ndraft: true\n---\n"},
            {"content/en/queue/draft.md", "---\ntitle: Half written\ndraft: true\n---\n"},
            {"content/en/queue/next.md", "---\ntitle: Going out soon\ndraft: true\n---\n"},
            {".quillary/plan.json",
             "{\"drafts\":{\"en/idea.md\":{\"stage\":\"idea\"},\"en/next.md\":{\"stage\":"
             "\"review\",\"publish_at\":\"" +
                 month_ + "-24T09:00\"}}}"},
        });
    save_open_site(site());
    open_app();
    ASSERT_TRUE(d_->wait_for(".layout .kestrum-tabs"));
  }

  stdfs::path site() const { return dir_.path() / "site"; }
  ui::Json eval(const std::string& js) { return d_->eval(kFind + js); }
  // A function body for the driver that returns what the expression `js` finds.
  static std::string find(const std::string& js) { return kFind + ("return " + js); }
  // The pointer, for drags held across steps: to the middle of what `js` finds, or to the page point (x, y).
  void move_to(const std::string& js) {
    auto c = d_->centre_where(find(js));
    ASSERT_TRUE(c) << js;
    glide(c->first, c->second);
  }
  void glide(int x, int y, int steps = 8) {
    for (int i = 1; i <= steps; ++i) {
      test_support::xinput::move(from_.first + (x - from_.first) * i / steps,
                                 from_.second + (y - from_.second) * i / steps);
      d_->pump(30ms);
    }
    from_ = {x, y};
    d_->pump(100ms);
  }
  void press_on(const std::string& js) {
    auto c = d_->centre_where(find(js));
    ASSERT_TRUE(c) << js;
    test_support::xinput::move(c->first, c->second);
    from_ = *c;
    d_->pump(50ms);
    test_support::xinput::button(1, true);
    d_->pump(100ms);
  }
  void release() {
    test_support::xinput::button(1, false);
    d_->pump(200ms);
  }
  void open_tab(const std::string& label) {
    ASSERT_TRUE(d_->click_where(find(
        "[...document.querySelectorAll('.kestrum-tab')].find(b => b.textContent === " + ui::Json(label).dump() + ")")));
  }
  void screenshots(const std::string& name) { d_->screenshots(name); }
  std::string out_text() const { return test_support::read_file(site() / "content/en/blog/out.md"); }
  bool dragging() {
    return eval("return !!document.querySelector('.calendar-grid.dragging, .calendar-day.drop, .held')") == true;
  }
  std::optional<std::string> queue_file_with(const std::string& title) {
    for (const auto& e : stdfs::directory_iterator(site() / "content/en/queue"))
      if (test_support::read_file(e.path()).find(title) != std::string::npos) return e.path().filename().string();
    return std::nullopt;
  }

  std::string month_;
  test_support::ScopedEnv library_{"ORVENDEL_LIBRARY", (dir_.path() / "library").string()};
  std::pair<int, int> from_{0, 0};
};

TEST_F(ViewsWindow, BoardMovesACardAndAddsIdeas) {
  open_tab("Board");
  ASSERT_TRUE(d_->wait_for(".board-columns"));
  screenshots("board");

  ASSERT_TRUE(
      d_->click_where(find("[...document.querySelectorAll('.board-card')].find(c => c.textContent.includes("
                           "'Something to write'))?.querySelector('.btn-micro[title^=\"On to\"]')")));
  ASSERT_TRUE(d_->wait_until(
      [&] { return plan::Plan::get(plan::Plan::load(site()), "en", "idea.md").stage == plan::Stage::draft; }));
  EXPECT_TRUE(d_->wait_until([&] {
    return eval(
               "return [...document.querySelectorAll('.board-column')][1].textContent.includes('Something to "
               "write')") == true;
  }));
  EXPECT_EQ(
      eval("return [...document.querySelectorAll('.board-column')][0].textContent.includes('Something to write')"),
      false);

  // An idea is typed into the bar and added with the button, or with Enter; each lands in the queue as an idea.
  struct Case {
    const char* typed;
    const char* title;
    bool enter;
  };
  for (const Case c :
       {Case{"  A brand new idea  ", "A brand new idea", false}, Case{"Another idea", "Another idea", true}}) {
    ASSERT_TRUE(d_->click("#board-idea")) << c.title;
    ASSERT_TRUE(d_->type(c.typed)) << c.title;
    ASSERT_TRUE(d_->wait_for(".board-bar .btn-primary:not([disabled])")) << c.title;
    EXPECT_EQ(d_->eval("return document.activeElement.id"), "board-idea") << c.title;
    if (c.enter) {
      d_->press("Return");
    } else {
      ASSERT_TRUE(d_->click(".board-bar .btn-primary")) << c.title;
    }
    std::optional<std::string> name;
    ASSERT_TRUE(d_->wait_until([&] { return (name = queue_file_with(c.title)).has_value(); })) << c.title;
    EXPECT_TRUE(d_->wait_until([&] {
      return plan::Plan::get(plan::Plan::load(site()), "en", *name).stage == plan::Stage::idea;
    })) << c.title;
    EXPECT_TRUE(d_->wait_until([&] {
      return eval("return [...document.querySelectorAll('.board-column')][0].textContent.includes(" +
                  ui::Json(c.title).dump() + ")") == true;
    })) << c.title;
    EXPECT_EQ(d_->eval("return document.querySelector('#board-idea').value"), "") << c.title;
  }
}

TEST_F(ViewsWindow, CalendarDragsLeavesTheGridAndUsesTheDateBar) {
  open_tab("Calendar");
  ASSERT_TRUE(d_->wait_for(".calendar-grid .calendar-item"));
  screenshots("calendar");
  const std::string before = out_text();

  // Leaving the grid mid-drag gives the drag up: coming back and letting go on another day moves nothing.
  press_on("chip('Published post')");
  move_to("day(20)");
  EXPECT_TRUE(
      d_->wait_until([&] { return eval("return !!document.querySelector('.calendar-ghost:not(.idle)')") == true; }));
  EXPECT_TRUE(d_->wait_until([&] { return eval("return day(20).classList.contains('drop')") == true; }));
  screenshots("calendar-dragging");
  move_to("document.querySelector('.calendar-title')");
  EXPECT_TRUE(d_->wait_until([&] { return !dragging(); }));
  move_to("day(20)");
  EXPECT_FALSE(dragging());
  release();
  d_->pump(300ms);
  EXPECT_EQ(out_text(), before);

  // Escape gives it up the same way.
  press_on("chip('Published post')");
  move_to("day(21)");
  EXPECT_TRUE(d_->wait_until([&] { return dragging(); }));
  d_->press("Escape");
  EXPECT_TRUE(d_->wait_until([&] { return !dragging(); }));
  release();
  d_->pump(300ms);
  EXPECT_EQ(out_text(), before);

  // A drag that comes back to its own day is no move, and a later plain click on another day drops nothing.
  press_on("chip('Published post')");
  move_to("day(20)");
  move_to("day(10)");
  release();
  ASSERT_TRUE(d_->click_where(find("day(20)")));
  d_->pump(300ms);
  EXPECT_EQ(out_text(), before);
  EXPECT_FALSE(dragging());

  // A drag across the days onto another one rewrites the post's date, its time kept.
  ASSERT_TRUE(d_->drag_where(find("chip('Published post')"), find("day(20)")));
  ASSERT_TRUE(d_->wait_until([&] { return out_text().find(month_ + "-20T07:15:00") != std::string::npos; }))
      << out_text();
  EXPECT_TRUE(d_->wait_until([&] { return eval("return day(20).textContent.includes('Published post')") == true; }));
  EXPECT_FALSE(dragging());

  // A planned draft moves with its plan entry, its front matter left as it was (to a day still to come).
  const std::string next_before = test_support::read_file(site() / "content/en/queue/next.md");
  std::string shown_date = month_ + "-24";
  if (platform::dates::now_local().date.day < 27) {
    ASSERT_TRUE(d_->drag_where(find("chip('Going out soon')"), find("day(27)")));
    ASSERT_TRUE(d_->wait_until([&] {
      return plan::Plan::get(plan::Plan::load(site()), "en", "next.md").publish_at == std::string(month_ + "-27T09:00");
    }));
    EXPECT_EQ(test_support::read_file(site() / "content/en/queue/next.md"), next_before);
    EXPECT_TRUE(d_->wait_until([&] { return eval("return day(27).textContent.includes('Going out soon')") == true; }));
    shown_date = month_ + "-27";
  }

  // The date bar, opened from the chip's pen, takes a typed date and time.
  ASSERT_TRUE(d_->click_where(find("chip('Going out soon').querySelector('.calendar-pen')")));
  ASSERT_TRUE(d_->wait_for(".calendar-edit"));
  EXPECT_EQ(d_->eval("return document.querySelector('#calendar-edit-date').value"), shown_date);
  // The native date and time controls take no inserted text, and their parts' keys differ by engine version:
  // their values are put in as the control itself would report them.
  for (const auto& [id, value] :
       {std::pair{"calendar-edit-date", "2099-03-04"}, std::pair{"calendar-edit-time", "10:45"}}) {
    d_->eval(std::string("const f = document.getElementById('") + id + "'); f.value = '" + value +
             "'; f.dispatchEvent(new Event('input', {bubbles: true})); return 1");
    d_->pump(150ms);
  }
  screenshots("calendar-date-bar");
  ASSERT_TRUE(d_->click(".calendar-edit .btn-primary"));
  ASSERT_TRUE(d_->wait_until([&] {
    return plan::Plan::get(plan::Plan::load(site()), "en", "next.md").publish_at == std::string("2099-03-04T10:45");
  }));
  EXPECT_TRUE(d_->wait_until([&] { return d_->text(".calendar-title") == "March 2099"; }));
  EXPECT_EQ(d_->eval("return !!document.querySelector('.calendar-edit')"), false);
}

}  // namespace
