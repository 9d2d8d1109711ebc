/*
 * Checks how candidates are arranged into suggestions and groups, then drives the mounted picker
 * through search, clicks, keys, drops and the file input. The layout test calls `lay_out` directly
 * on hand-made candidates and needs no UI. The other tests share a fixture that writes items into
 * a scratch library, mounts the picker in a small host component and records what its two
 * callbacks report. The items and the environment have to be in place before `mount`, which
 * returns once rows or the empty message have appeared. After that a test fires events, lets the
 * UI settle and compares the page with the recorded picks and closes.
 */
#include "kestrum/ui/picker/picker.hpp"

#include <gtest/gtest.h>

#include "kestrum/library/ops.hpp"
#include "kestrum/ui/library/screen_env.hpp"

namespace kestrum::ui::picker {
namespace {

namespace ui = platform::ui;
namespace lib = kestrum::library;
namespace pick = kestrum::library::pick;
namespace stdfs = std::filesystem;
using lib::Item;
using lib::Kind;
using lib::Role;
using lib::Status;
using pick::Candidate;

// A candidate without a reason keeps `reason` as default-constructed, which is what bars it from
// being suggested.
Candidate make(std::string app, bool reason) {
  Candidate c;
  c.app = std::move(app);
  if (reason) c.reason = "Ready";
  return c;
}

TEST(PickerLayout, SuggestedSectionAndHeadings) {
  const std::vector<std::pair<std::string, bool>> seven_ready(7, {"glazereel", true});
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> shown;  // app, has a reason
    std::string query;
    // At most four are suggested, and only reasons near the front count: seven ready entries give
    // 4, while three reasons at positions five to seven give 0. Six entries give 0 even when all
    // have a reason, and so does a query with more than blanks in it.
    size_t suggested;
    // Depends on the number shown, not on the suggestions: seven entries have headings even during
    // a search, six have none.
    bool headings;
    // Labels in order of first appearance after the suggested entries. In the third case three are
    // suggested, and the four entries after them start with splicewick, so "Splicewick" precedes
    // "Glazereel". The app "library" is labelled "Added by hand".
    std::vector<std::string> groups;
  } cases[] = {
      {"six never suggest",
       {{"glazereel", true},
        {"glazereel", true},
        {"library", true},
        {"glazereel", true},
        {"splicewick", true},
        {"library", true}},
       "",
       0,
       false,
       {"Glazereel", "Added by hand", "Splicewick"}},
      {"seven without reasons up front",
       {{"glazereel", false},
        {"library", false},
        {"glazereel", false},
        {"library", false},
        {"glazereel", true},
        {"glazereel", true},
        {"glazereel", true}},
       "",
       0,
       true,
       {"Glazereel", "Added by hand"}},
      {"reasons on the second to fourth",
       {{"glazereel", false},
        {"glazereel", true},
        {"library", true},
        {"splicewick", true},
        {"splicewick", false},
        {"glazereel", false},
        {"glazereel", false}},
       "",
       3,
       true,
       {"Splicewick", "Glazereel"}},
      {"blanks count as empty", seven_ready, "  ", 4, true, {"Glazereel"}},
      {"a search suggests nothing", seven_ready, "take", 0, true, {"Glazereel"}},
  };
  for (const auto& c : cases) {
    std::vector<Candidate> all;
    for (const auto& [app, reason] : c.shown) all.push_back(make(app, reason));
    // Holds pointers into `all`, so it is filled in a second loop: growing `all` after taking an
    // address could move the candidates and leave the pointers dangling.
    std::vector<const Candidate*> shown;
    for (const auto& x : all) shown.push_back(&x);
    auto l = lay_out(shown, c.query);
    EXPECT_EQ(l.suggested, c.suggested) << c.name;
    EXPECT_EQ(l.headings, c.headings) << c.name;
    std::vector<std::string> labels;
    // Starting from the suggested count makes the sum cover both parts of the layout, so an entry
    // that is lost or listed twice changes the total. With seven ready entries it is 4 + 3 = 7.
    size_t members = l.suggested;
    for (const auto& g : l.groups) {
      labels.push_back(g.label);
      members += g.members.size();
    }
    EXPECT_EQ(labels, c.groups) << c.name;
    EXPECT_EQ(members, shown.size()) << c.name;
  }
  EXPECT_EQ(add_label(0), "Add");
  EXPECT_EQ(add_label(1), "Add 1 file");
  EXPECT_EQ(add_label(3), "Add 3 files");
  EXPECT_EQ(used_label(1), "In 1 draft");
  EXPECT_EQ(used_label(2), "In 2 drafts");
}

// The results are held by pointer, so the defaulted comparison looks at addresses and a newly
// recorded pick or close does not make the props differ.
struct HostProps {
  pick::Want want;
  std::vector<Paths>* picks;
  int* closes;
  bool operator==(const HostProps&) const = default;
};
// Stands in for the app around the picker. It only records what the callbacks deliver and never
// takes the picker down, so one test can pick and close several times on the same mount.
ui::Element Host(ui::Scope& s, const HostProps& p) {
  auto on_pick = s.callback<Paths>([picks = p.picks](const Paths& paths) { picks->push_back(paths); });
  auto on_close = s.callback<>([closes = p.closes] { ++*closes; });
  return ui::component(FilePicker, FilePickerProps{.want = p.want, .on_pick = on_pick, .on_close = on_close});
}

class Picker : public ::testing::Test {
 protected:
  // Items of one image each, titled "Shot 0".. in `app`; dated so that they list in order.
  void images(int n, const std::string& app = "glazereel") {
    // The file is really created, since the picker may look for it on disk, and its name has to
    // agree with the path `shot(i)` builds.
    for (int i = 0; i < n; ++i) {
      auto path = env_.lib().touch("media/shot" + std::to_string(i) + ".png");
      Item item = test_support::sample_item("shot-" + std::to_string(i), Kind::Image, Status::Ready);
      item.app = app;
      item.title = "Shot " + std::to_string(i);
      item.files = {{path, Role::Image}};
      env_.put(item);
    }
  }
  void mount(bool many = false) {
    auto want = pick::Want::make("quillary", "Add images").with_roles({Role::Image});
    want.many = many;
    h_.mount(Host, HostProps{want, &picks_, &closes_});
    // The wait accepts either outcome, so the same helper serves an empty library and a filled
    // one.
    ASSERT_TRUE(
        h_.run_until([&] { return h_.find(".kestrum-pick-row").exists() || h_.find(".kestrum-pick-empty").exists(); }));
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (auto& f : h_.find_all(".kestrum-pick-title")) out.push_back(f.text());
    return out;
  }
  // Searches the row's HTML, so a title with special characters must be passed in escaped form.
  // The closing tag in the pattern makes the end of the title count: "Shot 1" does not match "Shot
  // 10". Without a match the result is a default `Found`.
  ui::Found row(const std::string& title) {
    for (auto& r : h_.find_all(".kestrum-pick-row"))
      if (r.html().find(">" + title + "</div>") != std::string::npos) return r;
    return {};
  }
  stdfs::path shot(int i) { return env_.lib().scratch() / "media" / ("shot" + std::to_string(i) + ".png"); }

  // Declared before `h_`, so the environment is set up first and outlives the mounted UI.
  test_support::ScreenEnv env_;
  ui::Headless h_;
  std::vector<Paths> picks_;
  int closes_ = 0;
};

TEST_F(Picker, AnEmptyLibraryInvitesADrop) {
  mount();
  EXPECT_EQ(h_.find("div.kestrum-pick-empty p").text(), "Nothing in the library fits yet.");
  EXPECT_EQ(h_.find(".kestrum-pick-path").text(), "Files stay where each app keeps them.");
  EXPECT_EQ(h_.find("h2").text(), "Add images");
}

TEST_F(Picker, SearchEnterAndEscape) {
  images(3);
  mount();
  ASSERT_EQ(rows().size(), 3u);
  EXPECT_FALSE(h_.find(".kestrum-pick-section").exists());
  h_.find("input.kestrum-lib-search").input("shot 1");
  h_.settle();
  EXPECT_EQ(rows(), (std::vector<std::string>{"Shot 1"}));
  // One row is left after the search, and Enter hands it over without a click.
  h_.find(".kestrum-pick-window").keydown("Enter");
  ASSERT_EQ(picks_.size(), 1u);
  EXPECT_EQ(picks_[0], Paths{shot(1)});

  h_.find("input.kestrum-lib-search").input("zz");
  h_.settle();
  // Here the class sits on the paragraph itself, while the empty library has a `div` with a
  // paragraph inside, so the selector tells the two messages apart.
  EXPECT_EQ(h_.find("p.kestrum-pick-empty").text(), "Nothing matches “zz”.");
  h_.find(".kestrum-pick-window").keydown("Enter");
  EXPECT_EQ(picks_.size(), 1u);
  h_.find(".kestrum-pick-window").keydown("Escape");
  EXPECT_EQ(closes_, 1);

  // A click inside the window must not count as one on the backdrop around it, so the count stays
  // at 1.
  h_.find(".kestrum-pick-window").click();
  EXPECT_EQ(closes_, 1);
  h_.find(".kestrum-pick-backdrop").click();
  EXPECT_EQ(closes_, 2);
  h_.find(".kestrum-pick-close").click();
  EXPECT_EQ(closes_, 3);
}

TEST_F(Picker, OneClickPicksWithManyOff) {
  images(2);
  mount();
  row("Shot 0").fire("mouseenter");
  h_.settle();
  EXPECT_EQ(h_.find(".kestrum-pick-path").text(), shot(0).string());
  h_.find(".kestrum-pick-list").fire("mouseleave");
  h_.settle();
  EXPECT_EQ(h_.find(".kestrum-pick-path").text(), "Files stay where each app keeps them.");
  row("Shot 1").click();
  ASSERT_EQ(picks_.size(), 1u);
  EXPECT_EQ(picks_[0], Paths{shot(1)});
  // With `many` off the click on the row has already delivered the file, so there is nothing for
  // an Add button to confirm.
  EXPECT_FALSE(h_.find_text("button", "Add").exists());
}

TEST_F(Picker, SeveralFilesGoInPathOrder) {
  images(3);
  mount(true);
  // Looks the button up on each call, so every check reads its current label and state.
  auto add = [&] { return h_.find(".kestrum-pick-foot button.kestrum-chip"); };
  EXPECT_EQ(add().text(), "Add");
  EXPECT_TRUE(add().attr("disabled"));
  h_.find(".kestrum-pick-window").keydown("Enter");
  EXPECT_TRUE(picks_.empty());
  // Ticked as 2, 0 and later 1, so the expected 0, 1, 2 can't come from the order of the clicks.
  for (const char* t : {"Shot 2", "Shot 0"}) {
    row(t).click();
    h_.settle();
  }
  EXPECT_EQ(add().text(), "Add 2 files");
  EXPECT_TRUE(row("Shot 0").has_class("kestrum-on"));
  row("Shot 1").click();
  h_.settle();
  row("Shot 1").click();  // unticked again
  h_.settle();
  row("Shot 1").click();
  h_.settle();
  EXPECT_EQ(add().text(), "Add 3 files");
  EXPECT_TRUE(picks_.empty());
  add().click();
  ASSERT_EQ(picks_.size(), 1u);
  EXPECT_EQ(picks_[0], (Paths{shot(0), shot(1), shot(2)}));
}

TEST_F(Picker, TheWhereButtonShowsTheFolderOnly) {
  images(1);
  mount();
  h_.find(".kestrum-pick-where").click();
  h_.settle();
  // The button sits in a row where a plain click would pick at once, so an empty list shows that
  // its click does not also count as a pick.
  EXPECT_TRUE(picks_.empty());
  EXPECT_EQ(env_.started(1), (std::vector<std::string>{"xdg-open " + shot(0).parent_path().string()}));
  // The row is still on the page after the file is gone, so the second click has to notice the
  // missing file itself and report it.
  stdfs::remove(shot(0));
  h_.find(".kestrum-pick-where").click();
  h_.settle();
  EXPECT_EQ(h_.find(".kestrum-lib-error").text(), shot(0).string() + " isn't there any more.");
}

TEST_F(Picker, DroppedAndChosenFilesAreKeptAndHandedOver) {
  images(1);
  mount();
  auto fresh = env_.lib().touch("new/b.jpg");
  auto unknown = env_.lib().touch("new/a.xyz");
  h_.find(".kestrum-pick-window").fire("dragover");
  h_.settle();
  EXPECT_TRUE(h_.find(".kestrum-pick-window.kestrum-drop-over").exists());
  h_.find(".kestrum-pick-window").drop({});  // text, not files
  h_.settle();
  EXPECT_FALSE(h_.find(".kestrum-pick-window.kestrum-drop-over").exists());
  EXPECT_TRUE(picks_.empty());

  // The paths come back in the order of the drop: sorted, `a.xyz` would precede `b.jpg`. All three
  // are handed over although `many` is off. The library goes from one item to two, because
  // `shot(0)` is already in it and the `.xyz` file is passed on without being kept.
  h_.find(".kestrum-pick-window").drop({fresh.string(), unknown.string(), shot(0).string()});
  ASSERT_TRUE(h_.run_until([&] { return picks_.size() == 1; }));
  EXPECT_EQ(picks_[0], (Paths{fresh, unknown, shot(0)}));
  EXPECT_EQ(lib::load_all().size(), 2u);  // only the new picture was added
  ASSERT_TRUE(h_.run_until([&] { return rows().size() == 2; }));

  // From the disk: the native dialog's answer arrives as the hidden input's change.
  auto input = h_.find("label.kestrum-pick-disk input");
  EXPECT_EQ(input.attr("type"), "file");
  EXPECT_FALSE(input.attr("multiple"));
  auto other = env_.lib().touch("new/c.png");
  input.fire("change", {{"files", std::vector<std::string>{other.string()}}});
  ASSERT_TRUE(h_.run_until([&] { return picks_.size() == 2; }));
  EXPECT_EQ(picks_[1], Paths{other});
  input.fire("change", {{"files", std::vector<std::string>{}}});  // the dialog was cancelled
  h_.settle();
  EXPECT_EQ(picks_.size(), 2u);
}

TEST_F(Picker, FilesThatCannotBeKeptAreStillHandedOver) {
  auto blocker = env_.lib().touch("not-a-folder");
  // The library path runs through a regular file, so its folder can't be created and keeping a
  // file fails. The override must precede `mount` and lasts until the test ends.
  test_support::ScopedEnv lib_under_file("ORVENDEL_LIBRARY", (blocker / "library").string());
  mount(true);
  EXPECT_TRUE(h_.find("label.kestrum-pick-disk input").attr("multiple"));
  auto fresh = env_.lib().touch("new/b.jpg");
  h_.find(".kestrum-pick-window").drop({fresh.string()});
  ASSERT_TRUE(h_.run_until([&] { return picks_.size() == 1; }));
  EXPECT_EQ(picks_[0], Paths{fresh});
  // `rfind` with position 0 tests for a prefix, leaving the failure's own text after the colon
  // unchecked.
  EXPECT_EQ(h_.find(".kestrum-lib-error").text().rfind("Chosen, but not kept in the library: ", 0), 0u);
}

TEST_F(Picker, OneFileInTwoItemsShowsTwice) {
  images(1);
  Item again = test_support::sample_item("again", Kind::Image, Status::Ready);
  again.title = "Same <file>";
  again.app = "library";
  again.files = {{shot(0), Role::Image}};
  // Two links to different documents, which the row counts as "In 2 drafts".
  again.links = {{"quillary", "Post one", "/a.md"}, {"quillary", "Post two", "/b.md"}};
  env_.put(again);
  mount();
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_TRUE(row("Same &lt;file&gt;").exists()) << h_.html();
  EXPECT_FALSE(h_.find("file").exists());
  auto used = h_.find(".kestrum-pick-used");
  EXPECT_EQ(used.text(), "In 2 drafts");
  EXPECT_NE(h_.html().find("Added by hand"), std::string::npos);
  // Ticking the path in one row ticks it in both; the path is handed over once.
  row("Shot 0").click();
  ASSERT_EQ(picks_.size(), 1u);
  EXPECT_EQ(picks_[0], Paths{shot(0)});
}

}  // namespace
}  // namespace kestrum::ui::picker
