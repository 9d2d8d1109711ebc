// A network tab's preview on its own: the card, editing the text in place, Copy, "Post now" (with an opener
// that only records), and direct posting to Bluesky and Mastodon servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontmatter/frontmatter.hpp"
#include "platform/ui/headless.hpp"
#include "screens/channels/list.hpp"
#include "screens/channels/preview.hpp"
#include "src/screens/channels/social_site.hpp"
#include "support/http_server.hpp"
#include "support/scoped_env.hpp"

namespace quillary::screens::channels {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using state::Channel;
using test_support::HttpRequest;
using test_support::HttpResponse;
using testing::social_post;
using testing::SocialSite;

// The usual order is to write files, mount the panel, then select a post. The servers and cells
// are declared before h, so the panel is gone before anything it talks to is destroyed.
class PreviewTest : public ::testing::Test {
 public:
  // The selection is left as it was, so a first mount shows the empty panel. With no background
  // given, direct posting still works as long as the panel stays mounted.
  void mount(Channel channel, Background background = {}) {
    site.reload();
    h.mount(SocialPreviewPanel,
            SocialPreviewPanelProps{channel, site.config, site.posts, site.selected, status, std::move(background)});
  }
  // Reads the disk again and looks the post up by file name among the English ones. The channel
  // may differ from the mounted one, which is how a selection made on another tab is imitated.
  // settle() lets the panel render the new selection before the test looks at it.
  void select(Channel channel, const std::string& name) {
    site.reload();
    site.selected.set(site.find(channel, name));
    ASSERT_TRUE(site.selected.peek()) << name;
    h.settle();
  }
  // Gives an empty Found when the header has no such button, which tests use to check that Edit or
  // Post now is absent.
  ui::Found header_button(const std::string& text) const { return h.find_text(".social-card-header .btn-copy", text); }
  ui::Found share_button(const std::string& network) const {
    return h.find_text(".social-share .btn-copy", "Post on " + network);
  }
  // The messages on the card itself. They are worded apart from the status cell: the card says
  // "Couldn't post on Bluesky", while the cell also names the topic, since it can be read without
  // the post in view.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& l : h.find_all(".social-card .status-msg")) out.push_back(l.text());
    return out;
  }
  // Starts from the current settings so that the project path is kept, and points both services at
  // the local servers, so no request leaves the machine.
  void with_accounts() {
    state::AppConfig c = site.config.peek();
    c.crosspost.bluesky_handle = "me.bsky.social";
    c.crosspost.bluesky_password = "app-pass";
    c.crosspost.bluesky_service = bluesky.url("/");
    c.crosspost.mastodon_instance = mastodon.url("/");
    c.crosspost.mastodon_token = "tok";
    site.config.set(c);
  }

  // Posting takes two steps, a session and then the record, so the answer depends on the path:
  // session requests get a token and an id, other requests the address of a created post.
  test_support::HttpServer bluesky{[](const HttpRequest& r) {
    if (r.path.ends_with("createSession"))
      return HttpResponse::json(200, R"({"accessJwt": "jwt", "did": "did:plc:me"})");
    return HttpResponse::json(200, R"({"uri": "at://did:plc:me/app.bsky.feed.post/3kabc", "cid": "c"})");
  }};
  // The delay keeps a post under way long enough for the tests to see the "Posting on Mastodon…"
  // line, or to take the preview away before the answer comes.
  test_support::HttpServer mastodon{[](const HttpRequest&) {
    auto answer = HttpResponse::json(200, R"({"url": "https://m.example/@me/1"})");
    answer.delay = 200ms;
    return answer;
  }};
  SocialSite site;
  ui::Cell<std::string> status;
  ui::Headless h;
};

TEST_F(PreviewTest, ShowsOnlyAPostOfItsOwnNetwork) {
  site.write("content/en/linkedin/queue/li.md", social_post("For LinkedIn"));
  mount(Channel::X);
  const std::string empty = "Select a post or write a new one to preview it here.";
  EXPECT_EQ(h.find(".preview-empty").text(), empty);
  // The selection cell is shared by the network tabs, so a LinkedIn post can be selected while X
  // is shown; the panel must then look as if nothing were selected.
  select(Channel::LinkedIn, "li.md");
  EXPECT_EQ(h.find(".preview-empty").text(), empty);
}

TEST_F(PreviewTest, TheCardShowsTheTrimmedTextItsLinksAndItsStatus) {
  struct Case {
    const char* status;
    const char* badge;
    bool post_now;
  };
  // The status is compared with its case: "Published" gets the draft badge and keeps Post now,
  // though the badge shows the word as written. The file lies in the queue each time, so the badge
  // follows the field and not the folder.
  const Case cases[] = {
      {"published", "status-badge published", false},
      {"Published", "status-badge draft", true},
      {"draft", "status-badge draft", true},
  };
  for (const auto& c : cases) {
    site.write("content/en/x/queue/p.md", "---\ntopic: \"P\"\ndate: \"2024-05-01\"\nlang: \"en\"\nstatus: \"" +
                                              std::string(c.status) +
                                              "\"\n---\n\n\n  Read https://me.example/p now  \n\n");
    mount(Channel::X);
    select(Channel::X, "p.md");
    EXPECT_EQ(h.find(".status-badge").attr("class"), c.badge) << c.status;
    EXPECT_EQ(h.find(".status-badge").text(), c.status);
    EXPECT_EQ(bool(header_button("Post now")), c.post_now) << c.status;
    EXPECT_EQ(h.find(".social-card-body").text(), "Read https://me.example/p now");
    auto link = h.find(".social-card-body a.social-link");
    EXPECT_EQ(link.attr("href"), "https://me.example/p");
    EXPECT_EQ(link.attr("title"), "Open in your browser");
    // "Read " is 5 characters, the address 20 and " now" 4, together 29. Blanks around the text
    // are not counted, and the address counts at its full length.
    EXPECT_EQ(h.find(".social-card-foot .char-count").text(), "29 / 280");
    h.unmount();
  }
}

TEST_F(PreviewTest, EditSavesOnlyTheBodyAndAFailedSaveKeepsTheText) {
  // The extra field is one the editor knows nothing about; it must still be there after the save,
  // as must the topic.
  site.write("content/en/x/queue/p.md", social_post("P", "extra: \"kept\"\n", "Old text."));
  mount(Channel::X);
  select(Channel::X, "p.md");
  ASSERT_TRUE(header_button("Edit").click());
  // The editor has 6 rows on X; the LinkedIn test further down expects 12.
  EXPECT_EQ(h.find(".social-edit textarea").attr("rows"), "6");
  EXPECT_FALSE(header_button("Edit"));
  // Nothing but blanks counts as empty, so Save is disabled and a post can't lose its whole text.
  ASSERT_TRUE(h.find(".social-edit textarea").input("  \n "));
  EXPECT_TRUE(h.find_text(".social-edit-bar button", "Save").attr("disabled"));
  ASSERT_TRUE(h.find(".social-edit textarea").input("\nNew text.  \n"));
  ASSERT_TRUE(h.find_text(".social-edit-bar button", "Save").click());
  EXPECT_FALSE(h.find(".social-edit"));
  EXPECT_EQ(h.find(".social-card-body").text(), "New text.");
  const std::string file = site.read("content/en/x/queue/p.md");
  EXPECT_EQ(frontmatter::text(frontmatter::fields(file), "extra"), "kept");
  EXPECT_EQ(frontmatter::text(frontmatter::fields(file), "topic"), "P");
  EXPECT_NE(file.find("New text."), std::string::npos);

  // Cancel leaves the file; a save of a file gone meanwhile says why and keeps the editor.
  ASSERT_TRUE(header_button("Edit").click());
  ASSERT_TRUE(h.find(".social-edit textarea").input("Dropped."));
  ASSERT_TRUE(h.find_text(".social-edit-bar button", "Cancel").click());
  // Compared with the whole file as read after the first save, so Cancel may not even rewrite the
  // front matter.
  EXPECT_EQ(site.read("content/en/x/queue/p.md"), file);
  ASSERT_TRUE(header_button("Edit").click());
  ASSERT_TRUE(h.find(".social-edit textarea").input("Nowhere to go."));
  // Removed behind the panel's back while the editor is open, so the save has nothing to write to.
  // The text typed exists nowhere else by then, which is why the editor must stay open with it.
  stdfs::remove(site.root() / "content/en/x/queue/p.md");
  ASSERT_TRUE(h.find_text(".social-edit-bar button", "Save").click());
  // An ASSERT, since the next line reads the first message and needs it to exist.
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_NE(lines()[0].find("p.md"), std::string::npos) << lines()[0];
  EXPECT_EQ(h.find(".social-edit textarea").text(), "Nowhere to go.");
}

TEST_F(PreviewTest, APostMarkedAsPostedIsFollowedToItsNewFile) {
  site.write("content/en/x/queue/p.md", social_post("P", "", "Old text."));
  site.write("content/en/x/queue/q.md", social_post("Q", "", "Other."));
  mount(Channel::X);
  select(Channel::X, "p.md");
  // The list's Mark as posted moves the file and reads the posts again.
  ASSERT_EQ(mark_posted(site.root(), *site.selected.peek(), "2024-05-02T10:15", ""), std::nullopt);
  site.reload();
  h.settle();
  ASSERT_TRUE(site.selected.peek());
  EXPECT_EQ(site.selected.peek()->path, site.root() / "content/en/x/published/p.md");
  EXPECT_EQ(h.find(".status-badge").text(), "published");
  // Editing after the move shows that the panel saves to the followed path. With the old one the
  // save would fail or bring the queue file back.
  ASSERT_TRUE(header_button("Edit").click());
  ASSERT_TRUE(h.find(".social-edit textarea").input("New text."));
  ASSERT_TRUE(h.find_text(".social-edit-bar button", "Save").click());
  // The text after << is evaluated only when the check fails, so lines()[0] is not read from an
  // empty list.
  EXPECT_TRUE(lines().empty()) << lines()[0];
  EXPECT_NE(site.read("content/en/x/published/p.md").find("New text."), std::string::npos);
  EXPECT_FALSE(site.exists("content/en/x/queue/p.md"));

  // What stays in place, or is gone, is not followed.
  const auto posts = site.posts.peek();
  const auto published = *site.selected.peek();
  const auto queued = *site.find(Channel::X, "q.md");
  // This post's name is in neither section, so there is nothing to follow it to.
  auto gone = queued;
  gone.name = "none.md";
  gone.path = site.root() / "content/en/x/queue/none.md";
  EXPECT_EQ(moved_post(posts, published), std::nullopt);
  EXPECT_EQ(moved_post(posts, queued), std::nullopt);
  EXPECT_EQ(moved_post(posts, gone), std::nullopt);
  // Same file name and a path that no longer exists, but another language. The name alone must not
  // be enough, or a German post would turn into the English p.md.
  auto other_lang = published;
  other_lang.lang = "de";
  other_lang.path = "/elsewhere/p.md";
  EXPECT_EQ(moved_post(posts, other_lang), std::nullopt);
}

TEST_F(PreviewTest, CopyMarksUntilTheSelectionChangesAndAnotherPostDropsAnEdit) {
  site.write("content/en/linkedin/queue/a.md", social_post("A", "", "\n  First text \n"));
  site.write("content/en/linkedin/queue/b.md", social_post("B", "", "Second text"));
  mount(Channel::LinkedIn);
  select(Channel::LinkedIn, "a.md");
  ASSERT_TRUE(header_button("Copy").click());
  // The clipboard gets the trimmed text, without the blank lines and spaces the file has around
  // it.
  EXPECT_EQ(h.services().clipboard, "First text");
  EXPECT_TRUE(header_button("Copied ✓"));
  ASSERT_TRUE(header_button("Edit").click());
  EXPECT_EQ(h.find(".social-edit textarea").attr("rows"), "12");
  ASSERT_TRUE(h.find(".social-edit textarea").input("Unsaved"));
  // Selecting another post resets two things the panel keeps for itself: the "Copied ✓" mark and
  // the open editor with its unsaved text.
  select(Channel::LinkedIn, "b.md");
  EXPECT_TRUE(header_button("Copy"));
  EXPECT_FALSE(h.find(".social-edit"));
  EXPECT_EQ(h.find(".social-card-body").text(), "Second text");
  // The file must equal what was first written, byte for byte, so the dropped edit was not saved
  // on the way out.
  EXPECT_EQ(site.read("content/en/linkedin/queue/a.md"), social_post("A", "", "\n  First text \n"));
}

TEST_F(PreviewTest, PostNowSaysWhatWasOpened) {
  // An opener that records what it was given and succeeds.
  test_support::TempDir bin;
  // The script just exits with 0. The test checks the returned message and the copied text, so no
  // browser has to open.
  test_support::write_file(bin.path(), "xdg-open", "#!/bin/sh\nexit 0\n");
  // The script needs the execute permission to be found and run through PATH.
  stdfs::permissions(bin.path() / "xdg-open", stdfs::perms::owner_all);
  // The folder goes in front, so this xdg-open is found before the system's, while the rest of
  // PATH stays for other programs.
  test_support::ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));

  site.write("content/en/instagram/queue/bare.md", social_post("Bare"));
  site.write("content/en/linkedin/queue/bare.md", social_post("Bare"));
  // Only a.png is written to disk; one file that exists is enough for the message about dragging
  // files in. In gone.md the only listed file is missing, so it gets the plain message, as a post
  // without media would.
  site.write("content/en/x/queue/two.md", social_post("Two", "media:\n  - \"a.png\"\n  - \"b.png\"\n"));
  site.write("content/en/x/queue/a.png", "png");
  site.write("content/en/x/queue/gone.md", social_post("Gone", "media:\n  - \"missing.png\"\n"));
  site.reload();
  struct Case {
    Channel channel;
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {Channel::Instagram, "bare.md", "Text copied and Instagram opened, but the post has no photo or video yet."},
      {Channel::LinkedIn, "bare.md", "Text copied and LinkedIn opened: paste it, post, then Mark as posted."},
      {Channel::X, "two.md",
       "Text copied and X opened: paste the text, drag in the files selected in its folder, post, then Mark as "
       "posted."},
      {Channel::X, "gone.md", "Text copied and X opened: paste it, post, then Mark as posted."},
  };
  // No panel is mounted: post_now is called directly, with a copy function that collects the text.
  // The comparison with a one-element list also proves that it copies exactly once.
  for (const auto& c : cases) {
    auto post = site.find(c.channel, c.name);
    ASSERT_TRUE(post) << c.name;
    std::vector<std::string> copied;
    EXPECT_EQ(post_now(*post, [&](std::string text) { copied.push_back(std::move(text)); }), c.shown) << c.name;
    EXPECT_EQ(copied, std::vector<std::string>{"The text."});
  }
}

TEST_F(PreviewTest, DirectPostingOnTheXTabOnly) {
  with_accounts();
  // 301 characters are one more than Bluesky takes, so that post is refused, while the same text
  // goes through on Mastodon below.
  site.write("content/en/x/queue/long.md", social_post("Long one", "", std::string(301, 'a')));
  site.write("content/en/linkedin/queue/li.md", social_post("For LinkedIn"));
  // The accounts are set up by now, so it is the network and not missing settings that hides the
  // share buttons.
  mount(Channel::LinkedIn);
  select(Channel::LinkedIn, "li.md");
  EXPECT_FALSE(h.find(".social-share")) << "LinkedIn has no direct posting";
  h.unmount();

  mount(Channel::X);
  select(Channel::X, "long.md");
  const std::string before = site.read("content/en/x/queue/long.md");
  ASSERT_TRUE(share_button("Bluesky").click());
  // The share buttons are disabled while a post is under way, so an enabled one marks the end of
  // the attempt, whether it worked or not.
  ASSERT_TRUE(h.run_until([&] { return !share_button("Bluesky").attr("disabled"); }));
  EXPECT_EQ(lines(),
            std::vector<std::string>{"Couldn't post on Bluesky: the teaser is 301 characters; Bluesky takes 300"});
  EXPECT_EQ(status.peek(), "Couldn't post “Long one” on Bluesky: the teaser is 301 characters; Bluesky takes 300");

  ASSERT_TRUE(share_button("Mastodon").click());
  // settle() renders what is ready without waiting out the server's delay, so the line for a post
  // under way can still be seen. Both buttons share one lock: posting on Mastodon disables Bluesky
  // too.
  h.settle();
  EXPECT_EQ(lines(), std::vector<std::string>{"Posting on Mastodon…"});
  EXPECT_TRUE(share_button("Bluesky").attr("disabled"));
  ASSERT_TRUE(h.run_until([&] { return !share_button("Bluesky").attr("disabled"); }));
  // A single line: the result has replaced the progress line, which had itself replaced the
  // Bluesky error.
  EXPECT_EQ(lines(), std::vector<std::string>{"On Mastodon: https://m.example/@me/1"});
  EXPECT_EQ(status.peek(), "Posted “Long one” on Mastodon: https://m.example/@me/1");
  EXPECT_EQ(site.read("content/en/x/queue/long.md"), before) << "the post stays queued as it was";

  // Hidden while the text is edited.
  ASSERT_TRUE(header_button("Edit").click());
  EXPECT_FALSE(h.find(".social-share"));
}

// The workspace around the preview: it owns the task runner and can take the preview away (another tab).
struct HostProps {
  SocialPreviewPanelProps panel;
  ui::Cell<bool> shown;
  // Props never compare equal, so a new set of them is not taken for an unchanged one.
  bool operator==(const HostProps&) const { return false; }
};

ui::Element Host(ui::Scope& s, const HostProps& p) {
  // The spawner comes from Host's own scope, so a task handed to this callback belongs to Host and
  // keeps running when the preview is unmounted.
  auto background = s.callback<std::function<platform::rt::Task<>()>>(
      [spawner = s.spawner()](std::function<platform::rt::Task<>()> task) { spawner.spawn(std::move(task)); });
  // The props are const, so the panel's are copied before the background is filled in; the empty
  // one the test passes is replaced here.
  SocialPreviewPanelProps panel = p.panel;
  panel.background = background;
  // Reading the cell with get() makes Host render again when the test sets it, and the preview is
  // then dropped from the tree.
  if (!p.shown.get()) return ui::div({}, "another tab");
  return ui::component(SocialPreviewPanel, panel);
}

TEST_F(PreviewTest, ADirectPostFinishesWhenThePreviewGoes) {
  with_accounts();
  site.write("content/en/x/queue/p.md", social_post("Launch day"));
  site.reload();
  // Host is mounted directly and not through mount(), so the posts are read and the selection is
  // set by hand beforehand.
  site.selected.set(site.find(Channel::X, "p.md"));
  ui::Cell<bool> shown(true);
  h.mount(Host, HostProps{{Channel::X, site.config, site.posts, site.selected, status, {}}, shown});
  ASSERT_TRUE(share_button("Mastodon").click());
  // Hidden while the server still holds its answer back for 200 ms, so the post is cut off from
  // its panel midway.
  shown.set(false);
  h.settle();
  EXPECT_FALSE(h.find(".social-share"));
  // The card and its messages are gone, so the status cell, owned by the fixture, is the one place
  // where the result can arrive.
  ASSERT_TRUE(h.run_until([&] { return !status.peek().empty(); }));
  EXPECT_EQ(status.peek(), "Posted “Launch day” on Mastodon: https://m.example/@me/1");
}

}  // namespace
}  // namespace quillary::screens::channels
