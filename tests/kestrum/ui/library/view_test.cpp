/*
 * Drives the library screen, its rows and the drag title in a headless page, against a real
 * library folder on disk. ScreenEnv supplies that folder and the stub programs, while Host loads
 * the items and passes them to the view, noting what it is asked to open. Tests usually store
 * items first, then mount, act on found elements and wait: settling is enough for the page's own
 * work, and settle_on also waits for work done on the pool. Results are read from the page, the
 * library folder, the hand-off files and the stubs' log.
 */
#include "kestrum/ui/library/view.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "kestrum/library/ops.hpp"
#include "kestrum/ui/library/drag_ghost.hpp"
#include "kestrum/ui/library/row.hpp"
#include "kestrum/ui/library/screen_env.hpp"
#include "platform/fs.hpp"
#include "platform/rt/pool.hpp"

namespace kestrum::ui::library {
namespace {

namespace ui = platform::ui;
namespace lib = kestrum::library;
namespace stdfs = std::filesystem;
using lib::Item;
using lib::Kind;
using lib::Role;
using lib::Status;
using test_support::sample_item;

struct HostProps {
  std::vector<std::string>* opened;
  bool operator==(const HostProps&) const = default;
};
ui::Element Host(ui::Scope& s, const HostProps& p) {
  auto items = use_library(s);
  // Takes the pointer out of `p`, as the callback is called long after this render.
  auto open = s.callback<std::string>([opened = p.opened](const std::string& v) { opened->push_back(v); });
  return ui::component(LibraryView, LibraryViewProps{.app = "quillary", .items = items, .on_open = open});
}

class LibraryScreen : public ::testing::Test {
 protected:
  // The count is there for an empty library too, so waiting for it shows that the screen is up,
  // not that items have arrived; tests that need items wait for them separately. A failed
  // assertion here leaves only this helper, and the test goes on.
  void mount() {
    h_.mount(Host, HostProps{&opened_});
    ASSERT_TRUE(settle_on([&] { return h_.find(".kestrum-lib-count").exists(); }));
  }
  // Settles, letting pool work come back, until `done()`.
  bool settle_on(const std::function<bool()>& done) { return h_.run_until(done, std::chrono::seconds(10)); }
  std::string count() { return h_.find(".kestrum-lib-count").text(); }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (auto& f : h_.find_all(".kestrum-lib-name")) out.push_back(f.text());
    return out;
  }
  // Compares the whole list in order, so an extra, missing or misplaced row counts as not showing.
  // It gives false when the ten seconds run out.
  bool showing(std::vector<std::string> want) {
    return settle_on([&] { return titles() == want; });
  }
  // Searches the markup for the whole button text, so "Take 1" can't match "Take 10". The title is
  // escaped first because html() returns markup: `Studio <tour>` is looked for as `Studio
  // &lt;tour&gt;`. Gives an empty Found when no row matches.
  ui::Found row_of(const std::string& title) {
    auto rows = h_.find_all(".kestrum-lib-row");
    for (auto& r : rows)
      if (r.html().find(">" + ui::escape_text(title) + "</button>") != std::string::npos) return r;
    return {};
  }
  Item titled(std::string id, std::string title, Kind kind = Kind::Video, Status status = Status::Ready) {
    Item i = sample_item(std::move(id), kind, status);
    i.title = std::move(title);
    return i;
  }

  // Declared before the page, so the library folder and PATH are in place when the page is made
  // and stay until it is gone.
  test_support::ScreenEnv env_;
  ui::Headless h_;
  std::vector<std::string> opened_;
};

TEST_F(LibraryScreen, AnEmptyLibrarySaysWhereItemsComeFrom) {
  mount();
  EXPECT_EQ(count(), "0 of 0");
  EXPECT_EQ(h_.find(".kestrum-lib-empty p").text(), "Nothing here yet.");
  EXPECT_TRUE(h_.find_all(".kestrum-lib-row").empty());
}

TEST_F(LibraryScreen, FiltersBySearchKindAndStatus) {
  Item idea = titled("idea", "Blog idea", Kind::Blog, Status::Planned);
  idea.date = "2026-11-07";
  Item post = titled("post", "Published post", Kind::Blog, Status::Published);
  post.app = "quillary";
  post.date = "2026-11-06";
  Item take = titled("take", "Ready take");
  env_.put(idea);
  env_.put(post);
  env_.put(take);
  mount();
  ASSERT_TRUE(showing({"Blog idea", "Ready take"}));
  // The count gives shown items out of all. The published post is left out by the choice the
  // screen starts with, although the planned blog idea is shown.
  EXPECT_EQ(count(), "2 of 3");

  h_.find("select.kestrum-lib-select").change("all");
  ASSERT_TRUE(showing({"Blog idea", "Published post", "Ready take"}));
  h_.find_text("button.kestrum-chip", "Ready").click();
  h_.settle();
  EXPECT_EQ(titles(), (std::vector<std::string>{"Ready take"}));
  EXPECT_EQ(h_.find(".kestrum-lib-chips .kestrum-on").text(), "Ready");
  // Clicking the chip that is already on switches the status filter off again, back to "All".
  h_.find_text("button.kestrum-chip", "Ready").click();
  h_.settle();
  EXPECT_EQ(h_.find(".kestrum-lib-chips .kestrum-on").text(), "All");

  h_.find("select.kestrum-lib-select").change("no such key");  // tolerated: back to media
  h_.settle();
  EXPECT_EQ(titles(), (std::vector<std::string>{"Blog idea", "Ready take"}));
  h_.find("input.kestrum-lib-search").input("zzz");
  h_.settle();
  EXPECT_EQ(count(), "0 of 3");
  EXPECT_EQ(h_.find("p.kestrum-lib-empty").text(), "Nothing matches.");
}

TEST_F(LibraryScreen, ShownKeysAndLabels) {
  // Keys must match exactly, and whatever isn't known falls back to media: "Video" stays itself,
  // while "video" and the empty key both become "media".
  struct Case {
    std::string key;
    std::string want_key;
    std::string label;
  } cases[] = {{"media", "media", "Recordings, pictures, ideas"},
               {"all", "all", "Everything, posts too"},
               {"Video", "Video", "Video"},
               {"video", "media", "Recordings, pictures, ideas"},
               {"Blog", "Blog", "Blog post"},
               {"Social", "Social", "Social post"},
               {"", "media", "Recordings, pictures, ideas"}};
  for (const auto& c : cases) {
    auto s = Shown::from_key(c.key);
    EXPECT_EQ(s.key(), c.want_key) << c.key;
    EXPECT_EQ(s.label(), c.label) << c.key;
  }
  EXPECT_EQ(Shown::every().size(), 7u);
}

TEST_F(LibraryScreen, AnItemWrittenByAnotherProcessShowsAtTheNextPoll) {
  mount();
  // The watch's first look, which would take the item in at once, is over before the write.
  ASSERT_TRUE(platform::rt::wait_pool_idle(std::chrono::seconds(30)));
  h_.settle();
  Item take = titled("from-elsewhere", "Written elsewhere");
  auto text = take.to_file();
  ASSERT_TRUE(text.ok());
  // The item is written to a staging file and copied in by a separate `cp`, so nothing in this
  // process is told of the change and the timed look has to find it.
  auto staged = env_.lib().touch("staged.json", *text);
  // Nothing has been stored in this test, so the library folder may not exist yet and `cp` would
  // fail.
  stdfs::create_directories(env_.lib().folder());
  auto dest = lib::item_file(env_.lib().folder(), take.id);
  ASSERT_EQ(std::system(("cp '" + staged.string() + "' '" + dest.string() + "'").c_str()), 0);

  h_.settle();
  EXPECT_TRUE(titles().empty());  // nothing before the poll
  // Moves the page's time on by one poll interval, so the test doesn't have to sit through it.
  h_.advance(kPollInterval);
  EXPECT_TRUE(showing({"Written elsewhere"}));
  EXPECT_EQ(count(), "1 of 1");
}

TEST_F(LibraryScreen, ALongListRendersWhatThePageShowsAndReachesItsEnd) {
  // Item i is updated at 10000 - i, so newest first puts them in the order Take 000 to Take 299.
  // The even numbers get a tag, 150 in all, for the search below.
  for (int i = 0; i < 300; ++i) {
    char title[16];
    std::snprintf(title, sizeof title, "Take %03d", i);
    Item take = titled("take-" + std::to_string(i), title);
    take.updated = 10000 - i;  // the list keeps this order
    if (i % 2 == 0) take.tags = {"even"};
    env_.put(take);
  }
  mount();
  ASSERT_TRUE(settle_on([&] { return count() == "300 of 300"; }));
  auto shown = titles();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "Take 000");
  // 300 items match but fewer than 50 rows are rendered: the page holds only the rows near the
  // visible part.
  EXPECT_LT(shown.size(), 50u);
  const auto& page = h_.script_matching("data-ui-row");
  // Plays the browser's part by reporting a scroll position, with a view 800 high, to the script
  // that watches the rows.
  auto scroll = [&](double top) {
    h_.send(page.id, {{"top", top}, {"height", 800}, {"rows", ui::Json::object()}, {"focus", nullptr}});
  };

  // Far past the end of the list: the last rows must show, not an empty page.
  scroll(1e7);
  shown = titles();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "Take 299");
  EXPECT_NE(shown.front(), "Take 000");

  // A search from down there shows the end of its matches, and scrolling up reaches their start.
  h_.find("input.kestrum-lib-search").input("EVEN");
  h_.settle();
  EXPECT_EQ(count(), "150 of 300");
  shown = titles();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "Take 298");
  scroll(0);
  shown = titles();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "Take 000");
  EXPECT_EQ(shown[1], "Take 002");

  // The search looks at the items as they are now, after a change elsewhere.
  Item retagged = titled("take-1", "Take 001");
  // 10000 - 1 is the value this item already had, so it keeps its place between Take 000 and Take
  // 002. With the new tag it matches the search that is still typed in: 151 matches, and it is
  // second.
  retagged.updated = 9999;
  retagged.tags = {"even", "now"};
  env_.put(retagged);
  h_.advance(kPollInterval);
  EXPECT_TRUE(settle_on([&] { return count() == "151 of 300"; }));
  shown = titles();
  ASSERT_GT(shown.size(), 2u);
  EXPECT_EQ(shown[1], "Take 001");
}

TEST_F(LibraryScreen, DroppedFilesBecomeItems) {
  // This file already belongs to a stored item, so dropping it later must not add a second one.
  auto held = env_.lib().touch("media/held.mov");
  Item holder = titled("held", "Held take");
  holder.files = {{held, Role::Video}};
  env_.put(holder);
  mount();
  ASSERT_TRUE(showing({"Held take"}));

  auto text = env_.lib().touch("media/notes.txt");
  auto screen = h_.find(".kestrum-library");
  screen.fire("dragover");
  h_.settle();
  EXPECT_TRUE(h_.find(".kestrum-library.kestrum-drop-over").exists());
  // Neither file can become an item: one is a text, the other is already held. That gives the
  // message that nothing was added, and the drop also ends the highlight that dragging over had
  // switched on.
  h_.find(".kestrum-library").drop({text.string(), held.string()});
  ASSERT_TRUE(settle_on([&] { return h_.find(".kestrum-lib-error").exists(); }));
  EXPECT_EQ(h_.find(".kestrum-lib-error").text(), std::string(kNothingAdded));
  EXPECT_FALSE(h_.find(".kestrum-library.kestrum-drop-over").exists());

  auto fresh = env_.lib().touch("media/Fresh cut.mp4");
  h_.find(".kestrum-library").drop({fresh.string()});
  // A drop that works clears the earlier message. The new item's title is the file's name without
  // its ending.
  ASSERT_TRUE(settle_on([&] { return titles().size() == 2; }));
  EXPECT_FALSE(h_.find(".kestrum-lib-error").exists());
  auto row = row_of("Fresh cut");
  ASSERT_TRUE(row.exists()) << h_.html();
  EXPECT_NE(row.text().find("Added by hand"), std::string::npos);
  EXPECT_NE(row.html().find("kestrum-status-ready"), std::string::npos);
}

TEST_F(LibraryScreen, ALibraryThatCannotBeWrittenSaysSo) {
  auto blocker = env_.lib().touch("not-a-folder");
  // The library's path lies below a plain file, so its folder can't be made. This has to be set
  // before mounting, or the screen would start on the fixture's own library. Reading such a
  // library just gives an empty list; the drop is what reports the failure.
  test_support::ScopedEnv lib_under_file("ORVENDEL_LIBRARY", (blocker / "library").string());
  mount();
  h_.find(".kestrum-library").drop({env_.lib().touch("a.mp4").string()});
  ASSERT_TRUE(settle_on([&] { return h_.find(".kestrum-lib-error").exists(); }));
  EXPECT_EQ(h_.find(".kestrum-lib-error").text().rfind("Couldn't add them: ", 0), 0u)
      << h_.find(".kestrum-lib-error").text();
  EXPECT_TRUE(h_.find_all(".kestrum-lib-row").empty());
}

TEST_F(LibraryScreen, PlanningAnIdea) {
  mount();
  h_.find_text("button.kestrum-chip", "Plan…").click();
  h_.settle();
  ASSERT_TRUE(h_.find(".kestrum-lib-plan").exists());
  EXPECT_EQ(h_.find(".kestrum-lib-plan input[type=date]").attr("value"), lib::today());
  EXPECT_EQ(h_.find(".kestrum-lib-plan option[selected]").text(), "Video");
  EXPECT_EQ(h_.find_all(".kestrum-lib-plan option").size(), 4u);  // no pictures
  // Looked up anew at each call, since the button's `disabled` changes as the form is filled in.
  auto submit = [&] { return h_.find_text("button", "Put it on the calendar"); };
  EXPECT_TRUE(submit().attr("disabled"));
  // A title of nothing but spaces counts as empty, so the button stays off.
  h_.find(".kestrum-lib-plan input.kestrum-lib-search").input("   ");
  h_.settle();
  EXPECT_TRUE(submit().attr("disabled"));
  h_.find(".kestrum-lib-plan input.kestrum-lib-search").input("Studio <tour>");
  // The title is good by now, so the empty date alone keeps the button off.
  h_.find(".kestrum-lib-plan input[type=date]").input("");
  h_.settle();
  EXPECT_TRUE(submit().attr("disabled"));
  h_.find(".kestrum-lib-plan input[type=date]").input("2026-12-01");
  h_.find(".kestrum-lib-plan select").change("Audio");
  h_.find(".kestrum-lib-notes-input").input("Walk through the rooms");
  h_.settle();
  ASSERT_FALSE(submit().attr("disabled"));
  submit().click();
  ASSERT_TRUE(showing({"Studio <tour>"}));
  EXPECT_FALSE(h_.find(".kestrum-lib-plan").exists());
  auto row = row_of("Studio <tour>");
  EXPECT_NE(row.text().find("Added by hand"), std::string::npos);
  EXPECT_EQ(h_.find(".kestrum-lib-row .kestrum-status-select option[selected]").text(), "Planned");
  EXPECT_TRUE(h_.find_text(".kestrum-lib-row button.kestrum-chip", "Remove").exists());
  // Reads the library from disk, to show that the kind and the notes were stored and not only put
  // on the page.
  auto stored = lib::load_all();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].kind, Kind::Audio);
  EXPECT_EQ(stored[0].notes, "Walk through the rooms");
}

TEST_F(LibraryScreen, OutsideTextsStayText) {
  // Each field tests a different spot: title and notes are shown as element text, the tags sit in
  // an input's value, and the quote in the url would end an attribute if it were put there
  // unescaped.
  Item hostile = titled("x", "<img src=x onerror=alert(1)>");
  hostile.notes = "</p><script>alert(2)</script>";
  hostile.tags = {"<b>bold</b>"};
  hostile.url = "https://example.org/\"><script>";
  env_.put(hostile);
  mount();
  ASSERT_TRUE(showing({"<img src=x onerror=alert(1)>"}));
  // Looks for elements, not for text: had a field been taken as markup, the page would now contain
  // an image, a script or a bold element.
  EXPECT_FALSE(h_.find("img").exists());
  EXPECT_FALSE(h_.find("script").exists());
  EXPECT_FALSE(h_.find("b").exists());
  EXPECT_EQ(h_.find(".kestrum-lib-notes").text(), "</p><script>alert(2)</script>");
  EXPECT_EQ(h_.find(".kestrum-lib-tags").attr("value"), "<b>bold</b>");
}

// ---- Rows ----

TEST(KindLabel, SocialItemsShowTheirNetwork) {
  // Known networks get their proper spelling, an unknown one is shown as stored, and a missing one
  // gives the kind's own label. The network counts only for social items: a blog item with "x" is
  // still "Blog post".
  struct Case {
    Kind kind;
    std::optional<std::string> network;
    std::string label;
  } cases[] = {{Kind::Social, "x", "X"},
               {Kind::Social, "linkedin", "LinkedIn"},
               {Kind::Social, "instagram", "Instagram"},
               {Kind::Social, "tiktok", "TikTok"},
               {Kind::Social, "mastodon", "mastodon"},
               {Kind::Social, std::nullopt, "Social post"},
               {Kind::Blog, "x", "Blog post"},
               {Kind::Image, std::nullopt, "Image"}};
  for (const auto& c : cases) {
    Item i;
    i.kind = c.kind;
    i.network = c.network;
    EXPECT_EQ(kind_label(i), c.label) << c.network.value_or("-");
  }
  EXPECT_EQ(app_label("library"), "Added by hand");
  EXPECT_EQ(app_label("glazereel"), "Glazereel");
  EXPECT_EQ(app_label("other"), "other");
  // split_tags only cuts at commas and keeps spaces and empty pieces, so an empty text gives one
  // empty tag and not an empty list. Trimming and dropping happen when a row's tags are saved.
  EXPECT_EQ(split_tags("a, b,,c "), (std::vector<std::string>{"a", " b", "", "c "}));
  EXPECT_EQ(split_tags(""), (std::vector<std::string>{""}));
}

TEST_F(LibraryScreen, ARowShowsItsFilesAndWhichAreGone) {
  Item take = titled("six", "Six files");
  take.date = "2026-11-05T09:00";
  for (int i = 0; i < 6; ++i) {
    auto path = env_.lib().scratch() / "media" / ("f" + std::to_string(i) + ".mp4");
    // Files 1 and 5 are named in the item but never created. touch() takes a path relative to the
    // scratch folder, hence the conversion.
    if (i != 1 && i != 5) env_.lib().touch(path.lexically_relative(env_.lib().scratch()));
    take.files.push_back({path, i == 0 ? Role::Source : Role::Clip});
  }
  env_.put(take);
  mount();
  // A missing file's name and the summary share the class kestrum-missing; the one that isn't a
  // file entry is the summary. Gives an empty text while there is no summary.
  auto gone_count = [&] {
    for (auto& f : h_.find_all(".kestrum-lib-meta .kestrum-missing"))
      if (!f.has_class("kestrum-lib-file")) return f.text();
    return std::string();
  };
  // The rows can appear before it is known which files are gone, so the test waits for the summary
  // before it reads the classes.
  ASSERT_TRUE(settle_on([&] { return !gone_count().empty(); }));
  auto files = h_.find_all(".kestrum-lib-file");
  // Four of the six files are listed and the other two become "+2 files". The count of missing
  // ones covers all six, so it also includes file 5, which isn't listed.
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].text(), "Recording: f0.mp4");
  EXPECT_EQ(files[0].attr("title"), (env_.lib().scratch() / "media" / "f0.mp4").string());
  EXPECT_FALSE(files[0].has_class("kestrum-missing"));
  EXPECT_TRUE(files[1].has_class("kestrum-missing"));
  EXPECT_NE(h_.find(".kestrum-lib-meta").text().find("+2 files"), std::string::npos);
  EXPECT_NE(h_.find(".kestrum-lib-meta").text().find("2026-11-05"), std::string::npos);
  EXPECT_EQ(gone_count(), "2 moved or deleted");
}

TEST_F(LibraryScreen, StatusAndTagsAreSetByHand) {
  Item post = titled("post", "A post", Kind::Blog, Status::Published);
  post.app = "quillary";
  post.date = "2026-11-06";
  env_.put(post);
  env_.put(titled("take", "A take"));
  mount();
  h_.find("select.kestrum-lib-select").change("all");
  ASSERT_TRUE(showing({"A post", "A take"}));
  // The app that made a published post decides its status, so the select is disabled and its
  // tooltip says where to change it. The take's select stays usable.
  auto post_select = row_of("A post").html();
  EXPECT_NE(post_select.find("disabled"), std::string::npos);
  EXPECT_NE(post_select.find("title=\"Set by Quillary: publish or schedule it there\""), std::string::npos);
  EXPECT_NE(row_of("A take").html().find("title=\"Where it stands\""), std::string::npos);

  // The take's place in the list (its date may move it).
  auto at = [&] { return titles()[0] == "A take" ? 0u : 1u; };
  // Finds the row anew each time, as both its place and its markup can change after an edit.
  auto take_row = [&] { return h_.find_all(".kestrum-lib-row")[at()]; };
  ASSERT_TRUE(h_.find_all(".kestrum-lib-side select")[at()].change("polishing"));
  ASSERT_TRUE(settle_on([&] { return take_row().html().find("kestrum-status-polishing") != std::string::npos; }))
      << h_.html();
  auto stored = lib::get("take");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, Status::Polishing);
  // A status chosen on the screen is stored with `manual` set, which marks it as chosen by hand.
  EXPECT_TRUE(stored->manual);

  // A value that is no status is dropped: the stored one stays, and no error shows.
  h_.find_all(".kestrum-lib-side select")[at()].change("not-a-status");
  h_.settle();
  EXPECT_EQ(lib::get("take")->status, Status::Polishing);

  // The text is split into "a", " b", "" and "c ", then trimmed, and the empty piece is dropped.
  // The field comes back as "a, b, c", joined again from the stored tags.
  h_.find_all(".kestrum-lib-tags")[at()].change("a, b,,c ");
  ASSERT_TRUE(settle_on([&] { return h_.find_all(".kestrum-lib-tags")[at()].attr("value") == "a, b, c"; }));
  EXPECT_EQ(lib::get("take")->tags, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(h_.find(".kestrum-lib-error").exists());
}

TEST_F(LibraryScreen, RemoveIsOfferedOnlyForHandAddedItemsAndIdeas) {
  // Remove is offered when the item was added by hand, whatever its status, or when it is still
  // only planned, whatever its app. Finished work of another app can't be removed here.
  struct Case {
    std::string app;
    Kind kind;
    Status status;
    bool offered;
  } cases[] = {{"library", Kind::Video, Status::Ready, true},
               {"glazereel", Kind::Video, Status::Planned, true},
               {"glazereel", Kind::Video, Status::Ready, false},
               {"quillary", Kind::Blog, Status::Published, false}};
  int n = 0;
  for (const auto& c : cases) {
    Item i = titled("item-" + std::to_string(n), "Item " + std::to_string(n), c.kind, c.status);
    i.app = c.app;
    // `n` goes up here, after the id and title have used it. The dates run down from 2026-11-09 to
    // 2026-11-06, which keeps the items in number order with the newest on top.
    i.date = "2026-11-0" + std::to_string(9 - n++);
    env_.put(i);
  }
  mount();
  h_.find("select.kestrum-lib-select").change("all");
  ASSERT_TRUE(showing({"Item 0", "Item 1", "Item 2", "Item 3"}));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(row_of("Item " + std::to_string(i)).html().find(">Remove<") != std::string::npos, cases[i].offered) << i;

  stdfs::remove(lib::item_file(env_.lib().folder(), "item-0"));  // another app removed it meanwhile
  // Clicks the first Remove on the page, which is item 0's. A file that is already gone counts as
  // removed: the row disappears and no error shows.
  h_.find_text("button.kestrum-chip", "Remove").click();
  ASSERT_TRUE(showing({"Item 1", "Item 2", "Item 3"}));
  EXPECT_FALSE(h_.find(".kestrum-lib-error").exists());
  EXPECT_FALSE(lib::get("item-0"));
}

TEST_F(LibraryScreen, RowActionsOpenWhereTheItemBelongs) {
  auto video = env_.lib().touch("media/take.mp4");
  // Each of the four items takes its own way when opened: the app's own goes to the callback, the
  // sibling's is handed off, the unknown app's is refused and the hand-added one opens its file.
  // The falling dates fix the order of the rows.
  Item own = titled("own", "Own post", Kind::Blog, Status::Planned);
  own.app = "quillary";
  own.open = "/site/content/posts/own.md";
  own.files = {{"/site/content/posts/own.md", Role::Text}};
  own.date = "2026-11-09";
  Item sibling = titled("sib", "Sibling take");
  sibling.open = "take-7";
  sibling.files = {{video, Role::Video}};
  sibling.url = "https://example.org/watch";
  sibling.links = {{"quillary", "Linked post", "/site/content/posts/linked.md"}};
  sibling.date = "2026-11-08";
  Item stranger = titled("str", "Stranger's item");
  stranger.app = "evil --flag";
  stranger.open = "anything";
  stranger.date = "2026-11-07";
  Item plain = titled("plain", "Plain file");
  plain.app = "library";
  plain.files = {{video, Role::Video}};
  plain.open = "ignored";
  plain.date = "2026-11-06";
  for (const auto& i : {own, sibling, stranger, plain}) env_.put(i);
  mount();
  h_.find("select.kestrum-lib-select").change("all");
  ASSERT_TRUE(showing({"Own post", "Sibling take", "Stranger's item", "Plain file"}));

  h_.find_text("button.kestrum-lib-name", "Own post").click();
  h_.settle();
  EXPECT_EQ(opened_, (std::vector<std::string>{"/site/content/posts/own.md"}));
  EXPECT_FALSE(stdfs::exists(env_.handoff("quillary")));

  // The link names the running app, so it goes to the callback even though it sits on a sibling's
  // row.
  h_.find_text("button.kestrum-link", "→ Linked post").click();
  h_.settle();
  EXPECT_EQ(opened_.back(), "/site/content/posts/linked.md");

  h_.find_text("button.kestrum-lib-name", "Stranger's item").click();
  h_.settle();
  EXPECT_EQ(h_.find(".kestrum-lib-error").text(), "evil --flag isn't a known app.");

  // A click that succeeds also clears the error left by the refused one.
  h_.find_text("button.kestrum-lib-name", "Sibling take").click();
  h_.settle();
  EXPECT_FALSE(h_.find(".kestrum-lib-error").exists());
  auto sent = platform::fs::read(env_.handoff("glazereel"));
  ASSERT_TRUE(sent.ok());
  EXPECT_NE(sent->find("\"take-7\""), std::string::npos);
  // The stub writes its name, a space and its arguments. There are none here because the value
  // travels in the hand-off file, so the line ends with the space.
  EXPECT_EQ(env_.started(1), (std::vector<std::string>{"glazereel "}));

  // Rows in order: own post (a file), sibling take, stranger's item (none), plain file.
  auto chip = [&](const char* text, size_t nth) {
    std::vector<ui::Found> found;
    for (auto& b : h_.find_all(".kestrum-lib-row button.kestrum-chip"))
      if (b.text() == text) found.push_back(b);
    return nth < found.size() ? found[nth] : ui::Found();
  };
  ASSERT_TRUE(chip("Play", 1).click());
  // Stubs run on their own, so started(n) waits until the log has n lines. Each click adds one
  // line, so the number rises by one each time and back() is the newest.
  EXPECT_EQ(env_.started(2).back(), "xdg-open " + video.string());
  ASSERT_TRUE(chip("Show", 1).click());
  // Show opens the folder that holds the file, not the file.
  EXPECT_EQ(env_.started(3).back(), "xdg-open " + video.parent_path().string());
  ASSERT_TRUE(chip("Online", 0).click());
  EXPECT_EQ(env_.started(4).back(), "xdg-open https://example.org/watch");
  h_.find_text("button.kestrum-lib-name", "Plain file").click();
  EXPECT_EQ(env_.started(5).back(), "xdg-open " + video.string());
  h_.settle();
  EXPECT_FALSE(h_.find(".kestrum-lib-error").exists());
  // Five lines in all: the sibling's start, Play, Show, Online and the plain file. The clicks on
  // the own post, the linked post and the unknown app started nothing.
  EXPECT_EQ(env_.started(5).size(), 5u);
}

TEST_F(LibraryScreen, APlannedIdeaWithoutFilesOpensNothing) {
  Item idea = titled("idea", "An idea", Kind::Video, Status::Planned);
  idea.app = "glazereel";
  // The app is known and an `open` value is set, yet a planned item without files is neither
  // handed over nor reported as an error.
  idea.open = "idea-1";
  env_.put(idea);
  mount();
  ASSERT_TRUE(showing({"An idea"}));
  EXPECT_FALSE(h_.find_text("button.kestrum-chip", "Play").exists());
  EXPECT_FALSE(h_.find_text("button.kestrum-chip", "Show").exists());
  h_.find_text("button.kestrum-lib-name", "An idea").click();
  h_.settle();
  EXPECT_FALSE(h_.find(".kestrum-lib-error").exists());
  EXPECT_FALSE(stdfs::exists(env_.handoff("glazereel")));
}

// ---- The drag title ----

TEST(DragGhostTest, FollowsThePointerOnlyWhileThereIsOne) {
  // The ghost follows this cell: while it is empty no element is rendered at all, and setting a
  // point makes it appear.
  ui::Cell<std::optional<Point>> pointer(std::nullopt);
  ui::Headless h;
  h.mount(
      DragGhost,
      DragGhostProps{.pointer = pointer, .grab = {10.5, 4}, .cls = "calendar-item calendar-ghost", .title = "<Take>"});
  EXPECT_FALSE(h.find("div").exists());
  pointer.set(Point{100, 50});
  h.settle();
  auto ghost = h.find("div.calendar-ghost");
  ASSERT_TRUE(ghost.exists());
  // The grab offset is taken off the pointer, so the title stays under the spot where it was
  // picked up: 100 - 10.5 = 89.5 and 50 - 4 = 46. Without `pointer-events: none` the ghost would
  // catch the events meant for what lies beneath it.
  EXPECT_EQ(ghost.attr("style"), "position: fixed; left: 89.5px; top: 46px; pointer-events: none;");
  EXPECT_EQ(ghost.text(), "<Take>");
  // Whole numbers are written without decimals, and a negative result is kept: 0.25 - 0.5 = -0.25.
  EXPECT_EQ(ghost_style({120, 0.25}, {0, 0.5}), "position: fixed; left: 120px; top: -0.25px; pointer-events: none;");
}

}  // namespace
}  // namespace kestrum::ui::library
