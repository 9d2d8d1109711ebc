// The network tabs and the repurpose window in the real window, driven with real clicks and typing: a post
// written, drafted by a gateway on 127.0.0.1, saved, marked as posted with its media, posted to Bluesky and
// Mastodon servers on 127.0.0.1; a recording handed over by a sibling app becomes queued drafts.
#include <gtest/gtest.h>

#include <kestrum/handoff.hpp>

#include "quillary/build_info.hpp"
#include "frontmatter/frontmatter.hpp"
#include "platform/json.hpp"
#include "platform/window/window.hpp"
#include "screens/panels/local_images.hpp"
#include "src/api/fake_gateway.hpp"
#include "state/app_config.hpp"
#include "support/app_window.hpp"
#include "support/e2e.hpp"
#include "support/http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/site_gen.hpp"

namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace window = platform::window;
namespace stdfs = std::filesystem;
using test_support::HttpRequest;
using test_support::HttpResponse;

// A PNG's signature and header, enough for the preview's size advice.
std::string small_png() {
  // The length is passed because the literal holds zero bytes: built from the pointer alone, the
  // string would end at the first of them, after 8 bytes. The count has to change with the
  // literal.
  std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\xf4\0\0\x01\xf4\x08\x06\0\0\0", 29);
  return out;
}

// Fixture with a site of one blog post and one queued X post, and three servers of its own: the
// model's gateway, Bluesky and Mastodon. The servers are members, so they exist before SetUp asks
// two of them for their addresses.
class SocialWindow : public test_support::AppWindowTest {
 protected:
  void SetUp() override {
    site_ = dir_.path() / "site";
    test_support::write_file(site_, "quillary.yaml",
                             "site_name: Lantern\nsite_url: https://me.example\npreset: quillary\ncontent_paths:\n"
                             "  langs:\n    en:\n      queue: content/en/queue\n      blog: content/en/blog\n");
    test_support::write_file(site_, "content/en/blog/hello.md", "---\ntitle: Hello\ndate: 2024-05-01\n---\n\nHi.\n");
    test_support::write_file(site_, "content/en/x/queue/launch.md",
                             "---\ntopic: \"Launch day\"\ndate: \"2024-05-01\"\nlang: \"en\"\nstatus: \"draft\"\n"
                             "media:\n  - \"shot.png\"\n---\n\nWe launched today: https://me.example/launch\n");
    test_support::write_file(site_, "content/en/x/queue/shot.png", small_png());
    quillary::state::AppConfig config;
    config.project_path = site_.string();
    config.crosspost.bluesky_handle = "me.bsky.social";
    config.crosspost.bluesky_password = "app-pass";
    // The two service addresses point at the fixture's own servers, so posting in the tests ends
    // there and not on a public network.
    config.crosspost.bluesky_service = bluesky_.url("/");
    config.crosspost.mastodon_instance = mastodon_.url("/");
    config.crosspost.mastodon_token = "tok";
    // Saved before open_app, so that the window starts with this site and these accounts.
    quillary::state::AppConfig::save(config);
    open_app(window::Config{
        .title = "Quillary", .width = 1400, .height = 900, .asset = quillary::screens::panels::serve_local_image});
  }

  ui::Json eval(const std::string& js) { return d_->eval(js); }
  // Looks for a part of the text, so a whole panel can be searched for "Queue (1)". A selector
  // that matches nothing yet counts as empty text and the wait goes on.
  bool wait_text(const std::string& selector, const std::string& part, std::chrono::milliseconds t = 15s) {
    return d_->wait_until([&] { return d_->text(selector).value_or("").find(part) != std::string::npos; }, t);
  }
  // Marks the tab by script and then clicks the mark, since a CSS selector cannot choose by text.
  // The comparison is exact, so "X" does not match a longer label that contains it, and dump()
  // turns the label into a quoted, escaped script string. It returns once the composer's text
  // field is there.
  void open_tab(const std::string& label) {
    ASSERT_TRUE(d_->wait_for(".kestrum-tab"));
    eval("for (const b of document.querySelectorAll('.kestrum-tab')) if (b.textContent === " + ui::Json(label).dump() +
         ") b.setAttribute('data-test', 'tab'); return 1");
    ASSERT_TRUE(d_->click("[data-test=tab]"));
    ASSERT_TRUE(d_->wait_for(".panel-center .social-text"));
  }
  void screenshots(const std::string& name) { d_->screenshots(name); }
  // A real click on the first element matching `selector` whose text is `text` (marked just before the click).
  bool click_text(const std::string& selector, const std::string& text) {
    // Old marks are cleared first: without that, the click meant for "Post on Bluesky" could land
    // on the "Post on Mastodon" button marked by the call before. The loop stops at the first
    // match, so at most one element carries the mark.
    eval(
        "for (const e of document.querySelectorAll('[data-test-click]')) e.removeAttribute('data-test-click'); "
        "for (const el of document.querySelectorAll(" +
        ui::Json(selector).dump() + ")) if (el.textContent === " + ui::Json(text).dump() +
        ") { el.setAttribute('data-test-click', ''); break; } return 1");
    return d_->click("[data-test-click]");
  }
  std::string read(const stdfs::path& p) { return test_support::read_file(p); }

  // The answer depends on the prompt. The marker word stands only in the talk.srt that the
  // hand-over test writes, so the JSON with a text for each network comes back only if the
  // transcript reached the model. Other prompts get one plain sentence.
  test_support::FakeGateway gateway_{[](const std::string& user, const HttpRequest&) {
    if (user.find("LANTERN-TRANSCRIPT") != std::string::npos)
      return test_support::chat_answer(
          R"({"title": "Lantern talk", "summary": "A talk.", "linkedin": "What we learned building Lantern.",
              "x": "Lantern, in one line."})");
    return test_support::chat_answer("Fresh from the model: the export is here.");
  }};
  // A request for a session gets a token and an identity; any other request is answered as a post
  // just created. The suffix test leaves the rest of the path unchecked.
  test_support::HttpServer bluesky_{[](const HttpRequest& r) {
    if (r.path.ends_with("createSession"))
      return HttpResponse::json(200, R"({"accessJwt": "jwt", "did": "did:plc:me"})");
    return HttpResponse::json(200, R"({"uri": "at://did:plc:me/app.bsky.feed.post/3kabc", "cid": "c"})");
  }};
  test_support::HttpServer mastodon_{
      [](const HttpRequest&) { return HttpResponse::json(200, R"({"url": "https://m.example/@me/1"})"); }};
  stdfs::path site_;
};

TEST_F(SocialWindow, WriteDraftSavePostDirectlyAndMarkAsPosted) {
  open_tab("X");
  ASSERT_TRUE(wait_text(".panel-left", "Queue (1)"));
  EXPECT_EQ(d_->text(".panel-center .mode-tabs .tab"), "+ New X post");

  // Typing counts as it goes.
  ASSERT_TRUE(d_->click(".panel-center .social-text"));
  // The 16 characters of "Short and sweet " and one for the emoji make 17. Counting UTF-8 bytes
  // would give 20, and UTF-16 units 18.
  d_->type("Short and sweet 👍");
  ASSERT_TRUE(wait_text(".panel-center .char-count", "17 / 280"));

  // The model writes a draft; the box keeps its fields.
  ASSERT_TRUE(d_->click(".ai-open"));
  ASSERT_TRUE(d_->wait_for(".ai-box .ai-topic"));
  ASSERT_TRUE(d_->click(".ai-box .ai-topic"));
  d_->type("The export");
  ASSERT_TRUE(d_->click(".ai-box .ai-link"));
  d_->type("https://me.example/export");
  ASSERT_TRUE(wait_text(".ai-write", "Write it again (replaces the text)"));
  ASSERT_TRUE(d_->click(".ai-write"));
  ASSERT_TRUE(wait_text(".panel-center .status-msg", "Written: change what you like, then save it."));
  // Exactly one request by now: opening the box and typing into its fields asked the model
  // nothing.
  EXPECT_EQ(gateway_.requests().size(), 1u);
  auto text = eval("return document.querySelector('.panel-center .social-text').value");
  // The gateway's sentence holds no link, so the address found here was put in from the box's link
  // field.
  EXPECT_NE(text.get<std::string>().find("https://me.example/export"), std::string::npos) << text;
  screenshots("social-composer");

  // Save: written to the queue, listed and selected.
  ASSERT_TRUE(d_->click(".btn-generate"));
  ASSERT_TRUE(wait_text(".panel-center .status-msg", "Saved to the queue: the-export.md"));
  // The file name comes from the topic: "The export" becomes the-export.md.
  const stdfs::path saved = site_ / "content/en/x/queue/the-export.md";
  ASSERT_TRUE(stdfs::exists(saved));
  EXPECT_NE(read(saved).find("topic: \"The export\""), std::string::npos) << read(saved);
  ASSERT_TRUE(wait_text(".panel-left", "Queue (2)"));
  ASSERT_TRUE(wait_text(".panel-right .social-card-body", "Fresh from the model"));

  // Straight to Mastodon and Bluesky; the post stays queued.
  const std::string before = read(saved);
  ASSERT_TRUE(click_text(".social-share .btn-copy", "Post on Mastodon"));
  ASSERT_TRUE(wait_text(".status-bar", "Posted “The export” on Mastodon: https://m.example/@me/1"));
  // A disabled button ignores clicks, so the test waits until the Bluesky one can be pressed after
  // the Mastodon post.
  ASSERT_TRUE(d_->wait_until([&] {
    return eval(
               "return [...document.querySelectorAll('.social-share .btn-copy')].some(b => b.textContent === "
               "'Post on Bluesky' && !b.disabled)") == true;
  }));
  ASSERT_TRUE(click_text(".social-share .btn-copy", "Post on Bluesky"));
  ASSERT_TRUE(wait_text(".panel-right", "On Bluesky: "));
  EXPECT_TRUE(wait_text(".status-bar", "on Bluesky"));
  // The whole file is compared, so a direct post may not change its status or any other field.
  EXPECT_EQ(read(saved), before);

  // Select the post with media and record it as posted, with its address.
  ASSERT_TRUE(click_text(".panel-left .post-item-title", "Launch day"));
  ASSERT_TRUE(d_->wait_for(".panel-right .li-media img"));
  // The size in the note comes from the header that small_png() wrote; the file has no picture
  // data.
  ASSERT_TRUE(wait_text(".panel-right .social-note", "shot.png is 500×500, small for X"));
  screenshots("social-workspace");
  ASSERT_TRUE(d_->click(".post-item.selected .btn-publish"));
  ASSERT_TRUE(d_->wait_for(".mark-posted .posted-url"));
  ASSERT_TRUE(d_->click(".mark-posted .posted-url"));
  // The spaces around the address are part of the check: the url field read below must come out
  // without them.
  d_->type("  https://x.com/me/status/1 ");
  ASSERT_TRUE(d_->click(".mark-posted .btn-publish"));
  // The new count is the sign that the move is done; the files are looked at only after it.
  ASSERT_TRUE(wait_text(".panel-left", "Posted (1)"));
  const stdfs::path posted = site_ / "content/en/x/published/launch.md";
  ASSERT_TRUE(stdfs::exists(posted));
  EXPECT_FALSE(stdfs::exists(site_ / "content/en/x/queue/launch.md"));
  // The picture moves with its post. The media list names it as plain "shot.png", which would no
  // longer be found beside the post if it stayed in the queue.
  EXPECT_TRUE(stdfs::exists(site_ / "content/en/x/published/shot.png"));
  EXPECT_FALSE(stdfs::exists(site_ / "content/en/x/queue/shot.png"));
  auto fields = quillary::frontmatter::fields(read(posted));
  EXPECT_EQ(quillary::frontmatter::text(fields, "url"), "https://x.com/me/status/1");
  EXPECT_EQ(quillary::frontmatter::text(fields, "status"), "published");
}

TEST_F(SocialWindow, AHandedOverRecordingBecomesQueuedDrafts) {
  ASSERT_TRUE(d_->wait_for(".kestrum-tab"));
  const stdfs::path rec = dir_.path() / "rec" / "talk.mp4";
  test_support::write_file(rec.parent_path(), "talk.mp4", "not really a video");
  // The transcript lies beside the recording under the same stem, and the message sent below names
  // only the recording, so the window has to find talk.srt itself.
  test_support::write_file(rec.parent_path(), "talk.srt",
                           "1\n00:00:01,000 --> 00:00:04,000\nLANTERN-TRANSCRIPT: hello and welcome.\n");
  auto sent = kestrum::handoff::send("quillary", "repurpose", "glazereel",
                                     platform::json::Json{{"media", rec.string()}, {"title", "Lantern talk"}});
  ASSERT_TRUE(sent) << sent.error().full();

  // Nothing was clicked: the message alone has to open the window.
  ASSERT_TRUE(d_->wait_for(".repurpose-modal", 15s));
  EXPECT_EQ(d_->text(".repurpose-modal .repurpose-file"), "talk.mp4");
  ASSERT_TRUE(wait_text(".repurpose-modal", "talk.srt"));
  ASSERT_TRUE(d_->wait_for(".repurpose-run:not([disabled])"));
  screenshots("repurpose-window");
  ASSERT_TRUE(d_->click(".repurpose-run"));
  ASSERT_TRUE(wait_text(".repurpose-result .settings-saved", "drafts queued", 30s));
  EXPECT_TRUE(wait_text(".layout", "Repurposed: "));
  EXPECT_TRUE(stdfs::exists(site_ / "content/en/linkedin/queue"));
  // The test does not fix the draft's file name, so it reads every file in the queue for the
  // LinkedIn text the gateway gave.
  bool any = false;
  for (const auto& e : stdfs::directory_iterator(site_ / "content/en/linkedin/queue"))
    any = any || read(e.path()).find("What we learned building Lantern.") != std::string::npos;
  EXPECT_TRUE(any);
  screenshots("repurpose-done");
  ASSERT_TRUE(d_->click(".repurpose-modal .modal-footer .btn-primary"));
  EXPECT_TRUE(d_->wait_until([&] { return eval("return !document.querySelector('.repurpose-modal')") == true; }));
}

}  // namespace
