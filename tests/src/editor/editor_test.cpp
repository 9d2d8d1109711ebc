#include "editor/editor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <filesystem>

#include "editor/flush.hpp"
#include "platform/fs_links.hpp"
#include "platform/ui/headless.hpp"
#include "src/api/site_fixture.hpp"
#include "state/trust.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quillary::editor {
namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;

class EditorTest : public ::testing::Test {
 public:
  void SetUp() override {
    site.write("drafts/a.md", "---\ntitle: Alpha\nstatus: draft\n---\n\nFirst body.\n");
    site.write("drafts/b.md", "---\ntitle: Beta\nstatus: draft\n---\n\nSecond body.\n");
    state::AppConfig settings;
    settings.project_path = site.root().string();
    config.set(settings);
    posts.set(state::posts::load_posts(site.root()));
  }
  std::optional<state::Post> post(const char* name) {
    for (const auto& p : state::ProjectPosts::blog(posts.peek(), "en").unpublished)
      if (p.name == name) return p;
    ADD_FAILURE() << "no post " << name;
    return std::nullopt;
  }
  void open(const char* name) {
    selected.set(post(name));
    h.mount(PostEditor, PostEditorProps{config, posts, selected});
  }
  std::string footer() { return h.find(".status-msg").text(); }
  bool save_enabled() { return !h.find(".editor-footer .btn-primary").attr("disabled"); }
  void type_body(std::string text) { ASSERT_TRUE(h.find("#md-editor").input(std::move(text))); }
  // The kept copies in the user's state folder, by name.
  std::map<std::string, std::string> kept() const {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(state_.path() / "quillary/unsaved", ec))
      out[e.path().filename().string()] = platform::fs::read(e.path()).value_or("<unreadable>");
    return out;
  }
  std::string kept_name(const char* post, int n = 1) const {
    return kept_stem(site.root(), site.root() / "drafts" / post) + (n > 1 ? "-" + std::to_string(n) : "") +
           ".md.unsaved";
  }

  test_support::TempDir state_;
  test_support::ScopedEnv state_home_{"XDG_STATE_HOME", state_.path().string()};
  test_support::Site site;
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected;
  ui::Headless h;
};

TEST_F(EditorTest, ShowsThePostAndSavesTypingAfterThePause) {
  open("a.md");
  EXPECT_EQ(h.find("input").attr("value"), "Alpha");
  EXPECT_EQ(h.find("#md-editor").text(), "First body.\n");
  EXPECT_EQ(footer(), "");
  EXPECT_FALSE(save_enabled());
  EXPECT_EQ(h.find(".editor-stats").text(), "2 words · 1 min read");

  type_body("First body, edited.\n");
  EXPECT_EQ(footer(), "Unsaved changes…");
  EXPECT_TRUE(save_enabled());
  // The live copy carries the composed text; the file is not written yet.
  EXPECT_NE(selected.peek()->text.find("edited"), std::string::npos);
  h.advance(1s);
  type_body("First body, edited twice.\n");
  h.advance(1s);
  EXPECT_EQ(site.read("drafts/a.md"), "---\ntitle: Alpha\nstatus: draft\n---\n\nFirst body.\n");
  h.advance(200ms);
  EXPECT_EQ(site.read("drafts/a.md"), "---\ntitle: Alpha\nstatus: draft\n---\n\nFirst body, edited twice.\n");
  EXPECT_EQ(footer().rfind("Saved at ", 0), 0u) << footer();
  EXPECT_FALSE(save_enabled());
}

// A key puts in the page again only what it changed: the text area's echo, and the count and the checks' length
// warning once a word is added.
TEST_F(EditorTest, AKeyRendersOnlyWhatItChanged) {
  open("a.md");
  type_body("First body. A\n");
  h.settle();
  ASSERT_TRUE(h.run_until([&] { return h.html().find("It is 3 words long.") != std::string::npos; }));
  struct Key {
    const char* body;
    const char* stats;
    const char* length;  // the checks' warning, once the pool's checks of this text are in
    size_t patched;      // instances the page got again
  };
  const Key keys[] = {
      {"First body. Ab\n", "3 words · 1 min read", "It is 3 words long.", 1},
      {"First body. Abc\n", "3 words · 1 min read", "It is 3 words long.", 1},
      {"First body. Abc d\n", "4 words · 1 min read", "It is 4 words long.", 3},
  };
  for (const auto& key : keys) {
    const size_t before = h.patches().size();
    type_body(key.body);
    h.settle();
    ASSERT_TRUE(h.run_until([&] { return h.html().find(key.length) != std::string::npos; })) << key.body;
    size_t patched = 0;
    for (size_t i = before; i < h.patches().size(); ++i) patched += h.patches()[i].second.size();
    EXPECT_EQ(patched, key.patched) << key.body;
    EXPECT_EQ(h.find(".editor-stats").text(), key.stats);
    EXPECT_EQ(footer(), "Unsaved changes…");
    EXPECT_EQ(h.page_html(), h.html()) << key.body;
  }
}

// A long post typed into: its word count and checks wait for a pause in the typing, and then show the newest text.
TEST_F(EditorTest, ALongPostsCountAndChecksWaitForAPauseInTheTyping) {
  const std::string filler = std::string(70 * 1024, 'w');
  site.write("drafts/long.md", "---\ntitle: Long\nstatus: draft\n---\n\nOne two " + filler + "\n");
  posts.set(state::posts::load_posts(site.root()));
  open("long.md");
  auto shows = [&](const char* stats, const char* length) {
    return h.find(".editor-stats").text() == stats && h.html().find(length) != std::string::npos;
  };
  EXPECT_TRUE(shows("3 words · 1 min read", "It is 3 words long.")) << "a post just opened shows its own at once";

  type_body("One two " + filler + " three\n");
  ASSERT_TRUE(h.run_until([&] { return shows("4 words · 1 min read", "It is 4 words long."); }))
      << "the first key after opening goes at once";
  type_body("One two " + filler + " three four\n");
  h.advance(200ms);
  type_body("One two " + filler + " three four five\n");
  h.advance(200ms);
  EXPECT_FALSE(h.run_until([&] { return !shows("4 words · 1 min read", "It is 4 words long."); }, 100ms))
      << "keys 200 ms apart are one stretch of typing";
  h.advance(300ms);
  EXPECT_TRUE(h.run_until([&] { return shows("6 words · 1 min read", "It is 6 words long."); }));

  // A short text is counted at once again.
  type_body("Short now.\n");
  EXPECT_EQ(h.find(".editor-stats").text(), "2 words · 1 min read");
}

TEST_F(EditorTest, TitleEditRewritesOnlyTheTitleLine) {
  open("a.md");
  ASSERT_TRUE(h.find("input").input("Alpha 2"));
  EXPECT_EQ(selected.peek()->title, "Alpha 2");
  ASSERT_TRUE(h.find(".editor-footer .btn-primary").click());
  EXPECT_EQ(site.read("drafts/a.md"), "---\ntitle: \"Alpha 2\"\nstatus: draft\n---\n\nFirst body.\n");
}

// Every way the editor can leave a post with unsaved edits writes them first.
TEST_F(EditorTest, PendingEditsAreSavedWhenTheEditorLeavesThePost) {
  struct Case {
    const char* name;
    std::function<void(EditorTest&)> leave;
  };
  const Case cases[] = {
      {"another post", [](EditorTest& t) { t.selected.set(t.post("b.md")); }},
      {"selection cleared", [](EditorTest& t) { t.selected.set(std::nullopt); }},
      {"editor unmounted", [](EditorTest& t) { t.h.unmount(); }},
      {"flush from outside", [](EditorTest&) { EXPECT_TRUE(flush_pending()); }},
  };
  for (const auto& c : cases) {
    site.write("drafts/a.md", "---\ntitle: Alpha\nstatus: draft\n---\n\nFirst body.\n");
    posts.set(state::posts::load_posts(site.root()));
    open("a.md");
    type_body(std::string("typed before: ") + c.name);
    c.leave(*this);
    h.settle();
    EXPECT_EQ(site.read("drafts/a.md"), std::string("---\ntitle: Alpha\nstatus: draft\n---\n\ntyped before: ") + c.name)
        << c.name;
    h.unmount();
  }
}

TEST_F(EditorTest, AnotherPostStartsCleanAndTheOldTimerDoesNotWrite) {
  open("a.md");
  type_body("edit of a");
  selected.set(post("b.md"));
  h.settle();
  EXPECT_EQ(h.find("#md-editor").text(), "Second body.\n");
  EXPECT_EQ(footer(), "");
  EXPECT_FALSE(save_enabled());
  site.write("drafts/a.md", "changed later by hand");
  h.advance(2s);
  EXPECT_EQ(site.read("drafts/a.md"), "changed later by hand");
  EXPECT_EQ(site.read("drafts/b.md"), "---\ntitle: Beta\nstatus: draft\n---\n\nSecond body.\n");
}

TEST_F(EditorTest, SameFileSelectedAgainKeepsTheEdits) {
  open("a.md");
  type_body("half typed");
  selected.set(post("a.md"));  // a reload's fresh copy of the same file
  h.settle();
  EXPECT_EQ(h.find("#md-editor").text(), "half typed");
  EXPECT_EQ(footer(), "Unsaved changes…");
}

TEST_F(EditorTest, AChangeOnDiskIsReportedNotOverwritten) {
  open("a.md");
  type_body("mine");
  site.write("drafts/a.md", "theirs");
  h.advance(1200ms);
  EXPECT_EQ(site.read("drafts/a.md"), "theirs");
  EXPECT_EQ(footer(), kChangedOnDisk);
  // More typing does not write either, until the user decides.
  type_body("mine, more");
  h.advance(1200ms);
  EXPECT_EQ(site.read("drafts/a.md"), "theirs");
  ASSERT_TRUE(h.find_text("button", "Overwrite").click());
  // The edit (the body) goes over their file; what they changed and the user did not (the head) stays theirs.
  EXPECT_EQ(site.read("drafts/a.md"), "mine, more");
  EXPECT_EQ(footer().rfind("Saved at ", 0), 0u);
}

TEST_F(EditorTest, ReloadTakesTheFileFromDisk) {
  open("a.md");
  type_body("mine");
  site.write("drafts/a.md", "---\ntitle: Theirs\n---\nTheir body\n");
  ASSERT_TRUE(h.find(".editor-footer .btn-primary").click());
  ASSERT_TRUE(h.find_text("button", "Reload").click());
  EXPECT_EQ(h.find("#md-editor").text(), "Their body\n");
  EXPECT_EQ(h.find("input").attr("value"), "Theirs");
  EXPECT_FALSE(save_enabled());
  EXPECT_EQ(site.read("drafts/a.md"), "---\ntitle: Theirs\n---\nTheir body\n");
}

TEST_F(EditorTest, AFileThatWentIsNotCreatedAgain) {
  open("a.md");
  std::filesystem::remove(site.root() / "drafts/a.md");
  type_body("typed after it went");
  h.advance(1200ms);
  EXPECT_FALSE(site.exists("drafts/a.md"));
  EXPECT_EQ(footer(), kGoneFromDisk);
  EXPECT_FALSE(flush_pending());
  EXPECT_FALSE(site.exists("drafts/a.md"));
}

// Edits a conflict holds back are kept in the user's state folder when the editor leaves the post, never written
// over the file nor inside the site.
TEST_F(EditorTest, HeldEditsAreKeptOutsideTheSiteWhenTheEditorLeavesThePost) {
  struct Case {
    const char* name;
    bool file_gone;
    std::function<void(EditorTest&)> leave;
  };
  const Case cases[] = {
      {"another post", false, [](EditorTest& t) { t.selected.set(t.post("b.md")); }},
      {"selection cleared", true, [](EditorTest& t) { t.selected.set(std::nullopt); }},
      {"editor unmounted (tab, site, window)", false, [](EditorTest& t) { t.h.unmount(); }},
      {"site switch: flush, then cleared", true,
       [](EditorTest& t) {
         EXPECT_FALSE(flush_pending());
         t.selected.set(std::nullopt);
       }},
  };
  for (const auto& c : cases) {
    site.write("drafts/a.md", "---\ntitle: Alpha\nstatus: draft\n---\n\nFirst body.\n");
    posts.set(state::posts::load_posts(site.root()));
    open("a.md");
    type_body(std::string("held: ") + c.name);
    if (c.file_gone) std::filesystem::remove(site.root() / "drafts/a.md");
    else site.write("drafts/a.md", "theirs");
    h.advance(1200ms);
    EXPECT_EQ(footer(), c.file_gone ? kGoneFromDisk : kChangedOnDisk) << c.name;
    c.leave(*this);
    h.settle();
    EXPECT_EQ(site.exists("drafts/a.md"), !c.file_gone) << c.name;
    if (!c.file_gone) {
      EXPECT_EQ(site.read("drafts/a.md"), "theirs") << c.name;
    }
    const std::map<std::string, std::string> want{
        {kept_name("a.md"), std::string("---\ntitle: Alpha\nstatus: draft\n---\n\nheld: ") + c.name}};
    EXPECT_EQ(kept(), want) << c.name << ": kept once";
    EXPECT_FALSE(site.exists("drafts/a.md.unsaved")) << c.name;
    const auto mode = std::filesystem::status(state_.path() / "quillary/unsaved" / kept_name("a.md")).permissions();
    EXPECT_EQ(mode & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << c.name;
    h.unmount();
    std::filesystem::remove_all(state_.path() / "quillary");
  }
}

TEST_F(EditorTest, AKeptCopyIsNeverReplacedAndIsOfferedWhenThePostOpensAgain) {
  // One an earlier version left inside the site is moved out on the way.
  site.write("drafts/a.md.unsaved", "an older copy");
  open("a.md");
  const auto folder = state_.path() / "quillary/unsaved";
  EXPECT_EQ(footer(), "Edits that couldn't be saved earlier are in " + (folder / kept_name("a.md")).string());
  EXPECT_FALSE(site.exists("drafts/a.md.unsaved"));
  type_body("newer");
  site.write("drafts/a.md", "theirs");
  h.advance(1200ms);
  selected.set(post("b.md"));
  h.settle();
  const std::map<std::string, std::string> want{
      {kept_name("a.md"), "an older copy"}, {kept_name("a.md", 2), "---\ntitle: Alpha\nstatus: draft\n---\n\nnewer"}};
  EXPECT_EQ(kept(), want);
  // The new post's footer says where the left post's edits went.
  EXPECT_EQ(footer(), "Edits to a.md that couldn't be saved are kept in " + (folder / kept_name("a.md", 2)).string());
}

// A refused write: the edits are kept as soon as it is refused, the editor says where, and they come back.
TEST_F(EditorTest, ARefusedWriteKeepsTheEditsAndSaysWhere) {
  open("a.md");
  type_body("x");
  // A folder where the file was: reading it fails, so does writing.
  std::filesystem::remove(site.root() / "drafts/a.md");
  std::filesystem::create_directories(site.root() / "drafts/a.md");
  ASSERT_TRUE(h.find(".editor-footer .btn-primary").click());
  EXPECT_EQ(footer().rfind("Couldn't save: ", 0), 0u) << footer();
  EXPECT_TRUE(save_enabled());
  const auto copy = state_.path() / "quillary/unsaved" / kept_name("a.md");
  EXPECT_EQ(h.find(".status-kept").text(), "Your edits are kept in " + copy.string());
  type_body("xy");
  h.advance(1200ms);
  EXPECT_EQ(kept(),
            (std::map<std::string, std::string>{{kept_name("a.md"), "---\ntitle: Alpha\nstatus: draft\n---\n\nxy"}}))
      << "the same copy, brought up to date";
  // Flushing (before a publish or a delete) answers why.
  auto why = flush_refusal();
  ASSERT_TRUE(why);
  EXPECT_EQ(why->rfind("Couldn't save", 0), std::string::npos) << *why;
  EXPECT_NE(why->find("a.md"), std::string::npos) << *why;
  // Nothing typed: nothing to refuse.
  selected.set(post("b.md"));
  h.settle();
  EXPECT_EQ(flush_refusal(), std::nullopt);
}

// A post folder that became a link out of the site (a pull, a synced folder) while its post was open: the write
// is refused, and the edits are kept where the next opening finds them.
TEST_F(EditorTest, EditsToAPostInAFolderLinkedOutAreKeptAndOfferedAgain) {
  test_support::TempDir elsewhere;
  test_support::ScopedEnv config_home{"XDG_CONFIG_HOME", (state_.path() / "config").string()};
  state::trust::install_link_policy();
  const auto a = post("a.md");
  const auto b = post("b.md");
  open("a.md");
  std::filesystem::copy(site.root() / "drafts", elsewhere.path() / "drafts");
  std::filesystem::remove_all(site.root() / "drafts");
  std::filesystem::create_directory_symlink(elsewhere.path() / "drafts", site.root() / "drafts");
  type_body("typed behind the link");
  h.advance(1200ms);
  EXPECT_NE(footer().find("outside the site"), std::string::npos) << footer();
  selected.set(b);
  h.settle();
  platform::fs::set_link_policy({});

  EXPECT_EQ(platform::fs::read(elsewhere.path() / "drafts/a.md").value_or(""),
            "---\ntitle: Alpha\nstatus: draft\n---\n\nFirst body.\n");
  const auto copy = state_.path() / "quillary/unsaved" / kept_name("a.md");
  EXPECT_EQ(kept(), (std::map<std::string, std::string>{
                        {kept_name("a.md"), "---\ntitle: Alpha\nstatus: draft\n---\n\ntyped behind the link"}}));
  selected.set(a);
  h.settle();
  EXPECT_NE(footer().find("Edits that couldn't be saved earlier are in " + copy.string()), std::string::npos)
      << footer();
}

// The posts read again (the outside-changes loop, a publish) bring a change of the open file in at once.
TEST_F(EditorTest, ThePostsReadAgainBringTheOpenFileIn) {
  const std::string theirs = "---\ntitle: Theirs\nstatus: draft\n---\n\nTheir body.\n";
  struct Case {
    const char* name;
    const char* typed;  // none: nothing held
    bool changed;
    std::string want_body, want_footer;
  };
  const Case cases[] = {
      {"nothing held: taken in", nullptr, true, "Their body.\n", "Reloaded from disk"},
      {"held edits: the conflict at once", "mine", true, "mine", std::string(kChangedOnDisk)},
      {"nothing changed", "mine", false, "mine", "Unsaved changes…"},
  };
  for (const auto& c : cases) {
    site.write("drafts/a.md", "---\ntitle: Alpha\nstatus: draft\n---\n\nFirst body.\n");
    posts.set(state::posts::load_posts(site.root()));
    open("a.md");
    if (c.typed) type_body(c.typed);
    if (c.changed) site.write("drafts/a.md", theirs);
    posts.set(state::posts::load_posts(site.root()));
    h.settle();
    EXPECT_EQ(h.find("#md-editor").text(), c.want_body) << c.name;
    EXPECT_EQ(footer(), c.want_footer) << c.name;
    EXPECT_EQ(site.read("drafts/a.md"), c.changed ? theirs : "---\ntitle: Alpha\nstatus: draft\n---\n\nFirst body.\n")
        << c.name;
    if (!c.typed) {
      EXPECT_EQ(h.find("input").attr("value"), "Theirs") << c.name;
      EXPECT_EQ(selected.peek()->text, theirs) << c.name << ": the live copy follows";
      EXPECT_FALSE(save_enabled()) << c.name;
    }
    h.unmount();
    std::filesystem::remove_all(state_.path() / "quillary");
  }
}

TEST_F(EditorTest, NoPostSelectedShowsNothingToTypeInto) {
  open("a.md");
  type_body("last words");
  selected.set(std::nullopt);
  h.settle();
  EXPECT_EQ(site.read("drafts/a.md"), "---\ntitle: Alpha\nstatus: draft\n---\n\nlast words");
  EXPECT_TRUE(h.find(".editor-empty"));
  EXPECT_FALSE(h.find("#md-editor"));
  EXPECT_FALSE(h.find("input"));
  EXPECT_TRUE(flush_pending());
  // A file deleted meanwhile is not written again by anything left over.
  std::filesystem::remove(site.root() / "drafts/a.md");
  h.advance(2s);
  h.unmount();
  EXPECT_FALSE(site.exists("drafts/a.md"));
  EXPECT_EQ(kept(), (std::map<std::string, std::string>()));
}

// A head that doesn't read: its fields can't be edited and the text area edits the whole file, as typed.
TEST_F(EditorTest, AHeadThatDoesNotReadIsEditedAsText) {
  const std::string broken = "---\ntitle: Broken\ndescription: [unclosed\n---\n\nBody.\n";
  site.write("drafts/a.md", broken);
  posts.set(state::posts::load_posts(site.root()));
  open("a.md");
  EXPECT_EQ(h.find(".editor-head-error").text().rfind("The front matter doesn't read: line 3: ", 0), 0u)
      << h.find(".editor-head-error").text();
  EXPECT_TRUE(h.find("input").attr("readonly"));
  EXPECT_EQ(h.find("#md-editor").text(), broken);
  type_body(broken + "More.");
  h.advance(1200ms);
  EXPECT_EQ(site.read("drafts/a.md"), broken + "More.");
  // Mended: the fields come back and read the head.
  const std::string mended = "---\ntitle: Broken\ndescription: \"[unclosed]\"\n---\n\nBody.\nMore.";
  type_body(mended);
  h.advance(1200ms);
  EXPECT_EQ(site.read("drafts/a.md"), mended);
  EXPECT_FALSE(h.find(".editor-head-error"));
  EXPECT_FALSE(h.find("input").attr("readonly"));
  EXPECT_EQ(h.find("input").attr("value"), "Broken");
  EXPECT_EQ(h.find("#md-editor").text(), "Body.\nMore.");
  ASSERT_TRUE(h.find("input").input("Fixed"));
  h.advance(1200ms);
  EXPECT_EQ(site.read("drafts/a.md"), "---\ntitle: \"Fixed\"\ndescription: \"[unclosed]\"\n---\n\nBody.\nMore.");
}

TEST_F(EditorTest, DraftsShowTheScheduleRow) {
  site.write("posts/p.md", "---\ntitle: Out\nstatus: published\n---\nBody\n");
  posts.set(state::posts::load_posts(site.root()));
  open("a.md");
  EXPECT_TRUE(h.find("input[type=datetime-local]"));
  selected.set(state::ProjectPosts::blog(posts.peek(), "en").published.at(0));
  h.settle();
  EXPECT_FALSE(h.find("input[type=datetime-local]"));
}

TEST(InsertBlock, PassesTheTextAsAValue) {
  ui::Headless h;
  h.mount(ui::component(+[](ui::Scope& s) {
    insert_block(s.page(), "![a](`x`)\n${y}");
    return ui::div({});
  }));
  const auto& script = h.script_matching("md-editor");
  EXPECT_EQ(script.args.at("text"), "![a](`x`)\n${y}");
  EXPECT_EQ(script.js.find("${y}"), std::string::npos);
}

}  // namespace
}  // namespace quillary::editor
