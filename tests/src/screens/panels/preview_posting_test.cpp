// The blog preview's direct posting of a teaser, against Bluesky and Mastodon servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/ui/headless.hpp"
#include "screens/panels/preview.hpp"
#include "support/http_server.hpp"

namespace quillary::screens::panels {
namespace {

using namespace std::chrono_literals;
using test_support::HttpRequest;
using test_support::HttpResponse;

// Builds a post in memory only: its path lies under /nowhere, so nothing here depends on a file.
// The two teasers share no distinctive words, which lets a test tell from a request body which of
// them was sent.
state::Post teased(const char* path, std::string twitter) {
  state::Post post;
  post.title = "Hello";
  post.lang = "en";
  post.path = path;
  post.name = std::filesystem::path(path).filename().string();
  post.text = "---\ntitle: Hello\n---\nBody\n";
  post.social = state::SocialPosts{.linkedin = "The LinkedIn teaser, never posted directly.",
                                   .twitter = std::move(twitter)};
  return post;
}

// One mounted preview with a local server for each network. Members are destroyed in reverse
// order, so the panel in h goes first and the servers outlive any posting it still has under way.
// mastodon_status is declared before the server whose handler reads it.
struct Posting {
  test_support::HttpServer bluesky{[](const HttpRequest& r) {
    if (r.path.ends_with("createSession"))
      return HttpResponse::json(200, R"({"accessJwt": "jwt", "did": "did:plc:me"})");
    return HttpResponse::json(200, R"({"uri": "at://did:plc:me/app.bsky.feed.post/3kabc", "cid": "c"})");
  }};
  // Read at each request, so a test can choose the answer after the fixture is built.
  std::atomic<int> mastodon_status{200};
  test_support::HttpServer mastodon{[this](const HttpRequest&) {
    auto answer = mastodon_status == 200 ? HttpResponse::json(200, R"({"url": "https://m.example/@me/1"})")
                                         : HttpResponse::json(mastodon_status, R"({"error": "refused"})");
    answer.delay = 200ms;  // long enough to see the buttons disabled
    return answer;
  }};
  ui::Cell<std::optional<state::Post>> selected;
  ui::Cell<state::AppConfig> config;
  ui::Headless h;

  // The servers are members and exist before this body runs, so their addresses can go into the
  // settings. Both cells are filled before the mount, and the first render already sees the
  // accounts and the teaser.
  explicit Posting(std::string teaser = "Short teaser https://me.example/hello") {
    state::AppConfig c;
    c.crosspost.bluesky_handle = "me.bsky.social";
    c.crosspost.bluesky_password = "app-pass";
    c.crosspost.bluesky_service = bluesky.url("/");
    c.crosspost.mastodon_instance = mastodon.url("/");
    c.crosspost.mastodon_token = "tok";
    config.set(c);
    selected.set(teased("/nowhere/hello.md", std::move(teaser)));
    h.mount(PreviewPanel, PreviewPanelProps{selected, config, ui::Cell<ContentMode>(ContentMode::blog()),
                                            ui::Cell<std::optional<Compose>>()});
  }
  std::vector<ui::Found> buttons() const { return h.find_all(".social-share .btn-copy"); }
  std::string line() const { return h.find(".social-card .status-msg").text(); }
  // Clicks the network's button, then waits for the posting to end. Watching the first button is
  // enough, because a posting disables them all. False means the click failed or the wait ran out.
  bool post_on(const char* name) {
    if (!h.find_text(".social-share .btn-copy", std::string("Post on ") + name).click()) return false;
    return h.run_until([&] { return !buttons().at(0).attr("disabled"); });
  }
};

TEST(PreviewPosting, OffersTheNetworksWhoseAccountIsFilledIn) {
  Posting f;
  auto shown = f.buttons();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text(), "Post on Bluesky");
  EXPECT_EQ(shown[0].attr("title"), "Post this teaser on Bluesky now");
  EXPECT_EQ(shown[1].text(), "Post on Mastodon");

  auto c = f.config.peek();
  // A handle of nothing but spaces counts as not filled in, even though the password is still
  // there.
  c.crosspost.bluesky_handle = "  ";
  f.config.set(c);
  f.h.settle();
  ASSERT_EQ(f.buttons().size(), 1u);
  EXPECT_EQ(f.buttons()[0].text(), "Post on Mastodon");
  c.crosspost.mastodon_token = "";
  f.config.set(c);
  f.h.settle();
  // With no account left the whole section is gone, not merely empty of buttons.
  EXPECT_FALSE(f.h.find(".social-share"));
}

TEST(PreviewPosting, PostsTheXTeaserAndShowsTheAddress) {
  Posting f;
  ASSERT_TRUE(f.h.find_text(".social-share .btn-copy", "Post on Mastodon").click());
  // The server holds its answer for 200 ms, so once the panel has settled the posting is still
  // under way and its interim message can be read.
  f.h.settle();
  EXPECT_EQ(f.line(), "Posting on Mastodon…");
  for (const auto& b : f.buttons()) EXPECT_TRUE(b.attr("disabled"));
  ASSERT_TRUE(f.h.run_until([&] { return !f.buttons().at(0).attr("disabled"); }));
  EXPECT_EQ(f.line(), "On Mastodon: https://m.example/@me/1");
  auto sent = f.mastodon.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].body.find("Short teaser"), std::string::npos) << sent[0].body;
  EXPECT_EQ(sent[0].body.find("LinkedIn teaser"), std::string::npos);
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok");

  ASSERT_TRUE(f.post_on("Bluesky"));
  EXPECT_EQ(f.line().rfind("On Bluesky: https://", 0), 0u) << f.line();
  auto records = f.bluesky.requests();
  ASSERT_FALSE(records.empty());
  // The session request comes before the one with the record, so the teaser is looked for in the
  // last request.
  EXPECT_NE(records.back().body.find("Short teaser"), std::string::npos);
}

TEST(PreviewPosting, FailuresNameTheNetworkAndFreeTheButtons) {
  {
    Posting f(std::string(301, 'a'));  // over Bluesky's 300, within Mastodon's 500
    ASSERT_TRUE(f.post_on("Bluesky"));
    EXPECT_EQ(f.line(), "Couldn't post on Bluesky: the teaser is 301 characters; Bluesky takes 300");
    // The length is checked before any contact: 301 characters don't even open a session.
    EXPECT_TRUE(f.bluesky.requests().empty());
    ASSERT_TRUE(f.post_on("Mastodon"));
    EXPECT_EQ(f.line(), "On Mastodon: https://m.example/@me/1");
  }
  {
    Posting f;
    f.mastodon_status = 500;
    ASSERT_TRUE(f.post_on("Mastodon"));
    EXPECT_EQ(f.line().rfind("Couldn't post on Mastodon: ", 0), 0u) << f.line();
    EXPECT_NE(f.line().find("500"), std::string::npos) << f.line();
  }
}

TEST(PreviewPosting, AnOutcomeStaysWithThePostItWasFor) {
  Posting f;
  ASSERT_TRUE(f.h.find_text(".social-share .btn-copy", "Post on Mastodon").click());
  // Another post is selected while the first one's answer is still held back, so the outcome
  // arrives when its post is no longer shown.
  f.selected.set(teased("/nowhere/second.md", "Another teaser"));
  ASSERT_TRUE(f.h.run_until([&] { return !f.buttons().at(0).attr("disabled"); }));
  // Index 1 is the card of the X teaser; the LinkedIn card comes before it.
  EXPECT_EQ(f.h.find_all(".social-card-body").at(1).text(), "Another teaser");
  EXPECT_FALSE(f.h.find(".social-card .status-msg")) << "the second post shows no outcome of the first";
  EXPECT_EQ(f.mastodon.requests().size(), 1u) << "the posting itself went on";
}

}  // namespace
}  // namespace quillary::screens::panels
