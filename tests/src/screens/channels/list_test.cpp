// A network tab's list on its own: its sections and rows, selecting, recording a post as posted and deleting it.
#include "screens/channels/list.hpp"

#include <gtest/gtest.h>

#include "frontmatter/frontmatter.hpp"
#include "platform/ui/headless.hpp"
#include "src/screens/channels/social_site.hpp"

namespace quillary::screens::channels {
namespace {

namespace stdfs = std::filesystem;
using state::Channel;
using testing::social_post;
using testing::SocialSite;

// Tests write files through site, mount the list, act on it through h, then check the page, the
// shared cells or the disk. h is declared last, so it is destroyed first, while the cells and the
// folder it was given still exist.
class ListTest : public ::testing::Test {
 public:
  // Posts are read from disk before mounting, so a test has to write its files first; a file
  // written afterwards stays unseen until the next reload. The list gets the site's own cells,
  // which is why tests can watch a selection through site.selected.
  void mount(Channel channel) {
    site.reload();
    h.mount(SocialList, SocialListProps{channel, site.config, site.posts, site.selected});
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& l : h.find_all(".section-label")) out.push_back(l.text());
    return out;
  }
  // The topic has to be the whole text between two tags, so "Launch" does not match a row titled
  // "Launch, posted before". With no match the result is an empty Found, which tests as false.
  ui::Found row(const std::string& topic) const {
    for (const auto& r : h.find_all(".post-item"))
      if (r.html().find(">" + topic + "<") != std::string::npos) return r;
    return {};
  }
  // The delete button of a queued row (every queued row has one, in row order).
  ui::Found delete_of(const std::string& topic) const {
    // The row's index among all rows also serves as the index among the delete buttons. That holds
    // because the queue comes first and posted rows have no button; with one queued and one posted
    // row, the posted topic would ask for button 1 of a list that ends at 0.
    auto rows = h.find_all(".post-item");
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].html().find(">" + topic + "<") != std::string::npos) return h.find_all(".btn-delete").at(i);
    return {};
  }
  ui::Found button(const std::string& text) const { return h.find_text(".post-item-actions button", text); }
  // A failed ASSERT returns from this helper alone, and the calling test carries on. The tests
  // using it have a single queued post, so the button needs no row to be named.
  void open_form() {
    ASSERT_TRUE(button("Mark as posted…").click());
    ASSERT_TRUE(h.find(".mark-posted"));
  }
  ui::Found when() const { return h.find(".mark-posted input[type=datetime-local]"); }
  ui::Found address() const { return h.find(".mark-posted .posted-url"); }

  SocialSite site;
  ui::Headless h;
};

TEST_F(ListTest, SectionsCountAndTheHintShowsOnlyWhenBothAreEmpty) {
  mount(Channel::X);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Queue (0)", "Posted (0)"}));
  EXPECT_EQ(h.find(".empty-hint").text(), "No X posts yet: write one, and it waits here until you post it.");
  EXPECT_FALSE(h.find(".lang-tabs")) << "one language: no tabs";
  h.unmount();

  // social_post writes status "draft" even here, yet the post counts as posted: the folder decides
  // the section, not the status field.
  site.write("content/en/x/published/old.md", social_post("Old news", "", "Gone out."));
  mount(Channel::X);
  EXPECT_EQ(labels(), (std::vector<std::string>{"Queue (0)", "Posted (1)"}));
  EXPECT_FALSE(h.find(".empty-hint"));
  ASSERT_TRUE(row("Old news"));
  EXPECT_FALSE(h.find(".post-item-actions")) << "a posted row has no actions";
}

TEST_F(ListTest, TheListsLanguageIsItsOwn) {
  SocialSite two({"en", "fr"});
  two.write("content/en/x/queue/a.md", social_post("English post"));
  // The front matter of this file says lang "en" as well, so finding the row after the FR click
  // shows that the folder decides the language.
  two.write("content/fr/x/queue/b.md", social_post("Billet français"));
  two.reload();
  // Mounted by hand because mount() passes the cells of the fixture's one-language site.
  h.mount(SocialList, SocialListProps{Channel::X, two.config, two.posts, two.selected});
  ASSERT_TRUE(h.find(".lang-tabs"));
  EXPECT_TRUE(row("English post"));
  ASSERT_TRUE(h.find_text(".lang-tabs button", "FR").click());
  EXPECT_TRUE(row("Billet français"));
  EXPECT_FALSE(row("English post"));
  EXPECT_EQ(two.config.peek().project_path, two.root().string()) << "nothing but the list's own cell changed";
}

TEST_F(ListTest, RowsSelectAndTheirButtonsDoNot) {
  // Two queue rows that differ in media: one lists none and must carry the hint, the other names a
  // video that exists beside it and must show the video mark.
  site.write("content/en/instagram/queue/bare.md", social_post("Bare"));
  site.write("content/en/instagram/queue/clip.md", social_post("Clip", "media:\n  - \"v.mp4\"\n"));
  site.write("content/en/instagram/queue/v.mp4", "video");
  mount(Channel::Instagram);
  auto missing = row("Bare");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing.html().find("no media"), std::string::npos);
  EXPECT_NE(missing.html().find("Instagram needs a photo or a video: add one from its preview"), std::string::npos);
  EXPECT_NE(row("Clip").html().find("🎞 video"), std::string::npos);

  // Whichever row comes first, its button must leave the selection empty. The check comes before
  // any row is clicked, since afterwards a selection would be there anyway.
  ASSERT_TRUE(h.find_all(".post-item-actions .btn-publish").at(0).click());
  EXPECT_FALSE(site.selected.peek()) << "Mark as posted… does not select";
  ASSERT_TRUE(row("Clip").click());
  ASSERT_TRUE(site.selected.peek());
  EXPECT_EQ(site.selected.peek()->topic, "Clip");
  EXPECT_TRUE(row("Clip").has_class("selected"));
  EXPECT_FALSE(row("Bare").has_class("selected"));
}

TEST_F(ListTest, MarkAsPostedMovesThePostAndItsMediaAndWritesATrimmedAddress) {
  struct Case {
    const char* typed;
    std::optional<std::string> url;
  };
  // Surrounding blanks and the newline are cut from the first address. The second lacks a scheme,
  // so no url is written, just as for an empty field; in all three cases the post is still moved.
  const Case cases[] = {
      {"  https://x.com/me/status/1 \n", "https://x.com/me/status/1"},
      {"x.com/me/status/1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each round moves both files away, so they are written again. The published folder is emptied
    // too, because a launch.md left there by the round before would make the save be refused.
    site.write("content/en/x/queue/launch.md", social_post("Launch", "media:\n  - \"shot.png\"\n"));
    site.write("content/en/x/queue/shot.png", "png");
    stdfs::remove_all(site.root() / "content/en/x/published");
    mount(Channel::X);
    open_form();
    // Sixteen characters are a date of 10, the "T" and a time of 5, as in 2024-05-02T10:15.
    EXPECT_EQ(when().attr("value")->size(), 16u) << "now, as a date-time field holds it";
    // Neither an empty time nor one that can't be read may be saved. The button is checked for
    // both before a valid time is typed.
    for (const char* unreadable : {"", "soon"}) {
      ASSERT_TRUE(when().input(unreadable));
      EXPECT_TRUE(h.find(".mark-posted .btn-publish").attr("disabled")) << unreadable;
    }
    ASSERT_TRUE(when().input("2024-05-02T10:15"));
    ASSERT_TRUE(address().input(c.typed));
    ASSERT_TRUE(h.find_text(".mark-posted button", "Save").click());
    // No reload() happens between Save and this check, so the new counts prove that the list
    // itself refreshed the posts cell after moving the files.
    EXPECT_EQ(labels(), (std::vector<std::string>{"Queue (0)", "Posted (1)"})) << c.typed;
    EXPECT_FALSE(site.exists("content/en/x/queue/launch.md"));
    EXPECT_FALSE(site.exists("content/en/x/queue/shot.png"));
    EXPECT_TRUE(site.exists("content/en/x/published/shot.png"));
    auto fields = frontmatter::fields(site.read("content/en/x/published/launch.md"));
    EXPECT_EQ(frontmatter::text(fields, "status"), "published");
    EXPECT_EQ(frontmatter::text(fields, "url"), c.url) << c.typed;
    EXPECT_FALSE(site.selected.peek()) << "the selection is left alone";
    h.unmount();
  }
}

TEST_F(ListTest, CancelKeepsTheAddressAndReopeningTakesTheTimeAgain) {
  site.write("content/en/x/queue/launch.md", social_post("Launch"));
  mount(Channel::X);
  open_form();
  // A time far in the past, so that after reopening it can't be confused with the current time the
  // form fills in. The address, in contrast, has to survive Cancel.
  ASSERT_TRUE(when().input("2020-01-01T00:00"));
  ASSERT_TRUE(address().input("https://x.com/me/status/9"));
  ASSERT_TRUE(h.find_text(".mark-posted button", "Cancel").click());
  EXPECT_FALSE(h.find(".mark-posted"));
  open_form();
  EXPECT_EQ(address().attr("value"), "https://x.com/me/status/9");
  EXPECT_NE(when().attr("value"), "2020-01-01T00:00");
  EXPECT_TRUE(site.exists("content/en/x/queue/launch.md"));
}

TEST_F(ListTest, ASaveThatCannotMoveShowsWhyAndKeepsTheForm) {
  site.write("content/en/x/queue/launch.md", social_post("Launch"));
  // The clash is on the file name: the topics differ, but both files are called launch.md.
  site.write("content/en/x/published/launch.md", social_post("Launch, posted before"));
  mount(Channel::X);
  open_form();
  ASSERT_TRUE(when().input("2024-05-02T10:15"));
  ASSERT_TRUE(h.find_text(".mark-posted button", "Save").click());
  EXPECT_NE(h.find(".mark-posted .status-msg").text().find("is already among the posted ones"), std::string::npos)
      << h.find(".mark-posted .status-msg").text();
  EXPECT_TRUE(site.exists("content/en/x/queue/launch.md"));
  // Both posts are still counted, so the refused save neither moved the queued file nor replaced
  // the posted one.
  EXPECT_EQ(labels(), (std::vector<std::string>{"Queue (1)", "Posted (1)"}));
}

TEST_F(ListTest, DeleteRemovesThePostAndItsMedia) {
  site.write("content/en/x/queue/launch.md", social_post("Launch", "media:\n  - \"shot.png\"\n"));
  site.write("content/en/x/queue/shot.png", "png");
  // A second post stays behind to show that deleting takes the chosen post and its listed media,
  // not the whole queue.
  site.write("content/en/x/queue/keep.md", social_post("Keep"));
  mount(Channel::X);
  // Checked first, so that the row's absence after the click is down to the delete and not to a
  // row that never appeared.
  ASSERT_TRUE(row("Launch"));
  ASSERT_TRUE(delete_of("Launch").click());
  EXPECT_FALSE(row("Launch"));
  EXPECT_TRUE(row("Keep"));
  EXPECT_FALSE(site.exists("content/en/x/queue/launch.md"));
  EXPECT_FALSE(site.exists("content/en/x/queue/shot.png"));
  EXPECT_FALSE(site.selected.peek());

  // Gone already: nothing visible happens, the row stays until the next reading.
  stdfs::remove(site.root() / "content/en/x/queue/keep.md");
  ASSERT_TRUE(delete_of("Keep").click());
  EXPECT_TRUE(row("Keep"));
}

}  // namespace
}  // namespace quillary::screens::channels
