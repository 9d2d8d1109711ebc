#include "screens/layout/outside_changes.hpp"

#include <gtest/gtest.h>
#include <kestrum/handoff.hpp>
#include <kestrum/library/store.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "platform/ui/headless.hpp"
#include "state/posts.hpp"
#include "src/screens/fixture.hpp"

namespace quillary::screens::layout {
namespace {

using namespace std::chrono_literals;
using screens::testing::own_layout;
using screens::testing::ScreenHome;
namespace stdfs = std::filesystem;

struct ProbeProps {
  OutsideChangesCells cells;
  std::shared_ptr<std::vector<OutsidePass>> passes;
  bool operator==(const ProbeProps&) const { return true; }
};

ui::Element Probe(ui::Scope& s, const ProbeProps& p) {
  use_outside_changes(s, p.cells, [passes = p.passes](OutsidePass what) { passes->push_back(what); });
  return ui::div({}, "");
}

// The loop of one component, on the fake clock, with the open site's folder in the settings.
class Loop {
 public:
  explicit Loop(const std::string& site) {
    cells.settings = ui::Cell(state::AppConfig{.project_path = site});
    cells.open = ui::Callback<std::string>([this](std::string path) { opened.push_back(std::move(path)); });
    h.mount(Probe, ProbeProps{cells, passes});
  }
  // Lets 2 seconds pass and waits for the pass that a watched change, or another site, calls for.
  OutsidePass pass() { return pass_after(kOutsideChangesInterval); }
  // Lets a minute pass and waits for the full pass, or for word that it was left out (`skipped`) where the watch
  // covers the site.
  OutsidePass full_pass() { return pass_after(kFullPassInterval); }

  OutsidePass pass_after(std::chrono::seconds wait) {
    const size_t before = passes->size();
    h.advance(wait);
    EXPECT_TRUE(h.run_until([&] { return passes->size() > before; }));
    return passes->empty() ? OutsidePass::no_site : passes->back();
  }

  OutsideChangesCells cells{ui::Cell(state::AppConfig{}),
                            ui::Cell(state::ProjectPosts{}),
                            ui::Cell(false),
                            ui::Cell<std::optional<repurpose::window::Handoff>>(std::nullopt),
                            {}};
  std::shared_ptr<std::vector<OutsidePass>> passes = std::make_shared<std::vector<OutsidePass>>();
  std::vector<std::string> opened;
  ui::Headless h;
};

// Whether the posts cell holds an English draft of that title.
bool lists_draft(const Loop& loop, const std::string& title) {
  const auto* shelf = loop.cells.posts.peek().blog_shelf("en");
  if (!shelf) return false;
  return std::any_of(shelf->unpublished.begin(), shelf->unpublished.end(),
                     [&](const state::Post& p) { return p.title == title; });
}

// Moves a file's modification time a little, as another program writing it would.
void touch(const stdfs::path& path) { stdfs::last_write_time(path, stdfs::last_write_time(path) + 3s); }

std::string make_site(ScreenHome& home, const std::string& name) {
  const auto site = home.site(name, own_layout());
  test_support::write_tree(site, {{"content/en/blog/bundle/index.md", "---\ntitle: Bundle\n---\nBody.\n"},
                                  {"content/en/blog/bundle/images/deep.png", "png"},
                                  {".quillary/plan.json", "{}"}});
  return site;
}

TEST(OutsideChanges, WhatMakesAPassReadThePostsAgain) {
  struct Row {
    const char* what;
    const char* path;  // touched, relative to the site
    OutsidePass outcome;
  };
  const Row rows[] = {
      {"a post in a content folder", "content/en/queue/first.md", OutsidePass::reloaded},
      {"a post kept in a folder of its own", "content/en/blog/bundle/index.md", OutsidePass::reloaded},
      {"the plan", ".quillary/plan.json", OutsidePass::reloaded},
      {"the site settings", "quillary.yaml", OutsidePass::unchanged},
      {"a file one folder deeper", "content/en/blog/bundle/images/deep.png", OutsidePass::skipped},
  };
  for (const auto& r : rows) {
    ScreenHome home;
    const auto site = make_site(home, "a");
    Loop loop(site);
    // The first pass reads the posts into the cell and brings the library up to date.
    EXPECT_EQ(loop.pass(), OutsidePass::first) << r.what;
    EXPECT_FALSE(loop.cells.posts.peek().languages.empty()) << r.what;
    loop.cells.posts.set(state::ProjectPosts{});
    // The first pass started the watch: the full pass after it still runs.
    EXPECT_EQ(loop.full_pass(), OutsidePass::unchanged) << r.what;

    // What the watch covers is reported at once, and only what counts reads the posts; what it does not cover
    // goes unseen, and the full pass stays left out.
    touch(stdfs::path(site) / r.path);
    if (r.outcome == OutsidePass::skipped) {
      EXPECT_EQ(loop.full_pass(), r.outcome) << r.what;
      continue;
    }
    EXPECT_EQ(loop.pass(), r.outcome) << r.what;
    if (r.outcome == OutsidePass::reloaded) {
      const auto* shelf = loop.cells.posts.peek().blog_shelf("en");
      ASSERT_NE(shelf, nullptr) << r.what;
      EXPECT_EQ(shelf->unpublished.size() + shelf->published.size(), 2u) << r.what;
    }
    EXPECT_EQ(loop.full_pass(), OutsidePass::skipped) << r.what << ": once only";
  }
}

TEST(OutsideChanges, AnAddedOrRemovedFileCounts) {
  ScreenHome home;
  const auto site = make_site(home, "a");
  Loop loop(site);
  loop.pass();
  test_support::write_file(site, "content/en/queue/second.md", "---\ntitle: Second\n---\nHi.\n");
  EXPECT_EQ(loop.pass(), OutsidePass::reloaded);
  stdfs::remove(stdfs::path(site) / "content/en/queue/second.md");
  EXPECT_EQ(loop.pass(), OutsidePass::reloaded);
}

// A change made within the second of the last pass, the file's size the same: only the nanoseconds differ.
TEST(OutsideChanges, AChangeWithinTheSameSecondCounts) {
  ScreenHome home;
  const auto site = make_site(home, "a");
  const auto post = stdfs::path(site) / "content/en/queue/same.md";
  auto write_at = [&](const char* title, long nanoseconds) {
    test_support::write_file(site, "content/en/queue/same.md", std::string("---\ntitle: ") + title + "\n---\nHi.\n");
    const timespec times[2] = {{1'700'000'000, nanoseconds}, {1'700'000'000, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, post.c_str(), times, 0), 0);
  };
  write_at("Alpha", 100);
  Loop loop(site);
  EXPECT_EQ(loop.pass(), OutsidePass::first);

  write_at("Omega", 600'000'000);
  EXPECT_EQ(loop.pass(), OutsidePass::reloaded);
  EXPECT_TRUE(lists_draft(loop, "Omega"));
}

// The cell was filled before the loop's first look at the folders: a post written in between still shows.
TEST(OutsideChanges, APostWrittenBeforeTheFirstPassIsRead) {
  ScreenHome home;
  const auto site = make_site(home, "a");
  Loop loop(site);
  loop.cells.posts.set(state::posts::load_posts(site));
  test_support::write_file(site, "content/en/queue/early.md", "---\ntitle: Early\n---\nHi.\n");
  EXPECT_EQ(loop.pass(), OutsidePass::first);
  EXPECT_TRUE(lists_draft(loop, "Early"));
}

// A load that took the fingerprint before reading leaves it to the first pass, which waits while the load is under
// way: nothing changed since, the posts are not read again and the library is brought up to date from what was
// loaded; a post written after that fingerprint is read.
TEST(OutsideChanges, TheFirstPassStartsFromTheLoadsFingerprint) {
  for (bool written_after : {false, true}) {
    ScreenHome home;
    const auto site = make_site(home, "a");
    Loop loop(site);
    auto mark = std::make_unique<LoadMark>(site);
    EXPECT_EQ(loop.pass(), OutsidePass::waiting);
    EXPECT_TRUE(loop.cells.posts.peek().languages.empty());
    auto loaded = load_with_fingerprint(site);
    ASSERT_TRUE(loaded.print && loaded.listed);
    const auto* shelf = loaded.listed->blog_shelf("en");
    ASSERT_NE(shelf, nullptr);
    ASSERT_EQ(shelf->unpublished.size() + shelf->published.size(), 2u);
    EXPECT_TRUE(shelf->published.front().text.empty());
    EXPECT_EQ(shelf->published.front().title, "Bundle");
    // A marker in the cell: a pass that reads the posts replaces it.
    loop.cells.posts.set(state::ProjectPosts{.languages = {"marker"}});
    note_loaded(site, loaded.print, loaded.listed);
    mark.reset();
    if (written_after) test_support::write_file(site, "content/en/queue/late.md", "---\ntitle: Late\n---\nHi.\n");

    EXPECT_EQ(loop.pass(), OutsidePass::first) << written_after;
    if (written_after) {
      EXPECT_TRUE(lists_draft(loop, "Late"));
    } else {
      EXPECT_EQ(loop.cells.posts.peek().languages, std::vector<std::string>{"marker"});
    }
    std::vector<std::string> titles;
    for (const auto& item : kestrum::library::load_all())
      if (item.app == "quillary") titles.push_back(item.title);
    std::sort(titles.begin(), titles.end());
    // The published bundle is undated, so too old for the library.
    EXPECT_EQ(titles, (written_after ? std::vector<std::string>{"First", "Late"} : std::vector<std::string>{"First"}))
        << written_after;
    EXPECT_EQ(loop.full_pass(), OutsidePass::unchanged) << written_after;
  }
}

// A load that brought the library up to date itself notes no copy of its posts: the first pass finds nothing
// changed and leaves the library as the load left it.
TEST(OutsideChanges, TheFirstPassLeavesALibraryTheLoadBroughtUpToDate) {
  ScreenHome home;
  const auto site = make_site(home, "a");
  Loop loop(site);
  auto loaded = load_with_fingerprint(site);
  note_loaded(site, loaded.print, nullptr);
  EXPECT_EQ(loop.pass(), OutsidePass::first);
  for (const auto& item : kestrum::library::load_all()) EXPECT_NE(item.app, "quillary") << item.title;
}

TEST(OutsideChanges, NoSiteKeepsWaitingAndASiteOpenedIsPassedAtOnce) {
  ScreenHome home;
  const auto site = make_site(home, "a");
  Loop loop("");
  EXPECT_EQ(loop.pass(), OutsidePass::no_site);
  EXPECT_EQ(loop.full_pass(), OutsidePass::no_site);
  loop.cells.settings.set(state::AppConfig{.project_path = site});
  EXPECT_EQ(loop.pass(), OutsidePass::first);
}

// A content folder made after a pass is reported by the folder above it; once the watch covers it, a minute goes by
// without a pass.
TEST(OutsideChanges, AContentFolderMadeAfterAPassIsReportedAndIdleMakesNoPass) {
  ScreenHome home;
  const auto site = make_site(home, "a");
  stdfs::remove_all(stdfs::path(site) / "content/en/queue");
  Loop loop(site);
  EXPECT_EQ(loop.pass(), OutsidePass::first);

  test_support::write_file(site, "content/en/queue/late.md", "---\ntitle: Late\n---\nHi.\n");
  EXPECT_EQ(loop.pass(), OutsidePass::reloaded);
  EXPECT_TRUE(lists_draft(loop, "Late"));
  // The pass that found the folder began watching it: the next full pass still runs, the one after is left out.
  EXPECT_EQ(loop.full_pass(), OutsidePass::unchanged);
  EXPECT_EQ(loop.full_pass(), OutsidePass::skipped);

  touch(stdfs::path(site) / "content/en/queue/late.md");
  EXPECT_EQ(loop.pass(), OutsidePass::reloaded);
}

// Where a content folder is reached through a link, what changes where it leads may go unreported: the full pass
// keeps running and finds it, and between passes, idle, nothing runs.
TEST(OutsideChanges, TheFullPassFindsWhatNoFolderReportedThroughALink) {
  ScreenHome home;
  const auto site = make_site(home, "a");
  stdfs::remove_all(stdfs::path(site) / "content/en/queue");
  stdfs::create_directories(stdfs::path(site) / "elsewhere");
  stdfs::create_directory_symlink("../../elsewhere/queue", stdfs::path(site) / "content/en/queue");
  Loop loop(site);
  EXPECT_EQ(loop.pass(), OutsidePass::first);
  EXPECT_EQ(loop.full_pass(), OutsidePass::unchanged);

  test_support::write_file(site, "elsewhere/queue/late.md", "---\ntitle: Late\n---\nHi.\n");
  for (int i = 0; i < 5; ++i) loop.h.advance(kOutsideChangesInterval);
  EXPECT_EQ(loop.full_pass(), OutsidePass::reloaded);
  EXPECT_EQ(*loop.passes,
            (std::vector<OutsidePass>{OutsidePass::first, OutsidePass::unchanged, OutsidePass::reloaded}));
  EXPECT_TRUE(lists_draft(loop, "Late"));
  EXPECT_EQ(loop.full_pass(), OutsidePass::unchanged);
}

TEST(OutsideChanges, TwoLanguagesSharingFoldersListThemOnce) {
  ScreenHome home;
  const auto site = home.site(
      "a",
      "site_name: Site\npreset: quillary\ncontent_paths:\n  langs:\n    en:\n      queue: content/en/queue\n"
      "      blog: content/en/blog\n    fr:\n      queue: content/en/queue\n      blog: content/en/blog\n");
  const auto print = fingerprint(site);
  ASSERT_FALSE(print.empty());
  for (size_t i = 1; i < print.size(); ++i) EXPECT_NE(print[i - 1].path, print[i].path);
  EXPECT_TRUE(std::is_sorted(print.begin(), print.end(),
                             [](const Stamp& a, const Stamp& b) { return stdfs::path(a.path) < stdfs::path(b.path); }));
}

TEST(OutsideChanges, AHandOffOpensAPost) {
  ScreenHome home;
  const auto site = make_site(home, "a");
  Loop loop(site);
  const auto post = (stdfs::path(site) / "content/en/queue/first.md").string();
  ASSERT_TRUE(kestrum::handoff::send("quillary", "open", "library", {{"open", post}}));
  loop.pass();
  EXPECT_EQ(loop.opened, (std::vector<std::string>{post}));
  EXPECT_FALSE(stdfs::exists(*kestrum::handoff::path("quillary", "open"))) << "taken once";

  // Without a text member "open", or too old: nothing, and the file is gone all the same.
  const platform::json::Json ignored[] = {{{"open", 3}}, {{"open", post}, {"at", 1}}};
  for (const auto& value : ignored) {
    auto written = kestrum::handoff::send("quillary", "open", "library", value);
    ASSERT_TRUE(written);
    if (value.contains("at")) {
      auto text = platform::json::Json{{"open", post}, {"at", 1}}.dump();
      test_support::write_file(written->parent_path(), written->filename().string(), text);
    }
    loop.pass();
    EXPECT_EQ(loop.opened.size(), 1u) << value.dump();
    EXPECT_FALSE(stdfs::exists(*written));
  }
}

TEST(OutsideChanges, ARecordingWaitsWhileTheRepurposeWindowIsOpen) {
  ScreenHome home;
  const auto site = make_site(home, "a");
  const auto media = home.root() / "talk.mp4";
  test_support::write_file(home.root(), "talk.mp4", "video");
  Loop loop(site);
  loop.cells.repurpose_open.set(true);
  ASSERT_TRUE(kestrum::handoff::send("quillary", "repurpose", "recorder", {{"media", media.string()}}));
  loop.pass();
  EXPECT_EQ(loop.cells.handoff.peek(), std::nullopt);
  EXPECT_TRUE(stdfs::exists(*kestrum::handoff::path("quillary", "repurpose")));

  loop.cells.repurpose_open.set(false);
  loop.pass();
  ASSERT_TRUE(loop.cells.handoff.peek());
  EXPECT_EQ(loop.cells.handoff.peek()->media, media);
  EXPECT_TRUE(loop.cells.repurpose_open.peek());
}

TEST(OutsideChanges, TwoSites) {
  ScreenHome home;
  const auto a = make_site(home, "a");
  const auto b = make_site(home, "b");
  test_support::write_file(b, "content/en/queue/only-b.md", "---\ntitle: Only B\n---\nHi.\n");
  Loop loop(a);
  loop.pass();
  loop.cells.posts.set(state::ProjectPosts{});  // as a change of site empties it

  // Another site opened while a pass looks at the first one: that pass is dropped, its posts never land.
  loop.h.advance(kFullPassInterval);  // the full pass's fingerprint of a is now on the pool
  touch(stdfs::path(a) / "content/en/queue/first.md");
  loop.cells.settings.set(state::AppConfig{.project_path = b});
  ASSERT_TRUE(loop.h.run_until([&] { return loop.passes->size() == 2; }));
  EXPECT_EQ(loop.passes->back(), OutsidePass::dropped);
  EXPECT_TRUE(loop.cells.posts.peek().languages.empty());

  // The next pass compares b's fingerprint with a's, and reads b's posts. The dropped pass calls for it at once,
  // so on a busy machine it may have ended, and the one after it with it, before the clock is moved.
  if (loop.passes->size() == 2) loop.pass();
  ASSERT_GE(loop.passes->size(), 3u);
  EXPECT_EQ(loop.passes->at(2), OutsidePass::reloaded);
  const auto* shelf = loop.cells.posts.peek().blog_shelf("en");
  ASSERT_NE(shelf, nullptr);
  ASSERT_EQ(shelf->unpublished.size(), 2u);
  for (const auto& post : shelf->unpublished) EXPECT_EQ(post.path.string().rfind(b, 0), 0u) << post.path;
}

}  // namespace
}  // namespace quillary::screens::layout
