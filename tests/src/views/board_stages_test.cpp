// Every card's stage buttons, pressed one at a time on a fresh site: the plan entry written, the column the card
// lands in, and the post's own file left as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plan/plan.hpp"
#include "platform/ui/headless.hpp"
#include "support/site_gen.hpp"
#include "views/board.hpp"
#include "src/views/board_site.hpp"

namespace quillary::views {
namespace {

// All four queue files carry the same draft flag, so nothing in them tells one stage from another;
// the plan written beside them decides the column. Their titles are what the tests look cards up
// by.
const std::vector<std::pair<std::string, std::string>> kPosts = {
    {"content/en/queue/idea.md", "---\ntitle: In ideas\ndraft: true\n---\n"},
    {"content/en/queue/draft.md", "---\ntitle: In drafts\ndraft: true\n---\n"},
    {"content/en/queue/review.md", "---\ntitle: In review\ndraft: true\n---\n"},
    {"content/en/queue/timed.md", "---\ntitle: Timed\ndraft: true\n---\n"},
    {"content/en/blog/out.md", "---\ntitle: Out\ndate: 2029-12-01\n---\n"},
};

std::vector<std::pair<std::string, std::string>> site_files() {
  auto files = kPosts;
  files.emplace_back("quillary.yaml", kEnglishSite);
  // Plan keys are the language and the file name. draft.md has no entry on purpose and must still
  // read as a draft. timed.md is at review with a time, so it shows under Scheduled, and taking
  // the time away drops it back into Review.
  files.emplace_back(".quillary/plan.json",
                     "{\"drafts\":{\"en/idea.md\":{\"stage\":\"idea\"},\"en/review.md\":{\"stage\":\"review\"},"
                     "\"en/timed.md\":{\"stage\":\"review\",\"publish_at\":\"2031-01-01T09:00\"}}}");
  return files;
}

// A plain class rather than a test fixture, so that one test can build a new site and board for
// every case it runs.
class BoardStage : public BoardSite {
 public:
  BoardStage() : BoardSite(site_files()) {}
  // The labels of the card's buttons, in order.
  std::vector<std::string> buttons(const std::string& title) const {
    std::vector<std::string> out;
    const std::string html = card(title).html();
    // Steps through the HTML from one button to the next. The search result is stored in `at`
    // inside the condition, so the loop ends when no further button is found; a card without
    // buttons gives an empty list.
    for (size_t at = 0; (at = html.find("<button", at)) != std::string::npos;) {
      const size_t open_end = html.find('>', at) + 1;
      const size_t close = html.find("</button>", open_end);
      out.push_back(html.substr(open_end, close - open_end));
      at = close;
    }
    return out;
  }
  // The title of the column that shows the card.
  std::string column_of(const std::string& title) const {
    // Looks for the whole title element, so a title that is part of another or appears elsewhere
    // in the column does not match. The heading must be followed by a space; an empty string means
    // that no column shows the card.
    for (auto& c : h().find_all(".board-column"))
      if (c.html().find("<div class=\"board-card-title\">" + title + "</div>") != std::string::npos)
        for (const char* head : {"Ideas", "Drafts", "Review", "Scheduled", "Published"})
          if (c.text().starts_with(std::string(head) + " ")) return head;
    return "";
  }
  // Each label is on one card of this site.
  bool press(const std::string& title, const std::string& label) {
    // The label is searched over the whole board, so the button's HTML must also occur in the
    // named card before it is clicked. The click comes last in the chain: a wrong or missing
    // button returns false and changes nothing.
    const auto button = h().find_text(".board-card .btn-micro", label);
    return button && card(title).html().find(button.html()) != std::string::npos && button.click();
  }
  // Reads the plan from disk on each call, so the tests see what was written and not what the
  // board holds in memory.
  plan::Entry entry(const std::string& name) const { return plan::Plan::get(plan::Plan::load(site()), "en", name); }
};

TEST(BoardStageButtons, EachStageOffersItsMoves) {
  BoardStage board;
  const std::vector<std::pair<std::string, std::vector<std::string>>> offered = {
      {"In ideas", {"Draft ›"}},
      {"In drafts", {"‹ Idea", "Review ›"}},
      {"In review", {"‹ Draft"}},
      {"Timed", {"Unschedule"}},
      {"Out", {}},
  };
  for (const auto& [title, labels] : offered) EXPECT_EQ(board.buttons(title), labels) << title;
}

TEST(BoardStageButtons, EachButtonMovesItsCardToItsStage) {
  struct Case {
    const char* title;
    const char* name;
    const char* button;
    plan::Stage stage;
    bool scheduled;
    const char* column;
  };
  // The drafts card has two rows because it can go either way. No row expects a time afterwards:
  // Unschedule has to clear it, and the other moves must not set one.
  const Case cases[] = {
      {"In ideas", "idea.md", "Draft ›", plan::Stage::draft, false, "Drafts"},
      {"In drafts", "draft.md", "‹ Idea", plan::Stage::idea, false, "Ideas"},
      {"In drafts", "draft.md", "Review ›", plan::Stage::review, false, "Review"},
      {"In review", "review.md", "‹ Draft", plan::Stage::draft, false, "Drafts"},
      {"Timed", "timed.md", "Unschedule", plan::Stage::review, false, "Review"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " / " + c.button);
    // A new board per case, because a press rewrites the plan and would change where the next case
    // starts.
    BoardStage board;
    const std::string file = "content/en/queue/" + std::string(c.name);
    const std::string before = test_support::read_file(board.site() / file);
    ASSERT_TRUE(board.press(c.title, c.button));
    const auto entry = board.entry(c.name);
    EXPECT_EQ(entry.stage, c.stage);
    EXPECT_EQ(entry.publish_at.has_value(), c.scheduled);
    EXPECT_EQ(board.column_of(c.title), c.column);
    EXPECT_EQ(test_support::read_file(board.site() / file), before) << "the stage lives in the plan only";
    // The other cards stay where they were.
    for (const auto& [other, stage] : std::vector<std::pair<std::string, plan::Stage>>{
             {"idea.md", plan::Stage::idea}, {"draft.md", plan::Stage::draft}, {"review.md", plan::Stage::review}})
      if (other != c.name) {
        // For draft.md this also checks that a missing entry still reads as a draft after another
        // card was moved.
        EXPECT_EQ(board.entry(other).stage, stage) << other;
      }
  }
}

// The typed title stays in the bar when the draft cannot be written, with the reason beside it.
TEST(BoardIdeas, AnIdeaThatCannotBeWrittenStaysTyped) {
  BoardStage board;
  // With a plain file where the queue folder was, no draft can be created inside it. This happens
  // after mounting, so the board itself has loaded normally.
  stdfs::remove_all(board.site() / "content/en/queue");
  test_support::write_file(board.site(), "content/en/queue", "not a folder");
  ASSERT_TRUE(board.h().find("#board-idea").input("Worth keeping"));
  ASSERT_TRUE(board.h().find_text("button.btn-primary", "Add idea").click());
  EXPECT_THAT(board.h().find(".board-notice").text(), ::testing::StartsWith("Couldn't add the idea: "));
  EXPECT_EQ(board.h().find("#board-idea").attr("value"), "Worth keeping");
  // The button stays usable, so the same title can be tried again.
  EXPECT_FALSE(board.h().find_text("button.btn-primary", "Add idea").attr("disabled"));
}

}  // namespace
}  // namespace quillary::views
