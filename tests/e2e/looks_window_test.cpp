// The screens at a laptop's 1280×800, measured as a person sees them: the editor's text area and save line in
// sight, long words kept inside their rows, a crowded calendar day that scrolls inside its own cell, rows reached
// and opened from the keyboard, readable banners in both looks and a settings outcome that stays in sight.
// Screenshots of each state, dark and light, go to the build folder.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/dates.hpp"
#include "state/app_config.hpp"
#include "support/app_window.hpp"
#include "support/e2e.hpp"
#include "support/http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace stdfs = std::filesystem;

const std::string kLongWord = "Unbroken" + std::string(292, 'w');
const std::string kLongTitle =
    "A very long title about planning a whole season of posts across every channel there is, with notes for each "
    "week and a reminder to check the links before it goes out";

// Page helpers: an element's box, and the first element of a list whose text includes a part.
constexpr const char* kHelpers = R"JS(
const box = (el) => { const r = el.getBoundingClientRect(); return {top: r.top, bottom: r.bottom, left: r.left,
  right: r.right, height: r.height, width: r.width}; };
const having = (sel, part) => [...document.querySelectorAll(sel)].find(e => e.textContent.includes(part));
)JS";

class LooksWindow : public test_support::AppWindowTest {
 protected:
  void SetUp() override {
    month_ = platform::dates::format(platform::dates::now_local().date, "%Y-%m");
    std::vector<std::pair<std::string, std::string>> files = {
        {"quillary.yaml",
         "site_name: Site\npreset: quillary\ncontent_paths:\n  langs:\n    en:\n      queue: content/en/queue\n"
         "      blog: content/en/blog\n"},
        {"content/en/queue/alpha.md",
         "---\ntitle: Alpha\ndescription: The first\ndate: 2025-03-01\ntags: [notes]\n---\n\nFirst body.\n"},
        {"content/en/queue/beta.md",
         "---\ntitle: Beta\ndescription: The second\ndate: 2025-03-02\ntags: [notes]\n---\n\nSecond body.\n"},
        {"content/en/queue/long.md", "---\ntitle: \"" + kLongWord + "\"\ndescription: \"See https://example.com/" +
                                         kLongWord + "\"\ndate: 2025-03-03\n---\n\nBody " + kLongWord + "\n"},
        {"content/en/blog/stamped.md",
         "---\ntitle: Stamped\ndate: " + month_ + "-16T10:40:08Z\n---\n\nWith a full time stamp.\n"},
        {"content/en/blog/long-title.md", "---\ntitle: \"" + kLongTitle + "\"\ndate: " + month_ + "-02\n---\n\nX\n"},
        {"content/en/x/queue/long.md", "---\ntopic: \"" + kLongWord +
                                           "\"\ndate: \"2024-05-01\"\nlang: \"en\"\n"
                                           "status: \"draft\"\n---\n\nSee https://"
                                           "example.com/" +
                                           kLongWord + "\n"},
    };
    // 500 posts over the month's first 25 days: 20 a day, far more than a cell shows.
    for (int i = 0; i < 500; ++i) {
      char day[3];
      std::snprintf(day, sizeof day, "%02d", i % 25 + 1);
      files.push_back({"content/en/blog/crowd-" + std::to_string(i) + ".md",
                       "---\ntitle: Crowded day post number " + std::to_string(i) + "\ndate: " + month_ + "-" + day +
                           "\n---\n\nX\n"});
    }
    test_support::write_tree(site(), files);
    quillary::state::AppConfig config;
    quillary::state::AppConfig::open_project(config, site().string());
    quillary::state::AppConfig::save(config);
    open_app();
    ASSERT_TRUE(d_->wait_for(".layout .kestrum-tabs"));
  }

  stdfs::path site() const { return dir_.path() / "site"; }
  ui::Json eval(const std::string& js) { return d_->eval(kHelpers + js); }
  bool wait_true(const std::string& js, std::chrono::milliseconds t = 15s) {
    return d_->wait_until([&] { return eval(js) == true; }, t);
  }
  // Answers the usage question as a person would first, so that it covers nothing.
  void answer_banner() {
    if (d_->wait_for(".kestrum-banner-link", 3s)) {
      ASSERT_TRUE(d_->click_text(".kestrum-banner-link", "OK"));
    }
  }
  void open_tab(const std::string& label) {
    ASSERT_TRUE(d_->click_text(".kestrum-tab", label)) << label;
    ASSERT_TRUE(d_->wait_until([&] { return d_->text(".kestrum-tab.kestrum-on") == label; })) << label;
  }
  void open_post(const std::string& title) {
    ASSERT_TRUE(d_->click_where(kHelpers + ("return having('.post-item-title', " + ui::Json(title).dump() + ")")));
    ASSERT_TRUE(
        wait_true("const s = document.querySelector('.post-item.selected .post-item-title'); return !!s && "
                  "s.textContent === " +
                  ui::Json(title).dump() + " && !!document.getElementById('md-editor')"))
        << title;
  }
  // Horizontal overflow of each element matching `selector`, in pixels: 0 when everything fits.
  double overflow_x(const std::string& selector) {
    auto v = eval("let worst = 0; for (const el of document.querySelectorAll(" + ui::Json(selector).dump() +
                  ")) worst = Math.max(worst, el.scrollWidth - el.clientWidth); return worst;");
    return v.is_number() ? v.get<double>() : 1e9;
  }
  // Presses `keys` and waits until the focus has moved.
  void move_focus(const std::string& keys) {
    eval("window.__was = document.activeElement; return 1");
    d_->press(keys);
    ASSERT_TRUE(wait_true("return document.activeElement !== window.__was")) << keys;
  }
  void screenshots(const std::string& name) {
    d_->screenshots(name);
    eval("document.body.classList.toggle('light', false); return 1");
  }

  std::string month_;
  test_support::ScopedEnv library_{"ORVENDEL_LIBRARY", (dir_.path() / "library").string()};
  test_support::HttpServer gateway_{
      [](const test_support::HttpRequest&) { return test_support::HttpResponse::json(404, "{}"); }};
  test_support::ScopedEnv gateway_url_{"TOVU_GATEWAY_URL", gateway_.url("")};
  test_support::ScopedEnv no_key_{"TOVU_API_KEY", std::nullopt};
};

// WCAG contrast of an element's text on its own background, both read from the computed style.
constexpr const char* kContrast = R"JS(
const rgb = (s) => s.match(/[\d.]+/g).slice(0, 3).map(Number);
const lum = (c) => { const [r, g, b] = c.map(v => { v /= 255; return v <= 0.03928 ? v / 12.92 :
  Math.pow((v + 0.055) / 1.055, 2.4); }); return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
const contrast = (el) => { const st = getComputedStyle(el); const a = lum(rgb(st.color));
  const b = lum(rgb(st.backgroundColor)); return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05); };
)JS";

TEST_F(LooksWindow, BannerTextReadsOnItsBackgroundInBothLooks) {
  ASSERT_TRUE(d_->wait_for(".kestrum-banner"));
  screenshots("looks-banner");
  for (bool light : {false, true}) {
    auto ratio = eval(std::string(kContrast) + "document.body.classList.toggle('light', " + (light ? "true" : "false") +
                      "); return contrast(document.querySelector('.kestrum-banner'));");
    ASSERT_TRUE(ratio.is_number()) << ratio;
    EXPECT_GE(ratio.get<double>(), 4.5) << (light ? "light" : "dark");
  }
}

// The usage question at the bottom edge covers nothing: the layout ends above it, and takes the whole window again
// once it is answered.
TEST_F(LooksWindow, TheUsageQuestionCoversNoneOfTheEditor) {
  ASSERT_TRUE(d_->wait_for(".kestrum-consent"));
  open_post("Alpha");
  screenshots("looks-editor-under-banner");
  auto at = eval(
      "return {foot: box(document.querySelector('.editor-footer')), layout: box(document.querySelector('.layout')), "
      "ask: box(document.querySelector('.kestrum-consent')), h: innerHeight}");
  ASSERT_TRUE(at.is_object()) << at;
  EXPECT_LE(at["layout"]["bottom"].get<double>(), at["ask"]["top"].get<double>() + 0.5) << at;
  EXPECT_LE(at["foot"]["bottom"].get<double>(), at["ask"]["top"].get<double>()) << at;
  EXPECT_NEAR(at["ask"]["bottom"].get<double>(), at["h"].get<double>(), 0.5) << at;
  answer_banner();
  ASSERT_TRUE(
      wait_true("return !document.querySelector('.kestrum-consent') && "
                "Math.abs(box(document.querySelector('.layout')).bottom - innerHeight) < 0.5"));
}

TEST_F(LooksWindow, EditorTextAreaIsInSightAndTheSaveLineStaysWhileTyping) {
  answer_banner();
  open_post("Alpha");
  screenshots("looks-editor");
  auto at = eval(
      "return {area: box(document.getElementById('md-editor')), "
      "foot: box(document.querySelector('.editor-footer')), h: innerHeight}");
  ASSERT_TRUE(at.is_object()) << at;
  const double h = at["h"].get<double>();
  EXPECT_LT(at["area"]["top"].get<double>(), 0.6 * h) << at;
  EXPECT_GE(at["area"]["height"].get<double>(), 160) << at;
  EXPECT_LE(at["foot"]["bottom"].get<double>(), h) << at;

  // Many lines typed at the end: the area and its save line stay where they are.
  ASSERT_TRUE(d_->click("#md-editor"));
  d_->press("ctrl+End");
  for (int i = 0; i < 40; ++i) {
    d_->press("Return");
    ASSERT_TRUE(d_->type("A line of text " + std::to_string(i)));
  }
  ASSERT_TRUE(wait_true("return document.getElementById('md-editor').value.endsWith('text 39')"));
  screenshots("looks-editor-typed");
  auto after = eval(
      "return {foot: box(document.querySelector('.editor-footer')), h: innerHeight, "
      "status: box(document.querySelector('.editor-footer .status-msg'))}");
  EXPECT_LE(after["foot"]["bottom"].get<double>(), h) << after;
  EXPECT_GE(after["status"]["top"].get<double>(), 0) << after;
  EXPECT_LE(after["status"]["bottom"].get<double>(), h) << after;
}

TEST_F(LooksWindow, LongWordsStayInsideTheirRowsAndDatesStayWhole) {
  answer_banner();
  ASSERT_TRUE(d_->wait_for(".post-item"));
  EXPECT_LE(overflow_x(".panel-left"), 0);
  EXPECT_LE(overflow_x(".post-item"), 0);
  // A full time stamp stays on one line.
  auto lines = eval(
      "const row = having('.post-item-date', 'T10:40:08Z'); if (!row) return -1; const r = document.createRange(); "
      "const t = [...row.childNodes].find(n => n.nodeType === 3 && n.textContent.includes('T10:40:08Z')); "
      "r.selectNodeContents(t); return new Set([...r.getClientRects()].map(c => Math.round(c.top))).size;");
  EXPECT_EQ(lines, 1);

  open_post(kLongWord);
  screenshots("looks-long-word");
  EXPECT_LE(overflow_x(".panel-left"), 0);
  EXPECT_LE(overflow_x(".panel-right"), 0);
  EXPECT_LE(overflow_x(".panel-center"), 0);

  open_tab("X");
  ASSERT_TRUE(d_->wait_for(".panel-left .post-item"));
  ASSERT_TRUE(d_->click(".panel-left .post-item-title"));
  ASSERT_TRUE(d_->wait_for(".panel-left .post-item.selected"));
  ASSERT_TRUE(d_->wait_for(".panel-right .social-card"));
  screenshots("looks-long-social");
  EXPECT_LE(overflow_x(".panel-left"), 0);
  EXPECT_LE(overflow_x(".panel-right"), 0);
  EXPECT_LE(overflow_x(".social-card"), 0);
}

TEST_F(LooksWindow, ACrowdedDayKeepsItsSizeAndScrollsWithinItsCell) {
  answer_banner();
  open_tab("Calendar");
  ASSERT_TRUE(wait_true("return document.querySelectorAll('.calendar-item').length >= 500"));
  screenshots("looks-calendar-crowded");
  // Every day number can be seen and pointed at: nothing from the week above covers it.
  auto covered = eval(
      "const out = []; for (const n of document.querySelectorAll('.calendar-day-number')) { const b = box(n); "
      "const hit = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2); "
      "if (b.bottom > 0 && b.top < innerHeight && hit !== n && !n.contains(hit)) out.push(n.textContent); } "
      "return out;");
  EXPECT_EQ(covered, ui::Json::array()) << covered;
  // Each chip is at least a line tall and lies inside its day as scrolled; the day scrolls.
  auto days = eval(
      "const out = []; const cells = [...document.querySelectorAll('.calendar-day')];"
      "const tall = Math.max(...cells.map(c => c.getBoundingClientRect().height));"
      "for (const c of cells) { const chips = [...c.querySelectorAll('.calendar-item')]; if (chips.length < 10) "
      "continue; const cb = box(c); const line = parseFloat(getComputedStyle(chips[0]).lineHeight);"
      "const thin = chips.filter(ch => box(ch).height < line).length;"
      "const outside = chips.filter(ch => box(ch).left < cb.left - 0.5 || box(ch).right > cb.right + 0.5).length;"
      "out.push({thin, outside, scrolls: c.scrollHeight > c.clientHeight, same: Math.abs(cb.height - tall) < 1}); }"
      "return out;");
  ASSERT_TRUE(days.is_array()) << days;
  EXPECT_EQ(days.size(), 25u);
  for (const auto& day : days) {
    EXPECT_EQ(day["thin"], 0) << day;
    EXPECT_EQ(day["outside"], 0) << day;
    EXPECT_EQ(day["scrolls"], true) << day;
    EXPECT_EQ(day["same"], true) << day;
  }

  // The date bar of a long title keeps the date and time fields whole.
  ASSERT_TRUE(d_->click_where(kHelpers + std::string("const c = having('.calendar-item', 'A very long title'); "
                                                     "c.scrollIntoView({block: 'nearest'}); "
                                                     "return c.querySelector('.calendar-pen')")));
  ASSERT_TRUE(d_->wait_for("#calendar-edit-time", 30s)) << eval(
      "const c = having('.calendar-item', 'A very long title'); const b = box(c.querySelector('.calendar-pen'));"
      "const hit = document.elementFromPoint(b.left + b.width / 2, b.top + b.height / 2);"
      "return {pen: b, hit: hit ? hit.className : null}");
  screenshots("looks-calendar-date-bar");
  // The title gives way (it is cut short), not the fields.
  EXPECT_EQ(eval("const t = document.querySelector('.calendar-edit-title'); return t.scrollWidth > t.clientWidth"),
            true);
  auto bar = eval(
      "const bar = box(document.querySelector('.calendar-edit')); const out = {};"
      "for (const id of ['calendar-edit-date', 'calendar-edit-time']) { const el = document.getElementById(id);"
      "out[id] = {inside: box(el).right <= bar.right + 0.5, whole: el.scrollWidth <= el.clientWidth + 1,"
      "squeezed: (() => { const t = document.querySelector('.calendar-edit-title'); const w = box(el).width;"
      "t.style.display = 'none'; const alone = box(el).width; t.style.display = ''; return w < alone - 0.5; })()};"
      "} return out;");
  for (const char* id : {"calendar-edit-date", "calendar-edit-time"}) {
    EXPECT_EQ(bar[id]["inside"], true) << bar;
    EXPECT_EQ(bar[id]["whole"], true) << bar;
    EXPECT_EQ(bar[id]["squeezed"], false) << bar;
  }
}

TEST_F(LooksWindow, PostRowsTakeTheFocusInOrderAndOpenWithEnterOrSpace) {
  answer_banner();
  ASSERT_TRUE(d_->wait_for(".post-item"));
  ASSERT_TRUE(d_->click(".list-filters input"));
  // Tab goes through the rows in the order they are shown; a row's own buttons come after it.
  auto focused_row = [&] {
    return eval(
        "const el = document.activeElement; return el && el.classList.contains('post-item') ? "
        "[...document.querySelectorAll('.post-item')].indexOf(el) : -1");
  };
  std::vector<int> rows;
  for (int i = 0; i < 20 && rows.size() < 2; ++i) {
    ASSERT_NO_FATAL_FAILURE(move_focus("Tab"));
    auto at = focused_row();
    if (at.is_number() && at.get<int>() >= 0) rows.push_back(at.get<int>());
  }
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(rows[1], 1);
  EXPECT_NE(eval("return getComputedStyle(document.activeElement).outlineStyle"), "none");
  screenshots("looks-row-focus");

  const std::string title = d_->eval("return document.activeElement.querySelector('.post-item-title').textContent");
  d_->press("Return");
  ASSERT_TRUE(
      wait_true("const s = document.querySelector('.post-item.selected .post-item-title'); "
                "return !!s && s.textContent === " +
                ui::Json(title).dump()));
  ASSERT_TRUE(d_->wait_for("#md-editor"));

  // Back to the first row and Space: it opens, and the list does not scroll.
  for (int i = 0; i < 10 && focused_row() != 0; ++i) ASSERT_NO_FATAL_FAILURE(move_focus("shift+Tab"));
  ASSERT_EQ(focused_row(), 0);
  const auto scrolled = eval("return document.querySelector('.panel-left').scrollTop");
  d_->press("space");
  ASSERT_TRUE(wait_true(
      "return [...document.querySelectorAll('.post-item')].indexOf(document.querySelector('.post-item.selected')) "
      "=== 0"));
  EXPECT_EQ(eval("return document.querySelector('.panel-left').scrollTop"), scrolled);
}

TEST_F(LooksWindow, SettingsSaveOutcomeStaysInSightAndTheDialogKeepsItsTopEdge) {
  answer_banner();
  ASSERT_TRUE(d_->click(".kestrum-model"));  // the model badge opens the dialog
  ASSERT_TRUE(d_->wait_for(".settings-modal .modal-footer .btn-primary"));
  const auto top = eval("return box(document.querySelector('.settings-modal')).top");
  ASSERT_TRUE(d_->click(".settings-modal .modal-footer .btn-primary"));
  ASSERT_TRUE(wait_true("return !!having('.settings-saved', 'Saved')"));
  EXPECT_EQ(eval("return box(document.querySelector('.settings-modal')).top"), top);
  screenshots("looks-settings-saved");
  // With the body scrolled to its top, the outcome and Save are still in sight inside the dialog.
  auto at = eval(
      "const m = document.querySelector('.settings-modal'); m.scrollTop = 0; const mb = box(m);"
      "const note = box(document.querySelector('.settings-saved'));"
      "const save = box(document.querySelector('.settings-modal .modal-footer .btn-primary'));"
      "const hit = document.elementFromPoint(note.left + 4, note.top + note.height / 2);"
      "return {inside: mb.bottom <= innerHeight, note: note.top >= mb.top && note.bottom <= mb.bottom, save: "
      "save.bottom <= mb.bottom && "
      "save.top >= mb.top, seen: !!hit && !!hit.closest('.settings-saved'), scrolls: m.scrollHeight > m.clientHeight}");
  EXPECT_EQ(at["inside"], true) << at;
  EXPECT_EQ(at["scrolls"], true) << at;
  EXPECT_EQ(at["note"], true) << at;
  EXPECT_EQ(at["save"], true) << at;
  EXPECT_EQ(at["seen"], true) << at;
}

}  // namespace
