/*
 * Drives the mounted board by clicks and keys, then checks three places: the rendered page, the
 * plan and post files on disk, and the shared cells that say which post, tab and language are
 * open. The fixture gives each of its tests a new one-language site, so a stage change in one
 * cannot reach another. The split into columns is also checked alone, by handing posts straight to
 * `board_columns` without a page or files. The last test mounts its own site in two languages,
 * since the tabs do not appear with one.
 */
#include "views/board.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plan/plan.hpp"
#include "platform/ui/headless.hpp"
#include "support/site_gen.hpp"
#include "src/views/board_site.hpp"

namespace quillary::views {
namespace {

using ::testing::HasSubstr;

// The site leaves Review empty at the start: idea.md is planned as an idea, draft.md has no plan
// entry and counts as a draft, and timed.md is at review but has a time, which puts it under
// Scheduled.
class BoardScreen : public ::testing::Test, public BoardSite {
 protected:
  BoardScreen()
      : BoardSite({
            {"quillary.yaml", kEnglishSite},
            {"content/en/queue/idea.md", "---\ntitle: An idea\ndate: 2030-01-01\ndraft: true\n---\n"},
            {"content/en/queue/draft.md", "---\ntitle: A draft\ndate: 2030-01-01\ndraft: true\n---\n"},
            {"content/en/queue/timed.md", "---\ntitle: Timed\ndate: 2030-01-01\ndraft: true\n---\n"},
            {"content/en/blog/out.md", "---\ntitle: Out\ndate: 2029-12-01\n---\n"},
            {".quillary/plan.json",
             "{\"drafts\":{\"en/idea.md\":{\"stage\":\"idea\"},"
             "\"en/timed.md\":{\"stage\":\"review\",\"publish_at\":\"2031-01-01T09:00\"}}}"},
        }) {}
};

TEST_F(BoardScreen, ColumnsCountsHintsAndButtons) {
  const std::vector<std::pair<std::string, std::string>> heads = {
      {"Ideas", "1"}, {"Drafts", "1"}, {"Review", "0"}, {"Scheduled", "1"}, {"Published", "1"}};
  for (const auto& [title, count] : heads) {
    auto c = column(title);
    ASSERT_TRUE(c) << title;
    EXPECT_THAT(c.html(), HasSubstr("<span class=\"board-count\">" + count + "</span>")) << title;
    // Compares two conditions, so the empty-column hint must be there when the count is 0 and must
    // be absent otherwise.
    EXPECT_EQ(c.html().find("board-empty") != std::string::npos, count == "0") << title;
  }
  EXPECT_THAT(column("Review").html(), HasSubstr("Written, to read again before it goes out."));
  EXPECT_THAT(card("An idea").html(), HasSubstr("title=\"On to Draft\""));
  // Ideas is the first stage, so there is nothing to go back to.
  EXPECT_EQ(card("An idea").html().find("Back to"), std::string::npos);
  EXPECT_THAT(card("A draft").html(), HasSubstr("‹ Idea"));
  EXPECT_THAT(card("A draft").html(), HasSubstr("Review ›"));
  // The planned time 2031-01-01T09:00 is shown without its year.
  EXPECT_THAT(card("Timed").html(), HasSubstr("⏱ Jan 1, 09:00"));
  EXPECT_THAT(card("Timed").html(), HasSubstr("Unschedule"));
  EXPECT_EQ(card("Out").html().find("btn-micro"), std::string::npos);
  EXPECT_FALSE(h().find(".lang-tabs"));
}

TEST_F(BoardScreen, StageButtonsWriteThePlanWithoutOpeningTheCard) {
  auto forward = h().find_text(".board-card .btn-micro", "Draft ›");
  ASSERT_TRUE(forward.click());
  EXPECT_EQ(plan::Plan::get(plan::Plan::load(site()), "en", "idea.md").stage, plan::Stage::draft);
  EXPECT_THAT(column("Drafts").html(), HasSubstr("An idea"));
  // The button sits inside the card, and the card opens its post on a click. The press must not
  // count as that click too, so no post may be selected.
  EXPECT_FALSE(props().selected.peek());

  ASSERT_TRUE(h().find_text(".board-card .btn-micro", "Unschedule").click());
  const auto entry = plan::Plan::get(plan::Plan::load(site()), "en", "timed.md");
  // Unscheduling removes the time and leaves the stage alone, which is why the card turns up in
  // Review.
  EXPECT_FALSE(entry.publish_at);
  EXPECT_EQ(entry.stage, plan::Stage::review);
  EXPECT_THAT(column("Review").html(), HasSubstr("Timed"));

  // The counterpart to the button presses: a click on the card itself selects the post, turns the
  // editor on, switches from the board to the blog tab and sets the list's language, which was
  // empty until now.
  ASSERT_TRUE(card("Out").click());
  ASSERT_TRUE(props().selected.peek());
  EXPECT_EQ(props().selected.peek()->title, "Out");
  EXPECT_TRUE(props().editor.peek());
  EXPECT_EQ(props().tab.peek(), screens::ContentMode::blog());
  EXPECT_EQ(props().lang.peek(), "en");
}

TEST_F(BoardScreen, AStageChangeOnAnUnreadablePlanIsRefused) {
  // The plan is broken after mounting, so the board still shows the buttons from the good one and
  // the press meets the bad file only when it tries to change it.
  test_support::write_file(site(), ".quillary/plan.json", "{ broken");
  ASSERT_TRUE(h().find_text(".board-card .btn-micro", "Draft ›").click());
  // The file must keep its exact bytes. Writing a new plan over one that could not be read would
  // lose the other entries in it.
  EXPECT_EQ(test_support::read_file(plan::plan_path(site())), "{ broken");
  EXPECT_THAT(h().find(".board-notice").text(), HasSubstr("Couldn't change its stage: "));
}

TEST_F(BoardScreen, AddingAnIdea) {
  // Looks the button up again on each call, because its disabled state changes as the field is
  // typed in.
  auto add = [&] { return h().find_text("button.btn-primary", "Add idea"); };
  ASSERT_TRUE(h().find("#board-idea").input("   "));
  EXPECT_TRUE(add().attr("disabled"));
  // Enter submits without going through the button, so a blank title has to be refused here as
  // well. The count stays at the site's four cards.
  h().find("#board-idea").keydown("Enter");
  EXPECT_EQ(h().find_all(".board-card").size(), 4u);

  ASSERT_TRUE(h().find("#board-idea").input("  Fresh thought  "));
  EXPECT_FALSE(add().attr("disabled"));
  ASSERT_TRUE(h().find("#board-idea").keydown("Enter"));
  EXPECT_EQ(h().find("#board-idea").attr("value").value_or(""), "");
  EXPECT_THAT(column("Ideas").html(), HasSubstr("Fresh thought"));
  std::string name;
  // The board picks the file name itself, so the new draft is found by its content. The name is
  // then needed as the key into the plan.
  for (const auto& e : stdfs::directory_iterator(site() / "content/en/queue"))
    if (test_support::read_file(e.path()).find("Fresh thought") != std::string::npos)
      name = e.path().filename().string();
  ASSERT_FALSE(name.empty());
  // The stage has to be written out: a draft without a plan entry would land in Drafts.
  EXPECT_EQ(plan::Plan::get(plan::Plan::load(site()), "en", name).stage, plan::Stage::idea);
}

TEST(BoardColumns, ScheduledByTimeAndTheLatestTwelvePublished) {
  state::ProjectPosts posts;
  posts.languages = {"en", "de"};
  auto post = [](std::string title, std::string lang, std::string date) {
    state::Post p;
    p.title = std::move(title);
    p.lang = std::move(lang);
    p.date = std::move(date);
    p.status = "published";
    return p;
  };
  for (int i = 1; i <= 13; ++i) {
    char date[16];
    std::snprintf(date, sizeof date, "2030-01-%02d", i);
    // Odd numbers go to the English shelf and even ones to the German, so the latest twelve can
    // only come out right if the shelves are merged before sorting.
    posts.blog_shelves[i % 2 ? "en" : "de"].published.push_back(post("p" + std::to_string(i), "en", date));
  }
  posts.blog_shelves["de"].published.push_back(post("tie-de", "de", "2030-01-13"));
  posts.blog_shelves["en"].published.push_back(post("undated", "en", ""));
  auto later = post("later", "en", ""), sooner = post("sooner", "de", "");
  later.publish_at = "2030-03-01T09:00";
  sooner.publish_at = "2030-02-01T09:00";
  // A post with a time belongs under Scheduled whatever its stage, so Ideas must stay empty.
  later.stage = plan::Stage::idea;
  posts.blog_shelves["en"].unpublished = {later};
  posts.blog_shelves["de"].unpublished = {sooner};

  const auto columns = board_columns(posts);
  ASSERT_EQ(columns.size(), 5u);
  EXPECT_TRUE(columns[0].posts.empty());
  ASSERT_EQ(columns[3].posts.size(), 2u);
  // The German post has the earlier time, so it comes first although its shelf is the second
  // language's.
  EXPECT_EQ(columns[3].posts[0].title, "sooner");
  ASSERT_EQ(columns[4].posts.size(), 12u);
  EXPECT_EQ(columns[4].posts[0].title, "p13");  // en before de on the same date
  EXPECT_EQ(columns[4].posts[1].title, "tie-de");
  // Fifteen posts are published. p13 and tie-de take the first two places and p12 down to p3 the
  // other ten, which leaves out p2, p1 and the undated one.
  EXPECT_EQ(columns[4].posts[11].title, "p3");
}

}  // namespace
}  // namespace quillary::views

namespace quillary::views {
namespace {

TEST(BoardLanguages, TabsChooseTheLanguageOfTheNextIdeaOnly) {
  BoardSite board(
      {
          {"quillary.yaml",
           "site_name: Site\npreset: quillary\ncontent_paths:\n  langs:\n    en:\n      queue: "
           "content/en/queue\n      blog: content/en/blog\n    de:\n      queue: content/de/queue\n"
           "      blog: content/de/blog\n"},
          {"content/en/queue/one.md", "---\ntitle: One\ndraft: true\n---\n"},
          {"content/de/queue/zwei.md", "---\ntitle: Zwei\ndraft: true\n---\n"},
      },
      "en");
  const auto site = board.site();
  auto& h = board.h();
  // Both languages' cards show although the post list is set to English.
  EXPECT_EQ(h.find_all(".board-card").size(), 2u);
  EXPECT_EQ(h.find_all(".preview-lang-badge").size(), 2u);
  ASSERT_TRUE(h.find(".tab.active"));
  const auto first = h.find(".tab.active").text();
  // Takes the tab that is not active, so the test holds whichever language the board starts on.
  const std::string other = first == "DE" ? "EN" : "DE";
  ASSERT_TRUE(h.find_text(".tab", other).click());
  EXPECT_EQ(h.find(".tab.active").text(), other);
  h.find("#board-idea").input("Neue Idee");
  ASSERT_TRUE(h.find_text("button.btn-primary", "Add idea").click());
  const std::string code = other == "DE" ? "de" : "en";
  bool found = false;
  // The new file must be in the folder of the language chosen by the tab; its name is not known,
  // so every file there is read.
  for (const auto& e : stdfs::directory_iterator(site / "content" / code / "queue"))
    found = found || test_support::read_file(e.path()).find("Neue Idee") != std::string::npos;
  EXPECT_TRUE(found);
  EXPECT_EQ(board.props().lang.peek(), "en");  // the post list's language is not the board's
}

}  // namespace
}  // namespace quillary::views
