// A network tab's composer on its own: saving a post to the queue, the language row, a post handed over from the
// blog preview, and the model's draft against a gateway on 127.0.0.1.
#include "screens/channels/compose.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "frontmatter/frontmatter.hpp"
#include "platform/ui/headless.hpp"
#include "src/api/fake_gateway.hpp"
#include "src/screens/channels/social_site.hpp"

namespace quillary::screens::channels::compose {
namespace {

using namespace std::chrono_literals;
using state::Channel;
using test_support::chat_answer;
using test_support::FakeGateway;
using test_support::HttpRequest;
using test_support::HttpResponse;
using testing::SocialSite;

// Mounts the composer with state the test can reach: the site's config, posts and selected post,
// and the pending hand-over. A test types and clicks through h and then reads those same cells or
// the files to see the effect. The finders search again on each call, so they show the form as it
// is now and not as it was before a click.
class ComposeTest : public ::testing::Test {
 public:
  void mount(Channel channel, SocialSite& on) {
    // The panel shares selected and pending with the test, which is how a save or a taken
    // hand-over becomes visible outside it.
    h.mount(SocialCenterPanel, SocialCenterPanelProps{channel, on.config, on.posts, on.selected, pending});
  }
  void mount(Channel channel = Channel::X) { mount(channel, site); }
  ui::Found text() const { return h.find(".social-text"); }
  ui::Found save() const { return h.find(".btn-generate"); }
  ui::Found write() const { return h.find(".ai-write"); }
  std::string status() const { return h.find(".status-msg").text(); }
  // Clicks only when the box is closed, so it can be called at any point. A failed ASSERT here
  // leaves this helper alone and the test goes on, which is how gtest treats assertions in a
  // called function.
  void open_box() {
    if (!h.find(".ai-box")) {
      ASSERT_TRUE(h.find(".ai-open").click());
    }
  }

  SocialSite site;
  ui::Cell<std::optional<Compose>> pending;
  // Declared last and so destroyed first, before the site and pending cells that were passed to
  // the panel.
  ui::Headless h;
};

TEST_F(ComposeTest, SaveQueuesTheTrimmedTextAndSelectsIt) {
  struct Case {
    const char* typed_topic;  // nullptr: the box is left alone
    const char* text;
    const char* topic;
    const char* body;
  };
  // With no typed topic, the first line that has text supplies it without its heading marks, while
  // the body keeps them. A typed topic is trimmed and wins over the text.
  const Case cases[] = {
      {nullptr, "\n\n  ## Big news today\nMore to say.\n\n", "Big news today", "## Big news today\nMore to say."},
      {"  Typed topic ", "Some text\n", "Typed topic", "Some text"},
  };
  mount();
  // Both cases run on one mounted panel, so the second also depends on the form having been
  // emptied by the first.
  for (const auto& c : cases) {
    ASSERT_TRUE(text().input(c.text));
    if (c.typed_topic) {
      open_box();
      ASSERT_TRUE(h.find(".ai-topic").input(c.typed_topic));
    }
    ASSERT_TRUE(save().click());
    ASSERT_TRUE(site.selected.peek()) << c.text;
    const auto& post = *site.selected.peek();
    EXPECT_EQ(post.topic, c.topic);
    EXPECT_EQ(status(), "Saved to the queue: " + post.name);
    const std::string file = test_support::read_file(post.path);
    // Position 0 means the body starts with something other than a newline, although the first
    // case was typed with two blank lines in front.
    EXPECT_EQ(frontmatter::body(file).find_first_not_of('\n'), 0u) << "no blank lines before the text: " << file;
    EXPECT_NE(file.find(c.body), std::string::npos) << file;
    EXPECT_TRUE(site.find(Channel::X, post.name)) << "the posts were read again";
    // The form is emptied and the box closed.
    EXPECT_EQ(text().text(), "");
    EXPECT_TRUE(h.find(".ai-open"));
    EXPECT_TRUE(save().attr("disabled"));
  }
  // The topic field exists only while the box is open, so it is opened again to show that the
  // typed topic was cleared as well.
  open_box();
  EXPECT_EQ(h.find(".ai-topic").attr("value"), "");
}

TEST_F(ComposeTest, BlankTextCannotBeSavedAndAFailedSaveKeepsIt) {
  mount();
  ASSERT_TRUE(text().input(" \n\n\t"));
  EXPECT_TRUE(save().attr("disabled"));
  // The network's folder cannot be made: a file stands where it goes.
  site.write("content/en/x", "in the way");
  // The text itself is fine this time, so the button works and the error comes from writing the
  // file.
  ASSERT_TRUE(text().input("Worth saying"));
  ASSERT_TRUE(save().click());
  // rfind with position 0 can match only at the start, which makes this a prefix check that leaves
  // the cause open.
  EXPECT_EQ(status().rfind("Save error: ", 0), 0u) << status();
  EXPECT_EQ(text().text(), "Worth saying");
  // Nothing was queued, so no post may be selected.
  EXPECT_FALSE(site.selected.peek());
}

TEST_F(ComposeTest, TheChosenLanguageTakesThePostAndStays) {
  mount();
  EXPECT_FALSE(h.find(".lang-tabs")) << "one language: no row";
  h.unmount();

  // A second language is what makes the row appear. The panel is mounted again on this site, with
  // its own posts and selection.
  SocialSite two({"en", "fr"});
  mount(Channel::X, two);
  ASSERT_TRUE(h.find_text(".lang-tabs button", "FR").click());
  ASSERT_TRUE(text().input("Bonjour à tous"));
  ASSERT_TRUE(save().click());
  ASSERT_TRUE(two.selected.peek());
  EXPECT_EQ(two.selected.peek()->lang, "fr");
  EXPECT_TRUE(two.find(Channel::X, two.selected.peek()->name, "fr"));
  // Saving empties the form but not the choice of language, so the next post goes to French too.
  EXPECT_TRUE(h.find_text(".lang-tabs button", "FR").has_class("active"));
}

TEST_F(ComposeTest, TakesAHandOverMeantForItsNetworkOnly) {
  pending.set(Compose{.channel = Channel::LinkedIn,
                      .lang = "en",
                      .topic = "Hello",
                      .angle = "Why it matters",
                      .link = "https://me.example/hello/",
                      .text = "Hello\n\nhttps://me.example/hello/"});
  // A panel for another network must leave the hand-over in place, or the one it is meant for
  // would find nothing.
  mount(Channel::Instagram);
  EXPECT_EQ(text().text(), "") << "meant for LinkedIn";
  EXPECT_TRUE(pending.peek());
  h.unmount();

  mount(Channel::LinkedIn);
  EXPECT_EQ(text().text(), "Hello\n\nhttps://me.example/hello/");
  // Taking it clears the cell, so a later mount does not fill the form again.
  EXPECT_FALSE(pending.peek()) << "taken once";
  EXPECT_FALSE(h.find(".ai-box")) << "the fields wait in the closed box";
  open_box();
  EXPECT_EQ(h.find(".ai-topic").attr("value"), "Hello");
  EXPECT_EQ(h.find(".ai-link").attr("value"), "https://me.example/hello/");
  EXPECT_EQ(h.find(".ai-angle").text(), "Why it matters");
}

TEST_F(ComposeTest, TheModelsDraftReplacesTheTextOnceAndFailuresLeaveIt) {
  // The handler reads this flag while the test changes it, and being atomic lets that happen
  // across threads.
  std::atomic<bool> fail{false};
  FakeGateway gateway([&fail](const std::string&, const HttpRequest&) {
    auto answer = fail ? HttpResponse::json(500, R"({"error": "down"})") : chat_answer("The model's post.");
    // The delay holds the answer back long enough for the test to see the writing state and to
    // send its second click.
    answer.delay = 200ms;
    return answer;
  });
  mount();
  ASSERT_TRUE(text().input("Typed first"));
  open_box();
  EXPECT_TRUE(write().attr("disabled")) << "no topic";
  ASSERT_TRUE(h.find(".ai-topic").input("  The export  "));
  ASSERT_TRUE(h.find(".ai-angle").input("  fast and simple \n"));
  // The label warns of the replacement because the text box already has something in it.
  EXPECT_EQ(write().text(), "Write it again (replaces the text)");

  ASSERT_TRUE(write().click());
  EXPECT_EQ(write().text(), "Writing…");
  EXPECT_TRUE(write().attr("disabled"));
  EXPECT_TRUE(save().attr("disabled")) << "no save while the model writes";
  // The button is disabled by now, so the result is not asserted. The request count below shows
  // that the click had no effect.
  write().click();  // a second click, as a double click would send
  ASSERT_TRUE(h.run_until([&] { return write().text() != "Writing…"; }));
  EXPECT_EQ(text().text(), "The model's post.");
  EXPECT_EQ(status(), "Written: change what you like, then save it.");
  ASSERT_EQ(gateway.requests().size(), 1u) << "one request for a double click";
  const std::string user = FakeGateway::user_text(gateway.requests()[0].body);
  // Topic and angle were typed with spaces around them and reach the prompt trimmed.
  EXPECT_NE(user.find("post about: \"The export\"\nAngle / key points: fast and simple\n"), std::string::npos) << user;
  EXPECT_TRUE(h.find(".ai-box")) << "the box stays open for another version";

  fail = true;
  // Typing over the draft first means the check after the failure concerns the user's own words.
  ASSERT_TRUE(text().input("My own words"));
  ASSERT_TRUE(write().click());
  ASSERT_TRUE(h.run_until([&] { return write().text() != "Writing…"; }));
  EXPECT_EQ(text().text(), "My own words");
  EXPECT_EQ(status().rfind("Error: ", 0), 0u) << status();
  // Saving is possible again once the request has ended, even though it failed.
  EXPECT_FALSE(save().attr("disabled"));
}

TEST_F(ComposeTest, TheDraftIsWrittenInTheChosenLanguage) {
  FakeGateway gateway([](const std::string&, const HttpRequest&) { return chat_answer("Texte."); });
  SocialSite two({"en", "fr"});
  mount(Channel::X, two);
  ASSERT_TRUE(h.find_text(".lang-tabs button", "FR").click());
  open_box();
  ASSERT_TRUE(h.find(".ai-topic").input("Le lancement"));
  ASSERT_TRUE(write().click());
  // The draft arrives after the click, so the test waits for the text before it looks at the
  // request.
  ASSERT_TRUE(h.run_until([&] { return text().text() == "Texte."; }));
  ASSERT_EQ(gateway.requests().size(), 1u);
  // The code "fr" is spelled out as a language name in the system prompt, and it follows the
  // chosen tab, not the site's first language.
  EXPECT_NE(FakeGateway::system_text(gateway.requests()[0].body).find("French"), std::string::npos);
}

}  // namespace
}  // namespace quillary::screens::channels::compose
