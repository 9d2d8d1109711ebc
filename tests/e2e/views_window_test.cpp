// The board and the calendar in the real window: events dispatched through the page, the files checked on disk,
// screenshots in both looks into the build folder.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "plan/plan.hpp"
#include "platform/dates.hpp"
#include "platform/rt/spawn.hpp"
#include "platform/window/window.hpp"
#include "screens/app.hpp"
#include "state/app_config.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace window = platform::window;
namespace stdfs = std::filesystem;
namespace plan = quillary::plan;

// Script helpers in the page: mouse events as the bridge reads them, and typing into an input.
constexpr const char* kHelpers = R"JS(
window.__t = {
  day(n) {
    for (const d of document.querySelectorAll('.calendar-day:not(.outside)'))
      if (d.querySelector('.calendar-day-number').textContent === String(n)) return d;
    return null;
  },
  chip(text) {
    for (const c of document.querySelectorAll('.calendar-item')) if (c.textContent.includes(text)) return c;
    return null;
  },
  mouse(el, type, opts) {
    const r = el.getBoundingClientRect();
    el.dispatchEvent(new MouseEvent(type, Object.assign({bubbles: !['mouseenter', 'mouseleave'].includes(type),
      cancelable: true, clientX: r.left + 5, clientY: r.top + 5, button: 0}, opts || {})));
  },
  type(el, text) { el.value = text; el.dispatchEvent(new Event('input', {bubbles: true})); },
};
)JS";

class ViewsWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    month_ = platform::dates::format(platform::dates::now_local().date, "%Y-%m");
    test_support::write_tree(site(), {
        {"quillary.yaml", "site_name: Site\npreset: quillary\ncontent_paths:\n  langs:\n    en:\n      queue: "
                          "content/en/queue\n      blog: content/en/blog\n"},
        {"content/en/blog/out.md", "---\ntitle: Published post\ndate: " + month_ + "-10T07:15:00+00:00\n---\n"},
        {"content/en/blog/older.md", "---\ntitle: An older post\ndate: " + month_ + "-03\n---\n"},
        {"content/en/queue/idea.md", "---\ntitle: Something to write\ndraft: true\n---\n"},
        {"content/en/queue/draft.md", "---\ntitle: Half written\ndraft: true\n---\n"},
        {"content/en/queue/next.md", "---\ntitle: Going out soon\ndraft: true\n---\n"},
        {".quillary/plan.json", "{\"drafts\":{\"en/idea.md\":{\"stage\":\"idea\"},\"en/next.md\":{\"stage\":"
                                "\"review\",\"publish_at\":\"" + month_ + "-24T09:00\"}}}"},
    });
    quillary::state::AppConfig config;
    config.project_path = site().string();
    quillary::state::AppConfig::save(config);
    w_ = window::Window::open(window::Config{.title = "Quillary", .width = 1280, .height = 800});
    w_->mount(quillary::screens::App);
    ASSERT_TRUE(w_->run_until([&] { return w_->ready(); }, 30s));
    ASSERT_TRUE(wait_for(".layout .kestrum-tabs"));
  }
  void TearDown() override { w_.reset(); }

  stdfs::path site() const { return dir_.path() / "site"; }
  template <class T>
  T await(platform::rt::Task<T> task) {
    auto h = platform::rt::spawn(w_->executor(), std::move(task));
    EXPECT_TRUE(w_->run_until([&] { return h.done(); }, 20s));
    return h.take();
  }
  ui::Json eval(const std::string& js) { return eval_text(js); }
  ui::Json eval_text(std::string js) {
    auto r = await(w_->evaluate(std::move(js)));
    return r.ok() ? *r : ui::Json("error: " + r.error().full());
  }
  // Runs a step, then lets the program handle its events and patch the page.
  ui::Json step(std::string js) {
    auto out = eval(kHelpers + js);
    w_->run_until([] { return false; }, 150ms);
    return out;
  }
  bool wait_for(const std::string& selector) {
    return w_->run_until(
        [&] { return eval("return !!document.querySelector(" + ui::Json(selector).dump() + ")") == true; }, 10s);
  }
  bool wait_until(const std::function<bool()>& done) { return w_->run_until(done, 10s); }
  void open_tab(const std::string& label) {
    step("for (const b of document.querySelectorAll('.kestrum-tab')) if (b.textContent === " + ui::Json(label).dump() +
         ") b.click(); return 1;");
  }
  void screenshots(const std::string& name) {
    for (bool light : {false, true}) {
      eval(std::string("document.body.classList.toggle('light', ") + (light ? "true" : "false") + "); return 1");
      w_->run_until([] { return false; }, 250ms);
      const stdfs::path png =
          stdfs::path(QUILLARY_BUILD_DIR) / "screenshots" / (name + (light ? "-light.png" : "-dark.png"));
      stdfs::create_directories(png.parent_path());
      auto shot = await(w_->snapshot(png));
      EXPECT_TRUE(shot.ok()) << (shot.ok() ? "" : shot.error().full());
    }
  }
  std::string out_text() const { return test_support::read_file(site() / "content/en/blog/out.md"); }

  std::string month_;
  test_support::TempDir dir_;
  test_support::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
  test_support::ScopedEnv docs_{"XDG_DOCUMENTS_DIR", (dir_.path() / "docs").string()};
  test_support::ScopedEnv library_{"ORVENDEL_LIBRARY", (dir_.path() / "library").string()};
  std::unique_ptr<window::Window> w_;
};

TEST_F(ViewsWindow, BoardMovesACardAndAddsAnIdea) {
  open_tab("Board");
  ASSERT_TRUE(wait_for(".board-columns"));
  screenshots("board");

  step("for (const b of document.querySelectorAll('.board-card .btn-micro')) if (b.textContent === 'Draft ›') "
       "b.click(); return 1;");
  ASSERT_TRUE(wait_until(
      [&] { return plan::Plan::get(plan::Plan::load(site()), "en", "idea.md").stage == plan::Stage::draft; }));
  EXPECT_EQ(eval("return [...document.querySelectorAll('.board-column')][1].textContent.includes('Something to "
                 "write')"),
            true);

  step("__t.type(document.querySelector('#board-idea'), '  A brand new idea  '); return 1;");
  step("document.querySelector('.board-bar .btn-primary').click(); return 1;");
  std::string name;
  ASSERT_TRUE(wait_until([&] {
    for (const auto& e : stdfs::directory_iterator(site() / "content/en/queue"))
      if (test_support::read_file(e.path()).find("A brand new idea") != std::string::npos)
        name = e.path().filename().string();
    return !name.empty();
  }));
  EXPECT_TRUE(wait_until(
      [&] { return plan::Plan::get(plan::Plan::load(site()), "en", name).stage == plan::Stage::idea; }));
  EXPECT_TRUE(wait_until([&] {
    return eval("return [...document.querySelectorAll('.board-column')][0].textContent.includes('A brand new "
                "idea')") == true;
  }));
  EXPECT_EQ(eval("return document.querySelector('#board-idea').value"), "");
}

TEST_F(ViewsWindow, CalendarDragsLeavesTheGridAndUsesTheDateBar) {
  open_tab("Calendar");
  ASSERT_TRUE(wait_for(".calendar-grid .calendar-item"));
  screenshots("calendar");
  const std::string before = out_text();

  // Leaving the grid mid-drag gives the drag up.
  step("__t.mouse(__t.chip('Published post'), 'mousedown'); return 1;");
  step("__t.mouse(document.querySelector('.calendar-grid'), 'mousemove'); return 1;");
  EXPECT_EQ(eval("return !!document.querySelector('.calendar-ghost')"), true);
  step("__t.mouse(__t.day(20), 'mouseenter'); return 1;");
  EXPECT_EQ(eval("return __t.day(20).classList.contains('drop')"), true);
  screenshots("calendar-dragging");
  step("__t.mouse(document.querySelector('.calendar-grid'), 'mouseleave'); return 1;");
  EXPECT_EQ(eval("return !!document.querySelector('.calendar-grid.dragging, .calendar-day.drop, .held')"), false);
  step("__t.mouse(__t.day(20), 'mouseup'); return 1;");
  EXPECT_EQ(out_text(), before);

  // A drag onto another day rewrites the post's date, its time kept.
  step("__t.mouse(__t.chip('Published post'), 'mousedown'); return 1;");
  step("__t.mouse(document.querySelector('.calendar-grid'), 'mousemove'); return 1;");
  step("__t.mouse(__t.day(20), 'mouseenter'); return 1;");
  step("__t.mouse(__t.day(20), 'mouseup'); return 1;");
  ASSERT_TRUE(wait_until([&] { return out_text().find(month_ + "-20T07:15:00") != std::string::npos; }))
      << out_text();
  EXPECT_TRUE(wait_until([&] { return eval("return __t.day(20).textContent.includes('Published post')") == true; }));

  // The date bar moves the planned draft.
  step("__t.mouse(__t.chip('Going out soon'), 'contextmenu'); return 1;");
  ASSERT_TRUE(wait_for(".calendar-edit"));
  EXPECT_EQ(eval("return document.querySelector('.calendar-edit input[type=date]').value"), month_ + "-24");
  step("__t.type(document.querySelector('.calendar-edit input[type=date]'), '2099-03-04'); return 1;");
  step("__t.type(document.querySelector('.calendar-edit input[type=time]'), '10:45'); return 1;");
  screenshots("calendar-date-bar");
  step("document.querySelector('.calendar-edit .btn-primary').click(); return 1;");
  ASSERT_TRUE(wait_until([&] {
    return plan::Plan::get(plan::Plan::load(site()), "en", "next.md").publish_at == std::string("2099-03-04T10:45");
  }));
  EXPECT_TRUE(wait_until([&] { return eval("return document.querySelector('.calendar-title').textContent") == "March 2099"; }));
  EXPECT_EQ(eval("return !!document.querySelector('.calendar-edit')"), false);
}

}  // namespace
