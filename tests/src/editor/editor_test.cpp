#include "editor/editor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "editor/flush.hpp"
#include "platform/ui/headless.hpp"
#include "src/api/site_fixture.hpp"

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
  EXPECT_EQ(site.read("drafts/a.md"), "---\ntitle: Alpha\nstatus: draft\n---\n\nmine, more");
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

// Edits a conflict holds back are kept beside the post when the editor leaves it, never written over the file.
TEST_F(EditorTest, HeldEditsAreKeptBesideThePostWhenTheEditorLeavesIt) {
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
    EXPECT_EQ(site.read("drafts/a.md.unsaved"), std::string("---\ntitle: Alpha\nstatus: draft\n---\n\nheld: ") + c.name)
        << c.name;
    EXPECT_FALSE(site.exists("drafts/a.md.unsaved-2")) << c.name << ": kept once";
    h.unmount();
    std::filesystem::remove(site.root() / "drafts/a.md.unsaved");
  }
}

TEST_F(EditorTest, AKeptCopyIsNeverReplacedAndIsOfferedWhenThePostOpensAgain) {
  site.write("drafts/a.md.unsaved", "an older copy");
  open("a.md");
  EXPECT_EQ(footer(), "Edits that couldn't be saved earlier are in a.md.unsaved");
  type_body("newer");
  site.write("drafts/a.md", "theirs");
  h.advance(1200ms);
  selected.set(post("b.md"));
  h.settle();
  EXPECT_EQ(site.read("drafts/a.md.unsaved"), "an older copy");
  EXPECT_EQ(site.read("drafts/a.md.unsaved-2"), "---\ntitle: Alpha\nstatus: draft\n---\n\nnewer");
  EXPECT_EQ(footer(), "");
}

TEST_F(EditorTest, AFailedWriteIsShownAndTheEditsStayUnsaved) {
  open("a.md");
  type_body("x");
  // A folder where the file was: reading it fails, so does writing.
  std::filesystem::remove(site.root() / "drafts/a.md");
  std::filesystem::create_directories(site.root() / "drafts/a.md");
  ASSERT_TRUE(h.find(".editor-footer .btn-primary").click());
  EXPECT_EQ(footer().rfind("Couldn't save: ", 0), 0u) << footer();
  EXPECT_TRUE(save_enabled());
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
