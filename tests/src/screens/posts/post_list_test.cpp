/*
 * Exercises the list of drafts and published posts against a real site directory. The list, the
 * tests and in one case the editor share the same cells for settings, posts, selection, language
 * and status, so a click is checked both in the rendered rows and in what it left in the cells and
 * on disk. Deleting finishes within the click, whereas publishing goes on after it and has to be
 * waited for through the status text. Files written by a test reach the list only once reload()
 * has read the site again.
 */
#include "screens/posts/post_list.hpp"

#include <gtest/gtest.h>

#include "editor/editor.hpp"
#include "plan/plan.hpp"
#include "platform/ui/headless.hpp"
#include "screens/layout/in_flight.hpp"
#include "src/api/site_fixture.hpp"

namespace quillary::screens::posts {
namespace {

using namespace std::chrono_literals;

state::Post post_with(std::string title, std::vector<std::string> tags, std::string text, std::string description = "",
                      std::string name = "p.md") {
  state::Post p;
  p.title = std::move(title);
  p.tags = std::move(tags);
  p.text = std::move(text);
  p.description = std::move(description);
  p.name = std::move(name);
  return p;
}

// Words may be found in different fields and in any order: in "travel tips" one is in the title
// and the other in the text. Search ignores case while the tag does not, and when both are given
// both must hold.
TEST(MatchesFilter, EveryWordSomewhereAndTheExactTag) {
  const auto travel = post_with("On Travel", {"Travel", "food"}, "Some Tips here", "A guide", "secret-name.md");
  struct Case {
    const char* search;
    const char* tag;
    bool want;
  };
  // A word may match inside another, as ips in Tips and ome in Some do. The last row also needs
  // the no-break space to separate them, since the text nowhere has the two next to each other.
  const Case cases[] = {
      {"", "", true},
      {"   ", "", true},
      {"travel tips", "", true},
      {"tips travel", "", true},
      {"travel nothing", "", false},
      {"guide", "", true},
      {"food", "", true},
      {"secret", "", false},  // the file name is not searched
      {"", "Travel", true},
      {"", "travel", false},  // tags compare exactly
      {"tips", "food", true},
      {"tips", "drink", false},
      {"ips\u00a0ome", "", true},  // split on Unicode white space
  };
  for (const auto& c : cases) EXPECT_EQ(matches_filter(travel, c.search, c.tag), c.want) << c.search << "|" << c.tag;
}

// travel and Travel are two tags that sort as equals, so they keep the order in which they were
// met. The second post's travel is a repeat and adds nothing.
TEST(TagList, SortedWithoutRegardToCaseFirstMetFirst) {
  auto a = post_with("a", {"travel", "Travel"}, "");
  auto b = post_with("b", {"food", "travel"}, "");
  EXPECT_EQ(tag_list({&a, &b}), (std::vector<std::string>{"food", "travel", "Travel"}));
}

class PostListTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Ready to publish as it stands, unlike the next draft, which has no title. Between them they
    // cover both outcomes of the Publish button.
    site.write("drafts/ready.md", test_support::good_post("Ready one") + "More words to be a body.\n");
    site.write("drafts/untitled.md", "---\nstatus: draft\ntags: [x]\n---\nNo title here.\n");
    site.write("posts/old.md", "---\ntitle: Old news\ndate: 2024-01-01\ntags: [Travel]\n---\nBody\n");
    state::AppConfig settings;
    settings.project_path = site.root().string();
    config.set(settings);
    reload();
  }
  // Replaces the cell's whole value, so a list already mounted picks up the new posts too.
  void reload() { posts.set(state::posts::load_posts(site.root())); }
  void mount() { h.mount(PostList, PostListProps{config, posts, selected, language, status}); }
  // Finds a row by text anywhere in its HTML and returns the first match. With no match the result
  // is an empty Found, on which a click or a check simply fails.
  ui::Found row(const char* title) {
    for (const auto& r : h.find_all(".post-item"))
      if (r.html().find(title) != std::string::npos) return r;
    return {};
  }
  // Looks among the English drafts as last loaded, so a file written since then is not found
  // before reload().
  std::optional<state::Post> draft(const char* name) {
    for (const auto& p : state::ProjectPosts::blog(posts.peek(), "en").unpublished)
      if (p.name == name) return p;
    return std::nullopt;
  }

  test_support::Site site;
  ui::Cell<state::AppConfig> config;
  ui::Cell<state::ProjectPosts> posts;
  ui::Cell<std::optional<state::Post>> selected;
  // No post is in this language. With a single language in the site, the list has to show its
  // posts regardless.
  ui::Cell<std::string> language{"fr"};
  ui::Cell<std::string> status;
  ui::Headless h;
};

TEST_F(PostListTest, SectionsFiltersAndOneLanguage) {
  mount();
  EXPECT_FALSE(h.find(".lang-tabs"));  // one language, whatever the cell holds
  EXPECT_EQ(h.find(".section-label").text(), "Drafts (2)");
  EXPECT_EQ(h.find(".section-label-published").text(), "Published (1)");
  EXPECT_EQ(h.find_all(".post-item-actions").size(), 2u);  // published rows have no buttons

  // Upper case on purpose: it still finds Old news. While a filter is on, the headings count
  // matches and say so.
  ASSERT_TRUE(h.find("input[type=search]").input("NEWS"));
  EXPECT_EQ(h.find(".section-label").text(), "Drafts (0 found)");
  EXPECT_EQ(h.find(".section-label-published").text(), "Published (1 found)");

  ASSERT_TRUE(h.find("input[type=search]").input(""));
  // Only the untitled draft carries this tag.
  ASSERT_TRUE(h.find("select").change("x"));
  EXPECT_EQ(h.find(".section-label").text(), "Drafts (1 found)");
  ASSERT_TRUE(h.find("select").change(""));
  EXPECT_EQ(h.find(".section-label").text(), "Drafts (2)");

  ASSERT_TRUE(row("Old news").click());
  ASSERT_TRUE(selected.peek());
  EXPECT_EQ(selected.peek()->title, "Old news");
  h.settle();
  EXPECT_TRUE(row("Old news").has_class("selected"));
}

// Drafts sort by name here: ready.md, then untitled.md.
TEST_F(PostListTest, APostWithProblemsIsHeldBack) {
  mount();
  // The second Publish button belongs to untitled.md.
  ASSERT_TRUE(h.find_all(".btn-publish").at(1).click());
  ASSERT_TRUE(h.find(".list-notice.held"));
  EXPECT_NE(h.find(".list-notice.held").text().find("· It has no title."), std::string::npos);
  // The problem is told in the notice by the list, and the status line stays untouched because no
  // publishing began.
  EXPECT_EQ(status.peek(), "");
  EXPECT_FALSE(selected.peek());  // Publish does not select
  EXPECT_TRUE(site.exists("drafts/untitled.md"));

  // Closes the notice and selects the post, which Publish itself had not done.
  ASSERT_TRUE(h.find_text("button", "Fix it").click());
  EXPECT_FALSE(h.find(".list-notice.held"));
  ASSERT_TRUE(selected.peek());
  EXPECT_EQ(selected.peek()->name, "untitled.md");
}

TEST_F(PostListTest, PublishingTheSelectedPostMovesTheSelectionWithIt) {
  selected.set(draft("ready.md"));
  mount();
  ASSERT_TRUE(h.find_all(".btn-publish").at(0).click());
  EXPECT_EQ(status.peek(), "Publishing Ready one…");
  // The interim text begins with Publishing, which does not match Published, so this waits for the
  // real end. Comparing rfind at position 0 tests how the text starts.
  ASSERT_TRUE(h.run_until([&] { return status.peek().rfind("Published", 0) == 0; })) << status.peek();
  EXPECT_FALSE(site.exists("drafts/ready.md"));
  ASSERT_TRUE(selected.peek());
  // The file has moved from drafts to posts. A selection still holding the old path would let a
  // later save recreate the draft.
  EXPECT_EQ(selected.peek()->path, site.root() / "posts/ready.md");
  EXPECT_EQ(h.find(".section-label-published").text(), "Published (2)");
  EXPECT_EQ(h.find(".list-notice").text(), status.peek());
}

TEST_F(PostListTest, DeletingTheSelectedDraftClearsTheSelection) {
  selected.set(draft("untitled.md"));
  mount();
  ASSERT_TRUE(h.find_all(".btn-delete").at(1).click());
  EXPECT_FALSE(site.exists("drafts/untitled.md"));
  EXPECT_FALSE(selected.peek());
  EXPECT_EQ(h.find(".section-label").text(), "Drafts (1)");

  // Deleting another draft leaves the selection alone.
  selected.set(state::ProjectPosts::blog(posts.peek(), "en").published.at(0));
  h.settle();
  // Only ready.md is left among the drafts, so its button is now the first.
  ASSERT_TRUE(h.find_all(".btn-delete").at(0).click());
  EXPECT_TRUE(selected.peek());
}

TEST_F(PostListTest, AFailedDeleteIsReported) {
  mount();
  // The file goes behind the list's back. Its row is still there because the posts were not loaded
  // again, so the click meets a missing file.
  std::filesystem::remove(site.root() / "drafts/ready.md");
  ASSERT_TRUE(h.find_all(".btn-delete").at(0).click());
  EXPECT_EQ(status.peek().rfind("Couldn't delete: ", 0), 0u) << status.peek();
}

TEST_F(PostListTest, LongListsRenderAPageOfRowsAtATime) {
  // Starting at 1000 keeps the numbers equally long, so names sort in numeric order. With Old news
  // from the setup, kRowsShown + 6 posts are published.
  for (size_t i = 0; i < kRowsShown + 5; ++i)
    site.write("posts/p" + std::to_string(1000 + i) + ".md", "---\ntitle: P" + std::to_string(i) + "\n---\nB\n");
  reload();
  mount();
  EXPECT_EQ(h.find(".section-label-published").text(), "Published (" + std::to_string(kRowsShown + 6) + ")");
  // The two drafts come on top of the limit, which applies to the published rows here. That leaves
  // six hidden.
  EXPECT_EQ(h.find_all(".post-item").size(), 2 + kRowsShown);
  ASSERT_TRUE(h.find_text("button", "Show more (6 not shown)").click());
  EXPECT_EQ(h.find_all(".post-item").size(), 2 + kRowsShown + 6);
}

TEST_F(PostListTest, TheFirstFrameHoldsAScreenfulOfRowsAndTheRestFollowIt) {
  for (size_t i = 0; i < kRowsShown + 5; ++i)
    site.write("posts/p" + std::to_string(1000 + i) + ".md", "---\ntitle: P" + std::to_string(i) + "\n---\nB\n");
  reload();
  // Set before mounting, so the window counts as not yet drawn until draw() is called.
  h.services().frame_held = true;
  mount();
  EXPECT_EQ(h.find_all(".post-item").size(), 2 + kRowsAtFirstFrame);
  // The heading gives the full number even while only a few of the rows exist.
  EXPECT_EQ(h.find(".section-label-published").text(), "Published (" + std::to_string(kRowsShown + 6) + ")");
  h.services().draw();
  h.settle();
  EXPECT_EQ(h.find_all(".post-item").size(), 2 + kRowsShown);
  EXPECT_TRUE(h.find_text("button", "Show more (6 not shown)"));

  // A list shown again once the window has drawn holds every row from its first render.
  h.unmount();
  const size_t batches = h.patches().size();
  mount();
  // Exactly one more batch: the rows came with the first render and were not added in a second
  // step.
  EXPECT_EQ(h.patches().size(), batches + 1);
  EXPECT_EQ(h.find_all(".post-item").size(), 2 + kRowsShown);
}

// The open editor's typing goes out with the post, and nothing recreates the draft afterwards.
TEST_F(PostListTest, PublishingTheOpenPostSavesTheEditorFirst) {
  selected.set(draft("ready.md"));
  // Both get the same cells, so the list can publish what the editor holds although it was never
  // saved by hand.
  h.mount(ui::fragment({ui::component(PostList, PostListProps{config, posts, selected, language, status}),
                        ui::component(editor::PostEditor, editor::PostEditorProps{config, posts, selected})}));
  ASSERT_TRUE(h.find("#md-editor").input("Typed just before publishing, with enough words to pass.\n"));
  ASSERT_TRUE(h.find_all(".btn-publish").at(0).click());
  ASSERT_TRUE(h.run_until([&] { return status.peek().rfind("Published", 0) == 0; })) << status.peek();
  // Gives a delayed save in the editor time to fire. One aimed at the old path would write the
  // draft again, which the next check would find.
  h.advance(2s);
  EXPECT_FALSE(site.exists("drafts/ready.md"));
  EXPECT_NE(site.read("posts/ready.md").find("Typed just before publishing"), std::string::npos);
  EXPECT_EQ(h.find("#md-editor").text(), "Typed just before publishing, with enough words to pass.\n");
  EXPECT_EQ(h.find(".editor-footer .status-msg").text(), "");
}

TEST_F(PostListTest, DraftRowsShowTheirStageAndTimeUnlessPlainDrafts) {
  site.write("drafts/idea.md", test_support::good_post("An idea"));
  site.write("drafts/review.md", test_support::good_post("In review"));
  site.write("drafts/timed.md", test_support::good_post("Timed"));
  // Entries are keyed by language and file name together. Timed has a plain draft stage, so just
  // its time makes a badge, and old.md is published and must show none despite its entry.
  site.write(".quillary/plan.json",
             "{\"drafts\":{\"en/idea.md\":{\"stage\":\"idea\"},\"en/review.md\":{\"stage\":\"review\"},"
             "\"en/timed.md\":{\"stage\":\"draft\",\"publish_at\":\"2031-01-01T09:00\"},"
             "\"en/old.md\":{\"stage\":\"review\"}}}");
  reload();
  mount();
  struct Case {
    const char* title;
    std::vector<std::string> badges;
  };
  const Case cases[] = {
      {"An idea", {"Idea"}},
      {"In review", {"Review"}},
      {"Ready one", {}},
      {"Timed", {"⏱ Jan 1, 09:00"}},
      // Published: a stage left in the plan is not shown.
      {"Old news", {}},
  };
  for (const auto& c : cases) {
    const std::string html = row(c.title).html();
    ASSERT_FALSE(html.empty()) << c.title;
    // Collects the text of the stage badges first and of the schedule badges after them, so the
    // expected lists follow that order.
    std::vector<std::string> badges;
    for (const char* cls : {"stage-badge", "schedule-badge"})
      for (size_t at = 0; (at = html.find(std::string("class=\"") + cls + "\"", at)) != std::string::npos;) {
        // The badge's text runs from the end of its opening tag to the next </span>. The search
        // goes on from there, past the attribute just found, so the loop comes to an end.
        const size_t open_end = html.find('>', at) + 1;
        badges.push_back(html.substr(open_end, html.find("</span>", open_end) - open_end));
        at = open_end;
      }
    EXPECT_EQ(badges, c.badges) << c.title;
  }
}

// A post being published elsewhere (the due-posts loop) is claimed by its language and name together.
TEST_F(PostListTest, PublishWaitsOnlyForTheSamePostInItsLanguage) {
  mount();
  {
    // Held until the end of this block. The name is the same and only the language differs, which
    // must not stop the English post.
    auto other_language = layout::claim_publish(site.root().string(), plan::post_key("de", "ready.md"));
    ASSERT_TRUE(other_language);
    ASSERT_TRUE(h.find_all(".btn-publish").at(0).click());
    EXPECT_EQ(status.peek(), "Publishing Ready one…");
    ASSERT_TRUE(h.run_until([&] { return status.peek().rfind("Published", 0) == 0; })) << status.peek();
  }
  site.write("drafts/again.md", test_support::good_post("Again") + "More words to be a body.\n");
  reload();
  h.settle();
  // Makes sure the first row is the new draft before its button is pressed: again.md sorts before
  // untitled.md, and ready.md has been published.
  ASSERT_NE(h.find_all(".post-item").at(0).html().find("Again"), std::string::npos);
  auto same = layout::claim_publish(site.root().string(), plan::post_key("en", "again.md"));
  ASSERT_TRUE(same);
  ASSERT_TRUE(h.find_all(".btn-publish").at(0).click());
  // The claim taken above stands for another publisher of this very post. The click reports it and
  // starts nothing, so the draft stays where it is.
  EXPECT_EQ(status.peek(), "again.md is being published already.");
  EXPECT_TRUE(site.exists("drafts/again.md"));
}

}  // namespace
}  // namespace quillary::screens::posts
